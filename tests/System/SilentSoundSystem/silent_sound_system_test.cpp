// The silent sound system: lengths from the decoder, positions by the clock, one clock per source.

#include "Support/TestKernel.h"
#include "Support/ToneDecoder.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

// Sleeps are generous; positions are checked with this much slack.
constexpr float Slack = 40.f;

class SilentSoundSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createSilentSoundSystem(&m_system));
        m_system->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_system->initialize());
    }

    void TearDown() override
    {
        for (SoundSourceInterface* source : m_sources)
        {
            source->stop();
            source->destroy();
        }
        for (SoundBufferInterface* buffer : m_buffers)
        {
            buffer->destroy();
        }
        m_system->finalize();
        destroySilentSoundSystem(m_system);
    }

    SoundBufferInterface* makeBuffer(const ToneSettings& settings, bool streamed)
    {
        SoundBufferInterface* buffer = m_system->createSoundBuffer(m_decoders.make(settings), streamed);
        if (buffer != nullptr)
        {
            m_buffers.push_back(buffer);
        }
        return buffer;
    }

    SilentSoundSource* makeSource(SoundBufferInterface* buffer)
    {
        auto* source = static_cast<SilentSoundSource*>(m_system->createSoundSource(true, buffer));
        m_sources.push_back(source);
        return source;
    }

    ToneDecoderFactory m_decoders;
    TestKernel m_kernel;
    SoundSystemInterface* m_system = nullptr;
    std::vector<SoundBufferInterface*> m_buffers;
    std::vector<SoundSourceInterface*> m_sources;
};

TEST(SilentSoundSystemCreate, NullOutPointerFails)
{
    EXPECT_FALSE(createSilentSoundSystem(nullptr));
}

TEST_F(SilentSoundSystemTest, InitializeLogsItsStart)
{
    std::vector<LogLine> lines = m_kernel.logger().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Starting Silent Sound System...\n");
    EXPECT_EQ(lines[0].level, LM_INFO);
    m_system->onTurnSound(false);
    m_system->onTurnSound(true);
}

TEST_F(SilentSoundSystemTest, BuffersAreMadeForEveryDecoderAndKeepItsLength)
{
    ToneSettings mono;
    mono.channels = 1;
    mono.lengthMs = 1234.f;
    ToneSettings failing;
    failing.failDecode = true;
    failing.failSeek = true;
    failing.lengthMs = 800.f;
    for (const ToneSettings& settings : {ToneSettings{}, mono, failing})
    {
        for (bool streamed : {false, true})
        {
            SoundBufferInterface* buffer = makeBuffer(settings, streamed);
            ASSERT_NE(buffer, nullptr);
            buffer->update();
            EXPECT_FLOAT_EQ(makeSource(buffer)->getLengthMs(), settings.lengthMs);
        }
    }
    // Nothing is decoded and no decoder is kept.
    EXPECT_EQ(m_decoders.countLive(), 0u);
}

TEST_F(SilentSoundSystemTest, PositionFollowsTheClockThroughPauseAndStop)
{
    SilentSoundSource* source = makeSource(makeBuffer(ToneSettings{}, false));
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);

    ASSERT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_FALSE(source->play());
    // The process sleeps: a CPU-time clock would hardly move.
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(source->getPosMs(), 300.f, Slack);

    source->pause();
    EXPECT_FALSE(source->isPlaying());
    float paused = source->getPosMs();
    EXPECT_NEAR(paused, 300.f, Slack);
    std::this_thread::sleep_for(100ms);
    EXPECT_FLOAT_EQ(source->getPosMs(), paused);

    // Stop on a paused source forgets where it paused.
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);

    // Played again, the source measures from the start.
    ASSERT_TRUE(source->play());
    std::this_thread::sleep_for(100ms);
    EXPECT_NEAR(source->getPosMs(), 100.f, Slack);
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
}

TEST_F(SilentSoundSystemTest, SourcesSharingABufferRunIndependently)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, true);
    SilentSoundSource* first = makeSource(buffer);
    SilentSoundSource* second = makeSource(buffer);
    SilentSoundSource* third = makeSource(buffer);

    ASSERT_TRUE(first->play());
    ASSERT_TRUE(third->play());
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(second->play());
    std::this_thread::sleep_for(150ms);
    EXPECT_NEAR(first->getPosMs(), 300.f, Slack);
    EXPECT_NEAR(second->getPosMs(), 150.f, Slack);

    // Stopping one, pausing another, leaves the third running on its own clock.
    first->stop();
    second->pause();
    float paused = second->getPosMs();
    EXPECT_FLOAT_EQ(first->getPosMs(), 0.f);
    EXPECT_NEAR(paused, 150.f, Slack);
    std::this_thread::sleep_for(100ms);
    EXPECT_NEAR(third->getPosMs(), 400.f, Slack);
    EXPECT_FLOAT_EQ(second->getPosMs(), paused);
    EXPECT_FLOAT_EQ(first->getPosMs(), 0.f);
}

