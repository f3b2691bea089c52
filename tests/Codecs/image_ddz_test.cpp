// DDZ decoder on files made by ImageMagick (DDS) and tools/dds_to_ddz.py.

#include "Codecs/CodecTestSupport.h"
#include "Kernel/Values/PixelFormat.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Overwrites four bytes in place, lowest first; the string has to reach offset + 4, since it isn't
// grown. 100000 is 0x186A0 and becomes A0 86 01 00.
void putLE32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i != 4; ++i)
    {
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

// Files pass through the temporary folder by name: makeDds() writes name.dds, and toDdz() packs
// that file, so it has to come second and with the same name. The tests then patch the returned
// bytes in memory. A DDZ file here is the uncompressed size, the compressed size, the 128-byte DDS
// header and the compressed blocks, so a DDS header field lies 8 bytes further on than in a DDS
// file.
struct DdzTest : ::testing::Test
{
    ImageCodecKernel k;
    TempDir dir;

    // The DDS file of a picture with random alpha (so DXT5 keeps it), compressed as asked.
    std::string makeDds(const std::string& name, uint32_t width, uint32_t height, const char* compression)
    {
        const auto raw = dir.write(name + ".rgba", randomBytes(size_t(width) * height * 4, width + height));
        const auto dds = dir.path() / (name + ".dds");
        const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " -depth 8 rgba:" + raw.string() +
                                    " -define dds:compression=" + compression + " -define dds:mipmaps=0 " +
                                    dds.string();
        // EXPECT, since GoogleTest's ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(runCommand(command), 0) << command;
        return readFile(dds);
    }

    std::string toDdz(const std::string& name)
    {
        const auto dds = dir.path() / (name + ".dds");
        const auto ddz = dir.path() / (name + ".ddz");
        EXPECT_EQ(runCommand("/usr/bin/python3 " + (sourceDir() / "tools" / "dds_to_ddz.py").string() + " " +
                             dds.string() + " " + ddz.string()),
                  0);
        return readFile(ddz);
    }
};

TEST_F(DdzTest, FormatsSizesAndBlocksOfRealFiles)
{
    // DXT stores 4 x 4 blocks, 16 bytes each in DXT5 and 8 in DXT1, and sides round up to whole
    // blocks. 256 x 256 is 64 x 64 blocks, so 65536 or 32768 bytes; 10 x 10 is 3 x 3 blocks, so 72
    // bytes.
    const struct
    {
        const char* name;
        uint32_t width, height;
        const char* compression;
        uint32_t format, size;
    } cases[] = {{"dxt5", 256, 256, "dxt5", PF_DXT5, 65536},
                 {"dxt1", 256, 256, "dxt1", PF_DXT1, 32768},
                 {"small", 10, 10, "dxt1", PF_DXT1, 72}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string dds = makeDds(c.name, c.width, c.height, c.compression);
        ASSERT_GT(dds.size(), 128u);
        const std::string ddz = toDdz(c.name);
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", ddz);
        ASSERT_NE(decoder, nullptr);
        const ImageCodecDataInfo* info = decoder->getCodecDataInfo();
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->format, c.format);
        EXPECT_EQ(info->size, c.size);
        EXPECT_EQ(info->channels, 3u);
        // The count as the file states it (ImageMagick writes 1 without the count flag).
        EXPECT_EQ(info->mipmaps, static_cast<unsigned char>(dds[28]));
        EXPECT_FALSE(k.logger().contains("dds file has mipmaps"));

        std::string buffer(info->size, 0);
        // No options are set, so the rows of blocks come out close together, just as they lie in
        // the DDS file after its 4-byte magic and 124-byte header.
        ASSERT_EQ(decoder->decode(buffer.data(), buffer.size()), size_t(c.size));
        EXPECT_EQ(buffer, dds.substr(128)) << "inflated bytes are the DDS payload";
    }
}

