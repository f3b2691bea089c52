#include "Nodes/Camera2D.h"

#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Services/RenderServiceInterface.h"

#include <algorithm>

namespace Ostrel
{
Camera2D::Camera2D() = default;

Camera2D::~Camera2D()
{
    removeResolutionObserver_(m_serviceProvider, m_observer);
}

const gx::mat4f& Camera2D::getProjectionMatrix() const
{
    if (m_invalidate)
    {
        const_cast<Camera2D*>(this)->updateMatrix_();
    }
    return m_projectionMatrix;
}

const gx::mat4f& Camera2D::getViewMatrix() const
{
    if (m_invalidate)
    {
        const_cast<Camera2D*>(this)->updateMatrix_();
    }
    return m_viewMatrix;
}

const Viewport& Camera2D::getViewport() const
{
    if (m_invalidate)
    {
        const_cast<Camera2D*>(this)->updateMatrix_();
    }
    return m_renderViewport;
}

void Camera2D::setViewport(const Viewport& viewport)
{
    m_viewport = viewport;
    invalidate_();
}

void Camera2D::notifyChangeWindowResolution(bool, Resolution)
{
    invalidate_();
}

bool Camera2D::_activate()
{
    // A camera needs no debug outline: it activates whatever the node's own activation answers.
    Node::_activate();
    removeResolutionObserver_(m_serviceProvider, m_observer);
    m_observer = addResolutionObserver_(
        m_serviceProvider, "Camera2D",
        new GeneratorObserverMethod<void (Camera2D::*)(bool, Resolution)>(
            this, &Camera2D::notifyChangeWindowResolution));
    return true;
}

void Camera2D::_deactivate()
{
    Node::_deactivate();
    removeResolutionObserver_(m_serviceProvider, m_observer);
}

void Camera2D::_invalidateWorldMatrix()
{
    invalidate_();
}

void Camera2D::updateMatrix_()
{
    m_invalidate = false;
    Frame frame;
    const bool drawable = calcFrame_(m_serviceProvider, "Camera2D", getWorldMatrix(), m_viewport, frame);
    m_renderViewport = frame.render;
    if (!drawable)
    {
        return;
    }
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Camera2D::updateMatrix_ no render service");
        m_renderViewport = Viewport();
        return;
    }
    // The part of the content shown: the world viewport within the game viewport. It has an area
    // whenever the render viewport has one.
    const Viewport shown(std::max(frame.world.begin.x, frame.game.begin.x),
                         std::max(frame.world.begin.y, frame.game.begin.y),
                         std::min(frame.world.end.x, frame.game.end.x),
                         std::min(frame.world.end.y, frame.game.end.y));
    if (!(shown.getWidth() > 0.f && shown.getHeight() > 0.f))
    {
        m_renderViewport = Viewport();
        return;
    }
    gx::mat4f view;
    gx::mat4f projection;
    render->makeViewMatrixFromViewport(view, frame.render);
    render->makeProjectionOrthogonal(projection, shown, -1000.f, 1000.f);
    if (!isFinite_(view) || !isFinite_(projection))
    {
        m_renderViewport = Viewport();
        return;
    }
    m_viewMatrix = view;
    m_projectionMatrix = projection;
}
} // namespace Ostrel
