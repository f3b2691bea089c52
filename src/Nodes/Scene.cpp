/*
 * Passes the application's focus and mouse notifications down a tree of scenes and keeps a scene's
 * links to its parent scene and main layer. A notification asks the scene's own script handler
 * first and goes on to the sub-scenes unless that handler answers true. The links are made as
 * nodes are attached: `_changeParent` sets the parent scene from the child's side, `_addChildren`
 * gives a layer its scene from the parent's side.
 */
#include "Nodes/Scene.h"

#include "Nodes/EventableCall.h"
#include "Nodes/Layer.h"
#include "Script/Sapline/SaplineKernel.h"

namespace Ostrel
{
Scene* Scene::getScene()
{
    return this;
}

Scene* Scene::getParentScene() const
{
    return static_cast<Scene*>(m_parentScene.get());
}

Layer* Scene::getMainLayer() const
{
    return static_cast<Layer*>(m_mainLayer.get());
}

void Scene::setMainLayer(Layer* layer)
{
    m_mainLayer = layer;
}

template <class F> void Scene::relay_(int32_t event, PyObject* argument, F&& forward)
{
    // A handler that destroys the scene meanwhile parks it, so that the relay may go on.
    PassScope pass(this);
    bool handled = false;
    EventableCallReturn<bool> call(m_serviceProvider, event, getEvent(event));
    if (argument != nullptr)
    {
        call.call(handled, false, "(O)", argument);
    }
    else
    {
        call.call(handled, false, "()");
    }
    if (handled)
    {
        return;
    }
    // A sub-scene receives the public notification, so it asks its own handler before going
    // deeper. A true answer ends just that branch: with sub-scenes A and B, a true from A leaves
    // A's children out while B is still asked.
    getChildrenList_().foreach_slug(
        [&forward](Node* child)
        {
            if (auto* scene = dynamic_cast<Scene*>(child); scene != nullptr)
            {
                forward(scene);
            }
        });
}

void Scene::onAppMouseLeave()
{
    relay_(EVENT_APP_MOUSE_LEAVE, nullptr, [](Scene* scene) { scene->onAppMouseLeave(); });
}

void Scene::onAppMouseEnter()
{
    relay_(EVENT_APP_MOUSE_ENTER, nullptr, [](Scene* scene) { scene->onAppMouseEnter(); });
}

void Scene::onFocus(bool focus)
{
    relay_(EVENT_FOCUS, Sapline::get_bool(focus), [focus](Scene* scene) { scene->onFocus(focus); });
}

void Scene::_setEventListener(PyObject* listener)
{
    Entity::_setEventListener(listener);
    registerEvent(EVENT_APP_MOUSE_LEAVE, "onAppMouseLeave", listener);
    registerEvent(EVENT_APP_MOUSE_ENTER, "onAppMouseEnter", listener);
    registerEvent(EVENT_FOCUS, "onFocus", listener);
    registerEvent(EVENT_ON_SUB_SCENE, "onSubScene", listener);
}

void Scene::_changeParent(Node* oldParent, Node* newParent)
{
    Entity::_changeParent(oldParent, newParent);
    // A removal returns before `m_parentScene` is written, which is what keeps the last parent
    // scene known.
    if (newParent == nullptr)
    {
        return;
    }
    Scene* parentScene = newParent->getScene();
    // Stored before the handler runs, so `getParentScene` already answers the new scene inside
    // "onSubScene".
    m_parentScene = parentScene;
    if (parentScene == nullptr)
    {
        return;
    }
    PyObject* handler = getEvent(EVENT_ON_SUB_SCENE);
    if (handler == nullptr)
    {
        return;
    }
    // A parent scene without a script object (its type has no class wrapper, logged by the script
    // service) cannot be handed over.
    PyObject* embed = parentScene->getEmbed();
    if (embed == nullptr)
    {
        return;
    }
    EventableCall(m_serviceProvider, EVENT_ON_SUB_SCENE, handler).call("(O)", embed);
}

void Scene::_addChildren(Node* child)
{
    Entity::_addChildren(child);
    auto* layer = dynamic_cast<Layer*>(child);
    if (layer == nullptr)
    {
        return;
    }
    layer->setScene(this);
    if (layer->isMain())
    {
        setMainLayer(layer);
    }
}
} // namespace Ostrel
