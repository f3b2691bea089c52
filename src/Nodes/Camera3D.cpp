#include "Nodes/Camera3D.h"

#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Services/RenderServiceInterface.h"

#include <cmath>

namespace Ostrel
{
Camera3D::Camera3D() = default;

Camera3D::~Camera3D()
{
    removeResolutionObserver_(m_serviceProvider, m_observer);
}

const gx::mat4f& Camera3D::getProjectionMatrix() const
{
    if (m_invalidate)
    {
        const_cast<Camera3D*>(this)->updateMatrix_();
    }
    return m_projectionMatrix;
}

const gx::mat4f& Camera3D::getViewMatrix() const
{
    if (m_invalidate)
    {
        const_cast<Camera3D*>(this)->updateMatrix_();
    }
    return m_viewMatrix;
}

const Viewport& Camera3D::getViewport() const
{
    if (m_invalidate)
    {
        const_cast<Camera3D*>(this)->updateMatrix_();
    }
    return m_renderViewport;
}

void Camera3D::setViewport(const Viewport& viewport)
{
    m_viewport = viewport;
    invalidate_();
}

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

void Camera3D::notifyChangeWindowResolution(bool, Resolution)
{
    invalidate_();
}

bool Camera3D::_activate()
{
    Node::_activate();
    removeResolutionObserver_(m_serviceProvider, m_observer);
    m_observer = addResolutionObserver_(
        m_serviceProvider, "Camera3D",
        new GeneratorObserverMethod<void (Camera3D::*)(bool, Resolution)>(
            this, &Camera3D::notifyChangeWindowResolution));
    return true;
}

void Camera3D::_deactivate()
{
    Node::_deactivate();
    removeResolutionObserver_(m_serviceProvider, m_observer);
}

void Camera3D::_invalidateWorldMatrix()
{
    ++m_invalidationCounter;
    invalidate_();
}

void Camera3D::updateMatrix_()
{
    m_invalidate = false;
    Frame frame;
    const gx::mat4f& world = getWorldMatrix();
    const bool drawable = calcFrame_(m_serviceProvider, "Camera3D", world, m_viewport, frame);
    m_renderViewport = frame.render;
    if (!drawable)
    {
        return;
    }
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Camera3D::updateMatrix_ no render service");
        m_renderViewport = Viewport();
        return;
    }
    const gx::vec3f eye = gx::transformPoint(m_cameraPosition, world);
    const gx::vec3f target = gx::transformPoint(m_cameraInterest, world);
    // The near-plane rectangle: the game viewport centred on the content's middle, scaled per pixel.
    const float t = 2.f * std::tan(m_fov * 0.5f);
    const float sx = t * m_aspect / frame.game.getWidth();
    const float sy = t / frame.game.getHeight();
    const float halfWidth = static_cast<float>(frame.content.getWidth()) * 0.5f;
    const float halfHeight = static_cast<float>(frame.content.getHeight()) * 0.5f;
    const Viewport frustum((frame.game.begin.x - halfWidth) * sx, (frame.game.begin.y - halfHeight) * sy,
                           (frame.game.end.x - halfWidth) * sx, (frame.game.end.y - halfHeight) * sy);
    // A field of view or an aspect of 0 (or one that makes no number) leaves nothing to project onto.
    if (!(frustum.getWidth() != 0.f && frustum.getHeight() != 0.f) || !std::isfinite(frustum.getWidth()) ||
        !std::isfinite(frustum.getHeight()))
    {
        m_renderViewport = Viewport();
        return;
    }
    gx::mat4f view;
    gx::mat4f projection;
    render->makeViewMatrixLookAt(view, eye, target, gx::vec3f(0.f, 1.f, 0.f));
    render->makeProjectionFrustum(projection, frustum, 1.f, 10000.f);
    if (!isFinite_(view) || !isFinite_(projection))
    {
        m_renderViewport = Viewport();
        return;
    }
    m_viewMatrix = view;
    m_projectionMatrix = projection;
}
} // namespace Ostrel
