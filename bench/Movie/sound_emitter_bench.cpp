// Play and stop of 256 sound emitters a frame (every emitter played, then stopped, then the sound
// service's update of the frame, which tells each emitter that its source stopped), against the same
// play and stop calls made on the sound service's sources directly, with the same update: without a
// listener on the sources, and with one each that keeps whether its sound plays (what the emitter's
// notice does). The emitters
// are made by the node prototypes, active, over one sound resource of a real pack: a resource file by
// tools/make_metadata.py and an Ogg Vorbis file by sox, on the silent sound system.

#include "Movie/ResourceSound.h"
#include "Movie/SoundEmitter.h"
#include "Movie/SoundPackBench.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/SoundServiceInterface.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr size_t Emitters = 256;
constexpr float FrameMs = 16.6f;

// The services of the emitters, the pack and the emitters themselves.
struct SoundEmitterBench
{
    SoundEmitterBench()
    {
        ServiceProviderInterface* provider = pack.kernel.provider;
        createNodeManager(&nodes);
        provider->registerService("NodeService", nodes);
        nodes->initialize();
        createRenderMaterialManager(&materials);
        provider->registerService("RenderMaterialManager", materials);
        materials->initialize();
        sound = pack.sound;
        auto* resource =
            pack.ok
                ? dynamic_cast<ResourceSound*>(pack.resources->getResourceReference(pack.kernel.str("tone")))
                : nullptr;
        ok = resource != nullptr;
        for (size_t index = 0; ok && index != Emitters; ++index)
        {
            auto* node = dynamic_cast<SoundEmitter*>(nodes->createNode(pack.kernel.str("SoundEmitter")));
            ok = node != nullptr;
            if (ok)
            {
                emitters.push_back(node);
                node->setResourceSound(resource);
                ok = node->activate() && node->getSourceId() != 0;
            }
        }
    }

    ~SoundEmitterBench()
    {
        ServiceProviderInterface* provider = pack.kernel.provider;
        for (SoundEmitter* node : emitters)
        {
            node->destroy();
        }
        nodes->finalize();
        materials->finalize();
        provider->unregisterService("RenderMaterialManager");
        destroyRenderMaterialManager(materials);
        provider->unregisterService("NodeService");
        destroyNodeManager(nodes);
    }

    // The silent sound system, made before the pack's services and destroyed after them.
    static SoundSystemInterface* silent_()
    {
        SoundSystemInterface* made = nullptr;
        createSilentSoundSystem(&made);
        return made;
    }
    struct SilentSystem
    {
        SoundSystemInterface* system = silent_();
        ~SilentSystem() { destroySilentSoundSystem(system); }
    };

    SilentSystem silent;
    SoundPackBench pack{silent.system, true, 2.0, "", true};
    SoundServiceInterface* sound = nullptr;
    NodeServiceInterface* nodes = nullptr;
    RenderMaterialServiceInterface* materials = nullptr;
    std::vector<SoundEmitter*> emitters;
    bool ok = false;
};

void BM_SoundEmitterPlayStop(benchmark::State& state)
{
    SoundEmitterBench bench;
    if (!bench.ok)
    {
        state.SkipWithError("the emitters did not compile");
        return;
    }
    for (auto _ : state)
    {
        for (SoundEmitter* node : bench.emitters)
        {
            benchmark::DoNotOptimize(node->play(0.f));
        }
        for (SoundEmitter* node : bench.emitters)
        {
            benchmark::DoNotOptimize(node->stop());
        }
        bench.sound->update(FrameMs);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Emitters));
}

// What a user who wants to hear of each end binds to a source: a flag that the stop notice clears.
struct EndListener final : SoundNodeListenerInterface
{
    void onSoundPause() override {}
    void onSoundStop() override { playing = false; }
    bool playing = false;
};

// The baselines: the emitters' sources played and stopped on the sound service itself, without a listener
// (range 0) or with one listener of their own each (range 1).
void BM_SoundServicePlayStop(benchmark::State& state)
{
    SoundEmitterBench bench;
    if (!bench.ok)
    {
        state.SkipWithError("the emitters did not compile");
        return;
    }
    const bool listened = state.range(0) != 0;
    std::vector<uint32_t> ids;
    std::vector<EndListener> listeners(bench.emitters.size());
    for (size_t index = 0; index != bench.emitters.size(); ++index)
    {
        ids.push_back(bench.emitters[index]->getSourceId());
        bench.sound->setSourceListener(ids.back(), listened ? &listeners[index] : nullptr);
    }
    SoundServiceInterface* sound = bench.sound;
    for (auto _ : state)
    {
        for (size_t index = 0; index != ids.size(); ++index)
        {
            benchmark::DoNotOptimize(sound->play(ids[index]));
            listeners[index].playing = true;
        }
        for (size_t index = 0; index != ids.size(); ++index)
        {
            benchmark::DoNotOptimize(sound->stop(ids[index]));
            listeners[index].playing = false;
        }
        sound->update(FrameMs);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Emitters));
}
} // namespace

BENCHMARK(BM_SoundServicePlayStop)->Arg(0)->Arg(1);
BENCHMARK(BM_SoundEmitterPlayStop);
