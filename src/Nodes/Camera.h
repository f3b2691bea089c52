#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"
#include "Services/RenderCameraInterface.h"

namespace Ostrel
{
using Tolvex::const_string;

class Observer;
class RenderServiceInterface;
class ServiceProviderInterface;

// The part every camera shares: the name of the render target its passes draw into (empty: the target
// stays whatever it is).
class Camera : public RenderCameraInterface
{
public:
    const const_string& getRenderTarget() const override { return m_renderTarget; }
    // Replaces the name; nothing is recomputed.
    void setRenderTarget(const const_string& target);

protected:
    ~Camera() = default;

    // What both cameras read before they make their matrices: the window and content resolutions, the
    // game viewport, the local viewport mapped through the world matrix and the render viewport (window
    // pixels) that results.
    struct Frame
    {
        Resolution window;
        Resolution content;
        Viewport game;
        Viewport world;
        Viewport render;
    };

    // Fills the frame from "ApplicationService" and answers the render service that makes the matrices.
    // Null, with an empty render viewport, when there is nothing to draw into (no application, a window or
    // game viewport without area, a render viewport without area: a world viewport outside the game
    // viewport) or nothing to make the matrices with (logged under the caller's class, `owner`).
    static RenderServiceInterface* calcFrame_(ServiceProviderInterface* provider, const char* owner,
                                              const gx::mat4f& world, const Viewport& local, Frame& frame);
    // Hands the observer to "NotificationService" under the window resolution id and answers it; without
    // the service the observer is freed and the answer is null (logged under `owner`).
    static Observer* addResolutionObserver_(ServiceProviderInterface* provider, const char* owner,
                                            Observer* observer);
    // Takes the observer back (the service frees it) and empties the pointer; null does nothing.
    static void removeResolutionObserver_(ServiceProviderInterface* provider, Observer*& observer);
    // Whether every element of the matrix is a finite number.
    static bool isFinite_(const gx::mat4f& matrix);

private:
    const_string m_renderTarget;
};
} // namespace Ostrel