TEST_F(SilentSoundSystemTest, PositionReachesTheLengthWhenTheSoundIsOver)
{
    // The sound service ends a sound whose position reached its length: by the clock it gets there on
    // time, for each of two sources on one buffer started apart.
    ToneSettings shortTone;
    shortTone.lengthMs = 300.f;
    SoundBufferInterface* buffer = makeBuffer(shortTone, false);
    SilentSoundSource* early = makeSource(buffer);
    SilentSoundSource* late = makeSource(buffer);
    ASSERT_TRUE(early->play());
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(late->play());
    std::this_thread::sleep_for(150ms);
    EXPECT_GE(early->getPosMs(), early->getLengthMs());
    EXPECT_LT(late->getPosMs(), late->getLengthMs());
    std::this_thread::sleep_for(200ms);
    EXPECT_GE(late->getPosMs(), late->getLengthMs());
}

TEST_F(SilentSoundSystemTest, SourceIdsCountFromOne)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, false);
    SilentSoundSource* a = makeSource(buffer);
    SilentSoundSource* b = makeSource(buffer);
    EXPECT_EQ(a->getSourceId(), 0u);
    ASSERT_TRUE(a->play());
    ASSERT_TRUE(b->play());
    EXPECT_EQ(a->getSourceId(), 1u);
    EXPECT_EQ(b->getSourceId(), 2u);
    // A stopped source keeps its id; its next play takes a new one.
    a->stop();
    EXPECT_EQ(a->getSourceId(), 1u);
    ASSERT_TRUE(a->play());
    EXPECT_EQ(a->getSourceId(), 3u);
}

TEST_F(SilentSoundSystemTest, SourceWithoutBufferDoesNotPlay)
{
    SilentSoundSource* source = makeSource(nullptr);
    EXPECT_FALSE(source->play());
    EXPECT_FLOAT_EQ(source->getLengthMs(), 0.f);
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f);
    // No log: the silent system has nothing to report.
    EXPECT_EQ(m_kernel.logger().lines().size(), 1u);
}

TEST_F(SilentSoundSystemTest, SetPosMsRestartsAPlayingSourceAndStoresOtherwise)
{
    SilentSoundSource* source = makeSource(makeBuffer(ToneSettings{}, false));
    // The length is not consulted.
    EXPECT_TRUE(source->setPosMs(5000.f));
    EXPECT_FLOAT_EQ(source->getPosMs(), 0.f); // no id yet

    ASSERT_TRUE(source->play());
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(source->setPosMs(50.f));
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->getSourceId(), 2u);
    // The restarted source measures from 0 again.
    std::this_thread::sleep_for(50ms);
    EXPECT_NEAR(source->getPosMs(), 50.f, Slack);
}

TEST_F(SilentSoundSystemTest, StoredValuesAndBufferChange)
{
    SoundBufferInterface* first = makeBuffer(ToneSettings{}, false);
    ToneSettings longer;
    longer.lengthMs = 900.f;
    SoundBufferInterface* second = makeBuffer(longer, false);
    SilentSoundSource* source = makeSource(first);
    EXPECT_TRUE(source->getHeadMode());
    source->setVolume(-0.5f);
    source->setPosition(gx::vec3f(1.f, 2.f, 3.f));
    source->setLoop(true);
    EXPECT_FLOAT_EQ(source->getVolume(), -0.5f);
    EXPECT_FLOAT_EQ(source->getPosition().y, 2.f);
    EXPECT_TRUE(source->getLoop());

    ASSERT_TRUE(source->play());
    source->setSoundBuffer(second);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getSoundBuffer(), second);
    EXPECT_FLOAT_EQ(source->getLengthMs(), 900.f);
}

TEST_F(SilentSoundSystemTest, DestroyingAPlayingSourceStopsIt)
{
    SoundBufferInterface* buffer = makeBuffer(ToneSettings{}, false);
    SoundSourceInterface* source = m_system->createSoundSource(false, buffer);
    ASSERT_TRUE(source->play());
    source->destroy();
    // The pool hands the same slot out again, as a fresh idle source.
    SilentSoundSource* next = makeSource(buffer);
    EXPECT_FALSE(next->isPlaying());
    EXPECT_FLOAT_EQ(next->getPosMs(), 0.f);
}
} // namespace
} // namespace Ostrel::Tests
