/*
 * Creates silent buffers and sources from pools and hands out ids, without touching an audio
 * device. createSoundSource links the new source to this system, because its play, pause and stop
 * call back about ids. Released ids are not collected: a play takes the next number.
 */
#include "System/SilentSoundSystem/SilentSoundSystem.h"

#include "Kernel/Log/Logger.h"

namespace Ostrel
{
bool createSilentSoundSystem(SoundSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new SilentSoundSystem();
    return true;
}

void destroySilentSoundSystem(SoundSystemInterface* system)
{
    // The interface's destructor is protected, so the cast is needed; it is unchecked and fits
    // what createSilentSoundSystem made.
    delete static_cast<SilentSoundSystem*>(system);
}

bool SilentSoundSystem::initialize()
{
    LOGGER_INFO(m_serviceProvider)("Starting Silent Sound System...");
    return true;
}

void SilentSoundSystem::finalize() {}

void SilentSoundSystem::onTurnSound(bool on)
{
    (void)on;
}

SoundSourceInterface* SilentSoundSystem::createSoundSource(bool headMode, SoundBufferInterface* buffer)
{
    SilentSoundSource* source = static_cast<SilentSoundSource*>(m_poolSilentSoundSource.createObject());
    source->setSoundSystem(this);
    source->setHeadMode(headMode);
    source->setSoundBuffer(buffer);
    return source;
}

SoundBufferInterface* SilentSoundSystem::createSoundBuffer(const SoundDecoderInterfacePtr& decoder,
                                                           bool streamed)
{
    (void)streamed; // nothing is played, so nothing is streamed
    SilentSoundBuffer* buffer = static_cast<SilentSoundBuffer*>(m_poolSilentSoundBuffer.createObject());
    buffer->load(decoder);
    return buffer;
}

uint32_t SilentSoundSystem::genSourceId()
{
    // Incremented first, so the first id is 1.
    return ++m_enumerate;
}

void SilentSoundSystem::releaseSourceId(uint32_t sourceId)
{
    (void)sourceId;
}
} // namespace Ostrel
