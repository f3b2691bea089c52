#pragma once

// The stress of streamed buffers: 8 streams refilled off the main thread while the main thread plays,
// pauses, resumes, stops, seeks and asks positions every few milliseconds. Whoever drives the refills
// (a plain thread, or the thread service's job) runs the same checks.

#include "OALTestFixture.h"

#include <functional>
#include <random>

namespace Ostrel::Tests
{
class StreamStressTest : public OALSoundSystemFixture
{
protected:
    static constexpr size_t Sources = 8;
    // The fewest control calls of a stress: about a thousand and a half fit in its time.
    static constexpr size_t MinOperations = 1000;

    struct Totals
    {
        size_t operations = 0;
        size_t pauses = 0;
        size_t stops = 0;
        size_t lost = 0;
    };

    // Streams long enough never to run dry during the test, all playing.
    void makeStreams()
    {
        ToneSettings tone;
        tone.lengthMs = 120000.f;
        for (size_t index = 0; index != Sources; ++index)
        {
            tone.toneHz = 220.0 + 55.0 * index;
            SoundBufferInterface* buffer = makeBuffer(tone, true);
            ASSERT_NE(buffer, nullptr);
            m_streams.push_back(static_cast<OALSoundBufferStream*>(buffer));
            m_streamSources.push_back(makeSource(buffer, index % 2 == 0));
        }
        for (OALSoundSource* source : m_streamSources)
        {
            ASSERT_TRUE(source->play());
        }
    }

    // Random control calls for the duration and on until there were MinOperations of them and the
    // refills did enough passes too (a loaded machine does less in the same time), a minute at most;
    // tick runs after each. Counts the times a stream that plays or is paused had fewer than both of its
    // buffers queued.
    Totals controlLoop(std::chrono::milliseconds duration, const std::function<void()>& tick,
                       const std::function<bool()>& enough)
    {
        std::mt19937 random(1234);
        std::uniform_int_distribution<size_t> pick(0, Sources - 1);
        std::uniform_int_distribution<int> action(0, 9);
        std::uniform_real_distribution<float> where(0.f, 100000.f);
        Totals totals;
        const auto start = std::chrono::steady_clock::now();
        auto going = [&]
        {
            const auto now = std::chrono::steady_clock::now();
            if (now - start >= std::chrono::minutes(1))
            {
                return false;
            }
            return now - start < duration || totals.operations < MinOperations || !enough();
        };
        while (going())
        {
            size_t index = pick(random);
            OALSoundSource* source = m_streamSources[index];
            switch (action(random))
            {
            case 0:
            case 1:
                source->pause();
                ++totals.pauses;
                break;
            case 2:
                source->stop();
                ++totals.stops;
                break;
            case 3:
                if (!source->isPlaying())
                {
                    EXPECT_TRUE(source->setPosMs(where(random)));
                }
                break;
            case 4:
                source->setVolume(where(random) / 100000.f);
                break;
            case 5:
            case 6:
                EXPECT_GE(source->getPosMs(), 0.f);
                break;
            default:
                EXPECT_TRUE(source->play()); // starts, resumes, or keeps playing
                break;
            }
            ++totals.operations;

            if (source->getSourceId() != 0 && m_streams[index]->countQueuedBuffers() != 2)
            {
                ++totals.lost;
            }
            tick();
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
        }
        return totals;
    }

    // Everything playing again for a few refill passes.
    void playAll(std::chrono::milliseconds settle, const std::function<void()>& tick)
    {
        for (OALSoundSource* source : m_streamSources)
        {
            EXPECT_TRUE(source->play());
        }
        auto end = std::chrono::steady_clock::now() + settle;
        while (std::chrono::steady_clock::now() < end)
        {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Every stream is still fed: both buffers queued and its source playing.
    void expectAllFed()
    {
        for (size_t index = 0; index != Sources; ++index)
        {
            EXPECT_EQ(m_streams[index]->countQueuedBuffers(), 2) << "stream " << index;
            EXPECT_EQ(sourceState(m_streamSources[index]->getSourceId()), AL_PLAYING) << "stream " << index;
        }
    }

    std::vector<OALSoundBufferStream*> m_streams;
    std::vector<OALSoundSource*> m_streamSources;
};
} // namespace Ostrel::Tests
