#pragma once

// An application for the tests of what is drawn: it answers the window, content and game viewports the
// test sets, as the application does after its window-mode changes, and ignores input. At first the
// content is 1024 x 768 in a window of that size.

#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"
#include "Support/ApplicationHostStub.h"

namespace Ostrel::Tests
{
class ViewportApplication final : public ApplicationHostStub
{
public:
    Resolution getContentResolution() const override { return contentResolution; }
    Resolution getCurrentResolution() const override { return currentResolution; }
    Viewport getRenderViewport() const override { return renderViewport; }
    void getGameViewport(float& aspect, Viewport& viewport) const override
    {
        aspect = currentResolution.getHeight() != 0 ? currentResolution.getAspectRatio() : 0.f;
        viewport = gameViewport;
    }

    bool onKeyEvent(const gx::vec2f&, unsigned, unsigned, bool) override { return false; }
    bool onMouseButtonEvent(unsigned, const gx::vec2f&, unsigned, bool) override { return false; }
    bool onMouseMove(unsigned, const gx::vec2f&, float, float, int) override { return false; }
    bool onAppMouseEnter(const gx::vec2f&) override { return true; }
    void onAppMouseLeave() override {}

    // The content of one size shown whole in a window of another of the same aspect: the render viewport
    // is the whole window and the game viewport the whole content.
    void show(const Resolution& content, const Resolution& window)
    {
        contentResolution = content;
        currentResolution = window;
        renderViewport = Viewport(0.f, 0.f, float(window.getWidth()), float(window.getHeight()));
        gameViewport = Viewport(0.f, 0.f, float(content.getWidth()), float(content.getHeight()));
    }

    Resolution contentResolution = Resolution(1024, 768);
    Resolution currentResolution = Resolution(1024, 768);
    Viewport renderViewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    Viewport gameViewport = Viewport(0.f, 0.f, 1024.f, 768.f);
};
} // namespace Ostrel::Tests
