// Cursor files decoded into pixels: a .cur, 32-, 8- and 1-bit .ico files and a two-frame .ani, written at
// test time, each checked pixel by pixel with its transparency and hot spot.

#include "Shims/Win32/UserInternal.h"
#include "Shims/Win32/UserTestWindow.h"

#include "Support/TestKernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Writes the files: 4x4 images, rows given top-down; mask 1 = transparent.
const char* const MakeCursors = R"(import struct, sys
folder = sys.argv[1]
MASK = ['0001', '0000', '0110', '1000']
def rows_bottom_up(rows):
    return list(reversed(rows))
def pad(data):
    return data + bytes(-len(data) % 4)
def mask_bytes():
    out = b''
    for row in rows_bottom_up(MASK):
        out += pad(bytes([int(row.ljust(8, '0'), 2)]))
    return out
def dib(bits, rows, palette=()):
    header = struct.pack('<IiiHHIIiiII', 40, 4, 8, 1, bits, 0, 0, 0, 0, len(palette), 0)
    colours = b''.join(struct.pack('<BBBB', c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in palette)
    data = b''
    for row in rows_bottom_up(rows):
        if bits == 32:
            data += b''.join(struct.pack('<I', v) for v in row)
        elif bits == 8:
            data += pad(bytes(row))
        else:
            data += pad(bytes([int(''.join(str(v) for v in row).ljust(8, '0'), 2)]))
    return header + colours + data + mask_bytes()
def directory(kind, image, hot=(0, 0), bits=32):
    second = hot if kind == 2 else (1, bits)
    return struct.pack('<HHHBBBBHHII', 0, kind, 1, 4, 4, 0, 0, second[0], second[1], len(image), 22) + image
def chunk(name, body):
    return name + struct.pack('<I', len(body)) + body + bytes(len(body) & 1)
ALPHA = [[0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00000000],
         [0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC],
         [0x10000000, 0x20000000, 0x30000000, 0x40000000],
         [0xFFFFFFFF, 0xFF000000, 0xFF808080, 0x7F7F7F7F]]
OPAQUE = [[0x00112233 * (x + 1) & 0xFFFFFF for x in range(4)] for y in range(4)]
INDEX = [[0, 1, 2, 3], [3, 2, 1, 0], [1, 1, 2, 2], [0, 3, 0, 3]]
PALETTE8 = [0x000000, 0xFF0000, 0x00FF00, 0x0000FF]
BITS = [[0, 1, 0, 1], [1, 0, 1, 0], [1, 1, 0, 0], [0, 0, 1, 1]]
open(folder + '/alpha.cur', 'wb').write(directory(2, dib(32, ALPHA), hot=(1, 2)))
open(folder + '/opaque.ico', 'wb').write(directory(1, dib(32, OPAQUE)))
open(folder + '/indexed.ico', 'wb').write(directory(1, dib(8, INDEX, PALETTE8), bits=8))
open(folder + '/mono.ico', 'wb').write(directory(1, dib(1, BITS, [0x000000, 0xFFFFFF]), bits=1))
first = directory(2, dib(32, ALPHA), hot=(3, 1))
second = directory(2, dib(32, [[0xFF0000FF] * 4] * 4), hot=(0, 0))
header = struct.pack('<9I', 36, 2, 2, 0, 0, 0, 0, 6, 1)
body = b'ACON' + chunk(b'anih', header) + chunk(b'LIST', b'fram' + chunk(b'icon', first) + chunk(b'icon', second))
open(folder + '/two.ani', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)";

using Pixels = std::vector<std::vector<uint32_t>>;

// What the decoder must give: 32-bit images keep their alpha when they have any, else take it from the
// mask; indexed images are opaque where the mask is clear and fully transparent where it is set.
const bool MaskSet[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 1, 1, 0}, {1, 0, 0, 0}};

// The same values as ALPHA in the script. Some alpha is not zero, so the mask must be ignored: the
// mask is set at x 1, y 2 and at x 0, y 3, yet those pixels stay 0x20000000 and 0xFFFFFFFF.
Pixels alphaPixels()
{
    return {{0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00000000},
            {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC},
            {0x10000000, 0x20000000, 0x30000000, 0x40000000},
            {0xFFFFFFFF, 0xFF000000, 0xFF808080, 0x7F7F7F7F}};
}

// Applies the mask rule to colours without alpha. The input must be 4x4 with a clear top byte,
// since the alpha is added by OR.
Pixels masked(const std::vector<std::vector<uint32_t>>& rgb)
{
    Pixels out = rgb;
    for (int y = 0; y != 4; ++y)
    {
        for (int x = 0; x != 4; ++x)
        {
            // A colour 0x112233 becomes 0xFF112233 where the mask is clear. Where it is set the
            // whole pixel is 0, colour included.
            out[y][x] = MaskSet[y][x] ? 0u : (0xFF000000u | rgb[y][x]);
        }
    }
    return out;
}

