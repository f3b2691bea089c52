// One update of a playing movie of 200 image layers with a key frame per frame (40 ms a frame, one frame
// an update), against the user's own loop applying the same key frames to 200 sprites from a plain vector,
// timed in turns in the same run. The sprites of both sides show one PNG image (ImageMagick) on the
// Direct3D 9 render system over a hidden window. Counted too: the allocations of the movie's steady
// frames (0 is the goal). The resource and key-frame files are written by tools/make_metadata.py.

#include "Movie/Movie.h"
#include "Movie/MovieKeyFrameManager.h"
#include "Movie/ResourceMovie.h"
#include "Nodes/Sprite.h"
#include "Resources/ResourceImage.h"
#include "Services/NodeServiceInterface.h"
#include "Support/CountingOperatorNew.h"
#include "Support/InTurns.h"
#include "Support/ResourceBenchEngine.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Layers and Frames size both sides, so the movie resource and the sprites' vectors stay in step.
// A full round is 1000 frames of 40 ms, 40 000 ms.
constexpr int Layers = 200;
constexpr int Frames = 1000;
constexpr float FrameDuration = 40.f;

// Builds the key-frame pack with one record per layer, each holding Frames key frames. LayerIndex
// starts at 1 and has to match the Index that resourcesJson gives the layer.
std::string keyFramesJson()
{
    std::string json = "{\"record\": \"Meta_KeyFramesPack\", \"MaxIndex\": " + std::to_string(Layers) +
                       ", \"KeyFrames2D\": [";
    for (int layer = 1; layer <= Layers; ++layer)
    {
        json += (layer != 1 ? ", " : "") + std::string("{\"LayerIndex\": ") + std::to_string(layer) +
                ", \"KeyFrame2D\": [";
        for (int frame = 0; frame != Frames; ++frame)
        {
            // The values change from frame to frame, so neither side is handed the same pose twice
            // in a row. Position x wraps at 300 (frame 299 gives 299, frame 300 gives 0) and
            // opacity runs from 0.50 to 0.99 over 50 frames.
            json += (frame ? ", " : "") + std::string("{\"Position\": [") + std::to_string(frame % 300) +
                    ", " + std::to_string(layer) +
                    "], \"Scale\": [1, 1], \"Rotation\": " + std::to_string(frame * 0.001) +
                    ", \"Opacity\": " + std::to_string(0.5 + (frame % 50) * 0.01) + "}";
        }
        json += "]}";
    }
    return json + "]}";
}

std::string resourcesJson()
{
    // The 40 written here and in the products below is FrameDuration in whole milliseconds, and
    // must change together with it.
    std::string json =
        "{\"record\": \"Meta_DataBlock\", \"Name\": \"Movies\", \"Resources\": ["
        "{\"record\": \"Meta_ResourceImageDefault\", \"Name\": \"image\", \"Type\": "
        "\"ResourceImageDefault\", \"FilePath\": \"red.png\"},"
        " {\"record\": \"Meta_ResourceMovie\", \"Name\": \"movie\", \"Type\": \"ResourceMovie\","
        " \"FrameDuration\": 40, \"Duration\": " +
        std::to_string(Frames * 40) + ", \"KeyFramesPackPath\": \"frames.bin\", \"MovieLayer2D\": [";
    for (int layer = 1; layer <= Layers; ++layer)
    {
        // Each layer runs from 0 to 40 000, the movie's whole duration, so all 200 are live in
        // every frame.
        json += (layer != 1 ? ", " : "") + std::string("{\"Name\": \"layer_") + std::to_string(layer) +
                "\", \"Parent\": 0, \"Source\": \"image\", \"Type\": \"Image\", \"Index\": " +
                std::to_string(layer) + ", \"In\": 0, \"Out\": " + std::to_string(Frames * 40) +
                ", \"StartInterval\": 0, \"BlendingMode\": \"BlendingModeNormal\"}";
    }
    return json + "]}]}";
}

struct Fixture
{
    // Builds the movie first and then the sprites, whose key frames are read back from the movie's
    // own resource, so both sides play the same data. A failed step leaves ok false and returns or
    // stops early. The destructor still runs then, which is why the pointers start as null.
    Fixture()
    {
        ResourceBenchEngine::Options options;
        options.render = true;
        options.maxVertices = 4000;
        options.maxIndices = 6000;
        options.nodes = true;
        // The chain stops at the first failure. The engine is set up last because the block it
        // loads refers to the image and the key-frame file.
        ok = engine.shell("convert -size 16x16 xc:red png32:red.png") &&
             engine.resourceFile("frames.bin", keyFramesJson()) &&
             engine.resourceFile("movies.bin", resourcesJson()) && engine.setUp(options, "movies.bin");
        if (!ok)
        {
            return;
        }
        ServiceProviderInterface* provider = engine.provider;
        createNodeManager(&nodes);
        provider->registerService("NodeService", nodes);
        nodes->initialize();
        createMovieKeyFrameManager(&keyFrames);
        keyFrames->setServiceProvider(provider);
        provider->registerService("MovieKeyFrameService", keyFrames);
        ResourceServiceInterface* resources = engine.resources;
        auto* resource =
            ok ? dynamic_cast<ResourceMovie*>(resources->getResourceReference(engine.str("movie"))) : nullptr;
        movie = dynamic_cast<Movie*>(static_cast<Node*>(nodes->createNode(engine.str("Movie"))));
        ok = resource != nullptr && movie != nullptr;
        if (!ok)
        {
            return;
        }
        movie->setName(engine.str("movie"));
        movie->setResourceMovie(resource);
        movie->setLoop(true);
        // Play is tried only after enable succeeded, and an id of 0 counts as failure. The start
        // time 0 matches the initial value of now.
        ok = movie->enable() && movie->play(0.f) != 0;
        // The user's side: 200 sprites of the same image and the same key frames, copied into a vector.
        auto* image = dynamic_cast<ResourceImage*>(resources->getResourceReference(engine.str("image")));
        for (int layer = 1; ok && layer <= Layers; ++layer)
        {
            auto* sprite = dynamic_cast<Sprite*>(static_cast<Node*>(nodes->createNode(engine.str("Sprite"))));
            ok = sprite != nullptr;
            if (!ok)
            {
                break;
            }
            sprite->setImageResource(image);
            ok = sprite->enable();
            // Stored even when enable failed, so that the destructor still destroys the sprite.
            sprites.push_back(sprite);
            // Keeps frames parallel to sprites, as poseSprites uses one index for both. The
            // reference holds because frames does not grow again until the next layer.
            std::vector<MovieKeyFrame>& own = frames.emplace_back();
            // Layer numbers start at 1 and the vector at 0, so layer 1 reads element 0.
            const MovieLayer& record = resource->getLayers()[size_t(layer - 1)];
            for (int frame = 0; ok && frame != Frames; ++frame)
            {
                ok = resource->getFrame(record, uint32_t(frame), own.emplace_back());
            }
        }
    }

