#pragma once

// The kernel of the application tests: the script tests' kernel with the interpreter running, the file
// group "user" for the accounts, the real notification, thread, render (on the recording render system),
// sound (on the recording sound system) and input services, a platform that answers the desktop and work
// areas a test chooses and writes every call into the render system's trace, and the real `Application`
// registered as "ApplicationService", as the platform host sets them up before the application starts.
// Personality modules are Python sources compiled into a pack of their own; their handlers append what
// they hear to `heard` of `__main__`.

#include "Game/Application.h"
#include "Kernel/Config/StartupSettings.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Script/ScriptTestKernel.h"
#include "Services/InputServiceInterface.h"
#include "Services/NodeInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RecordingSoundSystem.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Services/SoundServiceInterface.h"
#include "Support/RecordingRenderSystem.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace Ostrel::Tests
{
inline std::string resolutionText(const Resolution& resolution)
{
    return std::to_string(resolution.getWidth()) + "x" + std::to_string(resolution.getHeight());
}

inline std::string viewportText(const Viewport& viewport)
{
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "(%g,%g)-(%g,%g)", viewport.begin.x, viewport.begin.y,
                  viewport.end.x, viewport.end.y);
    return buffer;
}

// The platform host as the application sees it: it answers the desktop and the largest client area the
// test sets and writes each call it takes as a line into the render system's trace.
class ApplicationTestPlatform final : public ServiceBase<PlatformInterface>
{
public:
    explicit ApplicationTestPlatform(RecordingRenderSystem& trace) : m_trace(trace) {}

    void stop() override
    {
        ++stops;
        m_trace.note("platform stop");
    }
    void getDesktopResolution(Resolution& out) const override { out = desktop; }
    const std::string& getCurrentPath() const override { return m_path; }
    void minimizeWindow() override { m_trace.note("platform minimizeWindow"); }
    void setCursorPosition(const gx::vec2f&) override {}
    TimerInterface* getTimer() const override { return nullptr; }
    void showKeyboard() override {}
    void hideKeyboard() override {}
    void notifyWindowModeChanged(const Resolution& resolution, bool fullscreen) override
    {
        m_trace.note("platform notifyWindowModeChanged " + resolutionText(resolution) +
                     (fullscreen ? " 1" : " 0"));
    }
    void setVSync(bool vsync) override
    {
        m_trace.note(std::string("platform setVSync ") + (vsync ? "1" : "0"));
    }
    void setCursorMode(bool mode) override
    {
        m_trace.note(std::string("platform setCursorMode ") + (mode ? "1" : "0"));
    }
    void notifyCursorIconSetup(const const_string& name, const void*, size_t size) override
    {
        m_trace.note("platform notifyCursorIconSetup '" + std::string(name.c_str()) + "' " +
                     std::to_string(size));
    }
    void setCursorClip(const Viewport& viewport) override
    {
        m_trace.note("platform setCursorClip " + viewportText(viewport));
    }
    void removeCursorClip() override { m_trace.note("platform removeCursorClip"); }
    void onEvent(const const_string&, const TMapParams&) override {}
    size_t getShortPathName(const std::string&, char*, size_t) override { return 0; }
    void getMaxClientResolution(Resolution& out) const override { out = workArea; }
    bool isDevelopmentMode() const override { return false; }
    bool openUrlInDefaultBrowser(const std::wstring&) override { return false; }
    bool cmd(const std::wstring&) override { return false; }

    Resolution desktop{1920, 1080};
    Resolution workArea{1920, 1040};
    int stops = 0;

private:
    RecordingRenderSystem& m_trace;
    std::string m_path;
};

// Writes every notification 1 into the render system's trace.
class WindowResolutionObserver final : public Observer2<bool, Resolution>
{
public:
    explicit WindowResolutionObserver(RecordingRenderSystem& trace) : m_trace(trace) {}
    void notify(bool fullscreen, Resolution resolution) override
    {
        m_trace.note("notify 1 " + std::string(fullscreen ? "1 " : "0 ") + resolutionText(resolution));
    }

private:
    RecordingRenderSystem& m_trace;
};

// Makes the default arrow from the node service, as the game's arrow prototype does.
class DefaultArrowGenerator final : public PrototypeGeneratorInterface
{
public:
    explicit DefaultArrowGenerator(ServiceProviderInterface* provider) : m_provider(provider) {}
    Factorable* generate(const const_string&, const const_string&) override
    {
        NodeInterface* arrow = getService<NodeServiceInterface>(m_provider)
                                   ->createNode(Helper::stringizeString(m_provider, "Arrow"));
        return dynamic_cast<Factorable*>(arrow);
    }
    uint32_t count() const override { return 0; }
    void destroy() override { delete this; }

private:
    ServiceProviderInterface* m_provider;
};

class ApplicationTestKernel : public ScriptTestKernel
{
public:
    ApplicationTestKernel() : ScriptTestKernel(false)
    {
        ServiceProviderInterface* services = provider();
        EXPECT_TRUE(script()->initialize());
        EXPECT_TRUE(mountDir("user", "user"));
        EXPECT_TRUE(createNotificationService(&m_notifications));
        services->registerService("NotificationService", m_notifications);
        m_observer = new WindowResolutionObserver(render);
        m_notifications->addObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, m_observer);

