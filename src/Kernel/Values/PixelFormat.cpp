/*
 * Works out an image's byte size in 64-bit arithmetic by format family, then narrows it to 32
 * bits.
 */
#include "Kernel/Values/PixelFormat.h"

namespace Ostrel
{
uint32_t getMemorySize(uint32_t width, uint32_t height, uint32_t depth, PixelFormat format)
{
    const uint64_t w = width;
    const uint64_t h = height;
    const uint64_t d = depth;
    uint64_t bytes = 0;
    switch (format)
    {
    case PF_L8:
    case PF_A8:
        bytes = w * h * d;
        break;
    case PF_R8G8B8:
    case PF_B8G8R8:
        bytes = 3 * w * h * d;
        break;
    case PF_A8R8G8B8:
    case PF_A8B8G8R8:
    case PF_B8G8R8A8:
    case PF_X8R8G8B8:
    case PF_X8B8G8R8:
    case PF_R8G8B8A8:
        bytes = 4 * w * h * d;
        break;
    case PF_DXT1:
        // 8 bytes for each started block of 4 pixels across: width 5 gives 16 & ~7 = 16, two
        // blocks. Rows of blocks round up likewise.
        bytes = ((2 * w + 6) & ~uint64_t(7)) * ((h + 3) / 4);
        break;
    case PF_DXT2:
    case PF_DXT3:
    case PF_DXT4:
    case PF_DXT5:
        // The same rounding with 16-byte blocks: width 5 gives 32.
        bytes = ((4 * w + 12) & ~uint64_t(15)) * ((h + 3) / 4);
        break;
    default:
        return 0;
    }
    // A size that does not fit the answer is no size: the image cannot be made.
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}
} // namespace Ostrel