TEST_F(DdzTest, WiderPitchPlacesEachRowOfBlocks)
{
    // 10 x 10 in DXT1: three rows of three blocks (24 bytes); a 16 x 16 texture has 32-byte rows.
    const std::string dds = makeDds("np2", 10, 10, "dxt1");
    const std::string ddz = toDdz("np2");
    {
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", ddz);
        ASSERT_NE(decoder, nullptr);
        ImageCodecOptions options = imageOptions(32, 4);
        ASSERT_TRUE(decoder->setOptions(&options));
        // Four rows of blocks at the wide pitch, as a 16 x 16 texture has. The fill shows which
        // bytes the decoder left alone.
        std::string buffer(32 * 4, 0x5A);
        // The answer counts the bytes of the blocks, 3 x 24, not the 96 bytes of three wide rows.
        ASSERT_EQ(decoder->decode(buffer.data(), buffer.size()), 72u);
        for (size_t row = 0; row != 3; ++row)
        {
            EXPECT_EQ(buffer.substr(row * 32, 24), dds.substr(128 + row * 24, 24)) << row;
            EXPECT_EQ(buffer.substr(row * 32 + 24, 8), std::string(8, 0x5A)) << row;
        }
        EXPECT_EQ(buffer.substr(96), std::string(32, 0x5A));
    }
    {
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", ddz);
        ImageCodecOptions options = imageOptions(16, 4);
        ASSERT_TRUE(decoder->setOptions(&options));
        // 72 bytes would hold the packed blocks, so the pitch alone is the reason for the refusal.
        std::string buffer(72, 0x5A);
        k.logger().clear();
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
        EXPECT_TRUE(
            k.logger().contains("ImageDecoderDDZ::decode pitch 16 below the 24 bytes of a row of blocks"));
        EXPECT_EQ(buffer, std::string(72, 0x5A));
    }
}

TEST_F(DdzTest, WiderPitchRefusesDataOtherThanOneLevel)
{
    // 10 x 10 in DXT1 is 72 bytes of blocks; data of 48 (too few) or 144 bytes (a second level) does not
    // fill the picture's rows of blocks exactly and is refused, the buffer untouched.
    const std::string dds = makeDds("short", 10, 10, "dxt1");
    const std::string blocks = dds.substr(128);
    ASSERT_EQ(blocks.size(), 72u);
    for (const std::string& data : {blocks.substr(0, 48), blocks + blocks})
    {
        SCOPED_TRACE(data.size());
        std::string packed(k.archive->compressBound(data.size()), '\0');
        size_t packedSize = 0;
        ASSERT_TRUE(k.archive->compress(packed.data(), packed.size(), &packedSize, data.data(), data.size()));
        std::string ddz(8, '\0');
        // The sizes in front match the changed data, while the copied DDS header still describes
        // 10 x 10. The file is consistent as an archive, so the decoder is created and the
        // mismatch shows only in decode().
        putLE32(ddz, 0, static_cast<uint32_t>(data.size()));
        putLE32(ddz, 4, static_cast<uint32_t>(packedSize));
        ddz += dds.substr(0, 128) + packed.substr(0, packedSize);

        ImageDecoderInterfacePtr decoder = k.image("ddzImage", ddz);
        ASSERT_NE(decoder, nullptr);
        ImageCodecOptions options = imageOptions(32, 4);
        ASSERT_TRUE(decoder->setOptions(&options));
        std::string buffer(32 * 3, 0x5A);
        k.logger().clear();
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
        EXPECT_TRUE(k.logger().contains("ImageDecoderDDZ::decode uncompress failed"));
        EXPECT_EQ(buffer, std::string(32 * 3, 0x5A));
    }
}

