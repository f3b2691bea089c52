#pragma once

// The kernel of the movie node tests: the particle kernel's services (resource manager, loader, codecs,
// texture, render and material services, node service with the application's prototypes, particle
// service, the interpreter with the node API) with the key-frame service, the resource prototypes and a
// "WhitePixel" image. Movie resources and key frames are written by tools/make_metadata.py, pictures by
// ImageMagick.

#include "Movie/Movie.h"
#include "Movie/MovieKeyFrameManager.h"
#include "Movie/MovieLayerNodes.h"
#include "Movie/MovieTestKernel.h"
#include "Movie/ParticleTestKernel.h"
#include "Support/RecordingRenderSystem.h"
#include "Support/RenderWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// A key-frame file's members: `MaxIndex` and one list of 2D frames per layer, `frames` being the JSON of
// its `KeyFrame2D` list (an immutable layer when `immutable`).
struct LayerFrames
{
    uint32_t index;
    std::string frames;
    bool immutable = true;
};

inline std::string keyFrames(uint32_t maxIndex, const std::vector<LayerFrames>& layers)
{
    std::vector<std::string> items;
    for (const LayerFrames& layer : layers)
    {
        items.push_back("{\"LayerIndex\": " + std::to_string(layer.index) +
                        (layer.immutable ? ", \"Immutable\": true" : "") +
                        ", \"KeyFrame2D\": " + layer.frames + "}");
    }
    return "\"MaxIndex\": " + std::to_string(maxIndex) + ", \"KeyFrames2D\": " + jsonList(items);
}

// A movie of one second at 40 ms a frame on the key-frame file, with the given 2D layers and more members.
inline std::string movieOf(const std::string& name, const std::string& frames,
                           const std::vector<std::string>& layers, const std::string& more = "")
{
    return movieRecord(name, "\"FrameDuration\": 40, \"Duration\": 1000, \"Width\": 320, \"Height\": 240,"
                             " \"KeyFramesPackPath\": \"" +
                                 frames + "\", \"MovieLayer2D\": " + jsonList(layers) +
                                 (more.empty() ? "" : ", " + more));
}

class MovieNodeKernel : public ParticleTestKernel
{
public:
    // On the recording render system, or over a render window that is open.
    void setUp(RenderWindow* screen = nullptr)
    {
        if (screen != nullptr)
        {
            ASSERT_NO_FATAL_FAILURE(setUpParticles(*screen));
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(setUpParticles(&m_system));
        }
        ASSERT_NO_FATAL_FAILURE(startScripts());
        ServiceProviderInterface* services = provider();
        ASSERT_TRUE(createMovieKeyFrameManager(&m_keyFrames));
        m_keyFrames->setServiceProvider(services);
        services->registerService("MovieKeyFrameService", m_keyFrames);
        picture("white.png", 4, 4, "xc:white");
        ASSERT_TRUE(loadRecords({imageRecord("WhitePixel", "white.png")}, "white.bin")) << logger().text();
        ASSERT_TRUE(run("import Ostrel\nheard = []\n"));
    }

    void tearDown()
    {
        ServiceProviderInterface* services = provider();
        tearDownParticles();
        if (m_keyFrames != nullptr)
        {
            services->unregisterService("MovieKeyFrameService");
            destroyMovieKeyFrameManager(m_keyFrames);
            m_keyFrames = nullptr;
        }
    }

    // Writes the key-frame file of the pack.
    void frames(const std::string& path, const std::string& members)
    {
        MetadataTestKernel::make(path, "{\"record\": \"Meta_KeyFramesPack\", " + members + "}");
    }

    ResourceMovie* movieResource(const char* name) const { return findAs<ResourceMovie>(name); }

    // A movie node of the resource (none for null), made through the "Movie" prototype.
    Movie* movie(const char* name, const char* resource)
    {
        Movie* made = make<Movie>("Movie", name);
        if (made != nullptr && resource != nullptr)
        {
            ResourceMovie* movieResource = this->movieResource(resource);
            EXPECT_NE(movieResource, nullptr) << resource;
            made->setResourceMovie(movieResource);
        }
        return made;
    }

    RecordingRenderSystem& system() { return m_system; }

private:
    RecordingRenderSystem m_system;
    MovieKeyFrameServiceInterface* m_keyFrames = nullptr;
};
} // namespace Ostrel::Tests
