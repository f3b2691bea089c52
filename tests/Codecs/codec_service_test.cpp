// The codec service: factories by codec type, extensions to codec types, decoders and encoders made on
// streams and initialised, the image decoder base's option checks.

#include "Codecs/CodecFactory.h"
#include "Codecs/CodecTestSupport.h"
#include "Codecs/ImageDecoder.h"
#include "Codecs/ImageEncoder.h"
#include "Kernel/Values/PixelFormat.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// A decoder whose header read answers what its stream's first byte says ('y' accepts).
class ProbeDecoder final : public ImageDecoder
{
public:
    size_t decode(void*, size_t) override { return 0; }

    // Shows the options that the base class keeps, so a test can tell what setOptions stored even
    // when it answered false.
    const ImageCodecOptions& options() const { return m_options; }

protected:
    // A null stream, an empty one and any first byte other than 'y' all fail here, which lets a
    // test choose the outcome by the text it passes to streams.input.
    bool _initialize() override
    {
        char first = 0;
        return m_stream != nullptr && m_stream->read(&first, 1) == 1 && first == 'y';
    }
};

// Fills a second factory under a codec type that is already taken; its decode answers 7 where
// ProbeDecoder answers 0.
class OtherDecoder final : public ImageDecoder
{
public:
    size_t decode(void*, size_t) override { return 7; }
};

class ProbeEncoder final : public ImageEncoder
{
public:
    size_t encode(const void*, const CodecDataInfo*) override { return 1; }
};

// Decoders and encoders hold their streams, and the streams belong to the factories inside
// `streams`. Each test therefore lets go of its codecs before it ends, and before it destroys the
// factory that made them.
struct CodecServiceTest : ::testing::Test
{
    CodecKernel k;
    MemoryStreams streams;
};

TEST_F(CodecServiceTest, CreateRefusesNullOutPointerAndDestroyIgnoresNull)
{
    EXPECT_FALSE(createCodecEngine(nullptr));
    destroyCodecEngine(nullptr);
}

TEST_F(CodecServiceTest, FindCodecTypeTakesTheTextAfterTheLastDotCaseSensitively)
{
    EXPECT_TRUE(k.codecs->findCodecType(k.str("data/ui/button.png")).empty()) << "empty table";

    // Extensions are registered without the dot, and several may lead to one type, as jpg and jpeg
    // do.
    ASSERT_TRUE(k.codecs->registerCodecExt("png", k.str("pngImage")));
    ASSERT_TRUE(k.codecs->registerCodecExt("jpg", k.str("jpegImage")));
    ASSERT_TRUE(k.codecs->registerCodecExt("jpeg", k.str("jpegImage")));
    ASSERT_TRUE(k.codecs->registerCodecExt("ogg", k.str("oggSound")));
    ASSERT_TRUE(k.codecs->registerCodecExt("hit", k.str("hitPick")));

    // An empty type means that nothing was found. The search does not stop at folder borders: in
    // "my.folder/file" the text after the last dot is "folder/file", which matches no extension,
    // and "trailing." leaves no text at all.
    const struct
    {
        const char* path;
        const char* type;
    } cases[] = {{"data/ui/button.png", "pngImage"},
                 {"a.b/c.jpeg", "jpegImage"},
                 {"photo.jpg", "jpegImage"},
                 {"photo.JPG", ""},
                 {"archive.tar", ""},
                 {"noextension", ""},
                 {"my.folder/file", ""},
                 {"trailing.", ""},
                 {"x.hit", "hitPick"}};
    for (const auto& c : cases)
    {
        const const_string& type = k.codecs->findCodecType(k.str(c.path));
        // Wrapping the result in std::string makes this a comparison of characters instead of
        // pointers.
        EXPECT_EQ(std::string(type.c_str()), c.type) << c.path;
    }
    // Absent extensions answer the process-wide empty string itself.
    EXPECT_EQ(k.codecs->findCodecType(k.str("archive.tar")).holder(), const_string::none().holder());
}

TEST_F(CodecServiceTest, SecondExtensionIsRefusedWithTheStoredType)
{
    ASSERT_TRUE(k.codecs->registerCodecExt("png", k.str("pngImage")));
    k.logger().clear();
    EXPECT_FALSE(k.codecs->registerCodecExt("png", k.str("otherImage")));
    // The expected text must match the engine's message letter for letter; it names the extension,
    // the refused type and the type already stored.
    EXPECT_TRUE(k.logger().contains(
        "CodecEngine::registerCodecExt 'png' 'otherImage' alredy registry in 'pngImage'"));
    EXPECT_EQ(k.codecs->findCodecType(k.str("a.png")), "pngImage");
}

