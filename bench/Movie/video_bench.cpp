// A video node showing a 1280 x 720 pattern video at 30 frames a second: each turn is one frame of the
// video, the node's update (one decoder read), then the scene's render, in which the node locks its
// dynamic texture, has the decoder fill it, unlocks it (the upload) and adds its quad, drawn by endScene
// and waited for (glFinish). The baseline is what a user of the decoder alone does: the decoder's read and
// its fill into a malloc'd buffer of the texture's pitch. The ratio is the cost of the upload and the
// draw. Headless: SDL's offscreen video driver, OpenGL through Mesa.

#include "Movie/ResourceVideo.h"
#include "Movie/Video.h"
#include "Support/InTurns.h"
#include "Support/PatternVideoDecoder.h"
#include "Support/ResourceBenchEngine.h"
#include "Support/WindowBenchCamera.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr uint32_t Side = 256;
constexpr uint32_t Width = 1280;
constexpr uint32_t Height = 720;
constexpr float FrameTiming = 1000.f / 30.f;

struct Scene
{
    ResourceBenchEngine engine;
    WindowBenchCamera camera;
    Tests::PatternVideoDecoderFactory* patterns = nullptr;
    ResourceVideo* resource = nullptr;
    Video* node = nullptr;
    VideoDecoderInterfacePtr decoder;
    void* buffer = nullptr;
    uint32_t pitch = 0;
    float current = 0.f;

    bool setUp()
    {
        ResourceBenchEngine::Options options;
        options.side = Side;
        options.render = true;
        options.maxVertices = 4000;
        options.maxIndices = 6000;
        options.nodes = true;
        std::ofstream(engine.temporary.path / "clip.pvid")
            << Tests::patternFile(Width, Height, FrameTiming, 1000000);
        if (!engine.resourceFile("videos.bin",
                                 "{\"record\": \"Meta_DataBlock\", \"Name\": \"Videos\", \"Resources\": "
                                 "[{\"record\": \"Meta_ResourceVideo\", \"Name\": \"clip\", \"Type\": "
                                 "\"ResourceVideo\", \"FilePath\": \"clip.pvid\", \"CodecType\": "
                                 "\"patternVideo\"}]}") ||
            !engine.setUp(options, "videos.bin"))
        {
            return false;
        }
        camera.setUp(engine.render, Side, Side);
        patterns = new Tests::PatternVideoDecoderFactory(engine.str("patternVideo"));
        engine.codecs->registerDecoder(patterns->getName(), patterns);
        resource = dynamic_cast<ResourceVideo*>(engine.resources->getResourceReference(engine.str("clip")));
        if (resource == nullptr)
        {
            engine.error = "no video resource";
            return false;
        }
        node = static_cast<Video*>(
            engine.prototypes->generatePrototype(engine.str("Node"), engine.str("Video")));
        node->setResourceVideo(resource);
        // The whole frame is uploaded; the quad is drawn at a fifth of its size into the window.
        node->setScale(gx::vec3f(0.2f, 0.2f, 1.f));
        node->setLoop(true);
        if (!node->enable() || node->play(0.f) == 0 || node->getTexture() == nullptr)
        {
            engine.error = "the node does not play";
            return false;
        }
        pitch = uint32_t(node->getTexture()->getHWWidth()) * 3;
        decoder = resource->createVideDecoder();
        buffer = std::malloc(size_t(pitch) * Height);
        if (decoder == nullptr || buffer == nullptr)
        {
            engine.error = "no decoder";
            return false;
        }
        // The texture and the buffers touched once.
        for (int frame = 0; frame != 3; ++frame)
        {
            nodeFrame();
            baselineFrame();
        }
        return true;
    }

    // One video frame through the node: a read in the update, the upload and the quad in the render.
    void nodeFrame()
    {
        node->update(current, FrameTiming);
        current += FrameTiming;
        engine.render->beginScene();
        node->render(&camera, 0);
        engine.render->endScene();
        glFinish();
    }

    // One video frame read and filled into memory.
    bool baselineFrame()
    {
        float timestamp = 0.f;
        if (decoder->readNextFrame(timestamp) != VDRS_SUCCESS)
        {
            decoder->seek(0.f);
            return false;
        }
        return decoder->fillFrame(buffer, pitch);
    }

    ~Scene()
    {
        if (node != nullptr)
        {
            node->destroy();
        }
        decoder = nullptr;
        std::free(buffer);
        if (patterns != nullptr && engine.codecs != nullptr)
        {
            engine.codecs->unregisterDecoder(patterns->getName());
            patterns->destroy();
        }
    }
};

Scene* scene()
{
    static std::unique_ptr<Scene> s_scene = []()
    {
        auto made = std::make_unique<Scene>();
        if (!made->setUp())
        {
            std::fprintf(stderr, "bench_movie_video: %s\n", made->engine.error.c_str());
        }
        return made;
    }();
    return s_scene->engine.error.empty() ? s_scene.get() : nullptr;
}

void BM_VideoNode1280x720(benchmark::State& state)
{
    Scene* s = scene();
    if (s == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    constexpr int Turns = 10;
    TurnBests bests;
    const uint32_t fills = s->patterns->journal().fills;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests, [s] { s->nodeFrame(); }, [s] { s->baselineFrame(); });
    }
    // Each side filled one frame a turn.
    if (s->patterns->journal().fills - fills != 2u * Turns * uint32_t(state.iterations()))
    {
        state.SkipWithError("a frame was not filled");
    }
    s->patterns->journal().calls.clear();
    bests.report(state, "us_per_frame", 1e6);
}
BENCHMARK(BM_VideoNode1280x720)->UseManualTime()->Iterations(20);
} // namespace

BENCHMARK_MAIN();
