#pragma once

#include "Kernel/Values/Resolution.h"
#include "Nodes/Camera.h"
#include "Nodes/Node.h"

namespace Ostrel
{
class Observer;

// A perspective camera looking from its position at its point of interest (both in local coordinates,
// moved by the node's world matrix), with a vertical field of view and an aspect; its render viewport
// comes from its local viewport as a 2D camera's does. Like the 2D camera it makes its values on request
// after a change, and hears window resolution changes while active.
class Camera3D : public Node, public Camera
{
public:
    Camera3D();
    ~Camera3D();

    const gx::mat4f& getProjectionMatrix() const override;
    const gx::mat4f& getViewMatrix() const override;
    // Empty when there is nothing to draw into (also for a field of view or aspect of 0); the matrices
    // then keep their last values (identity at first).
    const Viewport& getViewport() const override;

    void setViewport(const Viewport& viewport);
    void setCameraPosition(const gx::vec3f& position);
    void setCameraInterest(const gx::vec3f& interest);
    // The vertical field of view, in radians.
    void setCameraFOV(float fov);
    void setCameraAspect(float aspect);

    const Viewport& getLocalViewport() const { return m_viewport; }

    void notifyChangeWindowResolution(bool fullscreen, Resolution resolution);

protected:
    bool _activate() override;
    void _deactivate() override;
    // Also counts the invalidation in the node's counter.
    void _invalidateWorldMatrix() override;

private:
    void updateMatrix_();
    void invalidate_() { m_invalidate = true; }

    Viewport m_viewport;
    gx::vec3f m_cameraPosition;
    gx::vec3f m_cameraInterest;
    float m_fov = 0.f;
    float m_aspect = 0.f;
    Observer* m_observer = nullptr;
    Viewport m_renderViewport;
    gx::mat4f m_viewMatrix = gx::mat4f::identity();
    gx::mat4f m_projectionMatrix = gx::mat4f::identity();
    bool m_invalidate = true;
};
} // namespace Ostrel
