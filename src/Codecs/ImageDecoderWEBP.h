#pragma once

#include "Codecs/ImageDecoder.h"

#include <vector>

namespace Ostrel
{
// WebP files, lossless or lossy, delivered as B, G, R (no alpha) or B, G, R, A. The file's bytes belong to
// the decoder from the header read until decode, so several decoders may be initialised at once.
class ImageDecoderWEBP final : public ImageDecoder
{
public:
    ImageDecoderWEBP() = default;
    ~ImageDecoderWEBP() = default;

    size_t decode(void* buffer, size_t bufferSize) override;

protected:
    bool _initialize() override;

private:
    std::vector<uint8_t> m_bytes;
    bool m_hasAlpha = false;
};
} // namespace Ostrel
