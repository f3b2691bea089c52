/*
 * Opens the OpenAL device and context and hands out the objects that play through them. initialize
 * must succeed before buffers are created or sources are played, because OpenAL calls need a
 * current context. createSoundBuffer and createSoundSource take objects from pools and give them a
 * pointer back to this system, through which they later obtain and return their OpenAL names.
 * Those names should be returned before finalize, which takes the context away.
 */
#include "System/OALSoundSystem/OALSoundSystem.h"

#include "Kernel/Log/Logger.h"
#include "System/OALSoundSystem/OALError.h"

namespace Ostrel
{
namespace
{
// Passing a null pointer to %s is undefined, and OpenAL's string queries return null on failure.
const char* textOf(const ALchar* text)
{
    return text != nullptr ? text : "";
}
} // namespace

bool createOALSoundSystem(SoundSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new OALSoundSystem();
    return true;
}

// The cast is unchecked, so the pointer must come from createOALSoundSystem; null does nothing.
// The destructor does not close the device, so finalize goes first.
void destroyOALSoundSystem(SoundSystemInterface* system)
{
    delete static_cast<OALSoundSystem*>(system);
}

ALCdevice* OALSoundSystem::openDevice_(const char* name)
{
    ALCdevice* device = alcOpenDevice(name);
    OAL_CHECK_ERROR(m_serviceProvider);
    return device;
}

// Each fallback device is tried just when the one before it failed to open. Any failure leaves
// m_device and m_context null, so a later finalize has nothing to do.
bool OALSoundSystem::initialize()
{
    LOGGER_INFO(m_serviceProvider)("Starting OpenAL Sound System...");

    // Asked without a device, this query can return a list of names separated by null characters,
    // of which %s prints the first.
    const ALCchar* defaultSpecifier = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    LOGGER_WARNING(m_serviceProvider)("OpenAL device specifier [%s]\n", textOf(defaultSpecifier));

    m_device = alcOpenDevice(nullptr);
    if (m_device == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundSystem.initialize: Failed to open default sound device");

        m_device = openDevice_("Generic Software");
        if (m_device == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("OALSoundSystem.initialize: Failed to open 'Generic Software' sound device");

            m_device = openDevice_("Generic Hardware");
            if (m_device == nullptr)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("OALSoundSystem.initialize: Failed to open hardware sound device..");
                return false;
            }
        }
    }

    m_context = alcCreateContext(m_device, nullptr);
    if (m_context == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundSystem: Failed to create context");
        // The device opened above is closed again, and clearing the pointer keeps finalize from
        // closing it twice.
        alcCloseDevice(m_device);
        OAL_CHECK_ERROR(m_serviceProvider);
        m_device = nullptr;
        return false;
    }

    ALCboolean current = alcMakeContextCurrent(m_context);
    OAL_CHECK_ERROR(m_serviceProvider);
    if (current == ALC_FALSE)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundSystem: Failed to make context current");
        // Undone in reverse order: the context belongs to the device and has to go before it.
        alcDestroyContext(m_context);
        OAL_CHECK_ERROR(m_serviceProvider);
        alcCloseDevice(m_device);
        OAL_CHECK_ERROR(m_serviceProvider);
        m_context = nullptr;
        m_device = nullptr;
        return false;
    }

    // The alGetString queries below need a current context, so they come after
    // alcMakeContextCurrent.
    LOGGER_INFO(m_serviceProvider)("OpenAL driver properties");
    LOGGER_INFO(m_serviceProvider)("Version: ");
    LOGGER_INFO(m_serviceProvider)("%s", textOf(alGetString(AL_VERSION)));
    LOGGER_INFO(m_serviceProvider)("Vendor: ");
    LOGGER_INFO(m_serviceProvider)("%s", textOf(alGetString(AL_VENDOR)));
    LOGGER_INFO(m_serviceProvider)("Renderer: ");
    LOGGER_INFO(m_serviceProvider)("%s", textOf(alGetString(AL_RENDERER)));

    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE)
    {
        LOGGER_INFO(m_serviceProvider)("Device Specifier: ");
        // With an open device the same query returns that device's own name instead of a list.
        LOGGER_INFO(m_serviceProvider)("%s", textOf(alcGetString(m_device, ALC_DEVICE_SPECIFIER)));
    }

    const float position[3] = {0.f, 0.f, 0.f};
    const float velocity[3] = {0.f, 0.f, 0.f};
    // The first three numbers are the facing direction and the last three the up direction. The
    // listener looks along +Z with +Y up, whereas OpenAL's default is to look along -Z.
    const float orientation[6] = {0.f, 0.f, 1.f, 0.f, 1.f, 0.f};

    alListenerfv(AL_POSITION, position);
    OAL_CHECK_ERROR(m_serviceProvider);
    alListenerfv(AL_VELOCITY, velocity);
    OAL_CHECK_ERROR(m_serviceProvider);
    alListenerfv(AL_ORIENTATION, orientation);
    OAL_CHECK_ERROR(m_serviceProvider);

    return true;
}

