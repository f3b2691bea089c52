#include "Movie/SoundEmitter.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Movie/ResourceSound.h"
#include "Nodes/EventableCall.h"
#include "Script/Sapline/SaplineKernel.h"

#include <algorithm>
#include <cmath>

namespace Ostrel
{
namespace
{
// Volumes this close count as the same.
constexpr float VolumeEpsilon = 0.00001f;

const char* nameOf(const ResourceSound* resource)
{
    return resource != nullptr ? resource->getName().c_str() : "";
}
} // namespace

SoundServiceInterface* SoundEmitter::sound_() const
{
    return getService<SoundServiceInterface>(m_serviceProvider);
}

void SoundEmitter::setResourceSound(ResourceSound* resource)
{
    if (m_resourceSound.get() == resource)
    {
        return;
    }
    m_resourceSound.set(resource);
    recompile();
}

void SoundEmitter::setVolume(float volume)
{
    if (std::fabs(volume - m_volume) < VolumeEpsilon)
    {
        return;
    }
    m_volume = volume;
    if (m_sourceId == 0)
    {
        return;
    }
    if (!m_sound->setVolume(m_sourceId, m_volume))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEmitter::setVolume invalid %s:%d %f", nameOf(m_resourceSound.get()), m_sourceId,
         static_cast<double>(m_volume));
    }
}

void SoundEmitter::onSoundPause()
{
    PyObject* handler = m_hasSoundPause ? getEvent(EVENT_SOUND_PAUSE) : nullptr;
    if (handler == nullptr)
    {
        return;
    }
    PyObject* embed = getEmbed();
    if (embed != nullptr)
    {
        EventableCall(m_serviceProvider, EVENT_SOUND_PAUSE, handler).call("(O)", embed);
    }
}

void SoundEmitter::onSoundStop()
{
    // The run ends whether or not a script listens: a node left playing would refuse every later play.
    // A second notice of the same stop (a streamed source) finds the run over already.
    end();
}

void SoundEmitter::_setEventListener(PyObject* listener)
{
    Node::_setEventListener(listener);
    registerEvent(EVENT_SOUND_PAUSE, "onSoundPause", listener);
    registerEvent(EVENT_SOUND_END, "onSoundEnd", listener);
    m_hasSoundPause = hasEvent(EVENT_SOUND_PAUSE);
    m_hasSoundEnd = hasEvent(EVENT_SOUND_END);
}

bool SoundEmitter::_compile()
{
    ResourceSound* resource = m_resourceSound.get();
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEmitter::_compile: '%s' resource is null", getName().c_str());
        return false;
    }
    if (!m_resourceSound.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEmitter::_compile: '%s' resource '%s' not compile", getName().c_str(),
         resource->getName().c_str());
        return false;
    }
    m_soundBuffer = resource->createSoundBuffer();
    if (m_soundBuffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEmitter::_compile: '%s' sound buffer not create", getName().c_str());
        releaseSound_();
        return false;
    }
    SoundServiceInterface* sound = sound_();
    m_sourceId = sound != nullptr
                     ? sound->createSoundSource(false, m_soundBuffer, ESST_SOUND, resource->isStreamable())
                     : 0;
    if (m_sourceId == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEmitter::_compile: sound emitter '%s' not compiled", getName().c_str());
        releaseSound_();
        return false;
    }
    m_sound = sound;
    sound->setSourceListener(m_sourceId, this);
    sound->setLoop(m_sourceId, getLoop());
    // The new source hears the volume even when it equals the one kept: its own volume starts at 1.
    m_volume = resource->getDefaultVolume();
    if (!sound->setVolume(m_sourceId, m_volume))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEmitter::setVolume invalid %s:%d %f", resource->getName().c_str(), m_sourceId,
         static_cast<double>(m_volume));
    }
    return true;
}

void SoundEmitter::_release()
{
    // A run whose source goes (a release, a compile on another resource) ends as a stop does and is told
    // so; left playing, the node would refuse every later play. A node released after the sound service
    // went (its sources with it) has no source left to stop there.
    if (m_sourceId != 0 && sound_() == nullptr)
    {
        m_sourceId = 0;
        m_sound = nullptr;
    }
    stop();
    releaseSound_();
}

void SoundEmitter::releaseSound_()
{
    if (m_sourceId != 0)
    {
        // Looked up again: a node released after the sound service went (its sources with it) has nothing
        // to give back there.
        if (SoundServiceInterface* sound = sound_(); sound != nullptr)
        {
            sound->releaseSoundSource(m_sourceId);
        }
        m_sourceId = 0;
        m_sound = nullptr;
    }
    m_resourceSound.release();
    if (m_soundBuffer != nullptr)
    {
        m_soundBuffer->destroy();
        m_soundBuffer = nullptr;
    }
}

void SoundEmitter::_setLoop(bool loop)
{
    if (m_sourceId != 0)
    {
        m_sound->setLoop(m_sourceId, loop);
    }
}

void SoundEmitter::_setTiming(float timing)
{
    if (!isActivate() || m_sourceId == 0)
    {
        return;
    }
    m_sound->setPosMs(m_sourceId, std::min(timing, m_sound->getLengthMs(m_sourceId)));
}

bool SoundEmitter::_play(float)
{
    if (!isActivate() || m_sourceId == 0)
    {
        return false;
    }
    if (!m_sound->play(m_sourceId))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEmitter::_play %s invalid play [%d] resource %s", getName().c_str(), m_sourceId,
         nameOf(m_resourceSound.get()));
        return false;
    }
    return true;
}

bool SoundEmitter::_restart(float, uint32_t)
{
    return false;
}

void SoundEmitter::_stop(uint32_t playId)
{
    stopSound_(playId, false);
}

void SoundEmitter::_end(uint32_t playId)
{
    stopSound_(playId, true);
}

bool SoundEmitter::_interrupt(uint32_t)
{
    return false;
}

void SoundEmitter::stopSound_(uint32_t playId, bool ended)
{
    if (m_sourceId != 0)
    {
        m_sound->stop(m_sourceId);
    }
    PyObject* handler = m_hasSoundEnd ? getEvent(EVENT_SOUND_END) : nullptr;
    if (handler == nullptr)
    {
        return;
    }
    PyObject* embed = getEmbed();
    if (embed != nullptr)
    {
        EventableCall(m_serviceProvider, EVENT_SOUND_END, handler)
            .call("(OiO)", embed, static_cast<int>(playId), Sapline::get_bool(ended));
    }
}
} // namespace Ostrel
