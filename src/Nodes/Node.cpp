#include "Nodes/Node.h"

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/ScriptServiceInterface.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"
#include "Services/RenderMaterialServiceInterface.h"

#include <utility>

namespace Ostrel
{
namespace
{
// The plain nodes of createPlainNode (the node service's holder of homeless nodes among them).
FactoryPool<Node, 32>& plainNodes()
{
    static FactoryPool<Node, 32> s_factory;
    return s_factory;
}
} // namespace

NodeInterface* createPlainNode(ServiceProviderInterface* provider)
{
    auto* node = static_cast<Node*>(plainNodes().createObject());
    node->setServiceProvider(provider);
    return node;
}

Node::Node() = default;

Node::~Node()
{
    // Weak handles learn first, while the node is still whole.
    m_weaks.foreach_slug(
        [](NodeWeak* weak)
        {
            weak->forget_();
            return true;
        });
    // The child list unlinks what is still in it, the event table drops its handlers and the script
    // object is let go by the bases' destructors.
}

// --- The node's virtual operations. ---

bool Node::_destroy()
{
    if (m_destroying)
    {
        // A handler that this destruction runs (a child's "onDestroy") destroys the node again: the
        // destruction under way frees it.
        return false;
    }
    if (m_passCounter > 0)
    {
        // Inside one of its own passes: parked until the node service clears its homeless nodes. Once
        // is enough: a hook that destroys again while the parking deactivates the node changes nothing.
        if (m_parked)
        {
            return false;
        }
        NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
        if (nodes == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Node::_destroy '%s' destroyed inside its own pass without a node service to keep it",
             getName().c_str());
            return false;
        }
        m_parked = true;
        nodes->addHomeless(this);
        return false;
    }
    m_destroying = true;
    release();
    // The deactivation stops the affectors of an active node; those a script added to a node that was
    // not active go back to their factories here, inside a pass: a stop's callback that destroys the node
    // again parks it instead of freeing it under the walk.
    {
        PassScope pass(this);
        stopAllAffectors();
    }
    destroyAllChild();
    if (m_parent != nullptr)
    {
        m_parent->removeChildren(this);
    }
    // Handlers left registered by a failed activation must not outlive the node in the global handle
    // system.
    deactivateGlobalHandle_();
    clearEmbed();
    return true;
}

void Node::visit(Visitor* visitor)
{
    auto* concrete = dynamic_cast<ConcreteVisitor<Node>*>(visitor);
    if (concrete == nullptr)
    {
        return;
    }
    concrete->accept(this);
}

void Node::_setServiceProvider(ServiceProviderInterface*) {}

bool Node::isEnableGlobalHandle() const
{
    return m_active;
}

Eventable* Node::getGlobalHandleEventable()
{
    return this;
}

Scriptable* Node::getGlobalHandleScriptable()
{
    return this;
}

bool Node::_hasChildren(const const_string&, bool) const
{
    return false;
}

Node* Node::_findChildren(const const_string&, bool) const
{
    return nullptr;
}

void Node::_changeParent(Node*, Node*) {}

void Node::_addChildren(Node*) {}

void Node::_removeChildren(Node*) {}

bool Node::_activate()
{
    activateGlobalHandle_();
    const RenderMaterialGroup* material = nullptr;
    if (auto* materials = getService<RenderMaterialServiceInterface>(m_serviceProvider); materials != nullptr)
    {
        Consts* consts = getService<Consts>(m_serviceProvider);
        const const_string debug =
            consts != nullptr ? consts->c_Debug : Helper::stringizeString(m_serviceProvider, "Debug");
        material = materials->getMaterialGroup(debug);
    }
    if (material == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node::_activate %s m_debugMaterial Debug not found", getName().c_str());
        return false;
    }
    m_debugMaterial = material;
    return true;
}

void Node::_afterActivate() {}

void Node::_deactivate()
{
    stopAllAffectors();
    deactivateGlobalHandle_();
    m_debugMaterial = nullptr;
}

void Node::_afterDeactivate() {}

void Node::_invalidateWorldMatrix() {}

void Node::_refuseRelationTransformation(Transformation3D* relation)
{
    const auto* other = dynamic_cast<const Node*>(relation);
    LOGGER_ERROR(m_serviceProvider)
    ("Node::setRelationTransformation '%s' invalid relation '%s': it is this node or relates to it",
     getName().c_str(), other != nullptr ? other->getName().c_str() : "");
}

