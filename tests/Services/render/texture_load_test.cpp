// Loading textures from files through the file and codec services, and saving them back, on the recording
// render system: pictures made by ImageMagick, read back by it, and a counting decoder of the test's own.

#include "Codecs/CodecFactory.h"
#include "Codecs/ImageDecoder.h"
#include "Services/render/RenderServiceFixture.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace Ostrel::Tests
{
namespace
{
// Runs a shell command and gathers its standard output to the end. An empty string stands for a
// command that could not start, one that ended with a non-zero status and one that printed
// nothing, so callers check the size of what they get.
std::string capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return out;
    }
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) != 0)
    {
        out.append(chunk, got);
    }
    // pclose waits for the command and gives its exit status, which is known only now. Whatever a
    // failed command had already printed is dropped, so a partial picture is not taken for a whole
    // one.
    if (pclose(pipe) != 0)
    {
        out.clear();
    }
    return out;
}

// The standard fixes the output sequence of mt19937, so the same seed gives the same bytes on
// every run and a failing picture can be made again.
std::string randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
    {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Each byte goes through uint8_t before it is widened: where char is signed, 0x80 would otherwise
// become 0xFFFFFF80 and spoil the bytes above it. The caller makes sure that at + 3 is inside the
// string.
uint32_t readLE32(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// A raw picture: "RAW1", width, height, channels (little-endian u32 each), then the rows. It counts its
// decodes; a picture of width 7 decodes nothing, one of width 5 only its first row.
class CountingDecoder final : public ImageDecoder
{
public:
    // Kept on the class because the tests hold the factory and not the decoders. SetUp puts it
    // back to zero for each test.
    static inline int decodes = 0;

    size_t decode(void* buffer, size_t bufferSize) override
    {
        // Counted before any check, so a decode that fails is counted too.
        ++decodes;
        if (m_dataInfo.width == 7)
        {
            return 0;
        }
        size_t row = static_cast<size_t>(m_dataInfo.width) * m_dataInfo.channels;
        // The rows are copied as they are, so the asked channels must be those of the file. The
        // pitch must hold a whole row, and the full height at that pitch must fit in the buffer,
        // reckoned in size_t so that a large header cannot wrap the product.
        if (m_options.channels != m_dataInfo.channels || m_options.pitch < row ||
            static_cast<size_t>(m_options.pitch) * m_dataInfo.height > bufferSize)
        {
            return 0;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        const uint32_t rows = m_dataInfo.width == 5 ? 1 : m_dataInfo.height;
        for (uint32_t y = 0; y != rows; ++y)
        {
            // _initialize left the stream just after the 16-byte header. Rows lie packed in the
            // file but a pitch apart in the buffer. A file that ends early gives 0, even though
            // earlier rows are already written.
            if (m_stream->read(out + y * m_options.pitch, row) != row)
            {
                return 0;
            }
        }
        // The answer counts whole pitches, padding included, so a full decode gives at least width
        // * height * channels bytes, and a single row of a 5 x 4 picture at pitch 48 gives 48.
        return static_cast<size_t>(m_options.pitch) * rows;
    }

protected:
    // Fills m_dataInfo from the header and refuses a short file or another signature. The sizes
    // are not compared with the length of the file, so a 64-byte file that claims 100000 x 3
    // pixels passes here and fails later, when its image is created.
    bool _initialize() override
    {
        std::string header(16, '\0');
        if (m_stream->read(header.data(), 16) != 16 || header.compare(0, 4, "RAW1") != 0)
        {
            return false;
        }
        m_dataInfo.width = readLE32(header, 4);
        m_dataInfo.height = readLE32(header, 8);
        m_dataInfo.channels = readLE32(header, 12);
        return true;
    }
};

// Builds a file that CountingDecoder reads: 16 bytes of header, then packed random pixels. A 16 x
// 8 picture with 4 channels takes 16 + 512 = 528 bytes.
std::string rawPicture(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed)
{
    std::string bytes = "RAW1";
    for (uint32_t value : {width, height, channels})
    {
        for (int i = 0; i != 4; ++i)
        {
            // Lowest byte first, the order readLE32 expects: 100000, or 0x186A0, is written as A0
            // 86 01 00.
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }
    return bytes + randomBytes(static_cast<size_t>(width) * height * channels, seed);
}

// Adds the counting decoder to the codec service under the name "countImage" for the length of
// each test, next to the codecs the tests ask for by name, and holds the helpers that make
// pictures and load them.
class TextureLoadTest : public RenderServiceFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use its kernel and codec service.
        RenderServiceFixture::SetUp();
        m_counting = new DecoderFactory<CountingDecoder>(m_kernel.provider(), m_kernel.str("countImage"));
        m_codecs->registerDecoder(m_kernel.str("countImage"), m_counting);
        CountingDecoder::decodes = 0;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the factory leaves the codec service before it is destroyed, so
        // the service is not left with a dangling pointer, and the base is torn down last.
        m_codecs->unregisterDecoder(m_kernel.str("countImage"));
        m_counting->destroy();
        RenderServiceFixture::TearDown();
    }

    // A PNG of random RGBA (or RGB) pixels made by convert; answers the pixels as BGRA (or BGR) rows.
    std::string makePng(const std::string& name, uint32_t width, uint32_t height, uint32_t channels,
                        uint32_t seed)
    {
        // With 3 channels this holds RGB triples, in spite of its name.
        std::string rgba = randomBytes(static_cast<size_t>(width) * height * channels, seed);
        std::string raw = (m_kernel.dir().path() / (name + ".raw")).string();
        std::FILE* file = std::fopen(raw.c_str(), "wb");
        std::fwrite(rgba.data(), 1, rgba.size(), file);
        std::fclose(file);
        std::string layout = channels == 4 ? "rgba" : "rgb";
        std::string png = (m_kernel.dir().path() / name).string();
        // A raw pixel file has no header, so convert must be told the size, depth and channel
        // order. The check is an EXPECT because ASSERT macros return without a value and cannot be
        // used in a function that returns a string.
        EXPECT_EQ(runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                             " -depth 8 " + layout + ":" + raw + " " + png),
                  0);
        // The pixels are read back from the PNG with red and blue swapped, the order in which the
        // tests find them in an image. If convert fails the result is empty.
        return capture("convert " + png + " -depth 8 " + (channels == 4 ? "bgra" : "bgr") + ":-");
    }

    // Width and height are lower bounds for the hardware size, not the size of the picture; 0
    // leaves the size to the picture.
    RenderTexturePtr load(const char* name, const char* codec = "pngImage", uint32_t width = 0,
                          uint32_t height = 0, const char* category = "")
    {
        return m_textures->loadTexture(m_kernel.str(category), m_kernel.str(name), m_kernel.str(codec), width,
                                       height);
    }

    // The cast is unchecked and holds only for textures whose image was made by the recording
    // render system.
    static RecordingImage* imageOf(const RenderTexturePtr& texture)
    {
        return static_cast<RecordingImage*>(texture->getImage().get());
    }

    // A raw pointer, made in SetUp and given up through destroy() in TearDown.
    DecoderFactory<CountingDecoder>* m_counting = nullptr;
};

TEST_F(TextureLoadTest, APictureFillsTheTopLeftCornerAndItsEdgeRepeatsOnce)
{
    std::string bgra = makePng("a.png", 100, 50, 4, 1);
    // Stops the test if convert gave less than 20000 bytes, since the comparisons below read that
    // many.
    ASSERT_EQ(bgra.size(), 100u * 50 * 4);
    RenderTexturePtr texture = load("a.png");
    ASSERT_NE(texture, nullptr) << m_kernel.logger().text();
    EXPECT_EQ(texture->getHWWidth(), 128u);
    EXPECT_EQ(texture->getHWHeight(), 64u);
    const Rect& rect = texture->getRect();
    EXPECT_EQ((std::vector<uint32_t>{rect.top, rect.bottom, rect.left, rect.right}),
              (std::vector<uint32_t>{0, 50, 0, 100}));
    const Rect& hw = texture->getHWRect();
    EXPECT_EQ((std::vector<uint32_t>{hw.top, hw.bottom, hw.left, hw.right}),
              (std::vector<uint32_t>{0, 64, 0, 128}));
    EXPECT_EQ(texture->getFileName(), "a.png");

    RecordingImage* image = imageOf(texture);
    const std::vector<uint8_t>& bytes = image->bytes();
    const size_t pitch = static_cast<size_t>(image->pitch());
    // A row of the picture is 100 * 4 = 400 bytes, packed in bgra and a pitch apart in the image.
    // Column 99 starts at byte 396, the repeated column 100 at 400 and the untouched column 101 at
    // 404. Marker is looked for only outside the picture, so random pixels that happen to equal it
    // do no harm.
    for (uint32_t y = 0; y != 50; ++y)
    {
        ASSERT_EQ(std::memcmp(bytes.data() + y * pitch, bgra.data() + y * 400, 400), 0) << "row " << y;
        ASSERT_EQ(std::memcmp(bytes.data() + y * pitch + 400, bytes.data() + y * pitch + 396, 4), 0)
            << "column 100 repeats column 99 in row " << y;
        ASSERT_EQ(bytes[y * pitch + 404], RecordingImage::Marker) << "column 101 is left as it was";
    }
    // The whole pitch is compared, so row 50 must also carry the repeated pixel of column 100.
    EXPECT_EQ(std::memcmp(bytes.data() + 50 * pitch, bytes.data() + 49 * pitch, pitch), 0)
        << "row 50 repeats 49";
    EXPECT_EQ(bytes[51 * pitch], RecordingImage::Marker);
    EXPECT_TRUE(m_kernel.logger().contains("imageQuality_ width 100 - 128"));
    EXPECT_TRUE(m_kernel.logger().contains("imageQuality_ height 50 - 64"));
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::cacheFileTexture cache texture a.png 128:64"));
    EXPECT_FALSE(image->locked());
}

TEST_F(TextureLoadTest, SizesFollowThePictureAndTheLowerBounds)
{
    makePng("square.png", 256, 256, 4, 2);
    makePng("b.png", 100, 50, 3, 3);
    RenderTexturePtr square = load("square.png");
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->getHWWidth(), 256u);
    // Checked before b.png is loaded, because its 100 x 50 picture does need padding.
    EXPECT_FALSE(m_kernel.logger().contains("imageQuality_")) << "a power-of-two picture needs no padding";

    // The larger of bound and picture is rounded up to a power of two: width 300 over 100 gives
    // 512, while height 10 is below 50, so 50 gives 64. The picture's own size stays 100 x 50.
    RenderTexturePtr bounded = load("b.png", "pngImage", 300, 10);
    ASSERT_NE(bounded, nullptr);
    EXPECT_EQ(bounded->getHWWidth(), 512u);
    EXPECT_EQ(bounded->getHWHeight(), 64u);
    EXPECT_EQ(bounded->getWidth(), 100u);
    EXPECT_EQ(bounded->getHeight(), 50u);
    EXPECT_EQ(bounded->getHWChannels(), 3u);
}