// Does nothing when no device is open, so it may be called twice or after a failed initialize.
void OALSoundSystem::finalize()
{
    if (m_device == nullptr)
    {
        return;
    }

    // A context must not be current when it is destroyed, and the device is closed once its
    // context is gone.
    alcMakeContextCurrent(nullptr);
    if (m_context != nullptr)
    {
        alcDestroyContext(m_context);
        m_context = nullptr;
    }
    alcCloseDevice(m_device);
    m_device = nullptr;
}

void OALSoundSystem::onTurnSound(bool on)
{
    (void)on; // the sound service switches its sources itself
}

// No OpenAL source is taken here; play asks for one at each fresh start, so idle sources do not
// use up the limited number OpenAL offers. The buffer may be null, in which case play answers
// false until one is set.
SoundSourceInterface* OALSoundSystem::createSoundSource(bool headMode, SoundBufferInterface* buffer)
{
    OALSoundSource* source = static_cast<OALSoundSource*>(m_poolOALSoundSource.createObject());
    source->setSoundSystem(m_serviceProvider, this);
    source->setHeadMode(headMode);
    source->setSoundBuffer(buffer);
    return source;
}

SoundBufferInterface* OALSoundSystem::createSoundBuffer(const SoundDecoderInterfacePtr& decoder,
                                                        bool streamed)
{
    OALSoundBuffer* buffer = nullptr;
    if (streamed)
    {
        // Cast to the exact pooled type first; the assignment then converts it to the common base,
        // through which the virtual load picks the whole or the streamed way.
        buffer = static_cast<OALSoundBufferStream*>(m_poolOALSoundBufferStream.createObject());
    }
    else
    {
        buffer = static_cast<OALSoundBuffer*>(m_poolOALSoundBuffer.createObject());
    }

    // Must come before load, which makes its OpenAL buffers through this system and logs through
    // the provider.
    buffer->setSoundSystem(m_serviceProvider, this);

    if (!buffer->load(decoder))
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundSystem: Failed to create sound buffer from stream");
        // The object came from a pool, so it is given up through destroy and not with delete.
        buffer->destroy();
        return nullptr;
    }

    return buffer;
}

// OpenAL does not use 0 as a source name, so 0 can stand for failure, for instance when no more
// sources are to be had; play then answers false.
ALuint OALSoundSystem::genSourceId()
{
    ALuint sourceId = 0;
    alGenSources(1, &sourceId);
    if (OAL_CHECK_ERROR(m_serviceProvider))
    {
        return 0;
    }
    return sourceId;
}

void OALSoundSystem::releaseSourceId(ALuint sourceId)
{
    alDeleteSources(1, &sourceId);
    OAL_CHECK_ERROR(m_serviceProvider);
}

// 0 is OpenAL's empty buffer and not a name that can be generated, so callers can test for it as
// failure.
ALuint OALSoundSystem::genBufferId()
{
    ALuint bufferId = 0;
    alGenBuffers(1, &bufferId);
    if (OAL_CHECK_ERROR(m_serviceProvider))
    {
        return 0;
    }
    return bufferId;
}

// The buffer must be off every source by now, or OpenAL reports an error and keeps it.
void OALSoundSystem::releaseBufferId(ALuint bufferId)
{
    alDeleteBuffers(1, &bufferId);
    OAL_CHECK_ERROR(m_serviceProvider);
}
} // namespace Ostrel
