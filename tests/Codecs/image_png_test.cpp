// PNG decoder and encoder against files made and read back by ImageMagick's convert.

#include "Codecs/CodecTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Most significant byte first, as PNG stores its integers: 1073 is 0x00000431 and gives the bytes
// 00 00 04 31.
std::string bigEndian32(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// One PNG chunk; its length field says `statedLength` when given, the data's own length otherwise.
std::string pngChunk(const std::string& type, const std::string& data, uint32_t statedLength = 0)
{
    // The checksum of a PNG chunk covers the type and the data but not the length field, so a
    // false `statedLength` leaves the checksum that of the real contents.
    const std::string body = type + data;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    // Zero stands for "not given", so a false length of zero cannot be asked for through this
    // parameter.
    return bigEndian32(statedLength != 0 ? statedLength : static_cast<uint32_t>(data.size())) + body +
           bigEndian32(crc);
}

// A PNG header of the sides, depth and colour type, the given chunks, then image data of one zero row
// (enough for the header to be read) and the end.
std::string pngHeaderFile(uint32_t width, uint32_t height, char depth, char colourType,
                          const std::string& chunks = "")
{
    std::string header = bigEndian32(width) + bigEndian32(height);
    // With the two sides this makes the 13 bytes of IHDR. The last three zeros select deflate
    // compression, the standard filter set and no interlacing.
    header += {depth, colourType, 0, 0, 0};
    // Eight bytes per pixel is the widest PNG layout, 16-bit RGBA, and the extra byte is the row's
    // filter type. One such row therefore covers a first row of any colour type and depth used
    // here.
    const std::string row(size_t(width) * 8 + 1, '\0');
    // compress needs room for the worst case up front and then writes the real length into
    // `packedSize`; the resize below cuts the unused tail so it does not end up in the IDAT chunk.
    std::string packed(compressBound(static_cast<uLong>(row.size())), '\0');
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(row.data()),
             static_cast<uLong>(row.size()));
    packed.resize(packedSize);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + chunks + pngChunk("IDAT", packed) +
           pngChunk("IEND", "");
}

// Files are tied together by name: makePng leaves name.png in `dir`, and reference reads that same
// file back, so makePng has to run first with the same name. decode works on the bytes makePng
// returned.
struct PngTest : ::testing::Test
{
    ImageCodecKernel k;
    TempDir dir;

    // A PNG of random pixels from raw RGBA, written by convert with the given output options.
    std::string makePng(const std::string& name, uint32_t width, uint32_t height, const std::string& options,
                        bool fewColours = false, const std::string& format = "")
    {
        std::string rgba = randomBytes(size_t(width) * height * 4, 17 + width);
        // Each byte keeps only its top bit: 0x9C becomes 0xF0 and 0x35 becomes 0x10. Four channels
        // of two values give at most 16 different pixels, far below the 256 entries a palette can
        // hold.
        if (fewColours)
        {
            // Eight colours and two alpha levels keep the image palette-sized.
            for (size_t i = 0; i != rgba.size(); ++i)
            {
                rgba[i] = static_cast<char>((rgba[i] & 0x80) != 0 ? 0xF0 : 0x10);
            }
        }
        const auto raw = dir.write(name + ".rgba", rgba);
        const auto png = dir.path() / (name + ".png");
        // Raw RGBA has no header, so the size and depth must be on the command line ahead of the
        // input. `format` is a prefix such as "PNG8:" and has to touch the output path with no
        // space between.
        const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " -depth 8 rgba:" + raw.string() + " " + options + " " + format +
                                    png.string();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns a string.
        EXPECT_EQ(runCommand(command), 0) << command;
        return readFile(png);
    }

    // What convert reads from the PNG in a raw layout (bgra, bgr, gray).
    std::string reference(const std::string& name, const char* layout)
    {
        // The name "-" after the layout makes convert write the pixels to standard output.
        return capture("convert " + (dir.path() / (name + ".png")).string() + " -depth 8 " + layout + ":-");
    }

