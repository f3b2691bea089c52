#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Identity.h"
#include "Kernel/Core/IntrusiveSlugList.h"
#include "Kernel/Core/Resource.h"
#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Nodes/Affectorable.h"
#include "Nodes/BoundingBox.h"
#include "Nodes/Colorable.h"
#include "Nodes/Eventable.h"
#include "Nodes/GlobalHandleAdapter.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/Renderable.h"
#include "Nodes/Transformation3D.h"
#include "Nodes/Updatable.h"
#include "Nodes/Visitor.h"
#include "Script/Scriptable.h"
#include "Services/NodeInterface.h"
#include "Services/RenderVertex2D.h"

#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

class Layer;
class Node;
class RenderCameraInterface;
struct RenderMaterialGroup;
class Scene;
class ServiceProviderInterface;

using TListNodeChild = Tolvex::intrusive_slug_list<Node>;

// The base of every scene-graph object. It owns the ordered child list (children are owned through their
// factories), the life cycle (compile, activate, deactivate, release, destroy), the update and render
// passes, the searches by name and tag, the enable and freeze switches and the debug outline; the rest
// comes from its mixins.
//
// A node's children are active exactly when it is, except disabled children, which stay inactive. A node
// destroyed inside one of its own passes is parked with the node service instead of being freed.
class Node : public Tolvex::intrusive_slug_linked<Node>,
             public NodeInterface,
             public Identity,
             public Resource,
             public GlobalHandleAdapter,
             public Updatable,
             public Renderable,
             public BoundingBox,
             public Transformation3D,
             public Colorable,
             public Affectorable,
             public Visitable,
             public Eventable,
             public Scriptable
{
public:
    // The debug-mask bit that draws the total bounding box.
    static constexpr unsigned int DebugMaskBoundingBox = 4;

    Node();
    // Unlinks the children still listed (without touching them), drops the handlers and the script
    // object and empties every weak handle on the node.
    ~Node();

    // --- The node's virtual operations, in table order. ---
protected:
    bool _destroy() override;

public:
    // Hands the node to the visitor's typed visit of Node, when it has one.
    void visit(Visitor* visitor) override;

protected:
    virtual void _setServiceProvider(ServiceProviderInterface* provider);

public:
    // Stores the layer and passes it to every child.
    virtual void setLayer(Layer* layer);
    // The scene of the node's layer; null without a layer.
    virtual Scene* getScene();

    void render(const RenderCameraInterface* camera, unsigned int debugMask) override;

protected:
    void _hide(bool value) override;
    // With the bounding-box bit of the mask: the total bounding box as a closed white line strip.
    void _debugRender(const RenderCameraInterface* camera, unsigned int debugMask) override;

public:
    // The active flag.
    bool isEnableGlobalHandle() const override;
    Eventable* getGlobalHandleEventable() override;
    Scriptable* getGlobalHandleScriptable() override;

protected:
    // Invalidates every child's colour, then refreshes the render flag.
    void _invalidateColor() override;
    virtual bool _hasChildren(const const_string& name, bool recursive) const;
    virtual Node* _findChildren(const const_string& name, bool recursive) const;
    virtual void _changeParent(Node* oldParent, Node* newParent);
    virtual void _addChildren(Node* child);
    virtual void _removeChildren(Node* child);
    // Registers the enabled global handlers, then fetches the material group "Debug" (failing without).
    virtual bool _activate();
    virtual void _afterActivate();
    // Stops and destroys the affectors, removes the global handlers, forgets the debug material.
    virtual void _deactivate();
    virtual void _afterDeactivate();
    void _invalidateWorldMatrix() override;
    // Logs the refused relation.
    void _refuseRelationTransformation(Transformation3D* relation) override;

public:
    // The resource compile, then the render flag.
    bool compile() override;
    // Deactivates, releases the children, then itself.
    void release() override;

protected:
    // After a successful recompile: the render flag; an enabled node that is not active is activated.
    void _recompileComplete() override;
    // After a failed recompile: the render flag; an enabled active node is deactivated.
    void _recompileFailed() override;
    // Passes the value to every child whose own frozen flag differs from it.
    virtual void _freeze(bool value);

public:
    // Nothing while inactive or frozen; else `_update`, the affectors, then every child.
    void update(float current, float timing) override;

protected:
    void _update(float current, float timing) override;
    PyObject* _embedded() override;
    void _embedding(PyObject* embed) override;
    // Binds the five global-input handlers from the listener (null unbinds them).
    virtual void _setEventListener(PyObject* listener);
    // The world position, as a box of no size.
    void _updateBoundingBox(gx::box2f& boundingBox) override;

    // --- Operations of the node service's interface. ---
public:
    // Stores the provider, then `_setServiceProvider`.
    void setServiceProvider(ServiceProviderInterface* provider) override;
    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }
    ServiceProviderInterface* getGlobalHandleServiceProvider() const override { return m_serviceProvider; }
    ServiceProviderInterface* getAffectorableServiceProvider() const override { return m_serviceProvider; }

    void setName(const const_string& name) override { Identity::setName(name); }
    const const_string& getName() const override { return Identity::getName(); }
    void setType(const const_string& type) override { Identity::setType(type); }

    // Nothing when not active; else `_deactivate`, the children, then `_afterDeactivate`.
    void deactivate() override;
    Node* getParent() const override { return m_parent; }
    bool addChildren(NodeInterface* child) override;
    // Destroys every child through its factory (none is deactivated first).
    void destroyAllChild() override;

    // --- Life cycle. ---
    // Compiles, `_activate`, activates the children, `_afterActivate`; answers the active flag at the end.
    // A node that is not enabled answers true and does nothing.
    bool activate();
    // Enables and, under an active parent or without a parent, activates.
    bool enable();
    void disable();
    bool isEnable() const { return m_enable; }
    bool isActivate() const { return m_active; }
    void freeze(bool value);
    bool isFreeze() const { return m_freeze; }
    // Compiled, active, not hidden and with a visible local alpha: the node and its subtree draw.
    bool isRenderable() const { return m_renderFlag; }

    // --- Children. ---
    bool addChildren(Node* child);
    bool addChildrenFront(Node* child);
    // Inserts the child directly in front of `after`, which must be a child of this node.
    bool addChildrenAfter(Node* child, Node* after);
    // Deactivates the child and detaches it; a node that is not a child is logged.
    void removeChildren(Node* child);
    void removeFromParent();
    // Deactivates and detaches every child without destroying it.
    void removeAllChild();

    Node* findChildren(const const_string& name, bool recursive) const;
    // The first direct child with the tag.
    Node* findTag(const const_string& tag) const;
    bool hasChildren(const const_string& name, bool recursive) const;
    bool emptyChild() const { return m_children.empty(); }

    Layer* getLayer() const { return m_layer; }
    const TListNodeChild& getChildren() const { return m_children; }

    // A camera for this subtree in place of the caller's.
    void setRenderCamera(const RenderCameraInterface* camera) { m_renderCamera = camera; }
    const RenderCameraInterface* getRenderCamera() const { return m_renderCamera; }

    // The script method setEventListener(**kwds), given the call's argument tuple and keywords as they
    // are: binds the handlers the keywords name; a call without keywords logs and binds nothing. Answers
    // a new reference to None.
    PyObject* setEventListener(PyObject* args, PyObject* kwds);
    void removeEventListener();

    // --- Place, colour and box. ---
    gx::vec2f getCameraPosition(const RenderCameraInterface* camera);
    // The local colour times the parent's world colour, cached until invalidated.
    const ColourValue& getWorldColor();
    // The world colour tinted by the personal colour.
    ColourValue calcTotalColor();
    bool isSolidColor();
    // The own box joined with the total boxes of the compiled and enabled children.
    gx::box2f getTotalBoundingBox();

    const RenderMaterialGroup* getDebugMaterial() const { return m_debugMaterial; }
    uint32_t getInvalidationCounter() const { return m_invalidationCounter; }

