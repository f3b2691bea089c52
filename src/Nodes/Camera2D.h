#pragma once

#include "Kernel/Values/Resolution.h"
#include "Nodes/Camera.h"
#include "Nodes/Node.h"

namespace Ostrel
{
class Observer;

// An orthographic camera: its local viewport (content units), moved by the node's world matrix and
// clamped to the application's game viewport, is what it shows and where in the window it shows it. The
// matrices and the render viewport are made on the first request after anything they depend on changed;
// while the camera is active a change of the window resolution counts as such a change.
class Camera2D : public Node, public Camera
{
public:
    Camera2D();
    ~Camera2D();

    const gx::mat4f& getProjectionMatrix() const override;
    const gx::mat4f& getViewMatrix() const override;
    // The rectangle of the window (window pixels) the camera draws into; empty when there is nothing to
    // draw into, in which case the matrices keep their last values (identity at first).
    const Viewport& getViewport() const override;

    void setViewport(const Viewport& viewport);
    // The local viewport.
    const Viewport& getLocalViewport() const { return m_viewport; }

    // The observer's target: any change of the window mode or resolution.
    void notifyChangeWindowResolution(bool fullscreen, Resolution resolution);

protected:
    // Adds the resolution observer; succeeds whatever the node's own activation answers.
    bool _activate() override;
    // Removes the observer.
    void _deactivate() override;
    void _invalidateWorldMatrix() override;

private:
    void updateMatrix_();
    void invalidate_() { m_invalidate = true; }

    Viewport m_viewport;
    Observer* m_observer = nullptr;
    Viewport m_renderViewport;
    gx::mat4f m_viewMatrix = gx::mat4f::identity();
    gx::mat4f m_projectionMatrix = gx::mat4f::identity();
    bool m_invalidate = true;
};
} // namespace Ostrel