    // Tears down in reverse of use: sprites and movie, then the node manager, then the key-frame
    // manager. Each service is unregistered before it is destroyed, so the provider never keeps a
    // dead one.
    ~Fixture()
    {
        ServiceProviderInterface* provider = engine.provider;
        for (Sprite* sprite : sprites)
        {
            sprite->destroy();
        }
        if (movie != nullptr)
        {
            movie->destroy();
        }
        // The nodes go before the resources they hold.
        if (nodes != nullptr)
        {
            nodes->finalize();
            provider->unregisterService("NodeService");
            destroyNodeManager(nodes);
        }
        if (keyFrames != nullptr)
        {
            provider->unregisterService("MovieKeyFrameService");
            destroyMovieKeyFrameManager(keyFrames);
        }
    }

    // One frame of the user's loop: each sprite posed at its key frame of the frame.
    void poseSprites(int frame)
    {
        // The frame must lie in 0 to Frames - 1, as the lookup below has no bounds check.
        for (size_t index = 0; index != sprites.size(); ++index)
        {
            const MovieKeyFrame& key = frames[index][size_t(frame)];
            Sprite* sprite = sprites[index];
            sprite->setTransformation(key.position, key.anchorPoint, gx::vec3f(0.f, 0.f, 0.f), key.scale,
                                      key.rotation);
            sprite->setPersonalAlpha(key.opacity);
        }
    }

    // Declared first and so destroyed last: the destructor's body still needs its provider.
    ResourceBenchEngine engine;
    NodeServiceInterface* nodes = nullptr;
    MovieKeyFrameServiceInterface* keyFrames = nullptr;
    Movie* movie = nullptr;
    std::vector<Sprite*> sprites;
    std::vector<std::vector<MovieKeyFrame>> frames;
    // Movie time in milliseconds. It keeps growing across loops, while userFrame wraps.
    float now = 0.f;
    int userFrame = 0;
    bool ok = false;
};

Fixture& fixture()
{
    // Built on the first call, which the benchmark makes before its timed loop, and kept until the
    // program exits.
    static Fixture instance;
    return instance;
}

// One turn is 50 frames of each side.
constexpr int FramesPerTurn = 50;

void BM_MovieUpdateAgainstPosedSprites(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    TurnBests bests;
    size_t allocations = 0;
    for (auto _ : state)
    {
        timeInTurns(
            state, 5, bests,
            [&f, &allocations]
            {
                // The counter is global, so the difference is taken around the movie's turn alone
                // and the sprites' side stays out of it.
                const size_t before = BenchAllocations::g_count.load();
                for (int frame = 0; frame != FramesPerTurn; ++frame)
                {
                    f.movie->update(f.now, FrameDuration);
                    // Advanced after the update, so each update gets the time at which its frame
                    // starts, then the frame's length.
                    f.now += FrameDuration;
                }
                allocations += BenchAllocations::g_count.load() - before;
            },
            [&f]
            {
                for (int frame = 0; frame != FramesPerTurn; ++frame)
                {
                    f.poseSprites(f.userFrame);
                    // After frame 999 comes frame 0, the counterpart of the movie's loop.
                    f.userFrame = (f.userFrame + 1) % Frames;
                }
            });
    }
    // A movie that stopped would make its updates look cheap, so the result is thrown away.
    if (!f.movie->isPlay())
    {
        state.SkipWithError("the movie stopped");
        return;
    }
    // Scales the seconds of a 50-frame turn to microseconds a frame: 0.001 s times 20 000 is 20.
    bests.report(state, "us_per_frame", 1e6 / FramesPerTurn);
    // The 5 repeats the turn count passed to timeInTurns. With 60 iterations the divisor is 60 * 5
    // * 50 = 15 000 updates.
    state.counters["allocations_per_frame"] =
        double(allocations) / (double(state.iterations()) * 5.0 * FramesPerTurn);
}
// Those 15 000 updates are 15 rounds of the 1000-frame movie, so it has to loop to last the run.
BENCHMARK(BM_MovieUpdateAgainstPosedSprites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
} // namespace
