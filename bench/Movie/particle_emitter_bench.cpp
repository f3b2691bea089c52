// Ten particle emitter nodes of 1 999 live particles each, updated and rendered every frame (the emitter
// advanced, its draw lists flushed, turned into vertices with the node's colour, world matrix and atlas
// rectangle, and handed to the render service), against what a user would do with the particle service
// alone: the same ten emitters advanced and flushed into arrays. The render service's 16-bit indices take
// fewer than 65 536 vertices a frame, so a frame is drawn in two scenes of five nodes (40 000 vertices)
// each. Only the work is timed, as the processor time of the benchmark's thread; each scene's drawing runs
// after it untimed and is waited for (glFinish).
// The counter "allocs" is the operator-new calls per steady frame of the nodes. The atlas is a PNG made by
// ImageMagick, the particle file is written by tools/make_particles.py.

#include "Movie/ParticleEmitter.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Services/ParticleServiceInterface.h"
#include "Support/CountingOperatorNew.h"
#include "Support/ResourceBenchEngine.h"
#include "Support/SecondsOf.h"
#include "Support/WindowBenchCamera.h"
#include "System/ParticleSystemInterface.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr int NodeCount = 10;
constexpr int NodesPerScene = 5;
constexpr uint32_t Side = 256;
constexpr float Step = 20.f;

// 8000 particles a second living 1 s, capped at 1 999: the emitter stays full, with particles born and
// dying every step.
const char* const Description = R"(
atlas "spark.png" 64 64
frame 0 0 64 64
emitter fountain
  step 20
  interval 0 1000
  loop 1
  shape circle 20
  type
    rate 8000
    max 1999
    life 1000 200
    speed 120 60
    direction 270 50
    gravity 0 100
    size 8 4
    color ffffe080 80ff2000
  end
end
)";

struct Scene
{
    ResourceBenchEngine engine;
    WindowBenchCamera camera;
    ParticleSystemInterface* particleSystem = nullptr;
    ParticleServiceInterface* particles = nullptr;
    ResourceEmitterContainer* container = nullptr;
    std::vector<ParticleEmitter*> nodes;
    std::vector<ParticleEmitterInterface*> emitters;
    std::vector<ParticleMesh> meshes = std::vector<ParticleMesh>(MaxParticleMeshFlush);
    std::vector<ParticleVertices> vertices = std::vector<ParticleVertices>(MaxParticleFlush);

    bool setUp()
    {
        ResourceBenchEngine::Options options;
        options.side = Side;
        options.render = true;
        options.maxVertices = 60000;
        options.maxIndices = 90000;
        options.nodes = true;
        std::ofstream(engine.temporary.path / "fountain.txt") << Description;
        if (!engine.shell("convert -size 64x64 radial-gradient:white-black png32:spark.png") ||
            !engine.shell("/usr/bin/python3 '" ENGINEHOST_SOURCE_DIR
                          "/tools/make_particles.py' -o fountain.ptc fountain.txt") ||
            !engine.resourceFile("particles.bin",
                                 "{\"record\": \"Meta_DataBlock\", \"Name\": \"Particles\", \"Resources\": "
                                 "[{\"record\": \"Meta_ResourceEmitterContainer\", \"Name\": \"fountain\", "
                                 "\"Type\": \"ResourceEmitterContainer\", \"FilePath\": \"fountain.ptc\", "
                                 "\"Folder\": \"\"}]}") ||
            !engine.setUp(options, "particles.bin"))
        {
            return false;
        }
        camera.setUp(engine.render, Side, Side);
        createAstralaxParticleSystem(&particleSystem);
        particleSystem->setServiceProvider(engine.provider);
        engine.provider->registerService("ParticleSystem", particleSystem);
        createParticleEngine(&particles);
        particles->setServiceProvider(engine.provider);
        engine.provider->registerService("ParticleService", particles);

        container = dynamic_cast<ResourceEmitterContainer*>(
            engine.resources->getResourceReference(engine.str("fountain")));
        if (container == nullptr || container->incrementReference() == 0)
        {
            engine.error = "no container";
            return false;
        }
        for (int index = 0; index != NodeCount; ++index)
        {
            auto* node = static_cast<ParticleEmitter*>(
                engine.prototypes->generatePrototype(engine.str("Node"), engine.str("ParticleEmitter")));
            node->setResourceEmitterContainer(container);
            node->setEmitter(engine.str("fountain"));
            node->setLocalPosition(gx::vec3f(40.f + float(index) * 16.f, 200.f, 0.f));
            // The node's play state decides the loop, not the file.
            node->setLoop(true);
            if (!node->enable() || node->play(0.f) == 0)
            {
                engine.error = "the nodes do not play";
                return false;
            }
            nodes.push_back(node);
            ParticleEmitterInterface* emitter = container->getContainer()->createEmitter(engine.str("fountain"));
            if (emitter == nullptr)
            {
                engine.error = "no emitter";
                return false;
            }
            emitter->play();
            emitters.push_back(emitter);
        }
        // Filled up to the cap, and every buffer grown.
        for (int frame = 0; frame != 100; ++frame)
        {
            for (int index = 0; index != NodeCount; ++index)
            {
                nodes[index]->update(0.f, Step);
                emitters[index]->update(Step);
            }
        }
        return true;
    }