TEST_F(TextureLoadTest, AFileLoadedWhileAliveIsDecodedOnceAndAgainAfterItsRelease)
{
    // Two files share one name in different groups. Their sizes, 16 x 8 and 32 x 32, tell later
    // which one was decoded.
    m_kernel.write("c.raw", rawPicture(16, 8, 4, 4));
    TempDir other;
    other.write("c.raw", rawPicture(32, 32, 4, 5));
    ASSERT_TRUE(m_kernel.fileService()->mountFileSystem(m_kernel.str("other"), const_string::none(),
                                                        m_kernel.folder(other.path()), m_kernel.str("dir"),
                                                        false));
    RenderTexturePtr first = load("c.raw", "countImage");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CountingDecoder::decodes, 1);
    RenderTexturePtr second = load("c.raw", "countImage");
    EXPECT_EQ(second, first);
    RenderTexturePtr fromOther = load("c.raw", "countImage", 0, 0, "other");
    EXPECT_EQ(fromOther, first) << "the cache is by file name, whatever the category";
    EXPECT_EQ(CountingDecoder::decodes, 1);
    // All three pointers hold the same texture, so each must go before the cache forgets the name.
    // The cache itself does not keep the texture alive.
    first.reset();
    second.reset();
    fromOther.reset();
    EXPECT_FALSE(m_textures->hasTexture(m_kernel.str("c.raw"), nullptr));
    RenderTexturePtr again = load("c.raw", "countImage", 0, 0, "other");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CountingDecoder::decodes, 2);
    // The width of 32 shows that, with the old texture gone, the category decides which file is
    // read.
    EXPECT_EQ(again->getWidth(), 32u);
    again.reset();
    // Unmounted while the temporary folder is still in scope.
    m_kernel.fileService()->unmountFileSystem(m_kernel.str("other"));
}

