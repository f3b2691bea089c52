/*
 * Stands in for a playing voice by timing it: play starts a monotonic clock, and getPosMs reads
 * the position from it. Pause moves the reading into m_timing and stops the clock; stop clears
 * both. A source needs its sound system set before play, since ids come from there, and a buffer,
 * without which play fails.
 */
#include "System/SilentSoundSystem/SilentSoundSource.h"

#include "System/SilentSoundSystem/SilentSoundBuffer.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"

#include <cmath>
#include <ctime>

namespace Ostrel
{
namespace
{
// Milliseconds of the monotonic clock: wall time, unlike the process's CPU time.
double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1000000.0;
}
} // namespace

SilentSoundSource::~SilentSoundSource()
{
    // A source still playing returns its id through m_soundSystem, so the system must still exist
    // here.
    stop();
}

void SilentSoundSource::startTimer_()
{
    m_startTime = nowMs();
    m_timerRunning = true;
}

void SilentSoundSource::resetTimer_()
{
    m_startTime = 0.0;
    m_timerRunning = false;
}

float SilentSoundSource::readTimer_() const
{
    if (!m_timerRunning)
    {
        return 0.f;
    }
    // Subtracted as doubles first: a float loses whole milliseconds above 16,777,216, under five
    // hours of clock time.
    return static_cast<float>(nowMs() - m_startTime);
}

bool SilentSoundSource::play()
{
    if (m_playing || m_soundBuffer == nullptr)
    {
        return false;
    }

    m_sourceId = m_soundSystem->genSourceId();
    if (m_sourceId == 0)
    {
        return false;
    }

    // A play always measures from the start of the sound.
    startTimer_();
    // From here the flag falls through pause or stop; reaching the sound's length does not clear
    // it.
    m_playing = true;
    m_paused = false;
    return true;
}

void SilentSoundSource::pause()
{
    if (!m_playing || m_soundBuffer == nullptr)
    {
        return;
    }

    m_playing = false;

    if (m_sourceId == 0)
    {
        return;
    }

    // Read before the reset, which would make it 0. Started at 1000 and paused at 2500, the source
    // keeps 1500.
    m_timing = readTimer_();
    m_paused = true;
    resetTimer_();
    m_soundSystem->releaseSourceId(m_sourceId);
}

void SilentSoundSource::stop()
{
    if (!m_playing)
    {
        // A paused source is stopped too: the next play counts from the beginning, not from the pause.
        if (m_paused)
        {
            m_paused = false;
            m_timing = 0.f;
        }
        return;
    }

    m_playing = false;

    if (m_sourceId != 0)
    {
        resetTimer_();
        m_soundSystem->releaseSourceId(m_sourceId);
    }

    m_timing = 0.f;
}

bool SilentSoundSource::isPlaying() const
{
    return m_playing;
}

void SilentSoundSource::setVolume(float volume)
{
    m_volume = volume;
}

float SilentSoundSource::getVolume() const
{
    return m_volume;
}

void SilentSoundSource::setPosition(const gx::vec3f& position)
{
    m_position = position;
}

const gx::vec3f& SilentSoundSource::getPosition() const
{
    return m_position;
}

void SilentSoundSource::setLoop(bool loop)
{
    m_loop = loop;
}

bool SilentSoundSource::getLoop() const
{
    return m_loop;
}

float SilentSoundSource::getLengthMs() const
{
    if (m_soundBuffer == nullptr)
    {
        return 0.f;
    }
    return m_soundBuffer->getTimeTotal();
}

float SilentSoundSource::getPosMs()
{
    if (m_soundBuffer == nullptr || m_sourceId == 0)
    {
        return 0.f;
    }

    float position = readTimer_();
    // A clock near zero counts as stopped, so a paused source reports its kept position;
    // m_sourceId stays set after a pause, which lets the check above pass.
    if (std::fabs(position) < 0.0001f && std::fabs(m_timing) > 0.0001f)
    {
        return m_timing;
    }
    return position;
}

bool SilentSoundSource::setPosMs(float position)
{
    if (m_playing)
    {
        stop();
        m_timing = position;
        play();
    }
    else
    {
        m_timing = position;
    }
    return true;
}

void SilentSoundSource::setSoundBuffer(SoundBufferInterface* buffer)
{
    if (m_soundBuffer != nullptr && m_playing)
    {
        stop();
    }
    // The cast is unchecked: the buffer must be a SilentSoundBuffer or null.
    m_soundBuffer = static_cast<SilentSoundBuffer*>(buffer);
}

SoundBufferInterface* SilentSoundSource::getSoundBuffer() const
{
    return m_soundBuffer;
}
} // namespace Ostrel