bool Node::compile()
{
    PassScope pass(this);
    const bool compiled = Resource::compile();
    updateRenderFlag_();
    return compiled;
}

void Node::release()
{
    PassScope pass(this);
    if (m_active)
    {
        deactivate();
    }
    m_children.foreach_slug([](Node* child) { child->release(); });
    Resource::release();
    updateRenderFlag_();
}

void Node::_recompileComplete()
{
    updateRenderFlag_();
    if (m_enable && !m_active)
    {
        activate();
    }
}

void Node::_recompileFailed()
{
    updateRenderFlag_();
    if (m_enable && m_active)
    {
        deactivate();
    }
}

void Node::_freeze(bool value)
{
    m_children.foreach_slug(
        [value](Node* child)
        {
            if (child->m_freeze != value)
            {
                child->_freeze(value);
            }
        });
}

void Node::update(float current, float timing)
{
    if (!m_active || m_freeze)
    {
        return;
    }
    PassScope pass(this);
    this->_update(current, timing);
    if (hasAffectors())
    {
        updateAffectors(current, timing);
    }
    if (!m_children.empty())
    {
        updateChildren_(current, timing);
    }
}

void Node::updateChildren_(float current, float timing)
{
    m_children.foreach_slug([current, timing](Node* child) { child->update(current, timing); });
}

void Node::_update(float, float) {}

PyObject* Node::_embedded()
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script == nullptr)
    {
        return nullptr;
    }
    return script->wrap(getType(), this);
}

void Node::_embedding(PyObject*) {}

void Node::_setEventListener(PyObject* listener)
{
    setEventListener_(listener);
}

// --- Provider and life cycle. ---

void Node::setServiceProvider(ServiceProviderInterface* provider)
{
    m_serviceProvider = provider;
    this->_setServiceProvider(provider);
}

bool Node::activate()
{
    if (!m_enable)
    {
        return true;
    }
    // The whole activation is a pass, compile and `_activate` included: a hook that destroys the node
    // parks it rather than freeing it under this call.
    PassScope pass(this);
    if (!compile())
    {
        return false;
    }
    if (m_active)
    {
        return true;
    }
    // A node destroyed by its own compile or `_activate` was parked before it was active, so the parking
    // could not deactivate it: it does not activate, and what `_activate` set up is taken down again.
    if (m_parked || !this->_activate())
    {
        return false;
    }
    m_active = true;
    updateRenderFlag_();
    if (m_parked)
    {
        deactivate();
        return false;
    }
    m_children.foreach_slug([](Node* child) { child->activate(); });
    this->_afterActivate();
    return m_active;
}

void Node::deactivate()
{
    if (!m_active)
    {
        return;
    }
    PassScope pass(this);
    const bool outer = std::exchange(m_deactivating, true);
    m_invalidationCounter = 0;
    this->_deactivate();
    m_children.foreach_slug([](Node* child) { child->deactivate(); });
    m_active = false;
    updateRenderFlag_();
    this->_afterDeactivate();
    m_deactivating = outer;
}

bool Node::enable()
{
    if (m_active)
    {
        return true;
    }
    m_enable = true;
    // A parent that is being deactivated takes no newly active child: its walk may have passed it.
    if (m_parent == nullptr || (m_parent->m_active && !m_parent->m_deactivating))
    {
        return activate();
    }
    return true;
}

void Node::disable()
{
    PassScope pass(this);
    deactivate();
    m_enable = false;
}

void Node::freeze(bool value)
{
    if (m_freeze == value)
    {
        return;
    }
    m_freeze = value;
    this->_freeze(value);
}

void Node::destroyAllChild()
{
    // A child's destruction runs script code (its "onDestroy", its deactivation) that may destroy this node:
    // it is parked rather than freed under the walk over its children.
    PassScope pass(this);
    m_children.foreach_slug(
        [this](Node* child)
        {
            detachChild_(child);
            TListNodeChild::erase(child);
            child->destroy();
            return true;
        });
}

PyObject* Node::setEventListener(PyObject*, PyObject* kwds)
{
    if (kwds == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Node %s setEventListener wait kwds", getName().c_str());
        return Sapline::ret_none();
    }
    this->_setEventListener(kwds);
    return Sapline::ret_none();
}

void Node::removeEventListener()
{
    this->_setEventListener(nullptr);
}

void Node::updateRenderFlag_()
{
    m_renderFlag = isCompile() && m_active && !isHide() && !isLocalTransparent();
}
} // namespace Ostrel
