// JPEG decoder against files made by cjpeg and pixels read back by djpeg.

#include "Codecs/CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The pixels of a binary PPM or PGM (P6 or P5, maxval 255).
struct Pnm
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    std::string pixels;
};

// Words of the header are split at whitespace, so pos has to move through magic, width, height and
// maxval in that order. A missing number makes std::stoul throw, which fails the test.
Pnm parsePnm(const std::string& bytes)
{
    Pnm pnm;
    size_t pos = 0;
    auto token = [&]()
    {
        while (pos < bytes.size() && isspace(static_cast<unsigned char>(bytes[pos])))
        {
            ++pos;
        }
        const size_t start = pos;
        while (pos < bytes.size() && !isspace(static_cast<unsigned char>(bytes[pos])))
        {
            ++pos;
        }
        return bytes.substr(start, pos - start);
    };
    const std::string magic = token();
    pnm.channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    pnm.width = static_cast<uint32_t>(std::stoul(token()));
    pnm.height = static_cast<uint32_t>(std::stoul(token()));
    token();
    // Just one whitespace byte parts the header from the pixels. Skipping more would eat into the
    // picture, as a first pixel byte of 10 or 32 looks like whitespace.
    pnm.pixels = bytes.substr(pos + 1);
    return pnm;
}

// makeJpeg() leaves name.jpg in the temporary folder and returns its bytes; djpegBgr() reads the
// same file, so it has to come after, with the same name. The expected pixels come from djpeg, not
// from the picture drawn here, because JPEG compression is lossy.
struct JpegTest : ::testing::Test
{
    ImageCodecKernel k;
    TempDir dir;

    // A smooth colour picture with some noise, as a PPM, compressed by cjpeg with the given switches.
    std::string makeJpeg(const std::string& name, uint32_t width, uint32_t height,
                         const std::string& switches)
    {
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        const std::string noise = randomBytes(size_t(width) * height * 3, width);
        for (uint32_t y = 0; y != height; ++y)
        {
            for (uint32_t x = 0; x != width; ++x)
            {
                const size_t i = (size_t(y) * width + x) * 3;
                // Red grows with x, green with y and blue with both, each with up to 15 of noise
                // on top. Sums past 255 wrap: at width 37 the last column can reach 248 + 15 =
                // 263, stored as 7.
                ppm += static_cast<char>((x * 255 / width + (noise[i] & 15)) & 0xFF);
                ppm += static_cast<char>((y * 255 / height + (noise[i + 1] & 15)) & 0xFF);
                ppm += static_cast<char>(((x + y) * 2 + (noise[i + 2] & 15)) & 0xFF);
            }
        }
        const auto in = dir.write(name + ".ppm", ppm);
        const auto out = dir.path() / (name + ".jpg");
        EXPECT_EQ(runCommand("cjpeg " + switches + " -outfile " + out.string() + " " + in.string()), 0);
        return readFile(out);
    }

    // djpeg's pixels of the file, widened to B, G, R order.
    std::string djpegBgr(const std::string& name)
    {
        Pnm pnm = parsePnm(capture("djpeg -pnm " + (dir.path() / (name + ".jpg")).string()));
        std::string bgr;
        for (size_t i = 0; i != size_t(pnm.width) * pnm.height; ++i)
        {
            if (pnm.channels == 1)
            {
                bgr.append(3, pnm.pixels[i]);
            }
            else
            {
                bgr += pnm.pixels[3 * i + 2];
                bgr += pnm.pixels[3 * i + 1];
                bgr += pnm.pixels[3 * i];
            }
        }
        return bgr;
    }

    // Runs a fresh decoder with the given layout and leaves the result in buffer. The buffer is
    // exactly pitch x height and filled first, so callers can tell written bytes from untouched
    // ones. 0 means that there was no decoder or that decode() refused.
    size_t decode(const std::string& bytes, std::string& buffer, uint32_t pitch, uint32_t channels,
                  uint32_t flags = 0, char fill = 0x5A)
    {
        ImageDecoderInterfacePtr decoder = k.image("jpegImage", bytes);
        EXPECT_NE(decoder, nullptr);
        if (decoder == nullptr)
        {
            return 0;
        }
        ImageCodecOptions options = imageOptions(pitch, channels, flags);
        EXPECT_TRUE(decoder->setOptions(&options));
        buffer.assign(size_t(pitch) * decoder->getCodecDataInfo()->height, fill);
        return decoder->decode(buffer.data(), buffer.size());
    }
};