    ~Scene()
    {
        for (ParticleEmitter* node : nodes)
        {
            node->destroy();
        }
        if (container != nullptr)
        {
            for (ParticleEmitterInterface* emitter : emitters)
            {
                container->getContainer()->releaseEmitter(emitter);
            }
            container->decrementReference();
        }
        if (particles != nullptr)
        {
            engine.provider->unregisterService("ParticleService");
            destroyParticleEngine(particles);
        }
        if (particleSystem != nullptr)
        {
            engine.provider->unregisterService("ParticleSystem");
            destroyAstralaxParticleSystem(particleSystem);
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
            std::fprintf(stderr, "bench_movie_particles: %s\n", made->engine.error.c_str());
        }
        return made;
    }();
    return s_scene->engine.error.empty() ? s_scene.get() : nullptr;
}

// Times `work` (first, end) for each scene of each frame with manual time; each scene is drawn after it,
// untimed. Counts the allocations of the timed work.
template <class Work> void frames(benchmark::State& state, Scene* s, Work work)
{
    size_t allocations = 0;
    uint64_t particles = 0;
    for (auto _ : state)
    {
        double seconds = 0.;
        for (int first = 0; first != NodeCount; first += NodesPerScene)
        {
            if (!s->engine.render->beginScene())
            {
                state.SkipWithError("no frame");
                return;
            }
            const size_t before = BenchAllocations::g_count.load();
            seconds += threadSecondsOf([&] { particles += work(first, first + NodesPerScene); });
            allocations += BenchAllocations::g_count.load() - before;
            s->engine.render->endScene();
            glFinish();
        }
        state.SetIterationTime(seconds);
    }
    state.counters["allocs"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["particles"] = benchmark::Counter(double(particles), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(particles));
}

void BM_ParticleNodes10x1999(benchmark::State& state)
{
    Scene* s = scene();
    if (s == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    frames(state, s,
           [s](int first, int end)
           {
               uint64_t count = 0;
               for (int index = first; index != end; ++index)
               {
                   ParticleEmitter* node = s->nodes[size_t(index)];
                   node->update(0.f, Step);
                   node->render(&s->camera, 0);
                   for (const ParticleEmitterBatch& batch : node->getBatches())
                   {
                       count += batch.size / 4;
                   }
               }
               return count;
           });
}
BENCHMARK(BM_ParticleNodes10x1999)->UseManualTime();

void BM_BaselineServiceFlush10x1999(benchmark::State& state)
{
    Scene* s = scene();
    if (s == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    frames(state, s,
           [s](int first, int end)
           {
               uint64_t count = 0;
               for (int index = first; index != end; ++index)
               {
                   ParticleEmitterInterface* emitter = s->emitters[size_t(index)];
                   emitter->update(Step);
                   EmitterRenderFlush flush = {0, 0};
                   s->particles->flushEmitter(gx::mat4f::identity(), emitter, s->meshes.data(),
                                              s->vertices.data(), MaxParticleFlush, flush);
                   count += flush.particleCount;
               }
               return count;
           });
}
BENCHMARK(BM_BaselineServiceFlush10x1999)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
