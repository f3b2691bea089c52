#pragma once

#include "System/SoundSystemInterface.h"

#include <AL/al.h>

namespace Ostrel
{
// What the OpenAL sources ask of a buffer, whatever its kind.
class OALSoundBufferBase : public SoundBufferInterface
{
public:
    OALSoundBufferBase() = default;
    virtual ~OALSoundBufferBase() = default;

    virtual bool load(const SoundDecoderInterfacePtr& decoder) = 0;

    // Starts the buffer on an OpenAL source at a position in milliseconds.
    virtual bool play(ALuint sourceId, bool loop, float timing) = 0;
    virtual bool resume(ALuint sourceId) = 0;
    virtual void pause(ALuint sourceId) = 0;
    virtual void stop(ALuint sourceId) = 0;
    // The play position in milliseconds; false when it cannot be read.
    virtual bool getTimePos(ALuint sourceId, float& timing) = 0;

    float getTimeTotal() const { return m_length; }
    ALenum getFormat() const { return m_format; }
    int getFrequency() const { return m_frequency; }
    int getChannels() const { return m_channels; }

protected:
    ALenum m_format = 0;
    int m_frequency = 0;
    int m_channels = 0;
    float m_length = 0.f;
};
} // namespace Ostrel
