#pragma once

#include "Codecs/ImageDecoder.h"

#include <png.h>

namespace Ostrel
{
// PNG files of 8 bits per channel, not interlaced. Grey and grey with alpha are delivered as one byte per
// pixel (the alpha is dropped), RGB and palettes without transparency as B, G, R, RGB with alpha and
// palettes with transparency as B, G, R, A.
class ImageDecoderPNG final : public ImageDecoder
{
public:
    ImageDecoderPNG() = default;
    ~ImageDecoderPNG();

    size_t decode(void* buffer, size_t bufferSize) override;

    static void s_handlerWarning(png_structp png, png_const_charp message);
    static void s_handlerError(png_structp png, png_const_charp message);

protected:
    bool _initialize() override;

private:
    bool initializeRead_();
    size_t decodeRows_(unsigned char* buffer, size_t bufferSize);
    void destroyRead_();

    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    size_t m_rowBytes = 0;
};
} // namespace Ostrel
