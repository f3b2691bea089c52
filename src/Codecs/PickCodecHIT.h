#pragma once

// Hit masks: a header of seven little-endian words (magic, version, width, height, level count, level
// data size, compressed size) and all levels as one zlib stream. Level k has (width >> k) x (height >> k)
// coverage bytes.

#include "Codecs/PickDecoder.h"

namespace Ostrel
{
namespace HitMask
{
constexpr uint32_t Magic = 0xBABEDADE;
constexpr uint32_t Version = 1;
constexpr uint32_t HeaderSize = 28;
constexpr uint32_t MaxLevels = 32;

// Bytes of all levels of a mask, or 0 when the sides or the level count are not a valid mask.
uint64_t levelDataSize(uint32_t width, uint32_t height, uint32_t levels);
} // namespace HitMask

class PickDecoderHIT final : public PickDecoder
{
public:
    PickDecoderHIT() = default;
    ~PickDecoderHIT() = default;

    size_t decode(void* buffer, size_t bufferSize) override;

protected:
    bool _initialize() override;

private:
    uint32_t m_mipmapcompresssize = 0;
    bool m_decoded = false;
};

class PickEncoderHIT final : public PickEncoder
{
public:
    PickEncoderHIT() = default;
    ~PickEncoderHIT() = default;

    // Writes the header and the compressed levels; answers the compressed size, 0 on failure.
    size_t encode(const void* data, const CodecDataInfo* dataInfo) override;
};
} // namespace Ostrel