        EXPECT_TRUE(createWin32ThreadSystem(&m_threadSystem));
        services->registerService("ThreadSystem", m_threadSystem);
        EXPECT_TRUE(m_threadSystem->initialize());
        EXPECT_TRUE(createThreadEngine(&m_threads));
        services->registerService("ThreadService", m_threads);
        EXPECT_TRUE(m_threads->initialize(16));

        services->registerService("RenderSystem", &render);
        EXPECT_TRUE(createRenderEngine(&m_render));
        services->registerService("RenderService", m_render);
        EXPECT_TRUE(m_render->initialize(32000, 48000));
        EXPECT_TRUE(createRenderTextureManager(&m_textures));
        services->registerService("RenderTextureManager", m_textures);
        EXPECT_TRUE(m_textures->initialize());
        EXPECT_TRUE(createRenderMaterialManager(&m_materials));
        services->registerService("RenderMaterialManager", m_materials);
        EXPECT_TRUE(m_materials->initialize());

        services->registerService("SoundSystem", &sound);
        EXPECT_TRUE(createSoundEngine(&m_sound));
        services->registerService("SoundService", m_sound);
        EXPECT_TRUE(m_sound->initialize(false));

        services->registerService("PlatformService", &platform);
        EXPECT_TRUE(createInputEngine(&m_input));
        services->registerService("InputService", m_input);
        EXPECT_TRUE(m_input->initialize());

        // Registration hands the application the provider, through which it finds the platform.
        services->registerService("ApplicationService", &application);
        logger().clear();
        render.clearCalls();
    }

    ~ApplicationTestKernel()
    {
        ServiceProviderInterface* services = provider();
        if (!m_finalized)
        {
            application.finalize();
        }
        m_sound->finalize();
        services->unregisterService("SoundService");
        destroySoundEngine(m_sound);
        services->unregisterService("SoundSystem");
        m_input->finalize();
        services->unregisterService("InputService");
        destroyInputEngine(m_input);
        services->unregisterService("ApplicationService");
        script()->finalize();
        m_materials->finalize();
        m_textures->finalize();
        m_render->finalize();
        services->unregisterService("RenderMaterialManager");
        destroyRenderMaterialManager(m_materials);
        services->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(m_textures);
        services->unregisterService("RenderService");
        destroyRenderEngine(m_render);
        services->unregisterService("RenderSystem");
        m_threads->finalize();
        services->unregisterService("ThreadService");
        destroyThreadEngine(m_threads);
        m_threadSystem->finalize();
        services->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(m_threadSystem);
        services->unregisterService("PlatformService");
        // Removing the observer destroys it.
        m_notifications->removeObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, m_observer);
        services->unregisterService("NotificationService");
        destroyNotificationService(m_notifications);
    }

    // The application's finalize, once.
    void finalize()
    {
        application.finalize();
        m_finalized = true;
    }

    // The settings the platform reads from a game's files: content 1024 x 768 in a window of that size,
    // windowed, with the content's aspect kept.
    static StartupSettings settings()
    {
        StartupSettings made;
        made.platformName = const_string::none();
        made.contentResolution = Resolution(1024, 768);
        made.windowResolution = Resolution(1024, 768);
        made.fullscreen = false;
        made.vsync = false;
        return made;
    }

    // Compiles the source as the module of a pack of its own, so that the game can import it.
    void personality(const std::string& name, const std::string& source)
    {
        write("src" + name + "/" + name + ".py",
              "import __main__\nheard = __main__.__dict__.setdefault('heard', [])\n" + source);
        EXPECT_TRUE(compile("src" + name, name + "/Scripts"));
        EXPECT_TRUE(mountDir(name, name));
        addModulePath(name, {"Scripts"});
    }

    // `initialize` and `setup` with the command line and settings, the default arrow, then `createGame`
    // and `initGame` of a personality whose "onInitialize" answers True; false at the first step that
    // failed.
    bool start(const std::string& commandLine = "  ", const StartupSettings& startup = settings(),
               const std::string& handlers = "")
    {
        run("heard = []\n");
        if (!application.initialize() || !application.setup(commandLine, startup))
        {
            return false;
        }
        getService<PrototypeServiceInterface>(provider())
            ->addPrototype(str("Arrow"), str("Default"), new DefaultArrowGenerator(provider()));
        m_module = "game" + std::to_string(++s_games);
        const std::string& name = m_module;
        personality(name, "def onInitialize(params, platform, master):\n    return True\n" + handlers);
        const std::wstring module(name.begin(), name.end());
        return application.createGame(module, str("eng"), {}, {}) && application.initGame({}, "");
    }

    std::string heard() const { return eval("heard"); }
    // The personality module of `start`.
    const std::string& module() const { return m_module; }

    NotificationServiceInterface* notifications() const { return m_notifications; }
    RenderServiceInterface* renderService() const { return m_render; }
    SoundServiceInterface* soundService() const { return m_sound; }
    InputServiceInterface* input() const { return m_input; }

    RecordingRenderSystem render;
    RecordingSoundSystem sound;
    ApplicationTestPlatform platform{render};
    Application application;

private:
    NotificationServiceInterface* m_notifications = nullptr;
    WindowResolutionObserver* m_observer = nullptr;
    ThreadSystemInterface* m_threadSystem = nullptr;
    ThreadServiceInterface* m_threads = nullptr;
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    RenderMaterialServiceInterface* m_materials = nullptr;
    SoundServiceInterface* m_sound = nullptr;
    InputServiceInterface* m_input = nullptr;
    bool m_finalized = false;
    std::string m_module;
    static inline int s_games = 0;
};
} // namespace Ostrel::Tests
