/*
 * Keeps a sound's settings on the engine side and borrows an OpenAL source just for the time it
 * plays or is paused. play takes a source from the sound system, apply_ copies the settings to it
 * and the buffer starts it; stopping runs the other way, the buffer first and the source's release
 * after it. m_playing and m_paused are never both set, and a non-zero m_sourceId means that one of
 * them is set and a buffer is attached. m_timing is the position in milliseconds from which the
 * next fresh start begins.
 */
#include "System/OALSoundSystem/OALSoundSource.h"

#include "Kernel/Log/Logger.h"
#include "System/OALSoundSystem/OALError.h"
#include "System/OALSoundSystem/OALSoundBufferBase.h"
#include "System/OALSoundSystem/OALSoundSystem.h"

#include <cmath>

namespace Ostrel
{
namespace
{
// OpenAL refuses negative gains (and a NaN): such volumes play silent.
float gainOf(float volume)
{
    // The order of the comparison matters: a NaN fails it and falls to 0, whereas std::max(volume,
    // 0.f) would return the NaN.
    return volume > 0.f ? volume : 0.f;
}
} // namespace

// The attached buffer is not owned but is still called here, so it has to outlive this source or
// be replaced through setSoundBuffer first.
OALSoundSource::~OALSoundSource()
{
    if (m_sourceId != 0)
    {
        ALuint sourceId = m_sourceId;
        m_sourceId = 0;
        if (m_soundBuffer != nullptr)
        {
            // The buffer stops before the release, so that it can take its data off a source that
            // still exists.
            m_soundBuffer->stop(sourceId);
        }
        m_soundSystem->releaseSourceId(sourceId);
    }
}

void OALSoundSource::setSoundSystem(ServiceProviderInterface* provider, OALSoundSystem* system)
{
    m_serviceProvider = provider;
    m_soundSystem = system;
}

// Resumes a paused source or starts a new one; a call while playing changes nothing and answers
// true. On a failed start the flags, m_sourceId and m_timing stay as they were, so play can be
// tried again.
bool OALSoundSource::play()
{
    if (m_playing)
    {
        return true;
    }

    if (m_soundBuffer == nullptr)
    {
        return false;
    }

    // Resuming reuses the source held since the pause, so neither apply_ nor m_timing has a part
    // in it.
    if (m_paused)
    {
        m_soundBuffer->resume(m_sourceId);
    }
    else
    {
        ALuint sourceId = m_soundSystem->genSourceId();
        if (sourceId == 0)
        {
            return false;
        }

        // Settings go in before the start, so the first samples already have the right volume and
        // position.
        apply_(sourceId);

        if (!m_soundBuffer->play(sourceId, m_loop, m_timing))
        {
            // The OpenAL source is made per start: one that did not start is given back at once.
            m_soundBuffer->stop(sourceId);
            m_soundSystem->releaseSourceId(sourceId);
            return false;
        }

        m_sourceId = sourceId;
    }

    m_playing = true;
    m_paused = false;
    return true;
}

void OALSoundSource::apply_(ALuint sourceId)
{
    // In head mode the position counts from the listener and the zero rolloff switches off the
    // loss of volume with distance. Otherwise the position is in world space and distance counts
    // at the normal rate.
    alSourcei(sourceId, AL_SOURCE_RELATIVE, m_headMode ? AL_TRUE : AL_FALSE);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcef(sourceId, AL_ROLLOFF_FACTOR, m_headMode ? 0.f : 1.f);
    OAL_CHECK_ERROR(m_serviceProvider);
    // A zero direction makes the source radiate equally to all sides.
    alSource3f(sourceId, AL_DIRECTION, 0.f, 0.f, 0.f);
    OAL_CHECK_ERROR(m_serviceProvider);
    // Looping is left off here because m_loop goes to the buffer's play, which decides how to
    // treat it.
    alSourcei(sourceId, AL_LOOPING, AL_FALSE);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSource3f(sourceId, AL_POSITION, m_position.x, m_position.y, m_position.z);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSource3f(sourceId, AL_VELOCITY, 0.f, 0.f, 0.f);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcef(sourceId, AL_MIN_GAIN, 0.f);
    OAL_CHECK_ERROR(m_serviceProvider);
    // The cap applies after distance attenuation. A volume of 1.5 in head mode, where distance
    // takes nothing away, therefore sounds like 1.
    alSourcef(sourceId, AL_MAX_GAIN, 1.f);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcef(sourceId, AL_PITCH, 1.f);
    OAL_CHECK_ERROR(m_serviceProvider);
    alSourcef(sourceId, AL_GAIN, gainOf(m_volume));
    OAL_CHECK_ERROR(m_serviceProvider);
}

void OALSoundSource::pause()
{
    if (!m_playing || m_soundBuffer == nullptr || m_sourceId == 0)
    {
        return;
    }

    m_playing = false;
    m_paused = true;

    // When the position cannot be read, 0 is stored, but the paused source still resumes where it
    // stands, since resuming does not use m_timing.
    float timing = 0.f;
    if (!m_soundBuffer->getTimePos(m_sourceId, timing))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("OALSoundSource::pause invalid get time pos %d (play %d)", m_sourceId, m_playing);
        timing = 0.f;
    }
    m_timing = timing;

