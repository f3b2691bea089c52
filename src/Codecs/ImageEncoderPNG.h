#pragma once

#include "Codecs/ImageEncoder.h"

#include <png.h>

namespace Ostrel
{
// Writes one image of B, G, R (3 bytes) or B, G, R, A (4 bytes) pixels as an 8-bit PNG; the pitch of the
// data comes from the options.
class ImageEncoderPNG final : public ImageEncoder
{
public:
    ImageEncoderPNG() = default;
    ~ImageEncoderPNG();

    size_t encode(const void* data, const CodecDataInfo* dataInfo) override;

    static void s_handlerWarning(png_structp png, png_const_charp message);
    static void s_handlerError(png_structp png, png_const_charp message);

protected:
    bool _initialize() override;

private:
    bool writeImage_(png_infop info, const unsigned char* data, uint32_t width, uint32_t height,
                     int colorType);

    png_structp m_png = nullptr;
    bool m_encoded = false;
};
} // namespace Ostrel
