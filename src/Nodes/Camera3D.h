#pragma once

#include "Nodes/CameraNode.h"

namespace Ostrel
{
// A perspective camera looking from its position at its point of interest (both in local coordinates,
// moved by the node's world matrix), with a vertical field of view and an aspect; its render viewport
// comes from its local viewport as a 2D camera's does. A field of view or an aspect of 0 leaves it
// nothing to draw into.
class Camera3D : public CameraNode<Camera3D>
{
public:
    static constexpr const char* ClassName = "Camera3D";

    void setCameraPosition(const gx::vec3f& position);
    void setCameraInterest(const gx::vec3f& interest);
    // The vertical field of view, in radians.
    void setCameraFOV(float fov);
    void setCameraAspect(float aspect);

protected:
    // Also counts the invalidation in the node's counter.
    void _invalidateWorldMatrix() override;

private:
    friend class CameraNode<Camera3D>;
    void updateMatrix_();

    gx::vec3f m_cameraPosition;
    gx::vec3f m_cameraInterest;
    float m_fov = 0.f;
    float m_aspect = 0.f;
};
} // namespace Ostrel