TEST_F(DdzTest, HeaderCases)
{
    makeDds("h", 8, 8, "dxt1");
    const std::string ddz = toDdz("h");
    ASSERT_GT(ddz.size(), 136u);

    // Offsets count from the start of the DDZ file: 0 and 4 are its own sizes, 8 is the DDS magic,
    // 12 the header size, 24 the width, 84 the pixel format's size and 88 its flags. Each row
    // starts from an intact file.
    const struct
    {
        const char* what;
        size_t offset;
        uint32_t value;
        bool accepted;
        const char* line;
    } cases[] = {
        {"header size 0, pixel-format size 32", 12, 0, true, nullptr},
        {"neither size", 84, 0, false, "ImageDecoderDDS::initialize invalid dds file header"},
        {"magic", 8, 0x12345678, false, "ImageDecoderDDS::initialize invalid dds file magic number"},
        {"no FourCC flag", 88, 0, false, "ImageDecoderDDS::initialize dds file no compress"},
        {"zero width", 24, 0, false, "ImageDecoderDDZ::_initialize zero size picture 0x8"},
        {"compressed size beyond the file", 4, 100000, false,
         "ImageDecoderDDZ::_initialize compressed size 100000"},
        {"impossible inflation", 0, 0x7FFFFFFF, false,
         "ImageDecoderDDZ::_initialize uncompressed size 2147483647"},
    };
    for (const auto& c : cases)
    {
        std::string bytes = ddz;
        putLE32(bytes, c.offset, c.value);
        // One right size field is enough for acceptance, as the first row shows with the header
        // size at 0. To be refused, both have to be wrong.
        if (c.offset == 84)
        {
            putLE32(bytes, 12, 0); // the header size too
        }
        k.logger().clear();
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", bytes);
        EXPECT_EQ(decoder != nullptr, c.accepted) << c.what;
        if (c.line != nullptr)
        {
            EXPECT_TRUE(k.logger().contains(c.line)) << c.what << "\n" << k.logger().text();
        }
    }

    // Another FourCC is accepted with no format and size 0.
    std::string other = ddz;
    other.replace(92, 4, "ATI2");
    ImageDecoderInterfacePtr decoder = k.image("ddzImage", other);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->getCodecDataInfo()->format, 0u);
    EXPECT_EQ(decoder->getCodecDataInfo()->size, 0u);
}

TEST_F(DdzTest, LevelsAbove32BitsAreRefusedNamingTheSides)
{
    // An 8 x 8 DXT5 file holds 64 bytes of blocks; its header then states far larger sides.
    makeDds("wide", 8, 8, "dxt5");
    const std::string ddz = toDdz("wide");
    // Sides round up to whole blocks, so 65533 rows of pixels need 16384 rows of blocks just like
    // 65536, while 65532 need 16383: 16384 x 16383 x 16 is 4294705152. The last entry is 2^30
    // blocks wide, 2^33 bytes; adding 3 to its width in 32 bits before dividing by 4 would wrap to
    // 2 and give no blocks at all.
    const struct
    {
        uint32_t width, height;
        const char* fourCC;
        uint32_t size; // 0: refused
    } cases[] = {
        {65536, 65536, "DXT5", 0},          // 16384 x 16384 blocks of 16 bytes: 2^32
        {65536, 65533, "DXT5", 0},          // the last row of blocks is whole: 2^32 as well
        {65536, 65532, "DXT5", 4294705152}, // one row of blocks fewer fits
        {65536, 65536, "DXT1", 2147483648}, // blocks of 8 bytes: 2^31
        {0xFFFFFFFF, 4, "DXT1", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.fourCC);
        std::string bytes = ddz;
        putLE32(bytes, 20, c.height);
        putLE32(bytes, 24, c.width);
        bytes.replace(92, 4, c.fourCC);
        k.logger().clear();
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", bytes);
        if (c.size == 0)
        {
            EXPECT_EQ(decoder, nullptr);
            EXPECT_TRUE(k.logger().contains("ImageDecoderDDZ::_initialize picture " +
                                            std::to_string(c.width) + "x" + std::to_string(c.height) +
                                            " too large"))
                << k.logger().text();
            continue;
        }
        ASSERT_NE(decoder, nullptr) << k.logger().text();
        EXPECT_EQ(decoder->getCodecDataInfo()->size, c.size);
    }
}

