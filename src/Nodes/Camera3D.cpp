/*
 * Builds the view and projection of a perspective camera from its position, point of interest,
 * field of view and aspect. Setters and matrix changes only mark the result stale, and the next
 * getter of the base class runs the update once for them all. The update takes the shared frame
 * first, then adds the frustum and the look-at view.
 */
#include "Nodes/Camera3D.h"

#include "Services/RenderServiceInterface.h"

#include <cmath>

namespace Ostrel
{
void Camera3D::setCameraPosition(const gx::vec3f& position)
{
    m_cameraPosition = position;
    invalidate_();
}

void Camera3D::setCameraInterest(const gx::vec3f& interest)
{
    m_cameraInterest = interest;
    invalidate_();
}

void Camera3D::setCameraFOV(float fov)
{
    m_fov = fov;
    invalidate_();
}

void Camera3D::setCameraAspect(float aspect)
{
    m_aspect = aspect;
    invalidate_();
}

void Camera3D::_invalidateWorldMatrix()
{
    // The base override only marks the matrices stale, so the counting has to happen here.
    ++m_invalidationCounter;
    CameraNode::_invalidateWorldMatrix();
}

void Camera3D::updateMatrix_()
{
    Frame frame;
    RenderServiceInterface* render = beginUpdate_(frame);
    if (render == nullptr)
    {
        return;
    }
    const gx::mat4f& world = getWorldMatrix();
    const gx::vec3f eye = gx::transformPoint(m_cameraPosition, world);
    const gx::vec3f target = gx::transformPoint(m_cameraInterest, world);
    // The near-plane rectangle: the game viewport centred on the content's middle, scaled per pixel.
    const float t = 2.f * std::tan(m_fov * 0.5f);
    // `t` is the visible height at distance 1, which matches the near plane of 1 passed below;
    // changing one alone would change the field of view.
    const float sx = t * m_aspect / frame.game.getWidth();
    const float sy = t / frame.game.getHeight();
    const float halfWidth = static_cast<float>(frame.content.getWidth()) * 0.5f;
    const float halfHeight = static_cast<float>(frame.content.getHeight()) * 0.5f;
    // With `t` 1, aspect 2, and game viewport and content both 1000 by 500, both scales are 0.002
    // and the frustum runs from -1 to 1 and from -0.5 to 0.5.
    const Viewport frustum((frame.game.begin.x - halfWidth) * sx, (frame.game.begin.y - halfHeight) * sy,
                           (frame.game.end.x - halfWidth) * sx, (frame.game.end.y - halfHeight) * sy);
    // A field of view or an aspect of 0 (or one that makes no number) leaves nothing to project onto.
    if (!(frustum.getWidth() != 0.f && frustum.getHeight() != 0.f) || !std::isfinite(frustum.getWidth()) ||
        !std::isfinite(frustum.getHeight()))
    {
        // `beginUpdate_` has already stored a render viewport with an area, so it must be emptied
        // here.
        clearRenderViewport_();
        return;
    }
    gx::mat4f view;
    gx::mat4f projection;
    render->makeViewMatrixLookAt(view, eye, target, gx::vec3f(0.f, 1.f, 0.f));
    render->makeProjectionFrustum(projection, frustum, 1.f, 10000.f);
    endUpdate_(view, projection);
}
} // namespace Ostrel
