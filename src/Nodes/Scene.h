#pragma once

#include "Nodes/Entity.h"
#include "Nodes/NodeWeak.h"

namespace Ostrel
{
class Layer;

// The entity at the root of what the player shows: it knows its main layer and the scene it was placed
// in, and passes the application's focus and mouse notifications down to its sub-scenes.
class Scene : public Entity
{
public:
    // The scene itself.
    Scene* getScene() override;

    // The scene of the parent the scene was last placed under, while that scene lives; a scene taken
    // out of its parent keeps reporting it.
    Scene* getParentScene() const;
    bool hasParentScene() const { return getParentScene() != nullptr; }
    Layer* getMainLayer() const;
    void setMainLayer(Layer* layer);

    // Each asks its handler ("onAppMouseLeave", "onAppMouseEnter", "onFocus" with the focus flag) for a
    // truth value, false without one; a true answer ends the notification, otherwise every direct child
    // that is a scene receives it, in child order. A handler that destroys a scene of the relay parks it.
    void onAppMouseLeave();
    void onAppMouseEnter();
    void onFocus(bool focus);

protected:
    // The node's (the global-input handlers), then "onAppMouseLeave", "onAppMouseEnter", "onFocus" and
    // "onSubScene".
    void _setEventListener(PyObject* listener) override;
    // Under a new parent the parent scene becomes the parent's scene, and "onSubScene" hears it (when
    // there is one); a removal keeps it.
    void _changeParent(Node* oldParent, Node* newParent) override;
    // A layer added becomes this scene's layer, and its main layer when it is marked main.
    void _addChildren(Node* child) override;

private:
    // Asks the event's handler (with the argument, when not null) and, unless it answered true, forwards the
    // notification to every direct child that is a scene.
    template <class F> void relay_(int32_t event, PyObject* argument, F&& forward);

    NodeWeak m_parentScene;
    NodeWeak m_mainLayer;
};
} // namespace Ostrel
