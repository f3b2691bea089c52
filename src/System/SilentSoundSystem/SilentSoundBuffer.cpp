/*
 * Takes just the length from a decoder; a null decoder or missing codec info gives 0.
 */
#include "System/SilentSoundSystem/SilentSoundBuffer.h"

namespace Ostrel
{
void SilentSoundBuffer::update() {}

void SilentSoundBuffer::load(const SoundDecoderInterfacePtr& decoder)
{
    const SoundCodecDataInfo* info = decoder != nullptr ? decoder->getCodecDataInfo() : nullptr;
    m_length = info != nullptr ? info->length : 0.f;
}
} // namespace Ostrel
