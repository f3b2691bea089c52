// Drawing a node: the render pass, the debug outline, colours, boxes and the node's place on screen.

#include "Nodes/Node.h"

#include "Kernel/Core/ServiceCell.h"
#include "Nodes/Layer.h"
#include "Services/RenderCameraInterface.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderServiceInterface.h"

#include <algorithm>
#include <cstdint>

namespace Ostrel
{
Scene* Node::getScene()
{
    // A layer answers its own scene, so a node's scene is the one of its layer.
    return m_layer != nullptr ? m_layer->getScene() : nullptr;
}

gx::vec2f Node::getCameraPosition(const RenderCameraInterface* camera)
{
    // With a layer, the layer places the node on screen for the camera's viewport; without one (or
    // without a camera) the world position is the answer.
    if (m_layer != nullptr && camera != nullptr)
    {
        gx::vec2f position;
        m_layer->calcScreenPosition(position, camera->getViewport(), this);
        return position;
    }
    const gx::vec3f position = getWorldPosition();
    return gx::vec2f(position.x, position.y);
}

void Node::render(const RenderCameraInterface* camera, unsigned int debugMask)
{
    if (!m_renderFlag)
    {
        return;
    }
    const RenderCameraInterface* own = m_renderCamera != nullptr ? m_renderCamera : camera;
    if (!isLocalHide() && !isPersonalTransparent())
    {
        this->_render(own);
    }
    m_children.foreach_slug(
        [this, own, debugMask](Node* child)
        {
            prefetchChild_(child->next_link());
            child->render(own, debugMask);
        });
    if (debugMask != 0)
    {
        // The outline goes through the caller's camera, not the node's own.
        this->_debugRender(camera, debugMask);
    }
}

void Node::prefetchChild_(const Tolvex::intrusive_slug_link* link) const
{
    if (link == m_children.end_link())
    {
        return;
    }
    // The places of the members within a node, taken from this one: the same in every node.
    const auto base = reinterpret_cast<uintptr_t>(static_cast<const Tolvex::intrusive_slug_link*>(this));
    const auto offset = [base](const void* member) { return reinterpret_cast<uintptr_t>(member) - base; };
    const uintptr_t at = reinterpret_cast<uintptr_t>(link);
    const auto fetch = [at](uintptr_t place) { __builtin_prefetch(reinterpret_cast<const void*>(at + place)); };
    // The link, which the walk writes, with the node's table pointer beside it; the render hooks' table
    // with the hide flags; the colour flags; the pass state and what the drawing classes keep behind it.
    __builtin_prefetch(link, 1);
    fetch(offset(static_cast<const Renderable*>(this)));
    fetch(offset(static_cast<const Colorable*>(this)) + sizeof(Colorable) - 1);
    const uintptr_t run = offset(&m_renderCamera);
    for (uintptr_t line = 0; line != 6 * 64; line += 64)
    {
        fetch(run + line);
    }
}

void Node::_hide(bool)
{
    updateRenderFlag_();
}

void Node::_debugRender(const RenderCameraInterface* camera, unsigned int debugMask)
{
    if ((debugMask & DebugMaskBoundingBox) == 0)
    {
        return;
    }
    if (m_debugMaterial == nullptr)
    {
        return;
    }
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr)
    {
        return;
    }
    const gx::box2f box = getTotalBoundingBox();
    const gx::vec2f corners[5] = {
        gx::vec2f(box.minimum.x, box.minimum.y), gx::vec2f(box.maximum.x, box.minimum.y),
        gx::vec2f(box.maximum.x, box.maximum.y), gx::vec2f(box.minimum.x, box.maximum.y),
        gx::vec2f(box.minimum.x, box.minimum.y),
    };
    for (int index = 0; index != 5; ++index)
    {
        m_debugBox[index] =
            RenderVertex2D{gx::vec3f(corners[index], 0.f), 0xFFFFFFFFu, gx::vec2f(), gx::vec2f()};
    }
    render->addRenderLine(camera, m_debugMaterial->getMaterial(0), nullptr, 0, m_debugBox, 5);
}

void Node::_invalidateColor()
{
    m_children.foreach_slug([](Node* child) { child->invalidateColor(); });
    updateRenderFlag_();
}

const ColourValue& Node::getWorldColor()
{
    if (m_parent == nullptr)
    {
        return getLocalColor();
    }
    if (!isInvalidateColor())
    {
        return getCachedWorldColor();
    }
    const ColourValue& parentColor = m_parent->getWorldColor();
    updateWorldColor(parentColor);
    return getCachedWorldColor();
}

ColourValue Node::calcTotalColor()
{
    ColourValue total = getWorldColor();
    const ColourValue& personal = getPersonalColor();
    if (!personal.isIdentity())
    {
        total = total * personal;
    }
    else
    {
        // Never marked as identity, with its packed word recomputed.
        total = ColourValue(total.getR(), total.getG(), total.getB(), total.getA());
    }
    return total;
}

bool Node::isSolidColor()
{
    return getWorldColor().getA() * getPersonalAlpha() == 1.f;
}

void Node::_updateBoundingBox(gx::box2f& boundingBox)
{
    const gx::vec3f position = getWorldPosition();
    boundingBox.minimum = gx::vec2f(position.x, position.y);
    boundingBox.maximum = boundingBox.minimum;
}

gx::box2f Node::getTotalBoundingBox()
{
    gx::box2f total = getBoundingBox();
    m_children.foreach (
        [&total](Node* child)
        {
            if (!child->isCompile() || !child->m_enable)
            {
                return;
            }
            const gx::box2f box = child->getTotalBoundingBox();
            total.minimum.x = std::min(total.minimum.x, box.minimum.x);
            total.minimum.y = std::min(total.minimum.y, box.minimum.y);
            total.maximum.x = std::max(total.maximum.x, box.maximum.x);
            total.maximum.y = std::max(total.maximum.y, box.maximum.y);
        });
    return total;
}
} // namespace Ostrel