    // Opens a fresh decoder on each call and returns what its decode returns. The buffer is
    // resized and refilled with `fill`, so bytes the decoder left alone can be recognized
    // afterwards and nothing carries over from an earlier call.
    size_t decode(const std::string& bytes, std::string& buffer, uint32_t width, uint32_t height,
                  uint32_t pitch, uint32_t channels, uint32_t flags = 0, char fill = 0x5A)
    {
        ImageDecoderInterfacePtr decoder = k.image("pngImage", bytes);
        EXPECT_NE(decoder, nullptr);
        // A failed open also gives 0, the same value as a refused decode; the expectation above is
        // what tells the two apart for tests that expect 0.
        if (decoder == nullptr)
        {
            return 0;
        }
        EXPECT_EQ(decoder->getCodecDataInfo()->width, width);
        EXPECT_EQ(decoder->getCodecDataInfo()->height, height);
        ImageCodecOptions options = imageOptions(pitch, channels, flags);
        EXPECT_TRUE(decoder->setOptions(&options));
        // Exactly pitch times height, the size the decoder insists on.
        buffer.assign(size_t(pitch) * height, fill);
        return decoder->decode(buffer.data(), buffer.size());
    }
};

// Every pixel of `buffer` (at pitch, buffer channels) against a tightly packed reference.
void expectPixels(const std::string& buffer, const std::string& reference, uint32_t width, uint32_t height,
                  uint32_t pitch, uint32_t channels, const char* what)
{
    // The sizes must agree before the loop, since std::string::compare throws when its start lies
    // past the end of the reference. A failure here leaves only this function; the calling test
    // goes on.
    ASSERT_EQ(reference.size(), size_t(width) * height * channels) << what;
    size_t mismatches = 0;
    for (uint32_t y = 0; y != height; ++y)
    {
        // The two sides advance by different steps. At pitch 512 with 100 pixels of four channels,
        // row 2 starts at byte 1024 of the buffer and byte 800 of the reference, and 400 bytes are
        // compared; padding is not looked at.
        if (buffer.compare(size_t(y) * pitch, size_t(width) * channels, reference,
                           size_t(y) * width * channels, size_t(width) * channels) != 0)
        {
            // Rows are counted and reported once, so a wholly wrong picture gives one failure
            // instead of one per row.
            ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u) << what << ": rows that differ";
}

TEST_F(PngTest, ServedChannelPairsEqualConvertsPixels)
{
    // An odd width makes three-channel rows of 39 bytes, so a decoder that rounded rows up to four
    // bytes would be caught.
    const uint32_t w = 13;
    const uint32_t h = 7;
    const struct
    {
        const char* name;
        const char* options;
        bool fewColours;
        // The count the decoder reports, which need not be the file's own: a palette image reports
        // 3, or 4 with transparency, and grey with alpha reports 1.
        uint32_t imageChannels;
        const char* format = "";
    } files[] = {{"rgb", "-alpha off -define png:color-type=2", false, 3},
                 {"rgba", "-define png:color-type=6", false, 4},
                 {"palette", "-alpha off -define png:color-type=3", true, 3},
                 {"paletteTrns", "", true, 4, "PNG8:"},
                 {"grey", "-colorspace Gray -alpha off -define png:color-type=0", false, 1},
                 {"greyAlpha", "-colorspace Gray -define png:color-type=4", false, 1}};
    for (const auto& file : files)
    {
        const std::string png = makePng(file.name, w, h, file.options, file.fewColours, file.format);
        ASSERT_FALSE(png.empty()) << file.name;
        // The file really has the colour type asked for (byte 25 of the header).
        const char colourTypes[] = {2, 6, 3, 3, 0, 4};
        // The colour type follows 8 signature bytes, 8 of chunk length and type, 8 of width and
        // height and 1 of depth, hence index 25. The subtraction gives the row's index in `files`,
        // so both arrays must keep the same order.
        EXPECT_EQ(png[25], colourTypes[&file - files]) << file.name;

        ImageDecoderInterfacePtr probe = k.image("pngImage", png);
        ASSERT_NE(probe, nullptr) << file.name;
        EXPECT_EQ(probe->getCodecDataInfo()->channels, file.imageChannels) << file.name;
        probe = nullptr;

        std::string buffer;
        // Grey is handled apart and leaves the loop early, because its four-byte form is not what
        // convert writes as bgra.
        if (file.imageChannels == 1)
        {
            const std::string grey = reference(file.name, "gray");
            ASSERT_EQ(decode(png, buffer, w, h, w, 1), size_t(w) * h) << file.name;
            expectPixels(buffer, grey, w, h, w, 1, file.name);

            // Into four bytes the grey values land in the alpha bytes; the other bytes stay as they were.
            ASSERT_EQ(decode(png, buffer, w, h, 4 * w, 4), size_t(4) * w * h) << file.name;
            // Starts as the helper's fill value, and only every fourth byte is replaced: the grey
            // of pixel 2 goes to byte 11.
            std::string expected(size_t(4) * w * h, 0x5A);
            for (size_t i = 0; i != size_t(w) * h; ++i)
            {
                expected[4 * i + 3] = grey[i];
            }
            EXPECT_EQ(buffer, expected) << file.name;
            continue;
        }
        // Only three-channel images are decoded into three bytes; a four-channel image refuses
        // that pair, as the next test checks.
        if (file.imageChannels == 3)
        {
            ASSERT_EQ(decode(png, buffer, w, h, 3 * w, 3), size_t(3) * w * h) << file.name;
            expectPixels(buffer, reference(file.name, "bgr"), w, h, 3 * w, 3, file.name);
        }
        // bgra of an image without alpha gives alpha 255.
        ASSERT_EQ(decode(png, buffer, w, h, 4 * w, 4), size_t(4) * w * h) << file.name;
        expectPixels(buffer, reference(file.name, "bgra"), w, h, 4 * w, 4, file.name);
    }
}

TEST_F(PngTest, UnservedChannelPairsFailWithTheirLine)
{
    const std::string rgb = makePng("rgb", 4, 4, "-alpha off -define png:color-type=2");
    const std::string rgba = makePng("rgba", 4, 4, "-define png:color-type=6");
    const std::string grey = makePng("grey", 4, 4, "-colorspace Gray -alpha off -define png:color-type=0");
    const struct
    {
        // Points at the strings above, so each file is made once and shared by several cases.
        const std::string* file;
        uint32_t channels;
        uint32_t flags;
        // The numbers in the line are the image's channels first, then the channels asked for.
        const char* line;
    } cases[] = {
        {&rgb, 1, 0, "ImageDecoderPNG::decode DEFAULT not support chanells 3 - 1"},
        {&rgba, 3, 0, "ImageDecoderPNG::decode DEFAULT not support chanells 4 - 3"},
        {&rgba, 1, 0, "ImageDecoderPNG::decode DEFAULT not support chanells 4 - 1"},
        {&grey, 3, 0, "ImageDecoderPNG::decode DEFAULT not support chanells 1 - 3"},
        {&rgb, 1, DF_READ_ALPHA_ONLY,
         "ImageDecoderPNG::decode DF_READ_ALPHA_ONLY not support chanells 3 - 1"},
        {&rgba, 4, DF_READ_ALPHA_ONLY,
         "ImageDecoderPNG::decode DF_READ_ALPHA_ONLY not support chanells 4 - 4"},
        {&rgb, 4, DF_WRITE_ALPHA_ONLY,
         "ImageDecoderPNG::decode DF_WRITE_ALPHA_ONLY not support chanells 3 - 4"},
        {&grey, 1, DF_WRITE_ALPHA_ONLY,
         "ImageDecoderPNG::decode DF_WRITE_ALPHA_ONLY not support chanells 1 - 1"},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so a line logged by an earlier one cannot satisfy this one.
        k.logger().clear();
        std::string buffer;
        EXPECT_EQ(decode(*c.file, buffer, 4, 4, 4 * c.channels, c.channels, c.flags), 0u) << c.line;
        EXPECT_TRUE(k.logger().contains(c.line)) << c.line << "\n" << k.logger().text();
        // An untouched fill shows that the pair was refused before any pixel was written.
        EXPECT_EQ(buffer, std::string(buffer.size(), 0x5A)) << c.line;
    }
}

TEST_F(PngTest, WidePitchFillsEachRowAndLeavesThePaddingAlone)
{
    const std::string png = makePng("wide", 100, 50, "-alpha off -define png:color-type=2");
    std::string buffer;
    // The returned count includes the padding: 512 x 50 = 25600, not the 20000 bytes of pixels.
    ASSERT_EQ(decode(png, buffer, 100, 50, 512, 4), size_t(512) * 50);
    const std::string bgra = reference("wide", "bgra");
    expectPixels(buffer, bgra, 100, 50, 512, 4, "pitch 512");
    for (uint32_t y = 0; y != 50; ++y)
    {
        // The pixels take 100 x 4 = 400 bytes of each row, which leaves 112 bytes of padding up to
        // the pitch.
        EXPECT_EQ(buffer.substr(size_t(y) * 512 + 400, 112), std::string(112, 0x5A)) << "row " << y;
        for (uint32_t x = 0; x != 100; ++x)
        {
            // The cast matters where char is signed: 0xFF would otherwise compare as -1 and not as
            // 255.
            ASSERT_EQ(static_cast<unsigned char>(buffer[size_t(y) * 512 + 4 * x + 3]), 255u);
        }
    }
}

TEST_F(PngTest, AlphaOnlyFlags)
{
    const uint32_t w = 9;
    const uint32_t h = 5;
    const std::string png = makePng("rgba", w, h, "-define png:color-type=6");
    const std::string bgra = reference("rgba", "bgra");

    std::string buffer;
    // The four-channel image is squeezed to its alpha, one byte per pixel: byte 7 of the bgra
    // reference is expected at byte 1 of the buffer.
    ASSERT_EQ(decode(png, buffer, w, h, w, 1, DF_READ_ALPHA_ONLY), size_t(w) * h);
    for (size_t i = 0; i != size_t(w) * h; ++i)
    {
        ASSERT_EQ(buffer[i], bgra[4 * i + 3]) << i;
    }

    // The reverse layout: four bytes per pixel, of which only the last is written. The colour
    // bytes must still hold the fill that the helper has just renewed.
    ASSERT_EQ(decode(png, buffer, w, h, 4 * w, 4, DF_WRITE_ALPHA_ONLY), size_t(4) * w * h);
    for (size_t i = 0; i != size_t(w) * h; ++i)
    {
        ASSERT_EQ(buffer.substr(4 * i, 3), std::string(3, 0x5A)) << i;
        ASSERT_EQ(buffer[4 * i + 3], bgra[4 * i + 3]) << i;
    }
}

TEST_F(PngTest, RefusedFilesAndBuffers)
{
    // The "PNG64:" prefix makes convert write 16-bit RGBA, the depth the decoder turns down.
    const std::string deep = makePng("deep", 4, 4, "", false, "PNG64:");
    const std::string interlaced = makePng("interlaced", 16, 16, "-interlace PNG -define png:color-type=6");
    const std::string rgb = makePng("rgb", 8, 4, "-alpha off -define png:color-type=2");

    k.logger().clear();
    EXPECT_EQ(k.image("pngImage", deep), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::initialize Can't support non 8 bit depth - '16'"));
    EXPECT_EQ(k.image("pngImage", interlaced), nullptr);
    EXPECT_TRUE(k.logger().contains(
        "ImageDecoderPNG::initialize PNG is interlacing (Engine not support to read this png format)"));
    // Sixteen bytes, longer than a signature, so the refusal comes from the contents and not from
    // a short read.
    EXPECT_EQ(k.image("pngImage", "GIF89a not a png"), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::initialize Bad or not PNG file"));
    // Cut inside the header chunk: the short read is a library error.
    k.logger().clear();
    // Twenty bytes hold the signature, the IHDR length and type, and the width; the stream ends
    // where the height should start.
    EXPECT_EQ(k.image("pngImage", rgb.substr(0, 20)), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::s_handlerError"));
    // The newline is part of the match: it finds the bare line with nothing after the function
    // name, which the longer initialize messages would not satisfy.
    EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::initialize\n"));

    // One byte short of pitch x height fails before any row.
    {
        ImageDecoderInterfacePtr decoder = k.image("pngImage", rgb);
        ASSERT_NE(decoder, nullptr);
        ImageCodecOptions options = imageOptions(32, 4);
        ASSERT_TRUE(decoder->setOptions(&options));
        // Eight pixels of four channels make the pitch 32, and four rows need 128 bytes; the
        // buffer has 127.
        std::string buffer(32 * 4 - 1, 0x5A);
        k.logger().clear();
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
        EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::decode invalid bufferSize 127 != (32 * 4)"));
        EXPECT_EQ(buffer, std::string(buffer.size(), 0x5A));
    }
    // A pitch narrower than the row is refused; nothing is written.
    {
        std::string buffer;
        k.logger().clear();
        // A row needs 8 x 3 = 24 bytes. The helper sizes the buffer as 20 x 4, which passes the
        // size check, so it is the pitch check that answers.
        EXPECT_EQ(decode(rgb, buffer, 8, 4, 20, 3), 0u);
        EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::decode pitch 20 below row bytes 24"));
        EXPECT_EQ(buffer, std::string(buffer.size(), 0x5A));
    }
    // Cut inside the pixel data: decode fails through the library's error, and the decoder goes cleanly.
    {
        // The header is whole, so the decoder opens and reports its size; the missing bytes are
        // noticed only once decode reads the rows.
        ImageDecoderInterfacePtr decoder = k.image("pngImage", rgb.substr(0, rgb.size() - 30));
        ASSERT_NE(decoder, nullptr);
        ImageCodecOptions options = imageOptions(24, 3);
        ASSERT_TRUE(decoder->setOptions(&options));
        std::string buffer(24 * 4, 0);
        k.logger().clear();
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
        EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::decode\n")) << k.logger().text();
    }
    // A decoder decodes once.
    {
        ImageDecoderInterfacePtr decoder = k.image("pngImage", rgb);
        ASSERT_NE(decoder, nullptr);
        ImageCodecOptions options = imageOptions(24, 3);
        ASSERT_TRUE(decoder->setOptions(&options));
        std::string buffer(24 * 4, 0);
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), buffer.size());
        // Same decoder, options and buffer as the successful call above, so the 0 can come only
        // from its having been used already.
        EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
    }
}

// Pictures whose delivered bytes pass 32 bits, sides past the widest row libpng may hold, and chunks that
// claim more memory than any picture needs: each refused while the header is read, with its line.
TEST_F(PngTest, HostileSizesAreRefusedBeforeTheirMemoryIsTaken)
{
    // 256 palette entries of three bytes each, and one alpha byte per entry. PLTE has to come
    // before tRNS, and pngHeaderFile places both between the header and the image data.
    const std::string palette =
        pngChunk("PLTE", std::string(3 * 256, '\x40')) + pngChunk("tRNS", std::string(256, '\x80'));
    // The widest side the decoder reads: a row of 16-bit RGBA pixels, rounded up to 8 pixels, with
    // libpng's slack of 57 bytes, fits one allocation of 8 MiB.
    const uint32_t widest = 1048568;
    // With 1048568 pixels the sum is 1048568 x 8 + 57 = 8388601 bytes, just within 8388608. One
    // pixel more rounds up to 1048576, whose 8388608 bytes leave no room for the slack.
    const struct
    {
        const char* what;
        std::string bytes;
        // The delivered size in bytes, which has to fit 32 bits. The largest value, 4294967295,
        // lies between the 1073 and the 1074 rows of RGBA, so the pair of cases tests both sides
        // of the limit.
        uint32_t size; // 0: refused
        // Null for the accepted pictures. The case of the widest side at 16 bits expects the depth
        // message on purpose: reaching it shows that the width itself was let through.
        const char* line;
    } cases[] = {
        {"RGBA of 4 292 000 000 bytes", pngHeaderFile(1000000, 1073, 8, 6), 4292000000u, nullptr},
        {"RGBA of 4 296 000 000 bytes", pngHeaderFile(1000000, 1074, 8, 6), 0,
         "ImageDecoderPNG::initialize image 1000000x1074 too large"},
        // A palette with transparency is delivered as four bytes per pixel, not the file's one.
        {"palette delivered past 32 bits", pngHeaderFile(1000000, 1074, 8, 3, palette), 0,
         "ImageDecoderPNG::initialize image 1000000x1074 too large"},
        {"grey of 4 294 000 000 bytes", pngHeaderFile(1000000, 4294, 8, 0), 4294000000u, nullptr},
        {"the widest side at 16 bits", pngHeaderFile(widest, 1, 16, 6), 0,
         "ImageDecoderPNG::initialize Can't support non 8 bit depth - '16'"},
        {"one pixel wider", pngHeaderFile(widest + 1, 1, 8, 0), 0,
         "ImageDecoderPNG::s_handlerWarning 'Image width exceeds user limit in IHDR'"},
        {"one pixel taller", pngHeaderFile(1, widest + 1, 8, 0), 0,
         "ImageDecoderPNG::s_handlerWarning 'Image height exceeds user limit in IHDR'"},
        {"a text chunk claiming 1.9 GB",
         pngHeaderFile(
             1, 1, 8, 6,
             pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(200, 'x'), 1900000000)),
         0,
         "ImageDecoderPNG::s_malloc refused 1900000001 bytes, more than the 8388608 one allocation may take"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        k.logger().clear();
        ImageDecoderInterfacePtr decoder = k.image("pngImage", c.bytes);
        // A size of zero marks a case that must be refused, so the same field chooses the branch
        // and carries the expected value.
        if (c.size != 0)
        {
            ASSERT_NE(decoder, nullptr) << k.logger().text();
            EXPECT_EQ(decoder->getCodecDataInfo()->size, c.size);
        }
        else
        {
            EXPECT_EQ(decoder, nullptr);
            EXPECT_TRUE(k.logger().contains(c.line)) << k.logger().text();
        }
        // Only the text chunk may run into the allocation limit: it claims 1900000000 bytes, and
        // one more is requested for it. The null test comes first because a string_view must not
        // be built from a null pointer.
        if (c.line == nullptr || std::string_view(c.line).find("s_malloc") == std::string_view::npos)
        {
            EXPECT_FALSE(k.logger().contains("s_malloc refused"))
                << "the rows of a picture fit one allocation";
        }
    }
}

TEST_F(PngTest, EncoderOutputReadBackByConvertEqualsItsInput)
{
    const uint32_t w = 21;
    const uint32_t h = 6;
    // Three and four channels are the two layouts read back here, as bgr and bgra.
    for (uint32_t channels : {3u, 4u})
    {
        SCOPED_TRACE(channels);
        // Rows with padding: the encoder takes the pitch from its options.
        const uint32_t pitch = w * channels + 5;
        // The padding is random as well, so padding bytes that slipped into the picture would show
        // up as wrong pixels.
        const std::string pixels = randomBytes(size_t(pitch) * h, channels);
        // The test keeps its own reference to the output, so the bytes can still be read after the
        // encoder has gone at the end of the inner scope.
        intrusive_ptr<MemoryOutput> out = k.streams.output();
        {
            ImageEncoderInterfacePtr encoder =
                createEncoderT<ImageEncoderInterface>(k.codecs, k.str("pngImage"), out);
            ASSERT_NE(encoder, nullptr);
            ImageCodecOptions options = imageOptions(pitch, channels);
            ASSERT_TRUE(encoder->setOptions(&options));
            // The sides and channels reach the encoder through this structure, while the pitch
            // comes from the options.
            ImageCodecDataInfo info;
            info.width = w;
            info.height = h;
            info.channels = channels;
            // The result counts the input taken, padding included, and not the length of the PNG:
            // for three channels the pitch is 68, so 68 x 6 = 408.
            EXPECT_EQ(encoder->encode(pixels.data(), &info), size_t(pitch) * h);
            EXPECT_EQ(encoder->encode(pixels.data(), &info), 0u) << "one image per encoder";
        }
        const auto file = dir.write("encoded" + std::to_string(channels) + ".png", out->bytes);
        const std::string back =
            capture("convert " + file.string() + " -depth 8 " + (channels == 3 ? "bgr" : "bgra") + ":-");
        std::string expected;
        for (uint32_t y = 0; y != h; ++y)
        {
            // Drops the padding to match convert's tight rows: with three channels, row 1 starts
            // at byte 68 and gives 63 bytes.
            expected += pixels.substr(size_t(y) * pitch, size_t(w) * channels);
        }
        EXPECT_EQ(back, expected);
    }
}

TEST_F(PngTest, EncoderRefusesWhatItCannotWrite)
{
    // Covers four rows at pitch 16, so the input is large enough and only the property under test
    // can cause the refusal.
    const std::string pixels(64, 'x');
    ImageCodecDataInfo info;
    info.width = 4;
    info.height = 4;
    // The options below still say four channels, so the refusal with "channels 0" shows that the
    // encoder takes the format from this structure.
    info.channels = 0;
    {
        ImageEncoderInterfacePtr encoder =
            createEncoderT<ImageEncoderInterface>(k.codecs, k.str("pngImage"), k.streams.output());
        ImageCodecOptions options = imageOptions(16, 4);
        encoder->setOptions(&options);
        k.logger().clear();
        EXPECT_EQ(encoder->encode(pixels.data(), &info), 0u);
        EXPECT_TRUE(k.logger().contains("PNG codec error: unsupported image format channels 0"));
    }
    {
        intrusive_ptr<MemoryOutput> out = k.streams.output();
        // Set before the encoder exists, so that its very first write already fails.
        out->failWrites = true;
        ImageEncoderInterfacePtr encoder =
            createEncoderT<ImageEncoderInterface>(k.codecs, k.str("pngImage"), out);
        ImageCodecOptions options = imageOptions(16, 4);
        encoder->setOptions(&options);
        // Back to a valid count; otherwise the channel check would refuse the image and the
        // failing stream would not be reached.
        info.channels = 4;
        k.logger().clear();
        EXPECT_EQ(encoder->encode(pixels.data(), &info), 0u);
        EXPECT_TRUE(k.logger().contains("ImageEncoderPNG::s_handlerError"));
    }
}
} // namespace