TEST_F(DdzTest, StatedMipMapsWarnOnlyWithTheirFlag)
{
    makeDds("m", 8, 8, "dxt1");
    const std::string ddz = toDdz("m");
    for (bool flag : {true, false})
    {
        std::string bytes = ddz;
        putLE32(bytes, 36, 9);
        // Put together low byte first. The unsigned char casts keep a byte of 0x80 or more from
        // being sign-extended over the higher bytes; the top byte is shifted as uint32_t because
        // it can reach an int's sign bit.
        uint32_t flags = static_cast<unsigned char>(bytes[16]) | static_cast<unsigned char>(bytes[17]) << 8 |
                         static_cast<unsigned char>(bytes[18]) << 16 |
                         uint32_t(static_cast<unsigned char>(bytes[19])) << 24;
        // 0x20000 is the DDS flag that says the count is valid. It is set or cleared outright,
        // whatever the tool wrote, and the other bits stay. The count is reported as 9 either way;
        // only the warning depends on the flag.
        putLE32(bytes, 16, flag ? flags | 0x20000 : flags & ~0x20000u);
        k.logger().clear();
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", bytes);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->getCodecDataInfo()->mipmaps, 9u);
        EXPECT_EQ(k.logger().countContaining("ImageDecoderDDS::initialize dds file has mipmaps"),
                  flag ? 1u : 0u);
    }
}

TEST_F(DdzTest, BadFilesAndBuffersFailWithoutWritingPastTheBuffer)
{
    k.logger().clear();
    EXPECT_EQ(k.image("ddzImage", ""), nullptr);
    EXPECT_EQ(k.logger().lines().size(), 1u);
    EXPECT_TRUE(k.logger().contains("ImageDecoderDDZ::_initialize file zero size"));
    // Four bytes, given with their length because of the zeros: too short even for the two sizes
    // in front.
    EXPECT_EQ(k.image("ddzImage", std::string("\x10\0\0\0", 4)), nullptr);

    makeDds("b", 16, 16, "dxt5");
    const std::string ddz = toDdz("b");
    {
        // 256 bytes of blocks into a 100-byte buffer followed by a guard.
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", ddz);
        ASSERT_NE(decoder, nullptr);
        // decode() is told of 100 bytes only. Inflation may fill those before it fails, so just
        // the 64 behind them are checked.
        std::vector<unsigned char> buffer(100 + 64, 0x5A);
        k.logger().clear();
        EXPECT_EQ(decoder->decode(buffer.data(), 100), 0u);
        EXPECT_TRUE(k.logger().contains("ImageDecoderDDZ::decode uncompress failed"));
        EXPECT_EQ(std::count(buffer.begin() + 100, buffer.end(), 0x5A), 64);
    }
    {
        // Compressed bytes that are no zlib stream.
        std::string garbage = ddz;
        // The sizes and the DDS header stay intact, so the decoder is created. The first two bytes
        // become 0x78 and 0x97, read together 30871, which isn't a multiple of 31 as a zlib header
        // has to be.
        for (size_t i = 136; i != garbage.size(); ++i)
        {
            garbage[i] = static_cast<char>(i * 31);
        }
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", garbage);
        ASSERT_NE(decoder, nullptr);
        std::string buffer(256, 0);
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
    }
    {
        ImageDecoderInterfacePtr decoder = k.image("ddzImage", ddz);
        std::string buffer(256, 0);
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 256u);
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u) << "a decoder decodes once";
    }
    // A file cut inside its compressed data never reaches the bytes a previous file left in the shared store.
    k.logger().clear();
    // One byte is gone, but the compressed size in front still counts it, so the file is refused
    // at creation and not in decode().
    EXPECT_EQ(k.image("ddzImage", ddz.substr(0, ddz.size() - 1)), nullptr);
    EXPECT_TRUE(k.logger().contains("does not fit the file's"));
}
} // namespace
