#pragma once

// The kernel of the video tests: the scripted sprite kernel's services (resource manager, loader, codecs,
// texture, render and material services, node service with the application's prototypes) with a
// converter service and the pattern video decoder registered under "patternVideo" for the extension
// "pvid". Pattern files are the tests' own text (tests/Support/PatternVideoDecoder.h), resource files are
// written by tools/make_metadata.py.

#include "Codecs/ConverterEngine.h"
#include "Movie/ResourceVideo.h"
#include "Movie/ScriptedSpriteKernel.h"
#include "Movie/Video.h"
#include "Support/PatternVideoDecoder.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Ostrel::Tests
{
// A video resource record over a file, with further attributes as JSON members.
inline std::string videoRecord(const std::string& name, const std::string& file, const std::string& more = "")
{
    return resourceRecord("Meta_ResourceVideo", name, "ResourceVideo",
                          "\"FilePath\": \"" + file + "\"" + (more.empty() ? "" : ", " + more));
}

class VideoTestKernel : public ScriptedSpriteKernel
{
public:
    void setUpVideo(RenderSystemInterface* system)
    {
        ASSERT_NO_FATAL_FAILURE(SpriteTestKernel::setUp(system));
        ASSERT_NO_FATAL_FAILURE(addVideo_());
    }
    void setUpVideo(RenderWindow& screen)
    {
        ASSERT_NO_FATAL_FAILURE(SpriteTestKernel::setUp(screen));
        ASSERT_NO_FATAL_FAILURE(addVideo_());
    }

    void tearDownVideo()
    {
        tearDownScripted();
        if (m_converters != nullptr)
        {
            provider()->unregisterService("ConverterService");
            destroyConverterEngine(m_converters);
            m_converters = nullptr;
        }
        if (m_patterns != nullptr)
        {
            // Every decoder went with the nodes and resources.
            EXPECT_EQ(m_patterns->live(), 0u);
            m_patterns->destroy();
            m_patterns = nullptr;
        }
    }

    // A pattern file in the pack.
    void pattern(const std::string& file, uint32_t width, uint32_t height, float frameTiming, uint32_t frames,
                 const std::string& more = "")
    {
        dir().write(file, patternFile(width, height, frameTiming, frames, more));
    }

    // A video node made through the "Video" prototype showing the video resource (none for null).
    Video* video(const char* name, const char* resource)
    {
        Video* made = make<Video>("Video", name);
        if (made != nullptr && resource != nullptr)
        {
            ResourceVideo* found = findAs<ResourceVideo>(resource);
            EXPECT_NE(found, nullptr) << resource;
            made->setResourceVideo(found);
        }
        return made;
    }

    PatternJournal& journal() { return m_patterns->journal(); }
    uint32_t liveDecoders() const { return m_patterns->live(); }
    ConverterServiceInterface* converters() const { return m_converters; }

private:
    void addVideo_()
    {
        ServiceProviderInterface* services = provider();
        ASSERT_TRUE(createConverterEngine(&m_converters));
        services->registerService("ConverterService", m_converters);
        m_patterns = new PatternVideoDecoderFactory(str("patternVideo"));
        m_codecs->registerDecoder(m_patterns->getName(), m_patterns);
        ASSERT_TRUE(m_codecs->registerCodecExt("pvid", str("patternVideo")));
    }

    ConverterServiceInterface* m_converters = nullptr;
    PatternVideoDecoderFactory* m_patterns = nullptr;
};

// The first pixel of a texture of the recording render system, as 0xAARRGGBB (alpha 0xFF for three
// channels); the marker bytes show where nothing was written.
inline uint32_t firstPixel(const RenderTexturePtr& texture)
{
    auto* image = static_cast<RecordingImage*>(texture->getImage().get());
    const std::vector<uint8_t>& bytes = image->bytes();
    const uint32_t alpha = image->getHWChannels() == 4 ? bytes[3] : 0xFFu;
    return (alpha << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[0];
}
} // namespace Ostrel::Tests
