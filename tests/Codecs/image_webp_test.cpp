// WebP decoder against files made by cwebp and pixels read back by dwebp.

#include "Codecs/CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Random pictures go through convert and cwebp into a temporary folder, and the engine's decoder
// must give the same pixels as dwebp for the same file. The file name ties the helpers together:
// makeWebp leaves its result under that name and dwebpBgra reads it from there, so makeWebp has to
// run first. Pitch, channels and flags are set on a decoder before it decodes, mostly through
// open. The refusal test looks for zero answers and logged lines, and in its table cases for an
// untouched buffer too.
struct WebpTest : ::testing::Test
{
    ImageCodecKernel k;
    TempDir dir;

    // A picture from raw RGBA (alpha off when asked) compressed by cwebp with the given switches.
    std::string makeWebp(const std::string& name, uint32_t width, uint32_t height, bool alpha,
                         const std::string& switches)
    {
        // Four bytes a pixel even when alpha is off, because convert reads the raw file as RGBA
        // and drops the alpha afterwards.
        std::string rgba = randomBytes(size_t(width) * height * 4, width * 7 + height);
        const auto raw = dir.write(name + ".rgba", rgba);
        const auto png = dir.path() / (name + ".png");
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // Raw pixels carry no header, so -size and -depth must stand before the rgba: input. The
        // check is EXPECT because gtest's fatal ASSERT does not compile in a function that returns
        // a value.
        EXPECT_EQ(runCommand("convert -size " + size + " -depth 8 rgba:" + raw.string() +
                             (alpha ? "" : " -alpha off") + " " + png.string()),
                  0);
        const auto webp = dir.path() / (name + ".webp");
        EXPECT_EQ(runCommand("cwebp -quiet " + switches + " " + png.string() + " -o " + webp.string()), 0);
        return readFile(webp);
    }

    // dwebp's pixels as B, G, R, A.
    std::string dwebpBgra(const std::string& name)
    {
        const auto pam = dir.path() / (name + ".pam");
        EXPECT_EQ(runCommand("dwebp -quiet -pam " + (dir.path() / (name + ".webp")).string() + " -o " +
                             pam.string()),
                  0);
        const std::string bytes = readFile(pam);
        // A PAM header ends with ENDHDR and a newline, 7 characters, and the samples follow.
        // Without that mark the string stays empty and the caller's comparison fails.
        const size_t end = bytes.find("ENDHDR\n");
        std::string pixels = end == std::string::npos ? std::string() : bytes.substr(end + 7);
        // PAM stores R, G, B, A, so swapping bytes 0 and 2 turns 10 20 30 40 into 30 20 10 40. The
        // bound i + 3 keeps the swap inside whole pixels.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        {
            std::swap(pixels[i], pixels[i + 2]);
        }
        return pixels;
    }

    ImageDecoderInterfacePtr open(const std::string& bytes, uint32_t pitch, uint32_t channels,
                                  uint32_t flags = 0)
    {
        ImageDecoderInterfacePtr decoder = k.image("webpImage", bytes);
        EXPECT_NE(decoder, nullptr);
        if (decoder != nullptr)
        {
            ImageCodecOptions options = imageOptions(pitch, channels, flags);
            EXPECT_TRUE(decoder->setOptions(&options));
        }
        return decoder;
    }
};

TEST_F(WebpTest, LosslessAndLossyWithAndWithoutAlphaEqualDwebp)
{
    const uint32_t w = 23;
    const uint32_t h = 11;
    const struct
    {
        const char* name;
        bool alpha;
        const char* switches;
    } files[] = {{"lossless", false, "-lossless"},
                 {"losslessAlpha", true, "-lossless"},
                 {"lossy", false, "-q 70"},
                 {"lossyAlpha", true, "-q 70"}};
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.name);
        const std::string webp = makeWebp(file.name, w, h, file.alpha, file.switches);
        const std::string bgra = dwebpBgra(file.name);
        // dwebp gives four bytes a pixel with or without alpha: 4 x 23 x 11 = 1012. The row
        // comparisons below rely on this size, as substr throws when it starts past the end.
        ASSERT_EQ(bgra.size(), size_t(4) * w * h);
        {
            // The channels and file size are known from initialisation alone: this decoder gets no
            // options and never decodes.
            ImageDecoderInterfacePtr probe = k.image("webpImage", webp);
            ASSERT_NE(probe, nullptr);
            EXPECT_EQ(probe->getCodecDataInfo()->channels, file.alpha ? 4u : 3u);
            EXPECT_EQ(probe->getCodecDataInfo()->size, webp.size());
        }

        // Four bytes, rows padded: alpha 255 for a picture without alpha.
        const uint32_t pitch = 4 * w + 8;
        // Rows are 4 x 23 + 8 = 100 bytes apart, 1100 in all. The 0x5A fill makes a write into the
        // padding visible, and the decoder's answer counts the padding as well.
        std::string buffer(size_t(pitch) * h, 0x5A);
        ASSERT_EQ(open(webp, pitch, 4)->decode(buffer.data(), buffer.size()), buffer.size());
        for (uint32_t y = 0; y != h; ++y)
        {
            // The two sides have different strides: row 2 starts at byte 200 in the padded buffer
            // and at 184 in dwebp's packed pixels.
            ASSERT_EQ(buffer.substr(size_t(y) * pitch, 4 * w), bgra.substr(size_t(y) * 4 * w, 4 * w)) << y;
            ASSERT_EQ(buffer.substr(size_t(y) * pitch + 4 * w, 8), std::string(8, 0x5A)) << y;
        }
        // Three channels are asked for just where the file has no alpha, since the decoder refuses
        // to drop an alpha channel. Rows are packed here, 3 x 23 = 69 bytes.
        if (!file.alpha)
        {
            std::string three(size_t(3) * w * h, 0);
            ASSERT_EQ(open(webp, 3 * w, 3)->decode(three.data(), three.size()), three.size());
            for (size_t i = 0; i != size_t(w) * h; ++i)
            {
                // The colour order is the same B, G, R in both layouts, so pixel 5 is compared
                // from byte 15 here and byte 20 there.
                ASSERT_EQ(three.substr(3 * i, 3), bgra.substr(4 * i, 3)) << i;
            }
        }
    }
}

