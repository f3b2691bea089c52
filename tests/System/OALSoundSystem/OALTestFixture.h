#pragma once

// The fixture of the OpenAL sound system tests: a kernel, an initialised OpenAL sound system, tone
// decoders, and the buffers and sources a test made, handed back in the right order at the end.

#include "OALTestSupport.h"
#include "Support/TestKernel.h"
#include "Support/ToneDecoder.h"
#include "System/OALSoundSystem/OALSoundSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace Ostrel::Tests
{
class OALSoundSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createOALSoundSystem(&m_system));
        m_system->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_system->initialize()) << m_kernel.logger().text();
        m_kernel.logger().clear();
    }

    void TearDown() override { shutdown(); }

    OALSoundSystem* oal() const { return static_cast<OALSoundSystem*>(m_system); }

    SoundBufferInterface* makeBuffer(const ToneSettings& settings, bool streamed,
                                     intrusive_ptr<ToneDecoder>* decoderOut = nullptr)
    {
        intrusive_ptr<ToneDecoder> decoder = m_decoders.make(settings);
        if (decoderOut != nullptr)
        {
            *decoderOut = decoder;
        }
        SoundBufferInterface* buffer = m_system->createSoundBuffer(decoder, streamed);
        if (buffer != nullptr)
        {
            m_buffers.push_back(buffer);
        }
        return buffer;
    }

    OALSoundSource* makeSource(SoundBufferInterface* buffer, bool headMode = true)
    {
        OALSoundSource* source = static_cast<OALSoundSource*>(m_system->createSoundSource(headMode, buffer));
        m_sources.push_back(source);
        return source;
    }

    // Sources stopped and handed back, then buffers, as the sound service does.
    void releaseAll()
    {
        for (SoundSourceInterface* source : m_sources)
        {
            source->stop();
            source->destroy();
        }
        m_sources.clear();
        for (SoundBufferInterface* buffer : m_buffers)
        {
            buffer->destroy();
        }
        m_buffers.clear();
    }

    void shutdown()
    {
        releaseAll();
        if (m_system != nullptr)
        {
            m_system->finalize();
            destroyOALSoundSystem(m_system);
            m_system = nullptr;
        }
    }

    static ALint sourceState(ALuint sourceId)
    {
        ALint state = 0;
        alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
        return state;
    }

    // Waits until the OpenAL source stopped by itself.
    static bool waitStopped(ALuint sourceId,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
    {
        return waitFor([&] { return sourceState(sourceId) == AL_STOPPED; }, timeout);
    }

    size_t oalErrors() { return m_kernel.logger().countContaining("OAL Error"); }

    ToneDecoderFactory m_decoders;
    TestKernel m_kernel;
    SoundSystemInterface* m_system = nullptr;
    std::vector<SoundBufferInterface*> m_buffers;
    std::vector<OALSoundSource*> m_sources;
};
} // namespace Ostrel::Tests