TEST_F(JpegTest, QualityIsEstimatedFromTheLuminanceTable)
{
    // A JPEG file stores quantization tables, not the quality number, so the decoder can only work
    // back from them: 50 is reported as 52 and 75 as 76.
    for (auto [quality, estimate] : {std::pair{25u, 25u}, std::pair{50u, 52u}, std::pair{75u, 76u}})
    {
        std::string name = "q";
        name += std::to_string(quality);
        std::string options = "-quality ";
        options += std::to_string(quality);
        ImageDecoderInterfacePtr decoder = k.image("jpegImage", makeJpeg(name, 16, 16, options));
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->getCodecDataInfo()->quality, estimate) << quality;
        EXPECT_EQ(decoder->getCodecDataInfo()->channels, 3u);
        EXPECT_EQ(decoder->getCodecDataInfo()->size, 16u * 16 * 3);
    }
}

TEST_F(JpegTest, PixelsEqualDjpegsInThreeAndFourByteBuffers)
{
    // Neither side is a multiple of 8, so the last blocks on the right and at the bottom are only
    // partly picture.
    const uint32_t w = 37;
    const uint32_t h = 19;
    for (const char* kind : {"colour", "grey"})
    {
        SCOPED_TRACE(kind);
        const bool grey = std::string(kind) == "grey";
        const std::string jpeg = makeJpeg(kind, w, h, grey ? "-grayscale -quality 90" : "-quality 90");
        const std::string bgr = djpegBgr(kind);
        ASSERT_EQ(bgr.size(), size_t(w) * h * 3);

        std::string buffer;
        // Seven bytes more than a row needs: 118 for 111. The answer of decode() counts them, 118
        // x 19 = 2242, though they are left as they were.
        const uint32_t pitch3 = 3 * w + 7;
        ASSERT_EQ(decode(jpeg, buffer, pitch3, 3), size_t(pitch3) * h);
        for (uint32_t y = 0; y != h; ++y)
        {
            ASSERT_EQ(buffer.substr(size_t(y) * pitch3, 3 * w), bgr.substr(size_t(y) * 3 * w, 3 * w)) << y;
            ASSERT_EQ(buffer.substr(size_t(y) * pitch3 + 3 * w, 7), std::string(7, 0x5A)) << y;
        }

        // By default the fourth byte is written as 255, opaque; with DF_KEEP_ALPHA it keeps the
        // fill.
        for (uint32_t flags : {0u, uint32_t(DF_KEEP_ALPHA)})
        {
            ASSERT_EQ(decode(jpeg, buffer, 4 * w, 4, flags), size_t(4) * w * h);
            for (size_t i = 0; i != size_t(w) * h; ++i)
            {
                ASSERT_EQ(buffer.substr(4 * i, 3), bgr.substr(3 * i, 3)) << i;
                ASSERT_EQ(static_cast<unsigned char>(buffer[4 * i + 3]), flags != 0 ? 0x5Au : 255u) << i;
            }
        }
    }
}

TEST_F(JpegTest, AlphaOnlyFlags)
{
    const std::string jpeg = makeJpeg("a", 8, 8, "");
    std::string buffer;
    // One byte a pixel, 8 x 8. A JPEG has no alpha, so each pixel is delivered as 0xFF; the fill
    // is 0x5A, so the bytes were really written.
    EXPECT_EQ(decode(jpeg, buffer, 8, 1, DF_READ_ALPHA_ONLY), 64u);
    EXPECT_EQ(buffer, std::string(64, '\xFF'));

    k.logger().clear();
    EXPECT_EQ(decode(jpeg, buffer, 32, 4, DF_READ_ALPHA_ONLY), 0u);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::decode DF_READ_ALPHA_ONLY m_options.channels 4 != 1"));
    // Writing only alpha would leave a JPEG's colour out: refused, nothing written.
    EXPECT_EQ(decode(jpeg, buffer, 32, 4, DF_WRITE_ALPHA_ONLY), 0u);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::decode DF_WRITE_ALPHA_ONLY"));
    EXPECT_EQ(buffer, std::string(buffer.size(), 0x5A));
}

