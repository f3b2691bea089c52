#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"

#include <map>
#include <string>

namespace Ostrel
{
class AmplifierServiceInterface;
class Consts;
class GameServiceInterface;
class LoaderServiceInterface;
class MovieKeyFrameServiceInterface;
class NodeServiceInterface;
class PlatformInterface;
class PrototypeServiceInterface;
class ResourceCursor;
class ResourceServiceInterface;
class TextServiceInterface;
class WatchdogInterface;

// The application, "ApplicationService": the engine's side of the platform host. It creates the engine
// services it owns and registers the script API (`initialize`), takes the game settings (`setup`), makes
// and runs the game (`createGame`, `initGame`), runs every frame (`beginUpdate`, `tick`, `render`,
// `flush`), passes window and input events on to the game, decides the window's size and the render
// viewport in each window mode, and at `finalize` ends the game and destroys its services. Main thread
// only.
class Application final : public ServiceBase<ApplicationInterface>
{
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application() = default;

    // Start-up and shutdown (ApplicationStartup.cpp).
    void setServiceProvider(ServiceProviderInterface* provider) override;
    bool initialize() override;
    void finalize() override;
    bool setup(const std::string& commandLine, const StartupSettings& settings) override;
    bool createGame(const std::wstring& personalityModule, const const_string& locale,
                    const TVectorResourcePackDesc& resourcePacks,
                    const TVectorResourcePackDesc& languagePacks) override;
    bool initGame(const TMapParams& params, const std::string& scriptParameters) override;
    const const_string& getProjectTitle() const override;
    const const_string& getBaseDir() const override { return m_baseDir; }
    const const_string& getProjectCodename() const override { return m_projectCodename; }
    const const_string& getPlatformName() const override { return m_platformName; }
    PlatformInterface* getPlatform() const override { return m_platform; }

    // The frame and input (ApplicationFrame.cpp).
    bool beginUpdate() override;
    void tick(float milliseconds) override;
    bool render() override;
    void flush() override;
    void paint() override;
    bool onFocus(bool focus, const gx::vec2f& point) override;
    bool isFocus() const override { return m_focus; }
    bool onClose() override;
    void turnSound(bool on) override;
    bool onAppMouseEnter(const gx::vec2f& point) override;
    void onAppMouseLeave() override;
    bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned code, bool isDown) override;
    bool onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button, bool isDown) override;
    bool onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) override;
    bool onUserEvent(const const_string& event, const TMapParams& params) override;
    void setInputMouseButtonEventBlock(bool block) override { m_inputMouseButtonEventBlock = block; }
    bool getInputMouseButtonEventBlock() const override { return m_inputMouseButtonEventBlock; }
    unsigned int getDebugMask() const override { return m_debugMask; }
    void minimizeWindow() override;
    void showKeyboard() override;
    void hideKeyboard() override;
    // Stops the platform's loop and tells the render service that the window closes.
    void quit() override;

    // Window modes, resolutions and viewports (ApplicationWindow.cpp).
    bool getFullscreenMode() const override;
    void setFullscreenMode(bool fullscreen) override;
    bool getFixedContentResolution() const override { return m_fixedContentResolution; }
    void setFixedContentResolution(bool fixed) override;
    bool isValidWindowMode() const override;
    void calcWindowResolution(Resolution& out) const override;
    Resolution getCurrentResolution() const override { return m_currentResolution; }
    Viewport getRenderViewport() const override { return m_renderViewport; }
    Resolution getContentResolution() const override { return m_contentResolution; }
    void getGameViewport(float& aspect, Viewport& viewport) const override;
    bool createRenderWindow(HWND window) override;
    void setVSync(bool vsync) override;
    bool getVSync() const override;
    void setCursorMode(bool mode) override;
    bool getCursorMode() const override { return m_cursorMode; }
    void setCursorIcon(const const_string& name) override;
    void setParticlesEnabled(bool enabled) override { m_particles = enabled; }
    bool getParticlesEnabled() const override { return m_particles; }
    void setMouseBounded(bool bounded) override;
    bool getMouseBounded() const override { return m_mouseBounded; }
    bool hasMaximizeBox() const override { return m_maximizeBox; }

    // The render viewport of the resolution: the whole of it, or with a fixed content resolution the
    // largest centred area of the content's (or the best aspect viewport's) aspect. A resolution with a
    // zero side leaves the viewport as it is.
    void calcRenderViewport(const Resolution& resolution, Viewport& viewport) const;

private:
    // The aspect viewport of the largest key not above the aspect (else the smallest key); false when
    // the settings declare none.
    bool findBestAspectViewport_(float aspect, float& bestAspect, Viewport& viewport) const;
    // The desktop's resolution in fullscreen, else the fitted window size.
    void calcCurrentResolution_(bool fullscreen);
    void invalidateWindow_();
    void notifyWindowResolution_(bool fullscreen);
    void sendCursorIcon_();
    void destroyServices_();

    PlatformInterface* m_platform = nullptr;
    GameServiceInterface* m_game = nullptr;
    Resolution m_currentResolution{0, 0};
    Viewport m_renderViewport{0.f, 0.f, 0.f, 0.f};
    bool m_particles = true;
    bool m_mouseBounded = false;
    bool m_focus = true;
    bool m_update = true;
    bool m_fullscreen = false;
    Resolution m_windowResolution{0, 0};
    int m_bits = 0;
    Resolution m_contentResolution{0, 0};
    std::map<float, Viewport> m_aspectRatioViewports;
    bool m_fixedContentResolution = false;
    bool m_createRenderWindow = false;
    uint32_t m_debugMask = 0;
    float m_maxTiming = 100.f;

    LoaderServiceInterface* m_loaderService = nullptr;
    ResourceServiceInterface* m_resourceService = nullptr;
    AmplifierServiceInterface* m_amplifierService = nullptr;
    TextServiceInterface* m_textService = nullptr;
    NodeServiceInterface* m_nodeService = nullptr;
    MovieKeyFrameServiceInterface* m_movieKeyFrameService = nullptr;
    PrototypeServiceInterface* m_prototypeService = nullptr;
    Consts* m_consts = nullptr;
    WatchdogInterface* m_watchdog = nullptr;

    const_string m_baseDir;
    ResourceCursor* m_cursorResource = nullptr;
    mutable const_string m_projectTitle;
    const_string m_platformName;
    const_string m_projectCodename;
    bool m_maximizeBox = false;
    bool m_vsync = false;
    bool m_invalidateVsync = false;
    bool m_cursorMode = false;
    bool m_invalidateCursorMode = false;
    bool m_mouseEnter = false;
    bool m_inputMouseButtonEventBlock = false;
    bool m_developmentMode = false;
    bool m_nofullscreen = false;
    bool m_windowModeCheck = false;
    bool m_resourceCheck = true;
    // How many script-API registrations ran, so that `finalize` withdraws exactly those.
    size_t m_scriptApiRegistered = 0;
};
} // namespace Ostrel
