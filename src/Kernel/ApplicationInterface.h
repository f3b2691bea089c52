#pragma once

#include "Kernel/Math.h"
#include "Kernel/Resolution.h"
#include "Kernel/ServiceInterface.h"
#include "Kernel/Viewport.h"

namespace Ostrel
{
// The application as the engine services see it, registered as "ApplicationService": its viewports and
// the handlers of the input events that the input service drains every frame.
class ApplicationInterface : public ServiceInterface
{
public:
    // The content resolution of the game.
    virtual Resolution getContentResolution() const = 0;
    // The area of the window, in window pixels, in which content is drawn; recomputed with every change
    // of window mode or resolution.
    virtual Viewport getRenderViewport() const = 0;
    // The content-space viewport for the current aspect: the best-matching aspect viewport of the game
    // settings, else the whole content resolution.
    virtual void getGameViewport(float& aspect, Viewport& viewport) const = 0;

    // Input handlers; points are in content coordinates. The input service ignores their answers.
    virtual bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned character, bool isDown) = 0;
    virtual bool onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button,
                                    bool isDown) = 0;
    virtual bool onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) = 0;
    virtual void onMouseEnter(const gx::vec2f& point) = 0;
    virtual void onMouseLeave() = 0;

protected:
    ~ApplicationInterface() = default;
};

OSTREL_SERVICE_KEY(ApplicationInterface, "ApplicationService");
} // namespace Ostrel
