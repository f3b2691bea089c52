// Hit masks: files made by tools/make_hitmask.py from ImageMagick's alpha, and the engine's own encoder.

#include "Codecs/CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Hit masks are made by the Python tool or the engine's encoder, read back by the engine's
// decoder, and compared byte by byte. A mask is a 28-byte header followed by the compressed
// levels, where level 0 is the picture's alpha and further levels halve it. Header tests take a
// good file from makeMask, overwrite one field with putLE32 and expect no decoder to be made.
// Damage in the compressed levels shows up later, when decode answers 0. The encoder is held to
// the same level rules and must also report a write that fails.
void putLE32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i != 4; ++i)
    {
        // Lowest byte first: 5000 is 0x1388 and is stored as 88 13 00 00. The four bytes must
        // already exist, since the string is not grown.
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
    }
}

struct HitTest : ::testing::Test
{
    // The kernel supplies the codecs, streams and logger; its log is cleared before a step whose
    // message is checked, so an earlier line cannot satisfy the check.
    ImageCodecKernel k;
    TempDir dir;

    // The alpha of a random RGBA picture as convert extracts it, and the mask the tool builds from it.
    std::string makeMask(const std::string& name, uint32_t width, uint32_t height, uint32_t levels,
                         std::string& alpha)
    {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const auto raw = dir.write(name + ".rgba", randomBytes(size_t(width) * height * 4, width * height));
        const auto png = dir.path() / (name + ".png");
        // The alpha is taken from the PNG by convert and not cut from the random bytes, so the
        // expected level 0 does not depend on the tool or the engine.
        EXPECT_EQ(runCommand("convert -size " + size + " -depth 8 rgba:" + raw.string() + " " + png.string()),
                  0);
        const auto alphaFile = dir.path() / (name + ".alpha");
        // Gray at depth 8 is one byte a pixel with no header, so the file must be width x height
        // bytes long, which the level test checks.
        EXPECT_EQ(
            runCommand("convert " + png.string() + " -alpha extract -depth 8 gray:" + alphaFile.string()), 0);
        alpha = readFile(alphaFile);
        const auto hit = dir.path() / (name + ".hit");
        EXPECT_EQ(runCommand("/usr/bin/python3 " + (sourceDir() / "tools" / "make_hitmask.py").string() +
                             " " + alphaFile.string() + " " + std::to_string(width) + " " +
                             std::to_string(height) + " " + hit.string() + " --levels " +
                             std::to_string(levels)),
                  0);
        return readFile(hit);
    }
};

