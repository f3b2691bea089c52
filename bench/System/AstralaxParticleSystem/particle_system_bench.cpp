// Update and flush of 10 emitters holding 2000 live particles each.

#include "System/ParticleSystemInterface.h"

#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Support/BenchTempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
// 4400 particles a second living 500 ms, capped at 2000: the emitter stays full, with 80 to 90 particles
// born and dying every 20 ms step.
const char* const Description = R"(
atlas "textures/sparks.png" 256 256
frame 0 0 64 64
emitter fountain
  step 20
  interval 0 1000
  loop 1
  shape circle 20
  type
    rate 4400
    max 2000
    life 500 0
    speed 220 60
    direction 270 50
    gravity 0 400
    size 14 4
    spin 180 90
    color ffffe080 00ff2000
  end
end
)";

// Turns Description into the binary particle file: the text goes to a temporary folder, the Python
// tool converts it, and the result is read back as bytes. If the tool exits with a nonzero status,
// the returned string is empty, and setUp passes it on to the container creation.
std::string makeFile()
{
    Bench::BenchTempDir folder;
    const std::string input = (folder.path / "fountain.txt").string();
    const std::string output = (folder.path / "fountain.ptc").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(input) << Description;
    std::string command = std::string("/usr/bin/python3 '") + EH_PARTICLES_SOURCE_DIR +
                          "/tools/make_particles.py' -o '" + output + "' '" + input + "'";
    std::string data;
    if (std::system(command.c_str()) == 0)
    {
        std::ifstream in(output, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return data;
}

constexpr int EmitterCount = 10;
constexpr uint32_t FlushLimit = MaxParticleFlush; // the particle node's limit: all 2000 particles are drawn

// Owns all that one benchmark run needs. The benchmarks make it outside their timed loops, so tool
// run, set-up and teardown are not measured.
struct Scene
{
    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    ParticleSystemInterface* system = nullptr;
    // Outlives the container, which the destructor resets before the members go, so the pointer
    // given at creation stays valid throughout.
    std::string data;
    ParticleEmitterContainerInterfacePtr container;
    std::vector<ParticleEmitterInterface*> emitters;
    std::vector<ParticleMesh> meshes = std::vector<ParticleMesh>(32);
    std::vector<ParticleVertices> vertices = std::vector<ParticleVertices>(FlushLimit);

    // The string service must be registered before the first stringizeString call, which finds it
    // through the provider. On false the scene is partly built, and the destructor still cleans it
    // up.
    bool setUp()
    {
        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        createAstralaxParticleSystem(&system);
        system->setServiceProvider(provider);
        data = makeFile();
        container = system->createEmitterContainerFromMemory(
            Helper::stringizeString(provider, "fountain.ptc"), data.data(), data.size());
        if (!container)
        {
            return false;
        }
        for (int index = 0; index != EmitterCount; ++index)
        {
            ParticleEmitterInterface* emitter =
                container->createEmitter(Helper::stringizeString(provider, "fountain"));
            if (emitter == nullptr)
            {
                return false;
            }
            emitter->setRandomMode(true);
            emitter->play();
            // At 4400 particles a second the cap of 2000 is reached after about 455 ms, before the
            // first ones die at 500 ms, so 1000 ms is enough.
            emitter->update(1000.f); // fill up
            emitters.push_back(emitter);
        }
        return true;
    }

    // All emitters write to the same two arrays, so each call overwrites the previous result and
    // the loops allocate nothing here.
    uint32_t flush(ParticleEmitterInterface* emitter)
    {
        EmitterRenderFlush out;
        system->flushEmitter(gx::mat4f::identity(), emitter, meshes.data(), vertices.data(), FlushLimit, out);
        return out.particleCount;
    }

    // Tears down in reverse order of dependence: emitters go back to their container, the
    // container goes before its system, and the services go last. The null checks cover a scene
    // whose setUp never ran.
    ~Scene()
    {
        for (ParticleEmitterInterface* emitter : emitters)
        {
            container->releaseEmitter(emitter);
        }
        container.reset();
        if (system != nullptr)
        {
            destroyAstralaxParticleSystem(system);
        }
        if (provider != nullptr)
        {
            provider->unregisterService("StringizeService");
            destroyStringizeService(stringize);
            destroyServiceProvider(provider);
        }
    }
};

void BM_UpdateAndFlush(benchmark::State& state)
{
    Scene scene;
    if (!scene.setUp())
    {
        state.SkipWithError("particle file or emitters could not be made");
        return;
    }
    uint64_t particles = 0;
    for (auto _ : state)
    {
        for (ParticleEmitterInterface* emitter : scene.emitters)
        {
            // One step of the description: 4400 * 0.020 gives about 88 births, matched by as many
            // deaths, so the load stays level however many iterations run.
            emitter->update(20.f);
            particles += scene.flush(emitter);
        }
    }
    // Ten full emitters give 10 * 2000 = 20000 here; a lower figure means that the emitters were
    // not full or the flush was cut short.
    state.counters["particles/frame"] =
        benchmark::Counter(double(particles) / double(state.iterations()), benchmark::Counter::kDefaults);
    state.SetItemsProcessed(int64_t(particles));
}
BENCHMARK(BM_UpdateAndFlush)->Unit(benchmark::kMicrosecond);

// The same steps as BM_UpdateAndFlush without the flush, so the difference between the two shows
// what flushing adds.
void BM_UpdateOnly(benchmark::State& state)
{
    Scene scene;
    if (!scene.setUp())
    {
        state.SkipWithError("particle file or emitters could not be made");
        return;
    }
    for (auto _ : state)
    {
        for (ParticleEmitterInterface* emitter : scene.emitters)
        {
            emitter->update(20.f);
        }
    }
}
BENCHMARK(BM_UpdateOnly)->Unit(benchmark::kMicrosecond);

// Nothing advances the emitters inside the loop, so every iteration flushes them at the moment
// where setUp left them, after 1000 ms.
void BM_FlushOnly(benchmark::State& state)
{
    Scene scene;
    if (!scene.setUp())
    {
        state.SkipWithError("particle file or emitters could not be made");
        return;
    }
    uint64_t particles = 0;
    for (auto _ : state)
    {
        for (ParticleEmitterInterface* emitter : scene.emitters)
        {
            particles += scene.flush(emitter);
        }
    }
    // Takes the total over all iterations, from which the library derives particles per second.
    state.SetItemsProcessed(int64_t(particles));
}
BENCHMARK(BM_FlushOnly)->Unit(benchmark::kMicrosecond);
} // namespace
