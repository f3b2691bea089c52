#pragma once

// Image codecs: what a caller gives them (options), what a decoder found in its file (data info), and the
// decoder and encoder of the kind. The records cross the boundary of plug-in libraries, so their layout
// is fixed.

#include "Codecs/DecoderInterface.h"
#include "Codecs/EncoderInterface.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// Flags of ImageCodecOptions.
enum ImageDecoderFlags : uint32_t
{
    // Set by the colour pass of a combined image; no decoder of the engine reads it.
    DF_COLOR_PASS = 0x01,
    // Deliver only the alpha channel, one byte per pixel (channels 1).
    DF_READ_ALPHA_ONLY = 0x02,
    // Write only the fourth (alpha) byte of each four-byte pixel; the other three stay as they are.
    DF_WRITE_ALPHA_ONLY = 0x10,
    // A decoder whose image has no alpha leaves the fourth byte of each pixel as it is instead of 255.
    DF_KEEP_ALPHA = 0x20
};

struct ImageCodecOptions : public CodecOptions
{
    uint32_t flags = 0;
    // Bytes from the start of one row of the caller's buffer to the start of the next.
    uint32_t pitch = 0;
    // Bytes per pixel of the caller's buffer (1, 3 or 4).
    uint32_t channels = 0;
};

struct ImageCodecDataInfo : public CodecDataInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    // Mip-map count as the file states it.
    uint32_t mipmaps = 0;
    uint32_t reserved = 0;
    // Estimated compression quality 1..100.
    uint32_t quality = 100;
    // Components per pixel of the image as the codec reports it.
    uint32_t channels = 0;
    // Render pixel format of pre-compressed data; 0 for plain pixel images.
    uint32_t format = 0;
};

// The records cross library boundaries: their layout is checked here. The kind records extend the
// base record, which makes them non-standard-layout for offsetof, though no virtual or multiple base
// is involved, so the compiler's layout is the plain one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(CodecDataInfo) == 4);
static_assert(sizeof(ImageCodecOptions) == 12);
static_assert(offsetof(ImageCodecOptions, flags) == 0 && offsetof(ImageCodecOptions, pitch) == 4 &&
              offsetof(ImageCodecOptions, channels) == 8);
static_assert(sizeof(ImageCodecDataInfo) == 36);
static_assert(offsetof(ImageCodecDataInfo, size) == 0 && offsetof(ImageCodecDataInfo, width) == 4 &&
              offsetof(ImageCodecDataInfo, height) == 8 && offsetof(ImageCodecDataInfo, depth) == 12 &&
              offsetof(ImageCodecDataInfo, mipmaps) == 16 && offsetof(ImageCodecDataInfo, reserved) == 20 &&
              offsetof(ImageCodecDataInfo, quality) == 24 && offsetof(ImageCodecDataInfo, channels) == 28 &&
              offsetof(ImageCodecDataInfo, format) == 32);
#pragma GCC diagnostic pop

class ImageDecoderInterface : public DecoderInterface
{
public:
    const ImageCodecDataInfo* getCodecDataInfo() const override = 0;

protected:
    ~ImageDecoderInterface() = default;
};

class ImageEncoderInterface : public EncoderInterface
{
protected:
    ~ImageEncoderInterface() = default;
};

using ImageDecoderInterfacePtr = intrusive_ptr<ImageDecoderInterface>;
using ImageEncoderInterfacePtr = intrusive_ptr<ImageEncoderInterface>;
} // namespace Ostrel