TEST_F(WebpTest, TwoDecodersInitialisedBeforeEitherDecodes)
{
    const std::string first = makeWebp("first", 8, 8, true, "-lossless");
    const std::string second = makeWebp("second", 8, 8, true, "-lossless");
    ImageDecoderInterfacePtr a = open(first, 32, 4);
    ImageDecoderInterfacePtr b = open(second, 32, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::string pixelsB(256, 0);
    std::string pixelsA(256, 0);
    // The decoder opened last decodes first. If initialisation left anything in state shared by
    // the decoders, one of them would come out with the wrong pixels or fail.
    ASSERT_EQ(b->decode(pixelsB.data(), pixelsB.size()), 256u);
    ASSERT_EQ(a->decode(pixelsA.data(), pixelsA.size()), 256u);
    EXPECT_EQ(pixelsA, dwebpBgra("first"));
    EXPECT_EQ(pixelsB, dwebpBgra("second"));
}

TEST_F(WebpTest, RefusedOptionsFilesAndSecondDecode)
{
    const std::string alpha = makeWebp("alpha", 6, 4, true, "-lossless");
    const std::string opaque = makeWebp("opaque", 6, 4, false, "-lossless");
    // The pictures are 6 x 4. The first three rows have a pitch that fits their channels, so the
    // channel count or the flag is what gets refused; the last has valid channels but a pitch 4
    // bytes short of 6 x 4 = 24.
    const struct
    {
        const std::string* file;
        uint32_t pitch, channels, flags;
        const char* line;
    } cases[] = {
        {&alpha, 18, 3, 0, "ImageDecoderWEBP::decode not support chanells 4 - 3"},
        {&opaque, 6, 1, 0, "ImageDecoderWEBP::decode not support chanells 3 - 1"},
        {&alpha, 24, 4, DF_WRITE_ALPHA_ONLY, "ImageDecoderWEBP::decode DF_WRITE_ALPHA_ONLY not supported"},
        {&opaque, 20, 4, 0, "ImageDecoderWEBP::decode pitch 20 below row bytes 24"}};
    for (const auto& c : cases)
    {
        k.logger().clear();
        // Exactly pitch x height bytes, so the buffer size cannot be the reason for the refusal.
        std::string buffer(size_t(c.pitch) * 4, 0x5A);
        EXPECT_EQ(open(*c.file, c.pitch, c.channels, c.flags)->decode(buffer.data(), buffer.size()), 0u)
            << c.line;
        EXPECT_TRUE(k.logger().contains(c.line)) << c.line << "\n" << k.logger().text();
        EXPECT_EQ(buffer, std::string(buffer.size(), 0x5A)) << c.line;
    }

    // A buffer too small for pitch x height is refused before the library writes.
    {
        // One byte short: 24 x 4 - 1 = 95.
        std::string buffer(24 * 4 - 1, 0x5A);
        k.logger().clear();
        EXPECT_EQ(open(alpha, 24, 4)->decode(buffer.data(), buffer.size()), 0u);
        EXPECT_TRUE(k.logger().contains("ImageDecoderWEBP::decode buffer 95 below pitch 24 x height 4"));
    }
    {
        // A decoder gives its picture once. The second call answers 0 although the buffer and
        // options are still valid.
        ImageDecoderInterfacePtr decoder = open(alpha, 24, 4);
        std::string buffer(24 * 4, 0);
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), buffer.size());
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
    }

    k.logger().clear();
    EXPECT_EQ(k.image("webpImage", "RIFF\x10\0\0\0WEBPjunk"), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderWEBP::_initialize not a WebP file"));
    EXPECT_EQ(k.image("webpImage", ""), nullptr);
    // Cut after its header: the features read, the pixels do not.
    ImageDecoderInterfacePtr cut = k.image("webpImage", opaque.substr(0, opaque.size() - 10));
    // Refusing the cut file at initialisation is accepted too. If a decoder is made, its decode
    // must answer 0 and not pass off a partial picture as a whole one.
    if (cut != nullptr)
    {
        ImageCodecOptions options = imageOptions(18, 3);
        cut->setOptions(&options);
        std::string buffer(18 * 4, 0);
        EXPECT_EQ(cut->decode(buffer.data(), buffer.size()), 0u);
    }
}
} // namespace
