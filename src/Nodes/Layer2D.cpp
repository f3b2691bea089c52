/*
 * Places nodes on screen with parallax and manages the layer's optional camera. Setting a render
 * viewport or activating with one leads to createRenderViewport_, which reuses or makes the camera
 * and hands it to the node as its render camera. The weak handle and m_cameraGiven describe that
 * same camera and are cleared together in forgetCamera_, whichever way the camera goes.
 */
#include "Nodes/Layer2D.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Nodes/Camera2D.h"
#include "Nodes/Visitor.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"

namespace Ostrel
{
Layer2D::Layer2D() = default;

Layer2D::~Layer2D() = default;

void Layer2D::visit(Visitor* visitor)
{
    // A cross cast: the visitor is accepted when its class also derives from ConcreteVisitor for
    // Layer2D, as the hot spot picker's does.
    auto* concrete = dynamic_cast<ConcreteVisitor<Layer2D>*>(visitor);
    if (concrete == nullptr)
    {
        return;
    }
    concrete->accept(this);
}

void Layer2D::setRenderViewport(const Viewport& viewport)
{
    m_renderViewport = viewport;
    m_hasRenderViewport = true;
    createRenderViewport_();
}

void Layer2D::removeRenderViewport()
{
    if (!m_hasRenderViewport)
    {
        return;
    }
    m_hasRenderViewport = false;
    destroyCamera_();
}

Camera2D* Layer2D::getLayerCamera() const
{
    Node* camera = m_renderCamera.get();
    // Only createRenderViewport_ puts a node into this handle, and it is a Camera2D, which is what
    // the static cast relies on. The parent test rejects a camera that now hangs elsewhere.
    return camera != nullptr && camera->getParent() == this ? static_cast<Camera2D*>(camera) : nullptr;
}

gx::vec2f Layer2D::cameraToLocal(Camera2D* camera, const gx::vec2f& point) const
{
    if (camera == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Layer2D::cameraToLocal %s no camera", getName().c_str());
        return point;
    }
    const Viewport& viewport = camera->getViewport();
    // With the viewport beginning at (100, 50), factor (0.5, 1) and point (10, 10), the result is
    // (60, 60).
    return gx::vec2f(viewport.begin.x * m_parallaxFactor.x + point.x,
                     viewport.begin.y * m_parallaxFactor.y + point.y);
}

void Layer2D::calcScreenPosition(gx::vec2f& out, const Viewport& viewport, Node* node) const
{
    // The parallax is applied to a copy, as the caller's viewport is shared by nodes of other
    // layers.
    Viewport parallaxed = viewport;
    parallaxed.parallax(m_parallaxFactor);
    const gx::vec3f position = node->getWorldPosition();
    out = gx::vec2f(position.x - parallaxed.begin.x, position.y - parallaxed.begin.y);
}

void Layer2D::render(const RenderCameraInterface* camera, unsigned int debugMask)
{
    // A camera taken out by a road that does not tell the parent (all the children removed at once) or
    // destroyed meanwhile is not drawn through.
    if (m_cameraGiven != nullptr && getLayerCamera() == nullptr)
    {
        forgetCamera_();
    }
    Layer::render(camera, debugMask);
}

void Layer2D::destroyAllChild()
{
    Layer::destroyAllChild();
    forgetCamera_();
}

void Layer2D::_addChildren(Node* child)
{
    Layer::_addChildren(child);
    // A child that is itself a Layer ignores the argument and stays its own layer.
    child->setLayer(this);
}

void Layer2D::_removeChildren(Node* child)
{
    Layer::_removeChildren(child);
    if (child == m_renderCamera.get())
    {
        forgetCamera_();
    }
}

bool Layer2D::_activate()
{
    // Checked first, so that a refused activation leaves nothing registered behind.
    if (getScene() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Layer2D::_activate %s has no scene", getName().c_str());
        return false;
    }
    Layer::_activate();
    if (m_hasRenderViewport)
    {
        createRenderViewport_();
    }
    return true;
}

void Layer2D::_deactivate()
{
    if (m_hasRenderViewport)
    {
        destroyCamera_();
    }
    Layer::_deactivate();
}

void Layer2D::createRenderViewport_()
{
    // A camera that is still the layer's child is reused, so a second call only gives it the new
    // rectangle.
    Camera2D* camera = ownCamera_();
    if (camera == nullptr)
    {
        NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
        if (nodes == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Layer2D::createRenderViewport_ %s no node service", getName().c_str());
            return;
        }
        Consts* consts = getService<Consts>(m_serviceProvider);
        const const_string type =
            consts != nullptr ? consts->c_Camera2D : Helper::stringizeString(m_serviceProvider, "Camera2D");
        NodeInterface* made = nodes->createNode(type);
        // The cast gives null both when nothing was made and when the node is of another class; in
        // the second case the node is destroyed below so that it does not leak.
        camera = dynamic_cast<Camera2D*>(static_cast<Node*>(made));
        if (camera == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Layer2D::createRenderViewport_ %s can't create camera", getName().c_str());
            if (made != nullptr)
            {
                static_cast<Node*>(made)->destroy();
            }
            return;
        }
        m_renderCamera = camera;
        addChildren(camera);
    }
    camera->setViewport(m_renderViewport);
    m_cameraGiven = camera;
    setRenderCamera(camera);
}

Camera2D* Layer2D::ownCamera_()
{
    Camera2D* camera = getLayerCamera();
    if (camera == nullptr)
    {
        forgetCamera_();
    }
    return camera;
}

void Layer2D::forgetCamera_()
{
    m_renderCamera = nullptr;
    // The given camera is only compared, never dereferenced, so this also works after it has been
    // destroyed. A render camera that someone else set in the meantime is left in place.
    if (m_cameraGiven != nullptr && getRenderCamera() == m_cameraGiven)
    {
        setRenderCamera(nullptr);
    }
    m_cameraGiven = nullptr;
}

void Layer2D::destroyCamera_()
{
    Camera2D* camera = ownCamera_();
    // Forgotten before it is destroyed, so that if the destruction comes back through
    // _removeChildren the handle no longer matches and nothing is done twice.
    forgetCamera_();
    setRenderCamera(nullptr);
    if (camera != nullptr)
    {
        camera->destroy();
    }
}
} // namespace Ostrel