TEST_F(JpegTest, RefusedBuffersAndSecondDecode)
{
    const std::string jpeg = makeJpeg("r", 8, 4, "");
    std::string buffer;
    // For 8 pixels a row takes 24 bytes in three channels and 32 in four. A pitch below that would
    // make rows overlap, and a single channel is refused without an alpha flag.
    const struct
    {
        uint32_t pitch, channels;
        const char* line;
    } cases[] = {{8, 1, "ImageDecoderJPEG::decode DEFAULT m_options.channels 1 != 4"},
                 {20, 3, "ImageDecoderJPEG::decode pitch 20 below row bytes 24"},
                 {28, 4, "ImageDecoderJPEG::decode pitch 28 below row bytes 32"}};
    for (const auto& c : cases)
    {
        k.logger().clear();
        EXPECT_EQ(decode(jpeg, buffer, c.pitch, c.channels), 0u) << c.line;
        EXPECT_TRUE(k.logger().contains(c.line)) << c.line << "\n" << k.logger().text();
        EXPECT_EQ(buffer, std::string(buffer.size(), 0x5A));
    }

    ImageDecoderInterfacePtr decoder = k.image("jpegImage", jpeg);
    ASSERT_NE(decoder, nullptr);
    ImageCodecOptions options = imageOptions(24, 3);
    ASSERT_TRUE(decoder->setOptions(&options));
    // 97 bytes are not pitch x height, 24 x 4; one byte too many is enough to be refused.
    buffer.assign(24 * 4 + 1, 0);
    k.logger().clear();
    EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::decode error, invalid buffer relation pitch to size "
                                    "bufferSize 97 - pitch 24 height 4"));
    // That answer spent the decoder's one decode.
    EXPECT_EQ(decoder->decode(buffer.data(), 96), 0u);
}

TEST_F(JpegTest, FileCutShortDecodesAfterTheWarning)
{
    const std::string jpeg = makeJpeg("cut", 64, 64, "-quality 90");
    std::string buffer;
    k.logger().clear();
    // libjpeg treats a file that ends early as a warning, not an error: it supplies the missing
    // end marker and goes on, so the full 12288 bytes are reported.
    EXPECT_EQ(decode(jpeg.substr(0, jpeg.size() / 2), buffer, 3 * 64, 3), size_t(3) * 64 * 64);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::OutputMessage Premature end of JPEG file"))
        << k.logger().text();
}

TEST_F(JpegTest, RefusedFiles)
{
    k.logger().clear();
    EXPECT_EQ(k.image("jpegImage", "this is no jpeg at all"), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::OutputMessage Not a JPEG file"));
    EXPECT_EQ(k.image("jpegImage", ""), nullptr);

    const auto in = dir.write("c.ppm", "P6\n4 4\n255\n" + randomBytes(48, 3));
    const auto out = dir.path() / "cmyk.jpg";
    ASSERT_EQ(runCommand("convert " + in.string() + " -colorspace CMYK " + out.string()), 0);
    k.logger().clear();
    EXPECT_EQ(k.image("jpegImage", readFile(out)), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::_initialize CMYK and YCCK files are not supported"));
}

// Finds the first marker `code` at or after `from`.
size_t findMarker(const std::string& jpeg, unsigned char code, size_t from)
{
    // Answers the place of the 0xFF, or npos. The bytes are compared without following segment
    // lengths; within a scan that is no trouble, because a 0xFF in the coded data is followed by a
    // stuffed 0 or belongs to a restart marker.
    for (size_t i = from; i + 1 < jpeg.size(); ++i)
    {
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == code)
        {
            return i;
        }
    }
    return std::string::npos;
}

// Every picture is delivered as three bytes a pixel, grey ones too: sides whose delivered bytes pass 32
// bits are refused at the header, naming them, one row fewer is taken with its size. Only the header of
// the file is read, so no memory of the stated sides is taken.
TEST_F(JpegTest, PicturesWhoseBytesPass32BitsAreRefusedAtTheirHeader)
{
    const std::string colour = makeJpeg("colour", 16, 16, "");
    const std::string grey = makeJpeg("grey", 16, 16, "-grayscale");
    // 65 500 x 21 857 x 3 is 4 294 900 500 bytes; one row more is 196 500 bytes past 2^32 - 1.
    const struct
    {
        const char* what;
        const std::string& file;
        uint16_t height;
        uint32_t size; // 0: refused
    } cases[] = {
        {"colour that fits", colour, 21857, 4294900500u},
        {"colour one row taller", colour, 21858, 0},
        {"grey one row taller", grey, 21858, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // 0xC0 is the frame header of a baseline file, which is what cjpeg writes here without
        // -progressive.
        const size_t frame = findMarker(c.file, 0xC0, 0);
        ASSERT_NE(frame, std::string::npos);
        std::string bytes = c.file;
        // After the marker come two bytes of length and one of precision, then height and width
        // with the high byte first: 21857 is 0x5561, stored as 55 61. 65500 is the largest side
        // libjpeg takes, so a wider picture would be stopped by the library and not by this check.
        bytes[frame + 5] = static_cast<char>(c.height >> 8);
        bytes[frame + 6] = static_cast<char>(c.height & 0xFF);
        bytes[frame + 7] = static_cast<char>(65500 >> 8);
        bytes[frame + 8] = static_cast<char>(65500 & 0xFF);
        k.logger().clear();
        ImageDecoderInterfacePtr decoder = k.image("jpegImage", bytes);
        if (c.size != 0)
        {
            ASSERT_NE(decoder, nullptr) << k.logger().text();
            EXPECT_EQ(decoder->getCodecDataInfo()->size, c.size);
            continue;
        }
        EXPECT_EQ(decoder, nullptr);
        EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::_initialize image 65500x" +
                                        std::to_string(c.height) + " too large"))
            << k.logger().text();
    }
}