TEST_F(TextureLoadTest, EveryFailedLoadLogsAndLeavesNoTexture)
{
    makePng("good.png", 20, 10, 4, 6);
    makePng("big.png", 64, 64, 4, 8);
    std::string png = readFile(m_kernel.dir().path() / "big.png");
    // Half of the file keeps the PNG header, so the size is known and the texture is created; the
    // failure comes only at the decode, against 64 * 64 * 4 = 16384 expected bytes.
    m_kernel.write("truncated.png", png.substr(0, png.size() / 2));
    m_kernel.write("nothing.raw", rawPicture(7, 4, 4, 7));
    m_kernel.write("short.raw", rawPicture(5, 4, 4, 11));
    // Cut to the 16 bytes of header and 48 bytes of pixels, far less than the 1200000 that the
    // header claims.
    m_kernel.write("huge.raw", rawPicture(100000, 3, 4, 9).substr(0, 64));
    RenderTextureDebugInfo before = m_textures->getDebugInfo();

    // One failing load: arrange runs just before it, and every entry of lines must then be in the
    // log.
    struct Case
    {
        const char* name;
        const char* file;
        const char* codec;
        std::function<void()> arrange;
        std::vector<std::string> lines;
    };
    // Sizes in the lines are worked out from the pictures: 20 x 10 rounds up to 32 x 16, 100000 x
    // 3 to 131072 x 4, and 7 x 4 pixels of 4 bytes make 112. The failures armed by setting a field
    // to 1 are not reset between cases, so the later ones rely on each being spent by a single
    // call.
    const Case cases[] = {
        {"missing file",
         "absent.png",
         "pngImage",
         [] {},
         {"RenderEngine::loadTexture: Image file 'absent.png' was not found"}},
        {"unknown codec",
         "good.png",
         "noSuchImage",
         [] {},
         {"RenderEngine::loadTexture: Image decoder for file 'good.png' was not found"}},
        {"codec of another kind",
         "good.png",
         "hitPick",
         [] {},
         {"RenderEngine::loadTexture: Image decoder for file 'good.png' was not found"}},
        {"no image",
         "good.png",
         "pngImage",
         [this] { m_system.failCreateImage = 1; },
         {"RenderEngine::createTexture_ couldn't create image 32x16",
          "RenderEngine::loadTexture: invalid create texture 20:10 channels 4 format 0 for file 'good.png'"}},
        {"no lock",
         "good.png",
         "pngImage",
         [this] { m_system.failLockImage = 1; },
         {"RenderEngine::loadTextureImageData Invalid lock",
          "RenderEngine::loadTexture: decode texture for file ':good.png' error"}},
        {"nothing decoded",
         "nothing.raw",
         "countImage",
         [] {},
         {"RenderEngine::loadTextureImageData Invalid decode of 'nothing.raw': 112 bytes expected, 0 decoded",
          "RenderEngine::loadTexture: decode texture for file ':nothing.raw' error"}},
        // One row of the 5 x 4 picture: one pitch (8 pixels and the recording image's padding), 48 bytes
        // of its 80.
        {"short decode",
         "short.raw",
         "countImage",
         [] {},
         {"RenderEngine::loadTextureImageData Invalid decode of 'short.raw': 80 bytes expected, "
          "48 decoded",
          "RenderEngine::loadTexture: decode texture for file ':short.raw' error"}},
        {"hostile size",
         "huge.raw",
         "countImage",
         [] {},
         {"RenderEngine::createTexture_ couldn't create image 131072x4",
          "RenderEngine::loadTexture: invalid create texture 100000:3 channels 4 format 0 for file "
          "'huge.raw'"}},
        {"PNG cut in the middle of its data",
         "truncated.png",
         "pngImage",
         [] {},
         {"RenderEngine::loadTextureImageData Invalid decode of 'truncated.png': 16384 bytes expected, "
          "0 decoded",
          "RenderEngine::loadTexture: decode texture for file ':truncated.png' error"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Several cases use good.png and two expect the very same line, so the log of the case
        // before must not answer for this one.
        m_kernel.logger().clear();
        c.arrange();
        EXPECT_EQ(load(c.file, c.codec), nullptr);
        for (const std::string& line : c.lines)
        {
            EXPECT_TRUE(m_kernel.logger().contains(line)) << line << "\n" << m_kernel.logger().text();
        }
        // This also guards the next cases: a good.png left in the cache could be handed back
        // instead of failing.
        EXPECT_FALSE(m_textures->hasTexture(m_kernel.str(c.file), nullptr));
        EXPECT_EQ(m_textures->getDebugInfo().textureMemory, before.textureMemory);
        EXPECT_EQ(m_textures->getDebugInfo().textureCount, before.textureCount);
        // Cases such as "no lock" fail after the image was created, so the loader has to release
        // it again.
        EXPECT_EQ(m_system.liveImages(), 0u);
    }
}

TEST_F(TextureLoadTest, SavedTexturesReadBackAsTheirPixels)
{
    for (uint32_t channels : {3u, 4u})
    {
        SCOPED_TRACE(channels);
        RenderTexturePtr texture = m_textures->createTexture(20, 10, channels, PF_DEFAULT, 20, 10);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->getHWChannels(), channels);
        // The seed depends on the channels, 13 or 14, so the two rounds save different pixels.
        std::string pixels = randomBytes(20 * 10 * channels, 10 + channels);
        int pitch = 0;
        auto* bits = static_cast<uint8_t*>(texture->lock(&pitch, Rect(0, 0, 20, 10), false));
        ASSERT_NE(bits, nullptr);
        for (uint32_t y = 0; y != 10; ++y)
        {
            // Copied row by row, because the pitch may be wider than the 20 * channels bytes of a
            // row.
            std::memcpy(bits + y * pitch, pixels.data() + y * 20 * channels, 20 * channels);
        }
        // saveImage takes a lock of its own to read the pixels, so this one is given back first.
        texture->unlock();
        std::string name = "saved" + std::to_string(channels) + ".png";
        ASSERT_TRUE(m_textures->saveImage(texture, m_kernel.str(""), m_kernel.str("pngImage"),
                                          m_kernel.str(name.c_str())))
            << m_kernel.logger().text();
        // Read back with ImageMagick and not with the engine's own decoder, so that a mistake
        // shared by encoder and decoder cannot cancel out.
        std::string back = capture("convert " + (m_kernel.dir().path() / name).string() + " -depth 8 " +
                                   (channels == 4 ? "bgra" : "bgr") + ":-");
        EXPECT_EQ(back.size(), pixels.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of raw bytes.
        EXPECT_TRUE(back == pixels) << "the picture as written";
    }
}

TEST_F(TextureLoadTest, SaveImageFailuresAnswerFalseWithTheirLines)
{
    // One texture with pixels that can be saved and two that cannot: a single channel, and
    // compressed blocks. The refusals come from the pixel format alone, since group and codec are
    // good in those cases.
    RenderTexturePtr texture = m_textures->createTexture(8, 8, 4, PF_DEFAULT, 8, 8);
    RenderTexturePtr alpha = m_textures->createTexture(8, 8, 1, PF_DEFAULT, 8, 8);
    RenderTexturePtr blocks = m_textures->createTexture(8, 8, 3, PF_DXT1, 8, 8);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(blocks, nullptr);
    struct Case
    {
        const char* name;
        // Points at one of the local pointers above, which outlive the table.
        const RenderTexturePtr* texture;
        const char* group;
        const char* codec;
        std::function<void()> arrange;
        const char* line;
    };
    const Case cases[] = {
        {"no group", &texture, "absent", "pngImage", [] {},
         "RenderEngine::saveImage : can't create file 'absent' 'x.png'"},
        {"no encoder", &texture, "", "noSuchImage", [] {},
         "RenderEngine::saveImage : can't create encoder for filename 'x.png'"},
        {"no lock", &texture, "", "pngImage", [this] { m_system.failLockImage = 1; },
         "RenderEngine::saveImage : can't lock texture for 'x.png'"},
        {"one-byte pixels", &alpha, "", "pngImage", [] {},
         "RenderEngine::saveImage : can't save format 3 channels 1"},
        {"compressed", &blocks, "", "pngImage", [] {},
         "RenderEngine::saveImage : can't save format 17 channels 3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_kernel.logger().clear();
        c.arrange();
        EXPECT_FALSE(m_textures->saveImage(*c.texture, m_kernel.str(c.group), m_kernel.str(c.codec),
                                           m_kernel.str("x.png")));
        EXPECT_TRUE(m_kernel.logger().contains(c.line)) << m_kernel.logger().text();
        // Holds for failures before, at and after the lock: whichever step gives up, the image
        // must not stay locked.
        EXPECT_FALSE(imageOf(*c.texture)->locked());
    }
}

// A DDZ file from a DDS that ImageMagick wrote: its block data without mip-maps, deflated.
bool makeDdz(const std::filesystem::path& dir, const std::string& name, uint32_t size,
             const char* compression)
{
    std::string s = std::to_string(size);
    std::string dds = (dir / (name + ".dds")).string();
    // Without mip-maps the file is its header followed by the blocks of one level, which lets the
    // script treat all the rest as picture data.
    if (runCommand("convert -size " + s + "x" + s + " plasma:red-blue -define dds:compression=" +
                   compression + " -define dds:mipmaps=0 " + dds) != 0)
    {
        return false;
    }
    // A DDS header takes 128 bytes, its signature included. The DDZ gets two little-endian 32-bit
    // lengths, unpacked then packed, the header as it was, and the zlib stream. For 100 x 100 in
    // DXT1 the unpacked length is 25 * 25 blocks of 8 bytes, 5000.
    std::string script = "import sys,zlib,struct\n"
                         "d=open(sys.argv[1],'rb').read()\n"
                         "body=d[128:]\n"
                         "z=zlib.compress(body)\n"
                         "open(sys.argv[2],'wb').write(struct.pack('<II',len(body),len(z))+d[:128]+z)\n";
    std::string py = (dir / "ddz.py").string();
    std::FILE* file = std::fopen(py.c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), file);
    std::fclose(file);
    // The DDS stays beside the result as name + ".dds", where the test reads the expected blocks
    // from it.
    return runCommand("/usr/bin/python3 " + py + " " + dds + " " + (dir / name).string()) == 0;
}

TEST_F(TextureLoadTest, CompressedPicturesFillWholeBlocksAndNoPadding)
{
    ASSERT_TRUE(makeDdz(m_kernel.dir().path(), "p.ddz", 100, "dxt1"));
    RenderTexturePtr texture = load("p.ddz", "ddzImage");
    ASSERT_NE(texture, nullptr) << m_kernel.logger().text();
    EXPECT_EQ(texture->getHWPixelFormat(), PF_DXT1);
    EXPECT_EQ(texture->getHWWidth(), 128u);
    RecordingImage* image = imageOf(texture);
    const std::vector<uint8_t>& bytes = image->bytes();
    const size_t pitch = static_cast<size_t>(image->pitch());
    // Rows here are rows of 4 x 4 blocks: the height of 100 is rounded up to 128, and 128 / 4 =
    // 32.
    ASSERT_EQ(image->rows(), 32u);
    std::string dds = readFile(m_kernel.dir().path() / "p.ddz.dds");
    // The picture covers 100 / 4 = 25 blocks each way, at 8 bytes a block, so a block row is 200
    // bytes. In the DDS the blocks start after the 128-byte header.
    for (size_t row = 0; row != 25; ++row)
    {
        ASSERT_EQ(std::memcmp(bytes.data() + row * pitch, dds.data() + 128 + row * 200, 200), 0)
            << "block row " << row;
        for (size_t x = 200; x != pitch; ++x)
        {
            ASSERT_EQ(bytes[row * pitch + x], RecordingImage::Marker)
                << "nothing written beside the picture's blocks";
        }
    }
    for (size_t at = 25 * pitch; at != bytes.size(); ++at)
    {
        ASSERT_EQ(bytes[at], RecordingImage::Marker) << "nothing written below the picture's blocks";
    }
    // The size did grow from 100 to 128, yet the edge is not repeated as it is for plain pixels,
    // so no padding line is logged.
    EXPECT_FALSE(m_kernel.logger().contains("imageQuality_"));
}
} // namespace
} // namespace Ostrel::Tests