    m_soundBuffer->pause(m_sourceId);
}

void OALSoundSource::stop()
{
    // A paused source is stopped too: its OpenAL source goes, so that the next play starts from the
    // beginning instead of resuming where it paused.
    if (!m_playing && !m_paused)
    {
        return;
    }

    m_playing = false;
    m_paused = false;

    // The buffer needs no null check: a source is held just while a buffer is attached, and
    // setSoundBuffer gives the source back before it changes the pointer.
    if (m_sourceId != 0)
    {
        ALuint sourceId = m_sourceId;
        m_sourceId = 0;
        m_soundBuffer->stop(sourceId);
        m_soundSystem->releaseSourceId(sourceId);
    }

    // Cleared last, so that the next play starts from the beginning.
    m_timing = 0.f;
}

bool OALSoundSource::isPlaying() const
{
    // The flag follows the calls made on this object, not OpenAL's state; a sound that reaches its
    // end does not clear it here.
    return m_playing;
}

void OALSoundSource::setVolume(float volume)
{
    m_volume = volume;

    // Without an OpenAL source the value is just stored, and apply_ hands it over at the next
    // fresh start.
    if (m_playing && m_sourceId != 0)
    {
        alSourcef(m_sourceId, AL_GAIN, gainOf(m_volume));
    }
}

float OALSoundSource::getVolume() const
{
    return m_volume;
}

void OALSoundSource::setPosition(const gx::vec3f& position)
{
    m_position = position;

    if (m_playing && m_sourceId != 0)
    {
        alSource3f(m_sourceId, AL_POSITION, m_position.x, m_position.y, m_position.z);
        OAL_CHECK_ERROR(m_serviceProvider);
    }
}

const gx::vec3f& OALSoundSource::getPosition() const
{
    return m_position;
}

void OALSoundSource::setLoop(bool loop)
{
    // Read when a fresh start is made, so a change during play does not reach the sound already
    // running.
    m_loop = loop;
}

bool OALSoundSource::getLoop() const
{
    return m_loop;
}

float OALSoundSource::getLengthMs() const
{
    if (m_soundBuffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundSource::getLengthMs invalid sound buffer");
        return 0.f;
    }
    return m_soundBuffer->getTimeTotal();
}

float OALSoundSource::getPosMs()
{
    if (m_soundBuffer == nullptr)
    {
        return 0.f;
    }

    // With no source the answer is where the next play will begin: after setPosMs(1500) on a
    // stopped sound it is 1500.
    if (m_sourceId == 0)
    {
        return m_timing;
    }

    float position = 0.f;
    if (!m_soundBuffer->getTimePos(m_sourceId, position))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("OALSoundSource::getPosMs invalid get time pos %d (play %d)", m_sourceId, m_playing);
        return 0.f;
    }

    // A reading of practically zero gives way to a non-zero stored position. With m_timing at 1500
    // and a reading of 0 the answer is 1500; with a reading of 20 it is 20.
    if (std::fabs(position) < 0.0001f && std::fabs(m_timing) > 0.0001f)
    {
        return m_timing;
    }
    return position;
}

bool OALSoundSource::setPosMs(float position)
{
    // Without a buffer the total is 0, so a position of 1 is refused while 0 is accepted.
    float total = m_soundBuffer != nullptr ? m_soundBuffer->getTimeTotal() : 0.f;
    if (position > total)
    {
        LOGGER_ERROR(m_serviceProvider)("OALSoundSource::setPosMs pos %f total %f", position, total);
        return false;
    }
    m_timing = position;

    if (m_paused && m_sourceId != 0)
    {
        // The paused OpenAL source stands where it paused and would resume there: it goes, so that the
        // next play starts at the new position.
        ALuint sourceId = m_sourceId;
        m_sourceId = 0;
        m_paused = false;
        m_soundBuffer->stop(sourceId);
        m_soundSystem->releaseSourceId(sourceId);
    }
    return true;
}

void OALSoundSource::setSoundBuffer(SoundBufferInterface* buffer)
{
    // stop also clears m_timing, so the new sound starts at its beginning. Setting the same buffer
    // again while it plays stops it too.
    if (m_soundBuffer != nullptr && m_playing)
    {
        stop();
    }
    else if (m_soundBuffer != nullptr && m_paused && m_sourceId != 0)
    {
        // A paused source keeps its OpenAL source, which holds the old sound: it goes with the old
        // buffer, so that the next play starts the new sound instead of resuming the old one.
        ALuint sourceId = m_sourceId;
        m_sourceId = 0;
        m_paused = false;
        m_soundBuffer->stop(sourceId);
        m_soundSystem->releaseSourceId(sourceId);
        m_timing = 0.f;
    }
    // The cast is unchecked, so the buffer must come from this sound system; null is allowed and
    // detaches the sound.
    m_soundBuffer = static_cast<OALSoundBufferBase*>(buffer);
}

SoundBufferInterface* OALSoundSource::getSoundBuffer() const
{
    return m_soundBuffer;
}
} // namespace Ostrel
