#pragma once

// An application for the host tests. It answers as a small game would (its content and window
// resolution, a render window through the render service, frames begun and presented) and records every
// call the host makes, in order, both in memory and as a log line "HostTestApplication: <call>". It runs
// the number of frames the script parameters ask for ("frames=N", default 3) and then stops the platform.

#include "Kernel/Platform/ApplicationInterface.h"
#include "Kernel/Values/Resolution.h"

#include <string>
#include <vector>

namespace Ostrel::Tests
{
class HostTestApplication final : public ServiceBase<ApplicationInterface>
{
public:
    Resolution getContentResolution() const override { return m_contentResolution; }
    // The window's size in its present mode (the desktop's in full screen).
    Resolution getCurrentResolution() const override;
    Viewport getRenderViewport() const override;
    void getGameViewport(float& aspect, Viewport& viewport) const override;
    bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned character, bool isDown) override;
    bool onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button, bool isDown) override;
    bool onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) override;
    bool onAppMouseEnter(const gx::vec2f& point) override;
    void onAppMouseLeave() override;

    bool initialize() override;
    bool setup(const std::string& commandLine, const StartupSettings& settings) override;
    bool createGame(const std::wstring& personalityModule, const const_string& locale,
                    const TVectorResourcePackDesc& resourcePacks,
                    const TVectorResourcePackDesc& languagePacks) override;
    const const_string& getProjectTitle() const override { return m_title; }
    bool initGame(const TMapParams& params, const std::string& scriptParameters) override;
    bool getFullscreenMode() const override { return m_fullscreen; }
    void setFullscreenMode(bool fullscreen) override;
    void calcWindowResolution(Resolution& out) const override;
    bool createRenderWindow(HWND window) override;
    bool getVSync() const override;
    bool hasMaximizeBox() const override { return false; }
    void setParticlesEnabled(bool enabled) override { m_particles = enabled; }
    bool getParticlesEnabled() const override { return m_particles; }
    void setVSync(bool vsync) override;
    void setCursorMode(bool mode) override;
    bool getCursorMode() const override { return m_cursorMode; }
    void setCursorIcon(const const_string& name) override;
    bool beginUpdate() override;
    void tick(float milliseconds) override;
    bool isFocus() const override { return m_focus; }
    unsigned int getDebugMask() const override { return 0; }
    bool render() override;
    void flush() override;
    bool onFocus(bool focus, const gx::vec2f& point) override;
    bool onClose() override;
    void turnSound(bool on) override;
    void paint() override;
    void finalize() override;
    PlatformInterface* getPlatform() const override;
    void setInputMouseButtonEventBlock(bool block) override { m_inputMouseButtonEventBlock = block; }
    bool getInputMouseButtonEventBlock() const override { return m_inputMouseButtonEventBlock; }
    void setMouseBounded(bool bounded) override { m_mouseBounded = bounded; }
    bool getMouseBounded() const override { return m_mouseBounded; }
    void showKeyboard() override;
    void hideKeyboard() override;
    const const_string& getPlatformName() const override { return m_platformName; }
    const const_string& getBaseDir() const override { return const_string::none(); }
    const const_string& getProjectCodename() const override { return const_string::none(); }
    bool isValidWindowMode() const override { return true; }
    bool onUserEvent(const const_string&, const TMapParams&) override { return false; }
    void quit() override;
    void minimizeWindow() override;
    void setFixedContentResolution(bool fixed) override;
    bool getFixedContentResolution() const override { return m_fixedContentResolution; }

    // Every call of every test application of the process, in order; it outlives the applications so
    // that a test reads it after the shutdown.
    static std::vector<std::string>& journal();
    static std::vector<std::string> journalStartingWith(const std::string& prefix);
    // What the next application answers: initialize fails.
    static bool& failInitialize();
    // The live application, or null.
    static HostTestApplication* instance();
    // Called at the end of every tick with the frame number (benchmarks take their readings there).
    static void (*&onTick())(int frame);

    HostTestApplication();
    ~HostTestApplication();

    int frames() const { return m_frames; }
    void record(const std::string& call);

private:
    Resolution m_contentResolution{1024, 768};
    Resolution m_windowResolution{800, 600};
    const_string m_title;
    const_string m_platformName;
    bool m_fullscreen = false;
    bool m_noFullscreen = false;
    bool m_fixedContentResolution = false;
    bool m_vsync = false;
    bool m_focus = false;
    bool m_particles = true;
    bool m_inputMouseButtonEventBlock = false;
    bool m_mouseBounded = false;
    bool m_cursorMode = false;
    bool m_previousFocus = false;
    int m_frames = 0;
    int m_framesToRun = 3;
};
} // namespace Ostrel::Tests
