#pragma once

#include "Kernel/Core/Notification.h"
#include "Kernel/Values/Resolution.h"
#include "Nodes/Camera.h"
#include "Nodes/Node.h"

namespace Ostrel
{
// What the 2D and the 3D camera nodes share: the local viewport, the render viewport and the two
// matrices made on request by the camera's `updateMatrix_` after something they depend on changed (a
// setter, the world matrix, and while the camera is active any change of the window mode or
// resolution).
template <class T> class CameraNode : public Node, public Camera
{
public:
    const gx::mat4f& getProjectionMatrix() const override
    {
        update_();
        return m_projectionMatrix;
    }
    const gx::mat4f& getViewMatrix() const override
    {
        update_();
        return m_viewMatrix;
    }
    // The rectangle of the window (window pixels) the camera draws into; empty when there is nothing to
    // draw into, in which case the matrices keep their last values (identity at first).
    const Viewport& getViewport() const override
    {
        update_();
        return m_renderViewport;
    }

    void setViewport(const Viewport& viewport)
    {
        m_viewport = viewport;
        invalidate_();
    }
    // The local viewport.
    const Viewport& getLocalViewport() const { return m_viewport; }

    // The observer's target: any change of the window mode or resolution.
    void notifyChangeWindowResolution(bool, Resolution) { invalidate_(); }

protected:
    CameraNode() = default;
    ~CameraNode() { removeResolutionObserver_(m_serviceProvider, m_observer); }

    // Adds the resolution observer; succeeds whatever the node's own activation answers (a camera needs
    // no debug outline).
    bool _activate() override
    {
        Node::_activate();
        removeResolutionObserver_(m_serviceProvider, m_observer);
        m_observer =
            addResolutionObserver_(m_serviceProvider, T::ClassName,
                                   new GeneratorObserverMethod<void (CameraNode::*)(bool, Resolution)>(
                                       this, &CameraNode::notifyChangeWindowResolution));
        return true;
    }
    // Removes the observer.
    void _deactivate() override
    {
        Node::_deactivate();
        removeResolutionObserver_(m_serviceProvider, m_observer);
    }
    void _invalidateWorldMatrix() override { invalidate_(); }

    void invalidate_() { m_invalidate = true; }

    // Runs the steps both cameras share: clears the flag, fills the frame and stores its render viewport.
    // Answers the render service to make the matrices with, null when there is nothing more to compute.
    RenderServiceInterface* beginUpdate_(Frame& frame)
    {
        m_invalidate = false;
        RenderServiceInterface* render =
            calcFrame_(m_serviceProvider, T::ClassName, getWorldMatrix(), m_viewport, frame);
        m_renderViewport = frame.render;
        return render;
    }
    // Stores the matrices when every element is a number; otherwise the render viewport becomes empty and
    // the matrices stay.
    void endUpdate_(const gx::mat4f& view, const gx::mat4f& projection)
    {
        if (!isFinite_(view) || !isFinite_(projection))
        {
            m_renderViewport = Viewport();
            return;
        }
        m_viewMatrix = view;
        m_projectionMatrix = projection;
    }
    void clearRenderViewport_() { m_renderViewport = Viewport(); }

private:
    void update_() const
    {
        if (m_invalidate)
        {
            // Cameras are never const objects: the values are computed lazily on the first request.
            static_cast<T*>(const_cast<CameraNode*>(this))->updateMatrix_();
        }
    }

    Viewport m_viewport;
    Observer* m_observer = nullptr;
    Viewport m_renderViewport;
    gx::mat4f m_viewMatrix = gx::mat4f::identity();
    gx::mat4f m_projectionMatrix = gx::mat4f::identity();
    bool m_invalidate = true;
};
} // namespace Ostrel