protected:
    // Depth of the life-cycle and update passes running on the node.
    int32_t getPassCounter() const { return m_passCounter; }
    // The child list for walks that call out (the list may change while they run).
    TListNodeChild& getChildrenList_() { return m_children; }
    void updateRenderFlag_();

public:
    // Raises the node's pass counter for the length of a pass; a node destroyed meanwhile is parked
    // instead of freed, so the pass may go on using it. Public for the walks that run script code on the
    // node from outside it (the stops of its tweens).
    class PassScope
    {
    public:
        explicit PassScope(Node* node) : m_node(node) { ++m_node->m_passCounter; }
        ~PassScope()
        {
            if (--m_node->m_passCounter == 0 && m_node->m_parked)
            {
                m_node->m_parked = false;
            }
        }
        PassScope(const PassScope&) = delete;
        PassScope& operator=(const PassScope&) = delete;

    private:
        Node* m_node;
    };

private:
    friend class NodeWeak;

    // Links the child in front of `position` (null: the end); a reorder when it is already a child.
    void addChild_(Node* position, Node* child);
    void removeChild_(Node* child);
    // The update pass over the children, apart so that the update of a node without children stays small.
    [[gnu::noinline]] void updateChildren_(float current, float timing);
    // Refuses, with a line under the operation's name, a child that is this node or one of its ancestors.
    bool acceptChild_(const char* operation, Node* child) const;
    // The child's parent, relation and layer fields after it left this node's list, and its colour.
    void detachChild_(Node* child);

    // Asks the cache for what the render pass reads of the node behind `link` (a link of this node's
    // child list, which may be its end or a walk's placeholder: it is only used as an address, never
    // read). A render pass over thousands of sprites waits on memory far longer than it works, so the
    // walk fetches the next child while it draws one.
    void prefetchChild_(const Tolvex::intrusive_slug_link* link) const;

protected:
    ServiceProviderInterface* m_serviceProvider = nullptr;

private:
    Layer* m_layer = nullptr;
    Node* m_parent = nullptr;

protected:
    // Counted by the 3D camera; reset by `deactivate`.
    uint32_t m_invalidationCounter = 0;

private:
    // Set from the start of the node's destruction until it is freed.
    bool m_destroying = false;
    const RenderMaterialGroup* m_debugMaterial = nullptr;
    RenderVertex2D m_debugBox[5] = {};
    // The weak handles that point at the node.
    Tolvex::intrusive_slug_list<NodeWeak> m_weaks;

    // What every update and render pass reads of every node comes last, in one short run, and the
    // classes that draw keep what their own draw reads first among their members, right behind it
    // (`prefetchChild_` fetches the run and the lines that follow it).
    const RenderCameraInterface* m_renderCamera = nullptr;
    TListNodeChild m_children;
    int32_t m_passCounter = 0;
    bool m_active = false;
    bool m_enable = true;
    bool m_freeze = false;
    bool m_renderFlag = false;
    // Handed to the node service by a destroy inside the passes still running on it.
    bool m_parked = false;
    // Set while `deactivate` runs: the node still counts as active for its children's walk, but a child
    // that its handlers add or enable meanwhile is not activated under it.
    bool m_deactivating = false;
};
} // namespace Ostrel
