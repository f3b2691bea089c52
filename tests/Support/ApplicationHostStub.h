#pragma once

// The host's side of the application interface answered the way an application without a game would, for
// test applications that only care about one side (the input tests care about the handlers).

#include "Kernel/Config/StartupSettings.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Kernel/Platform/PlatformInterface.h"

namespace Ostrel::Tests
{
class ApplicationHostStub : public ServiceBase<ApplicationInterface>
{
public:
    bool initialize() override { return true; }
    // Keeps the settings' platform tag.
    bool setup(const std::string&, const StartupSettings& settings) override
    {
        m_platformName = settings.platformName;
        return true;
    }
    bool createGame(const std::wstring&, const const_string&, const TVectorResourcePackDesc&,
                    const TVectorResourcePackDesc&) override
    {
        return true;
    }
    const const_string& getProjectTitle() const override { return const_string::none(); }
    bool initGame(const TMapParams&, const std::string&) override { return true; }
    bool getFullscreenMode() const override { return m_fullscreen; }
    void setFullscreenMode(bool fullscreen) override { m_fullscreen = fullscreen; }
    void calcWindowResolution(Resolution& out) const override { out = Resolution(640, 480); }
    // The size of the window it would ask for.
    Resolution getCurrentResolution() const override
    {
        Resolution current;
        calcWindowResolution(current);
        return current;
    }
    bool createRenderWindow(HWND) override { return true; }
    bool getVSync() const override { return m_vsync; }
    bool hasMaximizeBox() const override { return false; }
    void setParticlesEnabled(bool enabled) override { m_particles = enabled; }
    bool getParticlesEnabled() const override { return m_particles; }
    // The switches are kept as asked, with no window to apply them to.
    void setVSync(bool vsync) override { m_vsync = vsync; }
    void setCursorMode(bool mode) override { m_cursorMode = mode; }
    bool getCursorMode() const override { return m_cursorMode; }
    void setCursorIcon(const const_string& name) override { m_cursorIcon = name; }
    const const_string& getCursorIcon() const { return m_cursorIcon; }
    bool beginUpdate() override { return true; }
    void tick(float) override {}
    bool isFocus() const override { return true; }
    // Nothing drawn for debugging.
    unsigned int getDebugMask() const override { return 0; }
    bool render() override { return false; }
    void flush() override {}
    bool onFocus(bool, const gx::vec2f&) override { return true; }
    bool onClose() override { return true; }
    void turnSound(bool) override {}
    void paint() override {}
    void finalize() override {}
    const const_string& getBaseDir() const override { return const_string::none(); }
    const const_string& getProjectCodename() const override { return const_string::none(); }
    bool isValidWindowMode() const override { return true; }
    bool onUserEvent(const const_string&, const TMapParams&) override { return false; }

    // The registered platform host, when there is one; the keyboard calls pass to it.
    PlatformInterface* getPlatform() const override { return getService<PlatformInterface>(m_serviceProvider); }
    void setInputMouseButtonEventBlock(bool block) override { m_inputMouseButtonEventBlock = block; }
    bool getInputMouseButtonEventBlock() const override { return m_inputMouseButtonEventBlock; }
    void setMouseBounded(bool bounded) override { m_mouseBounded = bounded; }
    bool getMouseBounded() const override { return m_mouseBounded; }
    void showKeyboard() override
    {
        if (PlatformInterface* platform = getPlatform(); platform != nullptr)
        {
            platform->showKeyboard();
        }
    }
    void hideKeyboard() override
    {
        if (PlatformInterface* platform = getPlatform(); platform != nullptr)
        {
            platform->hideKeyboard();
        }
    }
    const const_string& getPlatformName() const override { return m_platformName; }

    // The window requests scripts make, counted and kept so that tests read them back.
    void quit() override { ++quits; }
    void minimizeWindow() override { ++minimizes; }
    void setFixedContentResolution(bool fixed) override { fixedContentResolution = fixed; }
    bool getFixedContentResolution() const override { return fixedContentResolution; }
    int quits = 0;
    int minimizes = 0;
    bool fixedContentResolution = false;

private:
    bool m_fullscreen = false;
    bool m_particles = true;
    bool m_inputMouseButtonEventBlock = false;
    bool m_mouseBounded = false;
    const_string m_platformName;
    bool m_vsync = false;
    bool m_cursorMode = false;
    const_string m_cursorIcon;
};
} // namespace Ostrel::Tests
