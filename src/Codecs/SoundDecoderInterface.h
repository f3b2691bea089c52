#pragma once

#include "Codecs/DecoderInterface.h"

#include <cstdint>

namespace Ostrel
{
// What a sound decoder found: the size of the whole sound as 16-bit samples of all channels.
struct SoundCodecDataInfo : public CodecDataInfo
{
    // Samples per second.
    uint32_t frequency = 0;
    uint32_t channels = 0;
    // Milliseconds.
    float length = 0.f;
};

// A decoder of sound: 16-bit signed little-endian PCM, channels interleaved.
class SoundDecoderInterface : public DecoderInterface
{
public:
    const SoundCodecDataInfo* getCodecDataInfo() const override = 0;
    // decode answers 0 at the end of the data.

    // Moves the read position to a time in milliseconds.
    virtual bool seek(float timing) = 0;
    // The read position in milliseconds, never beyond the length.
    virtual float tell() const = 0;

protected:
    ~SoundDecoderInterface() = default;
};

using SoundDecoderInterfacePtr = intrusive_ptr<SoundDecoderInterface>;
} // namespace Ostrel
