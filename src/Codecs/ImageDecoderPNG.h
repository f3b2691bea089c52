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

    // The most libpng may take for one chunk's data, and for any one allocation: larger than any chunk a
    // real picture carries besides its image data, which is never held whole.
    static constexpr png_alloc_size_t ChunkMallocMax = 8u << 20;
    // The largest side the decoder reads (libpng's user limits): the widest picture whose rows libpng can
    // hold within one allocation of ChunkMallocMax at its deepest pixel (8 bytes, 16-bit RGBA), a row
    // being rounded up to 8 pixels and given 57 bytes of slack.
    static constexpr png_uint_32 MaxSide = static_cast<png_uint_32>((ChunkMallocMax - 64) / 8);

    static void s_handlerWarning(png_structp png, png_const_charp message);
    static void s_handlerError(png_structp png, png_const_charp message);
    // libpng's memory: refuses, with a line, any allocation above ChunkMallocMax. libpng only warns of a
    // chunk larger than its chunk limit and then allocates it all the same.
    static png_voidp s_malloc(png_structp png, png_alloc_size_t size);
    static void s_free(png_structp png, png_voidp memory);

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
