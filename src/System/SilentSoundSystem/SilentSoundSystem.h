#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "System/SoundSystemInterface.h"
#include "System/SilentSoundSystem/SilentSoundBuffer.h"
#include "System/SilentSoundSystem/SilentSoundSource.h"

#include <cstdint>

namespace Ostrel
{
// The sound back-end without output: buffers keep their lengths and sources their positions by the
// clock, so sounds still end on time.
class SilentSoundSystem final : public ServiceBase<SoundSystemInterface>
{
public:
    SilentSoundSystem() = default;
    ~SilentSoundSystem() = default;

    bool initialize() override;
    void finalize() override;

    void onTurnSound(bool on) override;

    SoundSourceInterface* createSoundSource(bool headMode, SoundBufferInterface* buffer) override;
    SoundBufferInterface* createSoundBuffer(const SoundDecoderInterfacePtr& decoder, bool streamed) override;

    // Ids are counted from 1; 0 means none.
    uint32_t genSourceId();
    void releaseSourceId(uint32_t sourceId);

private:
    uint32_t m_enumerate = 0;

    FactoryPool<SilentSoundBuffer, 32> m_poolSilentSoundBuffer;
    FactoryPool<SilentSoundSource, 32> m_poolSilentSoundSource;
};

// False only for a null out pointer.
bool createSilentSoundSystem(SoundSystemInterface** out);
void destroySilentSoundSystem(SoundSystemInterface* system);
} // namespace Ostrel
