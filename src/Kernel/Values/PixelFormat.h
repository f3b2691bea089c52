#pragma once

// Pixel-format codes shared by the render system, the texture service and the codecs' data info, and the
// byte size of an image of each format.

#include <cstdint>

namespace Ostrel
{
// Texture pixel formats; the values without a name have no texture format.
enum PixelFormat : uint32_t
{
    // The render system chooses by the channel count.
    PF_DEFAULT = 0,
    PF_UNKNOWN = 0,
    PF_L8 = 1,
    PF_L16 = 2,
    PF_A8 = 3,
    PF_A4L4 = 4,
    // 8-bit luminance and alpha.
    PF_BYTE_LA = 5,
    PF_A8L8 = 5,
    PF_R5G6B5 = 6,
    PF_B5G6R5 = 7,
    PF_A4R4G4B4 = 8,
    PF_A1R5G5B5 = 9,
    PF_R8G8B8 = 10,
    PF_B8G8R8 = 11,
    PF_A8R8G8B8 = 12,
    PF_A8B8G8R8 = 13,
    PF_B8G8R8A8 = 14,
    PF_A2R10G10B10 = 15,
    PF_A2B10G10R10 = 16,
    PF_DXT1 = 17,
    PF_DXT2 = 18,
    PF_DXT3 = 19,
    PF_DXT4 = 20,
    PF_DXT5 = 21,
    PF_X8R8G8B8 = 26,
    PF_X8B8G8R8 = 27,
    PF_R8G8B8A8 = 28,
    PF_R3G3B2 = 31,
    PF_G16R16 = 34,
    PF_MAX = 35
};

// Bytes of an image of the format: whole 4 x 4 blocks for the compressed formats (the depth ignored),
// width x height x depth pixels otherwise; 0 for formats without a size here.
uint32_t getMemorySize(uint32_t width, uint32_t height, uint32_t depth, PixelFormat format);
} // namespace Ostrel
