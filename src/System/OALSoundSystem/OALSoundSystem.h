#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "System/SoundSystemInterface.h"
#include "System/OALSoundSystem/OALSoundBuffer.h"
#include "System/OALSoundSystem/OALSoundBufferStream.h"
#include "System/OALSoundSystem/OALSoundSource.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace Ostrel
{
// The sound back-end over OpenAL Soft: one device and context, buffers decoded whole or streamed,
// and engine sources mapped onto OpenAL sources made per start.
class OALSoundSystem final : public ServiceBase<SoundSystemInterface>
{
public:
    OALSoundSystem() = default;
    ~OALSoundSystem() = default;

    bool initialize() override;
    void finalize() override;

    void onTurnSound(bool on) override;

    SoundSourceInterface* createSoundSource(bool headMode, SoundBufferInterface* buffer) override;
    SoundBufferInterface* createSoundBuffer(const SoundDecoderInterfacePtr& decoder, bool streamed) override;

    // OpenAL names; 0 when none could be made.
    ALuint genSourceId();
    void releaseSourceId(ALuint sourceId);
    ALuint genBufferId();
    void releaseBufferId(ALuint bufferId);

private:
    ALCdevice* openDevice_(const char* name);

    ALCcontext* m_context = nullptr;
    ALCdevice* m_device = nullptr;

    FactoryPool<OALSoundBuffer, 32> m_poolOALSoundBuffer;
    FactoryPool<OALSoundBufferStream, 32> m_poolOALSoundBufferStream;
    FactoryPool<OALSoundSource, 32> m_poolOALSoundSource;
};

// The new system has no device, no context and empty pools; false only for a null out pointer.
bool createOALSoundSystem(SoundSystemInterface** out);
void destroyOALSoundSystem(SoundSystemInterface* system);
} // namespace Ostrel