TEST_F(CodecServiceTest, FirstDecoderFactoryOfATypeStays)
{
    // The test owns both factories: the service is only handed their pointers, and the test calls
    // destroy on each once the type is unregistered.
    auto* first = new DecoderFactory<ProbeDecoder>(k.provider(), k.str("pngImage"));
    auto* second = new DecoderFactory<OtherDecoder>(k.provider(), k.str("pngImage"));
    k.codecs->registerDecoder(first->getName(), first);
    k.logger().clear();
    k.codecs->registerDecoder(second->getName(), second);
    // Unlike a repeated extension, a repeated decoder type is passed over without a log line, so
    // only the object counts below reveal which factory is in use.
    EXPECT_TRUE(k.logger().lines().empty());
    {
        DecoderInterfacePtr decoder = k.codecs->createDecoder(k.str("pngImage"), streams.input("y"));
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(first->countObjects(), 1u);
        EXPECT_EQ(second->countObjects(), 0u);
    }
    // Leaving the block released the only reference, which gave the decoder back to its pool. The
    // factory can be destroyed later only because nothing of it is still in use.
    EXPECT_EQ(first->countObjects(), 0u);

    // Unregistering removes the type: the second factory was never stored.
    k.codecs->unregisterDecoder(k.str("pngImage"));
    EXPECT_EQ(k.codecs->createDecoder(k.str("pngImage"), streams.input("y")), nullptr);
    EXPECT_TRUE(k.logger().contains("CodecEngine::createDecoder not found codec pngImage"));
    first->destroy();
    second->destroy();
}

TEST_F(CodecServiceTest, FailedInitializeGivesTheDecoderBackToItsPool)
{
    auto* factory = new DecoderFactory<ProbeDecoder>(k.provider(), k.str("probeImage"));
    k.codecs->registerDecoder(factory->getName(), factory);

    // A decoder taken and returned shows the slot the pool hands out next.
    const DecoderInterface* slot = factory->createDecoder().get();
    // The temporary pointer ended with the statement above, so the decoder is already back in the
    // pool. From here `slot` is only an address to compare with and must not be dereferenced.
    EXPECT_EQ(factory->countObjects(), 0u);

    // The 'n' makes _initialize answer false after the decoder has been taken from the pool, so
    // the service has to release it again.
    EXPECT_EQ(k.codecs->createDecoder(k.str("probeImage"), streams.input("n")), nullptr);
    EXPECT_EQ(factory->countObjects(), 0u);
    DecoderInterfacePtr decoder = k.codecs->createDecoder(k.str("probeImage"), streams.input("y"));
    ASSERT_NE(decoder, nullptr);
    // The same address proves that the failed decoder's slot was free again; had it leaked, the
    // pool would have handed out another one.
    EXPECT_EQ(decoder.get(), slot);
    // The decoder holds its stream; the service handed the provider on.
    EXPECT_NE(decoder->getStream(), nullptr);
    EXPECT_EQ(static_cast<ProbeDecoder*>(decoder.get())->getServiceProvider(), k.provider());
    // The last reference has to go before the factory, whose pool holds the decoder's memory.
    decoder = nullptr;
    k.codecs->unregisterDecoder(factory->getName());
    factory->destroy();
}

