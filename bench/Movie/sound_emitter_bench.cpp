// Play and stop of 256 sound emitters a frame (every emitter played, then stopped, then the sound
// service's update of the frame, which tells each emitter that its source stopped), against the same
// play and stop calls made on the sound service's sources directly, with the same update: without a
// listener on the sources, and with one each that keeps whether its sound plays (what the emitter's
// notice does). The emitters
// are made by the node prototypes, active, over one sound resource of a real pack: a resource file by
// tools/make_metadata.py and an Ogg Vorbis file by sox, on the silent sound system.

#include "Codecs/CodecEngine.h"
#include "Codecs/SoundCodecPlugin.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Movie/ResourceSound.h"
#include "Movie/SoundEmitter.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/SoundServiceInterface.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"
#include "System/Win32FileSystem/FileBenchKernel.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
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
        ServiceProviderInterface* provider = kernel.provider;
        createArchiveService(&archive);
        provider->registerService("ArchiveService", archive);
        createNotificationService(&notification);
        provider->registerService("NotificationService", notification);
        createWin32ThreadSystem(&threadSystem);
        threadSystem->setServiceProvider(provider);
        provider->registerService("ThreadSystem", threadSystem);
        threadSystem->initialize();
        createThreadEngine(&threads);
        threads->setServiceProvider(provider);
        provider->registerService("ThreadService", threads);
        threads->initialize(16);
        createCodecEngine(&codecs);
        codecs->setServiceProvider(provider);
        provider->registerService("CodecService", codecs);
        createSoundCodecPlugin(&soundCodecs);
        soundCodecs->initialize(provider);
        codecs->registerCodecExt("ogg", kernel.str("oggSound"));
        createSilentSoundSystem(&system);
        system->setServiceProvider(provider);
        provider->registerService("SoundSystem", system);
        system->initialize();
        createSoundEngine(&sound);
        sound->setServiceProvider(provider);
        provider->registerService("SoundService", sound);
        createLoaderEngine(&loader);
        provider->registerService("LoaderService", loader);
        createConsts(&consts);
        provider->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        provider->registerService("PrototypeService", prototypes);
        createNodeManager(&nodes);
        provider->registerService("NodeService", nodes);
        nodes->initialize();
        createRenderMaterialManager(&materials);
        provider->registerService("RenderMaterialManager", materials);
        materials->initialize();
        createResourceManager(&resources);
        provider->registerService("ResourceService", resources);

        ok = sound->initialize(true) && registerNodePrototypes(provider) &&
             registerResourcePrototypes(provider) &&
             std::system(("sox -n -r 44100 -c 2 '" + (dir.path / "tone.ogg").string() +
                          "' synth 2 sine 440 2>/dev/null")
                             .c_str()) == 0 &&
             writeResources() &&
             kernel.fileService->mountFileSystem(kernel.str("pack"), const_string::none(),
                                                 kernel.str(dir.path.string() + "/"), kernel.str("dir"),
                                                 false) &&
             resources->loadResource(kernel.str("pack"), kernel.str("sounds.bin"));
        sound->onTurnSound(true);
        auto* resource =
            ok ? dynamic_cast<ResourceSound*>(resources->getResourceReference(kernel.str("tone"))) : nullptr;
        ok = ok && resource != nullptr;
        for (size_t index = 0; ok && index != Emitters; ++index)
        {
            auto* node = dynamic_cast<SoundEmitter*>(nodes->createNode(kernel.str("SoundEmitter")));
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
        ServiceProviderInterface* provider = kernel.provider;
        for (SoundEmitter* node : emitters)
        {
            node->destroy();
        }
        nodes->finalize();
        provider->unregisterService("ResourceService");
        destroyResourceManager(resources);
        sound->finalize();
        provider->unregisterService("SoundService");
        destroySoundEngine(sound);
        system->finalize();
        provider->unregisterService("SoundSystem");
        destroySilentSoundSystem(system);
        materials->finalize();
        provider->unregisterService("RenderMaterialManager");
        destroyRenderMaterialManager(materials);
        provider->unregisterService("NodeService");
        destroyNodeManager(nodes);
        provider->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        provider->unregisterService("Consts");
        destroyConsts(consts);
        provider->unregisterService("LoaderService");
        destroyLoaderEngine(loader);
        soundCodecs->finalize();
        provider->unregisterService("CodecService");
        destroyCodecEngine(codecs);
        threads->finalize();
        provider->unregisterService("ThreadService");
        destroyThreadEngine(threads);
        threadSystem->finalize();
        provider->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(threadSystem);
        provider->unregisterService("NotificationService");
        destroyNotificationService(notification);
        provider->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }

    bool writeResources() const
    {
        const std::string source = (dir.path / "sounds.json").string();
        std::ofstream(source) << "{\"record\": \"Meta_DataBlock\", \"Name\": \"Sounds\", \"Resources\": "
                                 "[{\"record\": \"Meta_ResourceSound\", \"Name\": \"tone\", \"Type\": "
                                 "\"ResourceSound\", \"FilePath\": \"tone.ogg\"}]}";
        const std::string tool = std::string(ENGINEHOST_SOURCE_DIR) + "/tools/make_metadata.py";
        return std::system(("/usr/bin/python3 '" + tool + "' file '" + source + "' -o '" +
                            (dir.path / "sounds.bin").string() + "'")
                               .c_str()) == 0;
    }

    BenchTempDir dir;
    FileBenchKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
    NotificationServiceInterface* notification = nullptr;
    ThreadSystemInterface* threadSystem = nullptr;
    ThreadServiceInterface* threads = nullptr;
    CodecServiceInterface* codecs = nullptr;
    PluginInterface* soundCodecs = nullptr;
    SoundSystemInterface* system = nullptr;
    SoundServiceInterface* sound = nullptr;
    LoaderServiceInterface* loader = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    NodeServiceInterface* nodes = nullptr;
    RenderMaterialServiceInterface* materials = nullptr;
    ResourceServiceInterface* resources = nullptr;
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
