#pragma once

#include "Codecs/ImageDecoder.h"

namespace Ostrel
{
// DDS textures of the block-compressed kinds whose block data is one zlib stream: the header is read at
// initialisation, the blocks are inflated unchanged into the caller's buffer.
class ImageDecoderDDZ final : public ImageDecoder
{
public:
    static constexpr uint32_t FileHeaderSize = 136;
    static constexpr uint32_t DDSHeaderSize = 124;

    ImageDecoderDDZ() = default;
    ~ImageDecoderDDZ() = default;

    size_t decode(void* buffer, size_t bufferSize) override;

protected:
    bool _initialize() override;

private:
    uint32_t m_uncompressedSize = 0;
    uint32_t m_compressedSize = 0;
    unsigned char m_header[DDSHeaderSize] = {};
    // Bytes of one row of 4 x 4 blocks of the top level.
    uint32_t m_blockRowBytes = 0;
    uint32_t m_blockRows = 0;
};
} // namespace Ostrel
