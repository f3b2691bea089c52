/*
 * Ties a layer to its scene and works out how its nodes lie on screen. The scene is held in a weak
 * handle that setScene fills and _changeParent clears; getScene reads it for the other methods.
 */
#include "Nodes/Layer.h"

#include "Nodes/Scene.h"

namespace Ostrel
{
Layer::Layer()
{
    Node::setLayer(this);
}

void Layer::setLayer(Layer*)
{
    Node::setLayer(this);
}

Scene* Layer::getScene()
{
    return static_cast<Scene*>(m_scene.get());
}

void Layer::setMain(bool main)
{
    m_main = main;
    if (Scene* scene = getScene(); scene != nullptr)
    {
        scene->setMainLayer(this);
    }
}

void Layer::setScene(Scene* scene)
{
    m_scene = scene;
}

bool Layer::testBoundingBox(const gx::vec2f& offset, const gx::box2f& a, const gx::box2f& b) const
{
    // The comparisons are strict: with A from 0 to 10 and B from 0 to 5, an offset of 10 still
    // overlaps and 11 does not.
    if (b.minimum.x + offset.x > a.maximum.x || a.minimum.x > b.maximum.x + offset.x)
    {
        return false;
    }
    if (b.minimum.y + offset.y > a.maximum.y || a.minimum.y > b.maximum.y + offset.y)
    {
        return false;
    }
    return true;
}

void Layer::calcScreenPosition(gx::vec2f& out, const Viewport& viewport, Node* node) const
{
    const gx::vec3f position = node->getWorldPosition();
    out = gx::vec2f(position.x - viewport.begin.x, position.y - viewport.begin.y);
}

void Layer::_changeParent(Node* oldParent, Node* newParent)
{
    Node::_changeParent(oldParent, newParent);
    Scene* scene = getScene();
    // Leaving a parent that is not the recorded scene changes nothing here.
    if (scene == nullptr || oldParent != scene)
    {
        return;
    }
    if (scene->getMainLayer() == this)
    {
        scene->setMainLayer(nullptr);
    }
    m_scene = nullptr;
}

void Layer::_updateBoundingBox(gx::box2f&) {}
} // namespace Ostrel
