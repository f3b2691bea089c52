#pragma once

#include "System/OALSoundSystem/OALSoundBufferBase.h"

#include <cstddef>

namespace Ostrel
{
class ServiceProviderInterface;
class OALSoundSystem;

// A sound decoded whole into one OpenAL buffer.
class OALSoundBuffer : public OALSoundBufferBase
{
public:
    // The most a whole-decoded sound may take, whatever its decoder announces: about six minutes of
    // stereo 16-bit sound at 44.1 kHz. Longer sounds are meant to be streamed.
    static constexpr size_t MaxDecodedSize = 64u * 1024u * 1024u;

    OALSoundBuffer() = default;
    ~OALSoundBuffer() override;

    void setSoundSystem(ServiceProviderInterface* provider, OALSoundSystem* system);

    void update() override;

    bool load(const SoundDecoderInterfacePtr& decoder) override;

    bool play(ALuint sourceId, bool loop, float timing) override;
    bool resume(ALuint sourceId) override;
    void pause(ALuint sourceId) override;
    void stop(ALuint sourceId) override;
    bool getTimePos(ALuint sourceId, float& timing) override;

    ALuint getBufferId() const { return m_bufferId; }

protected:
    ServiceProviderInterface* m_serviceProvider = nullptr;
    OALSoundSystem* m_soundSystem = nullptr;
    ALuint m_bufferId = 0;
};
} // namespace Ostrel
