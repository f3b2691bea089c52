/*
 * Starts the engine services one by one, registers them with a provider under fixed names, and
 * takes them down again in the destructor. The calls have an order: the constructor makes the
 * folder, shell() and resourceFile() put files into it, and setUp() then builds the services and
 * loads one of those files as its last step. The service pointers are the shared state: null means
 * not created yet, so the teardown copes with a set-up that stopped half way. Failures come back
 * as false, with the reason in a text member.
 */
#pragma once

// The services that resources and the nodes showing them reach in a benchmark, over a fresh temporary
// folder mounted as the "dir" group "pack": names, text, windows layer, files, loader, notifications,
// constants, the prototypes (resources and, for nodes, the node classes), the image codecs, a Direct3D 9
// render system over a hidden window with its texture service, the resource manager, and on request the
// render service and the material groups. The benchmark makes its pictures and its resource file
// (tools/make_metadata.py, from JSON) in the folder before the resources are loaded. SDL's headless
// "offscreen" video driver is set unless SDL_VIDEODRIVER names another.

#include "Codecs/CodecEngine.h"
#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Metadata/LoaderEngine.h"
#include "Platform/WindowsLayer.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/Consts.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Shims/D3D9/d3d9.h"
#include "Support/BenchTempDir.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"
#include "System/Win32FileSystem/Win32FileSystem.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Ostrel::Bench
{
// Owns everything its public pointers refer to; a benchmark borrows them and must not destroy
// them. Call setUp() once per object, because it stores new services over the pointers without
// releasing earlier ones.
class ResourceBenchEngine
{
public:
    struct Options
    {
        // The window's side in pixels.
        uint32_t side = 64;
        // The render service (with these capacities) and the material groups.
        bool render = false;
        // Both capacities go straight to the render service's initialize() and are read only when
        // render is true.
        uint32_t maxVertices = 0;
        uint32_t maxIndices = 0;
        // The node prototypes beside the resource prototypes.
        bool nodes = false;
    };

    // Only the temporary folder exists after construction, which is what lets files be written
    // before setUp().
    ResourceBenchEngine() = default;
    // A copy would hold the same raw pointers and destroy the services a second time.
    ResourceBenchEngine(const ResourceBenchEngine&) = delete;
    ResourceBenchEngine& operator=(const ResourceBenchEngine&) = delete;
    // The body runs before the members are destroyed, so the folder is still on disk while the
    // pack is unmounted; the temporary member removes it afterwards.
    ~ResourceBenchEngine() { tearDown_(); }

    // Runs a shell command in the folder (ImageMagick, cjpeg...); false when it fails.
    bool shell(const std::string& command)
    {
        // The cd happens in the child shell, so the program's own working directory stays as it
        // was and commands can use plain file names. The && keeps the command from running
        // elsewhere when the cd fails.
        if (std::system(("cd '" + folder() + "' && " + command).c_str()) != 0)
        {
            error = "'" + command + "' failed";
            return false;
        }
        return true;
    }

    // Writes the resource file `file` of the pack from the JSON of a data block.
    bool resourceFile(const std::string& file, const std::string& json)
    {
        // The stream is a temporary object that closes at the end of this statement, so the JSON
        // is flushed to disk before the script below reads it. For the file "a.bin" it writes
        // "a.bin.json".
        std::ofstream(temporary.path / (file + ".json")) << json;
        // ENGINEHOST_SOURCE_DIR has to be a string literal macro, since it is joined with its
        // neighbours at compile time. The input and output names are relative because shell()
        // moves into the folder first, and shell() also sets the error.
        return shell("/usr/bin/python3 '" ENGINEHOST_SOURCE_DIR "/tools/make_metadata.py' file '" + file +
                     ".json' -o '" + file + "'");
    }

    // Every service; then `file`, written before, is loaded. False with `error` set at the first failure.
    bool setUp(const Options& options, const std::string& file)
    {
        // Tested before the provider is made, so after this failure the teardown finds a null
        // provider and has nothing to do.
        if (temporary.path.empty())
        {
            error = "no temporary folder";
            return false;
        }
        // The provider and the name service come first because str() goes through them, and the
        // mount below already needs it.
        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        createWin32UnicodeSystem(&unicodeSystem);
        provider->registerService("UnicodeSystem", unicodeSystem);
        createUnicodeService(&unicode);
        provider->registerService("UnicodeService", unicode);
        // Made with plain new, unlike its neighbours with create functions, so the teardown pairs
        // it with delete.
        windowsLayer = new VistaWindowsLayer();
        provider->registerService("WindowsLayerService", windowsLayer);
        createWin32FileSystem(&fileSystem);
        provider->registerService("FileSystem", fileSystem);
        createArchiveService(&archive);
        archive->setServiceProvider(provider);
        provider->registerService("ArchiveService", archive);
        createFileEngine(&files);
        provider->registerService("FileService", files);
        files->setServiceProvider(provider);
        files->initialize();
        // folder() has no trailing slash, so one is added. The name "pack" given here is the one
        // that loadResource() and the unmount in the teardown use again.
        if (!files->mountFileSystem(str("pack"), const_string::none(), str((folder() + "/").c_str()), str("dir"),
                                    false))
        {
            error = "mount failed";
            return false;
        }
        createLoaderEngine(&loader);
        provider->registerService("LoaderService", loader);
        createNotificationService(&notification);
        provider->registerService("NotificationService", notification);
        createConsts(&consts);
        provider->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        provider->registerService("PrototypeService", prototypes);
        registerResourcePrototypes(provider);
        if (options.nodes)
        {
            registerNodePrototypes(provider);
        }
        createCodecEngine(&codecs);
        codecs->setServiceProvider(provider);
        provider->registerService("CodecService", codecs);
        // The plugin receives the provider in initialize(), after the codec service has been
        // registered there. It gets no service name of its own.
        createImageCodecPlugin(&imageCodecs);
        imageCodecs->initialize(provider);
        // Links the file extension to the codec name, so pictures for the pack can be .png or .jpg
        // files.
        codecs->registerCodecExt("png", str("pngImage"));
        codecs->registerCodecExt("jpg", str("jpegImage"));

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &procedure_;
        windowClass.lpszClassName = L"OstrelResourceBenchWnd";
        // The result is not tested: a second object in the same program registers the same class
        // name again, which fails harmlessly because the class exists. The null test on the window
        // covers the case that matters.
        RegisterClassW(&windowClass);
        const int side = int(options.side);
        // A popup has no border or title bar, so its drawing area is the full side by side pixels,
        // and without WS_VISIBLE it stays hidden.
        window = CreateWindowExW(0, L"OstrelResourceBenchWnd", L"bench", WS_POPUP, 0, 0, side, side, nullptr,
                                 nullptr, nullptr, nullptr);
        // The window is tested first, so when it is null no render system is created and
        // renderSystem stays null for the teardown.
        if (window == nullptr || !createDX9RenderSystem(&renderSystem))
        {
            error = "no render system";
            return false;
        }
        renderSystem->setServiceProvider(provider);
        provider->registerService("RenderSystem", renderSystem);
        const Resolution resolution(options.side, options.side);
        if (!renderSystem->initialize())
        {
            error = "no render system";
            return false;
        }
        // The render service's window takes textures of the texture service.
        createRenderTextureManager(&textures);
        textures->setServiceProvider(provider);
        provider->registerService("RenderTextureManager", textures);
        textures->initialize();
        // The window is set up for rendering by one of two routes: through the render service when
        // it was asked for, otherwise directly on the render system.
        if (options.render)
        {
            createRenderEngine(&render);
            provider->registerService("RenderService", render);
            render->setServiceProvider(provider);
            // Covers the whole window; a side of 64 gives the corners 0, 0 and 64, 64.
            const Viewport whole(0.f, 0.f, float(options.side), float(options.side));
            if (!render->initialize(options.maxVertices, options.maxIndices) ||
                !render->createRenderWindow(resolution, resolution, whole, 32, false, window, 0, 0))
            {
                error = "no render window";
                return false;
            }
            renderSystem->setViewport(whole);
            createRenderMaterialManager(&materials);
            provider->registerService("RenderMaterialManager", materials);
            materials->initialize();
        }
        else if (!renderSystem->createRenderWindow(resolution, 32, false, window, false, 0, 0))
        {
            error = "no render window";
            return false;
        }
        createResourceManager(&resources);
        provider->registerService("ResourceService", resources);
        // Loading comes last, once the file, loader, prototype, codec and texture services are all
        // registered.
        if (!resources->loadResource(str("pack"), str(file.c_str())))
        {
            error = "resource file not loaded";
            return false;
        }
        return true;
    }

    // Usable only between the registration of the name service in setUp() and its removal at the
    // end of the teardown.
    const_string str(const char* text) const { return Helper::stringizeString(provider, text); }
    std::string folder() const { return temporary.path.string(); }

    BenchTempDir temporary;
    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    UnicodeSystemInterface* unicodeSystem = nullptr;
    UnicodeServiceInterface* unicode = nullptr;
    VistaWindowsLayer* windowsLayer = nullptr;
    FileSystemInterface* fileSystem = nullptr;
    ArchiveServiceInterface* archive = nullptr;
    FileServiceInterface* files = nullptr;
    LoaderServiceInterface* loader = nullptr;
    NotificationServiceInterface* notification = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    CodecServiceInterface* codecs = nullptr;
    PluginInterface* imageCodecs = nullptr;
    HWND window = nullptr;
    RenderSystemInterface* renderSystem = nullptr;
    RenderServiceInterface* render = nullptr;
    RenderMaterialServiceInterface* materials = nullptr;
    RenderTextureServiceInterface* textures = nullptr;
    ResourceServiceInterface* resources = nullptr;
    // Holds the text of the latest failure. A later success does not clear it, so go by the
    // returned bool.
    std::string error;

private:
    // Static, because a window class takes a plain function pointer with no object behind it.
    static LRESULT CALLBACK procedure_(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Goes roughly backwards through setUp(), testing each pointer so that a partial set-up is
    // released too. The render service and the render system are the exception: each is finalized
    // first and destroyed in a later step.
    void tearDown_()
    {
        // The provider is the first service made, so when it is null the others are null as well.
        if (provider == nullptr)
        {
            return;
        }
        // The resources go first, while the services they were loaded through are still
        // registered.
        if (resources != nullptr)
        {
            provider->unregisterService("ResourceService");
            destroyResourceManager(resources);
        }
        // The render service gives its textures back before the texture service goes.
        if (render != nullptr)
        {
            render->finalize();
        }
        if (textures != nullptr)
        {
            textures->finalize();
            provider->unregisterService("RenderTextureManager");
            destroyRenderTextureManager(textures);
        }
        if (materials != nullptr)
        {
            materials->finalize();
            provider->unregisterService("RenderMaterialManager");
            destroyRenderMaterialManager(materials);
        }
        if (renderSystem != nullptr)
        {
            // Runs after the render, texture and material services have been finalized, and while
            // the window still exists.
            renderSystem->finalize();
        }
        if (render != nullptr)
        {
            provider->unregisterService("RenderService");
            destroyRenderEngine(render);
        }
        if (renderSystem != nullptr)
        {
            provider->unregisterService("RenderSystem");
            destroyDX9RenderSystem(renderSystem);
        }
        if (window != nullptr)
        {
            // The render system was initialized on this window's behalf, so the window outlives
            // it.
            DestroyWindow(window);
        }
        if (imageCodecs != nullptr)
        {
            // Has to come before the codec service is destroyed below, as the plugin was
            // initialized on top of it.
            imageCodecs->finalize();
        }
        if (codecs != nullptr)
        {
            provider->unregisterService("CodecService");
            destroyCodecEngine(codecs);
        }
        if (prototypes != nullptr)
        {
            provider->unregisterService("PrototypeService");
            destroyPrototypeManager(prototypes);
        }
        if (consts != nullptr)
        {
            provider->unregisterService("Consts");
            destroyConsts(consts);
        }
        if (notification != nullptr)
        {
            provider->unregisterService("NotificationService");
            destroyNotificationService(notification);
        }
        if (loader != nullptr)
        {
            provider->unregisterService("LoaderService");
            destroyLoaderEngine(loader);
        }
        if (files != nullptr)
        {
            // Needs the name service for str() and the file system underneath, so both are
            // destroyed further down.
            files->unmountFileSystem(str("pack"));
            provider->unregisterService("FileService");
            destroyFileEngine(files);
        }
        if (archive != nullptr)
        {
            provider->unregisterService("ArchiveService");
            destroyArchiveService(archive);
        }
        if (fileSystem != nullptr)
        {
            provider->unregisterService("FileSystem");
            destroyWin32FileSystem(fileSystem);
        }
        if (windowsLayer != nullptr)
        {
            provider->unregisterService("WindowsLayerService");
            delete windowsLayer;
        }
        if (unicode != nullptr)
        {
            provider->unregisterService("UnicodeService");
            destroyUnicodeService(unicode);
        }
        if (unicodeSystem != nullptr)
        {
            provider->unregisterService("UnicodeSystem");
            destroyWin32UnicodeSystem(unicodeSystem);
        }
        // No null test is needed, because setUp() makes the name service right after the provider
        // with no exit between them.
        provider->unregisterService("StringizeService");
        destroyStringizeService(stringize);
        destroyServiceProvider(provider);
        // Makes a repeated call return at the top instead of destroying everything twice.
        provider = nullptr;
    }
};
} // namespace Ostrel::Bench
