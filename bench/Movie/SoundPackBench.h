#pragma once

// The services that sound resources reach in a benchmark, over the file benchmarks' kernel: archive,
// notifications, the thread system and service, the codec service with the sound codecs and the "ogg"
// extension, the sound service on a sound system of the benchmark's choice (sound turned on), the loader,
// the constants, the prototype service with the application's resource prototypes (and, on request, the
// node prototypes) and the resource manager; and a pack in the benchmarks' temporary folder holding one
// Ogg Vorbis tone "tone.ogg" by sox and its sound resource "tone" (tools/make_metadata.py).

#include "Codecs/CodecEngine.h"
#include "Codecs/SoundCodecPlugin.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/Consts.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/SoundServiceInterface.h"
#include "System/SoundSystemInterface.h"
#include "System/Win32FileSystem/FileBenchKernel.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace Ostrel::Bench
{
struct SoundPackBench
{
    // The sound system is the benchmark's: registered here as "SoundSystem", initialised and finalised by
    // the benchmark. `ok` tells whether everything stands and the pack loaded.
    // `silent` tells the sound service that the system is the silent one.
    SoundPackBench(SoundSystemInterface* soundSystem, bool silent, double toneSeconds,
                   const std::string& soundFields, bool nodePrototypes)
        : system(soundSystem)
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
        system->setServiceProvider(provider);
        provider->registerService("SoundSystem", system);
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
        createResourceManager(&resources);
        provider->registerService("ResourceService", resources);
        ok = system->initialize() && sound->initialize(silent) && registerResourcePrototypes(provider) &&
             (!nodePrototypes || registerNodePrototypes(provider)) &&
             std::system(("sox -n -r 44100 -c 2 '" + (dir.path / "tone.ogg").string() + "' synth " +
                          std::to_string(toneSeconds) + " sine 440 2>/dev/null")
                             .c_str()) == 0 &&
             writeResources(soundFields) &&
             kernel.fileService->mountFileSystem(kernel.str("pack"), const_string::none(),
                                                 kernel.str(dir.path.string() + "/"), kernel.str("dir"),
                                                 false) &&
             resources->loadResource(kernel.str("pack"), kernel.str("sounds.bin"));
        sound->onTurnSound(true);
    }

    // The benchmark's nodes and script API go first; the sound system is finalised after this.
    ~SoundPackBench()
    {
        ServiceProviderInterface* provider = kernel.provider;
        provider->unregisterService("ResourceService");
        destroyResourceManager(resources);
        sound->finalize();
        provider->unregisterService("SoundService");
        destroySoundEngine(sound);
        system->finalize();
        provider->unregisterService("SoundSystem");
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

    SoundPackBench(const SoundPackBench&) = delete;
    SoundPackBench& operator=(const SoundPackBench&) = delete;

    bool writeResources(const std::string& soundFields) const
    {
        const std::string source = (dir.path / "sounds.json").string();
        std::ofstream(source) << "{\"record\": \"Meta_DataBlock\", \"Name\": \"Sounds\", \"Resources\": "
                                 "[{\"record\": \"Meta_ResourceSound\", \"Name\": \"tone\", \"Type\": "
                                 "\"ResourceSound\", \"FilePath\": \"tone.ogg\""
                              << (soundFields.empty() ? "" : ", " + soundFields) << "}]}";
        const std::string tool = std::string(ENGINEHOST_SOURCE_DIR) + "/tools/make_metadata.py";
        return std::system(("/usr/bin/python3 '" + tool + "' file '" + source + "' -o '" +
                            (dir.path / "sounds.bin").string() + "'")
                               .c_str()) == 0;
    }

    BenchTempDir dir;
    FileBenchKernel kernel;
    SoundSystemInterface* system;
    ArchiveServiceInterface* archive = nullptr;
    NotificationServiceInterface* notification = nullptr;
    ThreadSystemInterface* threadSystem = nullptr;
    ThreadServiceInterface* threads = nullptr;
    CodecServiceInterface* codecs = nullptr;
    PluginInterface* soundCodecs = nullptr;
    SoundServiceInterface* sound = nullptr;
    LoaderServiceInterface* loader = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    ResourceServiceInterface* resources = nullptr;
    bool ok = false;
};
} // namespace Ostrel::Bench
