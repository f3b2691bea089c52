#pragma once

// The kernel of the sound function tests: the sound emitter tests' kernel (the real script service,
// resource manager, codecs and sound service over the pack "pack"), with the music amplifier and the sound
// API registered into the engine module. The sound API goes first at the end, while the sound service
// still stands.

#include "Movie/SoundEmitterKernel.h"
#include "ScriptAPI/ScriptSoundApi.h"
#include "ScriptAPI/SoundScriptMethod.h"
#include "Services/Music/AmplifierServiceInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class SoundApiKernel : public SoundEmitterKernel
{
public:
    ~SoundApiKernel() { close(); }

    // The sound service on the system (OpenAL of the kernel's own when null), the amplifier and the sound
    // API.
    bool open(SoundSystemInterface* system = nullptr)
    {
        if (!(system != nullptr ? createSoundService(system) : createOpenALSoundService()))
        {
            return false;
        }
        EXPECT_TRUE(createAmplifierService(&m_amplifier));
        m_amplifier->setServiceProvider(provider());
        provider()->registerService("AmplifierService", m_amplifier);
        return registerSoundApi(provider());
    }

    // Unregisters the sound API, then the amplifier, then the sound service.
    void close()
    {
        unregisterSoundApi();
        if (m_amplifier != nullptr)
        {
            provider()->unregisterService("AmplifierService");
            destroyAmplifierService(m_amplifier);
            m_amplifier = nullptr;
        }
        destroySoundService();
    }

    AmplifierServiceInterface* amplifier() const { return m_amplifier; }
    static size_t playing() { return getSoundScriptMethod()->getPlayingCount(); }

    // Frames of the step in milliseconds.
    void frames(int count, float step)
    {
        for (int i = 0; i != count; ++i)
        {
            frame(step);
        }
    }

    std::string errors() const { return NodeScriptKernel::errors(); }

private:
    AmplifierServiceInterface* m_amplifier = nullptr;
};
} // namespace Ostrel::Tests