TEST_F(CodecServiceTest, ImageDecoderOptionsAreStoredThenChecked)
{
    auto* factory = new DecoderFactory<ProbeDecoder>(k.provider(), k.str("probeImage"));
    k.codecs->registerDecoder(factory->getName(), factory);
    {
        DecoderInterfacePtr decoder = k.codecs->createDecoder(k.str("probeImage"), streams.input("y"));
        ASSERT_NE(decoder, nullptr);
        auto* probe = static_cast<ProbeDecoder*>(decoder.get());

        k.logger().clear();
        // Null stores nothing, but the check still runs on the options held so far. Nothing has
        // been set yet, so the pitch is 0 and is the first thing complained about.
        EXPECT_FALSE(decoder->setOptions(nullptr));
        EXPECT_TRUE(k.logger().contains("ImageDecoder::setOptions pitch == 0"));

        ImageCodecOptions options;
        options.flags = DF_KEEP_ALPHA;
        options.pitch = 16;
        options.channels = 0;
        k.logger().clear();
        // With a pitch of 16 the first check passes and the one on channels is reached.
        EXPECT_FALSE(decoder->setOptions(&options));
        EXPECT_TRUE(k.logger().contains("ImageDecoder::setOptions channels == 0"));
        // Storing comes before checking, so refused options still replace the earlier ones.
        EXPECT_EQ(probe->options().pitch, 16u) << "stored all the same";

        options.channels = 4;
        EXPECT_TRUE(decoder->setOptions(&options));
        EXPECT_TRUE(decoder->setOptions(nullptr)) << "null keeps the stored options";
        EXPECT_EQ(probe->options().flags, uint32_t(DF_KEEP_ALPHA));

        // ProbeDecoder fills in no picture data, so these are the starting values that a real
        // decoder finds before it reads its header; format 0 is PF_DEFAULT.
        const ImageCodecDataInfo* info =
            static_cast<ImageDecoderInterface*>(decoder.get())->getCodecDataInfo();
        EXPECT_EQ(info->depth, 1u);
        EXPECT_EQ(info->quality, 100u);
        EXPECT_EQ(info->format, 0u);
    }
    k.codecs->unregisterDecoder(factory->getName());
    factory->destroy();
}

TEST_F(CodecServiceTest, EncodersAreMadeByTypeAndAnUnknownTypeLogsNothing)
{
    auto* factory = new EncoderFactory<ProbeEncoder>(k.provider(), k.str("probeImage"));
    k.codecs->registerEncoder(factory->getName(), factory);
    k.logger().clear();
    // An unknown encoder type answers null silently, whereas createDecoder logs the type it could
    // not find.
    EXPECT_EQ(k.codecs->createEncoder(k.str("nothing"), streams.output()), nullptr);
    EXPECT_TRUE(k.logger().lines().empty());
    {
        intrusive_ptr<MemoryOutput> out = streams.output();
        EncoderInterfacePtr encoder = k.codecs->createEncoder(k.str("probeImage"), out);
        ASSERT_NE(encoder, nullptr);
        // `out` is kept beside the encoder so that the stream it holds can be compared by address.
        EXPECT_EQ(encoder->getStream().get(), out.get());
        EXPECT_EQ(encoder->encode(nullptr, nullptr), 1u);
    }
    k.codecs->unregisterEncoder(factory->getName());
    EXPECT_EQ(k.codecs->createEncoder(k.str("probeImage"), streams.output()), nullptr);
    factory->destroy();
}

TEST(PixelFormatTest, ImageSizes)
{
    // Plain formats take width * height * depth * bytes per pixel: 3 * 5 * 2 * 3 = 90 for
    // PF_B8G8R8. DXT formats count blocks of 4 x 4, rounded up: 10 x 10 needs 3 * 3 blocks, so 72
    // bytes at 8 per block and 144 at 16, and 1 x 1 still takes a whole block. Zero stands for a
    // format without a known size and for a result beyond 32 bits, as 65536 * 65536 * 4 is.
    const struct
    {
        uint32_t width, height, depth;
        PixelFormat format;
        uint32_t bytes;
    } cases[] = {{256, 256, 1, PF_A8R8G8B8, 262144},
                 {256, 256, 1, PF_DXT1, 32768},
                 {256, 256, 1, PF_DXT5, 65536},
                 {10, 10, 1, PF_DXT1, 72},
                 {10, 10, 1, PF_DXT3, 144},
                 {1, 1, 1, PF_DXT1, 8},
                 {3, 5, 2, PF_A8, 30},
                 {3, 5, 2, PF_B8G8R8, 90},
                 {3, 5, 2, PF_R8G8B8A8, 120},
                 {4, 4, 1, PF_L16, 0},
                 {4, 4, 1, PF_G16R16, 0},
                 {4, 4, 1, PixelFormat(40), 0},
                 {65536, 65536, 1, PF_A8R8G8B8, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(getMemorySize(c.width, c.height, c.depth, c.format), c.bytes)
            << c.width << "x" << c.height << "x" << c.depth << " format " << c.format;
    }
    // These pin the numeric values themselves, so reordering the enumeration fails here.
    EXPECT_EQ(PF_DEFAULT, 0u);
    EXPECT_EQ(PF_BYTE_LA, 5u);
}
} // namespace