// Repeats the script's formula for OPAQUE. Every alpha byte in that file is 0, which is what makes
// the decoder turn to the mask.
Pixels opaquePixels()
{
    std::vector<std::vector<uint32_t>> rgb(4, std::vector<uint32_t>(4));
    for (int y = 0; y != 4; ++y)
    {
        for (int x = 0; x != 4; ++x)
        {
            // Each row runs 0x112233, 0x224466, 0x336699, 0x4488CC; the last is then masked out in
            // the top row.
            rgb[y][x] = (0x00112233u * static_cast<uint32_t>(x + 1)) & 0xFFFFFFu;
        }
    }
    return masked(rgb);
}

// Palette and indices are copies of PALETTE8 and INDEX in the script and have to change together
// with them. Index 3 at x 0, y 1 gives opaque blue, 0xFF0000FF, while the same index at x 3, y 0
// falls under the mask and gives 0.
Pixels indexedPixels()
{
    const uint32_t palette[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const int index[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 1, 2, 2}, {0, 3, 0, 3}};
    std::vector<std::vector<uint32_t>> rgb(4, std::vector<uint32_t>(4));
    for (int y = 0; y != 4; ++y)
    {
        for (int x = 0; x != 4; ++x)
        {
            rgb[y][x] = palette[index[y][x]];
        }
    }
    return masked(rgb);
}

// Follows BITS in the script with its palette of black and white. At y 2 the first two bits are
// both set, but only x 0 comes out white, as the mask covers x 1.
Pixels monoPixels()
{
    const int bits[4][4] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 0, 0}, {0, 0, 1, 1}};
    std::vector<std::vector<uint32_t>> rgb(4, std::vector<uint32_t>(4));
    for (int y = 0; y != 4; ++y)
    {
        for (int x = 0; x != 4; ++x)
        {
            rgb[y][x] = bits[y][x] ? 0xFFFFFFu : 0u;
        }
    }
    return masked(rgb);
}

// Builds all the files with the script first, then loads each one through the public call and
// reads the decoded image back through the layer's internal cursorImage.
TEST(UserCursorFiles, CursorAndIconFilesDecodeToTheirPixelsMaskAndHotSpot)
{
    TempDir dir;
    dir.write("make.py", MakeCursors);
    // Needs Python at this path. A failure ends the test here, since none of the files could be
    // relied on. The quotes keep a folder name with spaces in one piece.
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir.str() + "/make.py' '" + dir.str() + "'"), 0);

    struct Case
    {
        const char* file;
        Pixels pixels;
        int hotX;
        int hotY;
    };
    // The directory fields that hold the hot spot in a .cur hold planes and bit depth in an .ico.
    // The icons must therefore report 0,0 and not, for the 32-bit one, 1,32.
    const Case cases[] = {
        {"alpha.cur", alphaPixels(), 1, 2},
        {"opaque.ico", opaquePixels(), 0, 0},
        {"indexed.ico", indexedPixels(), 0, 0},
        {"mono.ico", monoPixels(), 0, 0},
        // The first frame of an animated cursor, with its own hot spot.
        {"two.ani", alphaPixels(), 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = dir.str() + "/" + c.file;
        // Each byte of the path becomes one wide character, which is right for ASCII paths only.
        HCURSOR cursor = LoadCursorFromFileW(std::wstring(path.begin(), path.end()).c_str());
        ASSERT_NE(cursor, nullptr);
        Win32UserDetail::CursorImage image;
        ASSERT_TRUE(Win32UserDetail::cursorImage(cursor, image));
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 4);
        EXPECT_EQ(image.hotX, c.hotX);
        EXPECT_EQ(image.hotY, c.hotY);
        // Fatal on a wrong size, because the loops below index all 16 pixels without a further
        // check.
        ASSERT_EQ(image.pixels.size(), 16u);
        for (int y = 0; y != 4; ++y)
        {
            for (int x = 0; x != 4; ++x)
            {
                // Decoded rows run from the top down although the files store them from the bottom
                // up: x 1, y 2 is element 9. A decoder that did not flip the rows would fail here,
                // as the rows of most images differ.
                EXPECT_EQ(image.pixels[static_cast<size_t>(y * 4 + x)], c.pixels[y][x])
                    << "pixel " << x << "," << y;
            }
        }
        EXPECT_TRUE(DestroyCursor(cursor));
    }
}
} // namespace
} // namespace Ostrel::Tests
