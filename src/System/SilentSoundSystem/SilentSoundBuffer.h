#pragma once

#include "System/SoundSystemInterface.h"

namespace Ostrel
{
// A sound that is never played: only its length is kept.
class SilentSoundBuffer final : public SoundBufferInterface
{
public:
    SilentSoundBuffer() = default;
    ~SilentSoundBuffer() = default;

    void update() override;

    void load(const SoundDecoderInterfacePtr& decoder);

    float getTimeTotal() const { return m_length; }

private:
    float m_length = 0.f;
};
} // namespace Ostrel
