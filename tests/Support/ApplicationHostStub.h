#pragma once

// The host's side of the application interface answered the way an application without a game would, for
// test applications that only care about one side (the input tests care about the handlers).

#include "Kernel/Platform/ApplicationInterface.h"

namespace Ostrel::Tests
{
class ApplicationHostStub : public ServiceBase<ApplicationInterface>
{
public:
    bool initialize() override { return true; }
    bool setup(const std::string&, const StartupSettings&) override { return true; }
    bool createGame(const std::wstring&, const const_string&, const TVectorResourcePackDesc&,
                    const TVectorResourcePackDesc&) override
    {
        return true;
    }
    const const_string& getProjectTitle() const override { return const_string::none(); }
    bool initGame(const TMapParams&, const std::string&) override { return true; }
    bool getFullscreenMode() const override { return false; }
    void setFullscreenMode(bool) override {}
    void calcWindowResolution(Resolution& out) const override { out = Resolution(640, 480); }
    // The size of the window it would ask for.
    Resolution getCurrentResolution() const override
    {
        Resolution current;
        calcWindowResolution(current);
        return current;
    }
    bool createRenderWindow(HWND) override { return true; }
    bool getVSync() const override { return false; }
    bool isMaximizeBoxEnabled() const override { return false; }
    void setParticlesEnabled(bool enabled) override { m_particles = enabled; }
    bool getParticlesEnabled() const override { return m_particles; }
    bool beginUpdate() override { return true; }
    void tick(float) override {}
    bool isFocus() const override { return true; }
    // Nothing drawn for debugging.
    unsigned int getDebugMask() const override { return 0; }
    bool render() override { return false; }
    void flush() override {}
    bool onFocus(bool, const gx::vec2f&) override { return true; }
    void onClose() override {}
    void turnSound(bool) override {}
    void paint() override {}
    void finalize() override {}

private:
    bool m_particles = true;
};
} // namespace Ostrel::Tests