TEST_F(JpegTest, FatalErrorInALaterScanEndsDecode)
{
    // A progressive file has several scans with tables between them. Decoding can thus start well
    // and meet the error later, after the header was accepted.
    const std::string jpeg = makeJpeg("prog", 48, 48, "-progressive");
    const size_t firstScan = findMarker(jpeg, 0xDA, 0);
    ASSERT_NE(firstScan, std::string::npos);
    const size_t laterTable = findMarker(jpeg, 0xC4, firstScan);
    ASSERT_NE(laterTable, std::string::npos) << "a table between scans";
    std::string broken = jpeg;
    // Behind the marker's two bytes and the two of length comes the byte that names the table.
    broken[laterTable + 4] = 0x3F; // table class and index out of range

    ImageDecoderInterfacePtr decoder = k.image("jpegImage", broken);
    ASSERT_NE(decoder, nullptr) << "the header before the first scan is intact";
    ImageCodecOptions options = imageOptions(4 * 48, 4);
    ASSERT_TRUE(decoder->setOptions(&options));
    std::string buffer(4 * 48 * 48, 0);
    k.logger().clear();
    EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::OutputMessage")) << k.logger().text();
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::decode\n"));
    // Released here, still inside the test, to show that a decoder can be destroyed after a fatal
    // error.
    decoder = nullptr;
}

TEST_F(JpegTest, FatalErrorAtDestructionEndsThere)
{
    const std::string jpeg = makeJpeg("twice", 16, 16, "");
    const size_t frame = findMarker(jpeg, 0xC0, 0);
    ASSERT_NE(frame, std::string::npos);
    // The length field counts itself but not the two bytes of the marker, hence the 2 added.
    const size_t frameLength =
        (static_cast<unsigned char>(jpeg[frame + 2]) << 8 | static_cast<unsigned char>(jpeg[frame + 3])) + 2;
    // A second frame header after the scan, before the end-of-image marker.
    std::string doubled = jpeg.substr(0, jpeg.size() - 2) + jpeg.substr(frame, frameLength) + "\xFF\xD9";

    ImageDecoderInterfacePtr decoder = k.image("jpegImage", doubled);
    ASSERT_NE(decoder, nullptr);
    ImageCodecOptions options = imageOptions(3 * 16, 3);
    ASSERT_TRUE(decoder->setOptions(&options));
    std::string buffer(3 * 16 * 16, 0);
    // All rows are out before the second frame header matters, so decode() succeeds with 768
    // bytes.
    EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), buffer.size());
    k.logger().clear();
    // The log was cleared just before, so the message found below can only come from the
    // destruction, and the error has to be dealt with there, as no caller is left to take an
    // answer.
    decoder = nullptr;
    EXPECT_TRUE(
        k.logger().contains("ImageDecoderJPEG::OutputMessage Invalid JPEG file structure: two SOF markers"))
        << k.logger().text();
}
} // namespace