TEST_F(HitTest, LevelSizesAndOffsets)
{
    // Levels lie one after another with no padding. 64x32, 32x16 and 16x8 give 2048 + 512 + 128 =
    // 2688. Halving rounds down, so 5x3 is followed by 2x1: 15 + 2 = 17.
    const struct
    {
        uint32_t width, height, levels, size;
        std::vector<size_t> offsets;
    } cases[] = {{64, 32, 3, 2688, {0, 2048, 2560}}, {5, 3, 2, 17, {0, 15}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        std::string alpha;
        std::string mask = "m";
        mask += std::to_string(c.width);
        const std::string file = makeMask(mask, c.width, c.height, c.levels, alpha);
        ASSERT_EQ(alpha.size(), size_t(c.width) * c.height);
        PickDecoderInterfacePtr decoder = k.pick(file);
        ASSERT_NE(decoder, nullptr);
        const PickCodecDataInfo* info = decoder->getCodecDataInfo();
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
        EXPECT_EQ(info->mipmaplevel, c.levels);
        // Fatal on a mismatch, because this size allocates the buffer that the offsets below index
        // into.
        ASSERT_EQ(info->mipmapsize, c.size);

        std::string levels(info->mipmapsize, 0);
        ASSERT_EQ(decoder->decode(levels.data(), levels.size()), size_t(c.size));
        EXPECT_EQ(levels.substr(0, alpha.size()), alpha);
        // Each level k + 1 starts where the offsets say and holds the 2 x 2 maximum of level k.
        for (uint32_t level = 1; level != c.levels; ++level)
        {
            // pw is the row length of the level below. With rounding down, an odd last column or
            // row is not read: 5x3 gives a 2x1 level that ignores column 4 and row 2.
            const uint32_t w = c.width >> level, h = c.height >> level, pw = c.width >> (level - 1);
            const size_t at = c.offsets[level], below = c.offsets[level - 1];
            for (uint32_t y = 0; y != h; ++y)
            {
                for (uint32_t x = 0; x != w; ++x)
                {
                    // Plain char may be signed, and then 0x80 and above would compare as less than
                    // 0 and spoil the maximum.
                    auto byte = [&](size_t i) { return static_cast<unsigned char>(levels[i]); };
                    // For the 5x3 mask, pixel 1,0 of level 1 is the maximum of bytes 2, 3, 7 and
                    // 8, and is found at byte 15 + 1 = 16.
                    const unsigned char expected = std::max(
                        {byte(below + 2 * y * pw + 2 * x), byte(below + 2 * y * pw + 2 * x + 1),
                         byte(below + (2 * y + 1) * pw + 2 * x), byte(below + (2 * y + 1) * pw + 2 * x + 1)});
                    ASSERT_EQ(byte(at + size_t(y) * w + x), expected) << level << " " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(HitTest, EncodeThenDecodeGivesTheSameLevelsAndHeader)
{
    // Random bytes, not real 2 x 2 maxima: the codec has to carry the levels unchanged whatever
    // they hold. Their total must still match 64x32 with 3 levels, or the encoder refuses them.
    const std::string levels = randomBytes(2688, 5);
    PickCodecDataInfo info;
    info.width = 64;
    info.height = 32;
    info.mipmaplevel = 3;
    info.mipmapsize = 2688;
    intrusive_ptr<MemoryOutput> out = k.streams.output();
    {
        PickEncoderInterfacePtr encoder =
            createEncoderT<PickEncoderInterface>(k.codecs, k.str("hitPick"), out);
        ASSERT_NE(encoder, nullptr);
        const size_t answer = encoder->encode(levels.data(), &info);
        // The compressed size is the last header field, at offset 24, so the data begins at 28.
        EXPECT_EQ(answer, out->bytes.size() - 28) << "the compressed size, not the file's";
    }
    PickDecoderInterfacePtr decoder = k.pick(out->bytes);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->getCodecDataInfo()->width, 64u);
    EXPECT_EQ(decoder->getCodecDataInfo()->height, 32u);
    EXPECT_EQ(decoder->getCodecDataInfo()->mipmaplevel, 3u);
    EXPECT_EQ(decoder->getCodecDataInfo()->mipmapsize, 2688u);
    std::string back(2688, 0);
    ASSERT_EQ(decoder->decode(back.data(), back.size()), 2688u);
    EXPECT_EQ(back, levels);
    EXPECT_EQ(decoder->decode(back.data(), back.size()), 0u) << "a decoder decodes once";
}

TEST_F(HitTest, RefusedHeaders)
{
    std::string alpha;
    const std::string file = makeMask("r", 8, 8, 2, alpha); // 64 + 16 bytes of levels
    // The good mask is 8x8 with 2 levels, 80 bytes, so a level size of 81 is one too many. In the
    // 32-bit cases level 1 adds a quarter: 2^32 + 2^30 = 5368709120. The message must show the
    // full sum, so it has to be made in 64 bits; cut to 32 it would wrap to 1073741824.
    const struct
    {
        const char* what;
        size_t offset;
        uint32_t value;
        const char* line;
    } cases[] = {
        {"magic", 0, 0xBABEDADF, "PickDecoderHIT::decode invalid magic"},
        {"version", 4, 2, "PickDecoderHIT::decode invalid hit version 2 need 1"},
        {"compressed 0", 24, 0,
         "PickDecoderHIT::decode invalid m_mipmapcompresssize is 0 (hit file incorupt)"},
        {"compressed beyond the file", 24, 5000, "PickDecoderHIT::_initialize compressed size 5000"},
        {"level size", 20, 81,
         "PickDecoderHIT::_initialize invalid levels: 8x8 with 2 levels, level data size 81"},
        {"no levels", 16, 0, "PickDecoderHIT::_initialize invalid levels: 8x8 with 0 levels"},
        {"33 levels", 16, 33, "PickDecoderHIT::_initialize invalid levels: 8x8 with 33 levels"},
        {"zero side", 8, 0, "PickDecoderHIT::_initialize invalid levels: 0x8"},
        // 2^29 x 8 is 2^32 bytes in level 0 alone; one pixel narrower, level 0 fits and the two levels not.
        {"level 0 past 32 bits", 8, 0x20000000,
         "PickDecoderHIT::_initialize mask 536870912x8 too large: its 2 levels of 5368709120 bytes"},
        {"levels past 32 bits", 8, 0x1FFFFFFF,
         "PickDecoderHIT::_initialize mask 536870911x8 too large: its 2 levels of 5368709108 bytes"},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so one field at a time is wrong.
        std::string bytes = file;
        putLE32(bytes, c.offset, c.value);
        k.logger().clear();
        EXPECT_EQ(k.pick(bytes), nullptr) << c.what;
        EXPECT_TRUE(k.logger().contains(c.line)) << c.what << "\n" << k.logger().text();
    }
    k.logger().clear();
    // Ten bytes end inside the header. The second cut keeps the whole header but leaves one byte
    // less than its compressed size promises.
    EXPECT_EQ(k.pick(file.substr(0, 10)), nullptr);
    EXPECT_EQ(k.pick(file.substr(0, file.size() - 1)), nullptr) << "compressed data cut short";
}

TEST_F(HitTest, SmallBufferAndBrokenDataFailCleanly)
{
    std::string alpha;
    const std::string file = makeMask("s", 16, 16, 3, alpha); // 256 + 64 + 16
    {
        PickDecoderInterfacePtr decoder = k.pick(file);
        ASSERT_NE(decoder, nullptr);
        // The decoder is told of 300 bytes, which ends inside level 1 (bytes 256 to 319). The 64
        // bytes beyond are a guard that must keep their 0x5A.
        std::vector<unsigned char> buffer(300 + 64, 0x5A);
        k.logger().clear();
        EXPECT_EQ(decoder->decode(buffer.data(), 300), 0u);
        EXPECT_TRUE(k.logger().contains("PickDecoderHIT::decode invalid uncompress"));
        EXPECT_EQ(std::count(buffer.begin() + 300, buffer.end(), 0x5A), 64);
    }
    {
        std::string broken = file;
        // The header and the file length stay as they were, so initialisation succeeds and the
        // damage is met by decode.
        for (size_t i = 30; i != broken.size(); ++i)
        {
            broken[i] = static_cast<char>(i);
        }
        PickDecoderInterfacePtr decoder = k.pick(broken);
        ASSERT_NE(decoder, nullptr);
        std::string buffer(336, 0);
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
    }
}

TEST_F(HitTest, EncoderRefusesBadLevelsAndFailedWrites)
{
    const std::string levels(17, 'x');
    // 5x3 with 2 levels needs 17 bytes, not 16. In the other rows the size agrees with the plain
    // sum of the levels, so the count or the zero side must be refused by itself: even 33 levels
    // add up to 17, as halving leaves no pixels after the second.
    const struct
    {
        uint32_t width, height, count, size;
    } bad[] = {{5, 3, 2, 16}, {5, 3, 0, 0}, {5, 3, 33, 17}, {0, 3, 1, 0}};
    for (const auto& c : bad)
    {
        PickCodecDataInfo info;
        info.width = c.width;
        info.height = c.height;
        info.mipmaplevel = c.count;
        info.mipmapsize = c.size;
        intrusive_ptr<MemoryOutput> out = k.streams.output();
        PickEncoderInterfacePtr encoder =
            createEncoderT<PickEncoderInterface>(k.codecs, k.str("hitPick"), out);
        k.logger().clear();
        EXPECT_EQ(encoder->encode(levels.data(), &info), 0u);
        EXPECT_TRUE(k.logger().contains("PickEncoderHIT::encode invalid levels"));
        // The levels are checked before the header goes out, so a refusal leaves the output empty.
        EXPECT_TRUE(out->bytes.empty());
    }
    PickCodecDataInfo info;
    info.width = 5;
    info.height = 3;
    info.mipmaplevel = 2;
    info.mipmapsize = 17;
    // The header, the compressed size and the compressed levels are written in turn: any refused write
    // fails the encode.
    for (size_t accepted : {0, 1, 2})
    {
        SCOPED_TRACE(accepted);
        intrusive_ptr<MemoryOutput> out = k.streams.output();
        // With 0, 1 or 2 writes accepted, the first, second or third fails. The answer must be 0
        // even when earlier parts are already in the output.
        out->acceptedWrites = accepted;
        PickEncoderInterfacePtr encoder =
            createEncoderT<PickEncoderInterface>(k.codecs, k.str("hitPick"), out);
        k.logger().clear();
        EXPECT_EQ(encoder->encode(levels.data(), &info), 0u);
        // The shared start of the message is matched, as the part it names depends on which write
        // failed.
        EXPECT_TRUE(k.logger().contains("PickEncoderHIT::encode write of the")) << k.logger().text();
    }
}
} // namespace
