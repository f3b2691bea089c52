// The built-in image codec plug-in: what it registers, in which order, and how finalize withdraws it.

#include "Codecs/CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The real codec service behind a front that records each registration call.
class RecordingCodecs final : public ServiceBase<CodecServiceInterface>
{
public:
    explicit RecordingCodecs(CodecServiceInterface* real) : m_real(real) {}

    void registerDecoder(const const_string& type, DecoderFactoryInterface* factory) override
    {
        // The entry is made before the call is passed on, so the list shows the caller's order
        // even if the real service refuses a type. The std::string copies the name, so the record
        // does not depend on how long `type` lives.
        calls.push_back(std::string("registerDecoder ") + type.c_str());
        m_real->registerDecoder(type, factory);
    }
    void unregisterDecoder(const const_string& type) override
    {
        calls.push_back(std::string("unregisterDecoder ") + type.c_str());
        m_real->unregisterDecoder(type);
    }
    void registerEncoder(const const_string& type, EncoderFactoryInterface* factory) override
    {
        calls.push_back(std::string("registerEncoder ") + type.c_str());
        m_real->registerEncoder(type, factory);
    }
    void unregisterEncoder(const const_string& type) override
    {
        calls.push_back(std::string("unregisterEncoder ") + type.c_str());
        m_real->unregisterEncoder(type);
    }
    DecoderInterfacePtr createDecoder(const const_string& type,
                                      const InputStreamInterfacePtr& stream) override
    {
        // Creation and lookup pass through unrecorded, so `calls` holds nothing but the
        // registration traffic the test compares.
        return m_real->createDecoder(type, stream);
    }
    EncoderInterfacePtr createEncoder(const const_string& type,
                                      const OutputStreamInterfacePtr& stream) override
    {
        return m_real->createEncoder(type, stream);
    }
    bool registerCodecExt(const std::string& ext, const const_string& type) override
    {
        return m_real->registerCodecExt(ext, type);
    }
    const const_string& findCodecType(const const_string& path) const override
    {
        return m_real->findCodecType(path);
    }

    std::vector<std::string> calls;

private:
    // A plain pointer with no ownership: the real service has to outlive this front.
    CodecServiceInterface* m_real;
};

TEST(ImageCodecPluginTest, RegistersInOrderAndFinalizeWithdrawsEveryFactory)
{
    CodecKernel k;
    RecordingCodecs recording(k.codecs);
    // The front takes the service's name before the plug-in is initialized, because initialize
    // receives only the provider and finds the codec service through it.
    k.provider()->registerService("CodecService", &recording);

    // A null result pointer is answered with false instead of being written through.
    EXPECT_FALSE(createImageCodecPlugin(nullptr));
    PluginInterface* plugin = nullptr;
    ASSERT_TRUE(createImageCodecPlugin(&plugin));
    ASSERT_TRUE(plugin->initialize(k.provider()));
    // The whole list is compared, so a missing, extra or reordered call fails the test as surely
    // as a wrong name.
    EXPECT_EQ(recording.calls,
              (std::vector<std::string>{"registerDecoder pngImage", "registerDecoder jpegImage",
                                        "registerDecoder ddzImage", "registerDecoder webpImage",
                                        "registerDecoder hitPick", "registerEncoder hitPick",
                                        "registerEncoder pngImage"}));

    // Each type makes its own class: a PNG signature is accepted by "pngImage" alone.
    MemoryStreams streams;
    // The explicit length takes exactly the eight signature bytes. No header chunk follows, so
    // even the matching decoder gets no further than its first read after the signature.
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    k.logger().clear();
    // Both decoders end in null, so the return value cannot tell them apart; the class name in the
    // log shows which one the type led to.
    EXPECT_EQ(k.codecs->createDecoder(k.str("jpegImage"), streams.input(png)), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderJPEG::OutputMessage"));
    EXPECT_EQ(k.codecs->createDecoder(k.str("pngImage"), streams.input(png)), nullptr);
    EXPECT_TRUE(k.logger().contains("ImageDecoderPNG::s_handlerError")) << "signature passed, header missing";
    EXPECT_NE(k.codecs->createEncoder(k.str("pngImage"), streams.output()), nullptr);
    EXPECT_NE(k.codecs->createEncoder(k.str("hitPick"), streams.output()), nullptr);

    // Emptied so that the next comparison sees finalize's calls alone.
    recording.calls.clear();
    plugin->finalize();
    EXPECT_EQ(recording.calls,
              (std::vector<std::string>{"unregisterDecoder pngImage", "unregisterDecoder jpegImage",
                                        "unregisterDecoder ddzImage", "unregisterDecoder webpImage",
                                        "unregisterDecoder hitPick", "unregisterEncoder hitPick",
                                        "unregisterEncoder pngImage"}));
    // The same bytes that reached the PNG class above now stop at the lookup, and the cleared log
    // proves the line belongs to this call.
    k.logger().clear();
    EXPECT_EQ(k.codecs->createDecoder(k.str("pngImage"), streams.input(png)), nullptr);
    EXPECT_TRUE(k.logger().contains("CodecEngine::createDecoder not found codec pngImage"));
    // `recording` is declared after `k` and so is destroyed first. Putting the real service back
    // under the name keeps the provider from holding a pointer to a dead object while `k` is torn
    // down.
    k.provider()->registerService("CodecService", k.codecs);
}
} // namespace
