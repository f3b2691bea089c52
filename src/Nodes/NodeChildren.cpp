// The child list of a node: inserts, moves and removals with their notifications, and the searches.

#include "Nodes/Node.h"

#include "Kernel/Log/Logger.h"

namespace Ostrel
{
bool Node::addChildren(NodeInterface* child)
{
    return addChildren(static_cast<Node*>(child));
}

bool Node::addChildren(Node* child)
{
    if (child == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Node::addChildren '%s' invalid add NULL node", getName().c_str());
        return false;
    }
    if (!acceptChild_("Node::addChildren", child))
    {
        return false;
    }
    addChild_(nullptr, child);
    return true;
}

bool Node::addChildrenFront(Node* child)
{
    if (child == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node::addChildrenFront '%s' invalid add NULL node", getName().c_str());
        return false;
    }
    if (!acceptChild_("Node::addChildrenFront", child))
    {
        return false;
    }
    addChild_(m_children.front(), child);
    return true;
}

bool Node::addChildrenAfter(Node* child, Node* after)
{
    if (child == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node::addChildrenAfter '%s' invalid add NULL node (node)", getName().c_str());
        return false;
    }
    if (after == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node::addChildrenAfter '%s' invalid add NULL node (after)", getName().c_str());
        return false;
    }
    if (after->m_parent != this)
    {
        return false;
    }
    if (!acceptChild_("Node::addChildrenAfter", child))
    {
        return false;
    }
    addChild_(after, child);
    return true;
}

bool Node::acceptChild_(const char* operation, Node* child) const
{
    for (const Node* node = this; node != nullptr; node = node->m_parent)
    {
        if (node == child)
        {
            // The node would become its own descendant, and every walk over the tree would never end.
            LOGGER_ERROR(m_serviceProvider)
            ("%s '%s' invalid add '%s': it is this node or one of its parents", operation, getName().c_str(),
             child->getName().c_str());
            return false;
        }
    }
    return true;
}

void Node::addChild_(Node* position, Node* child)
{
    PassScope pass(child);
    if (child->m_parent == this)
    {
        // A reorder: only the place in the list changes.
        if (position != child)
        {
            TListNodeChild::erase(child);
            m_children.insert(position, child);
        }
        return;
    }
    Node* oldParent = child->m_parent;
    if (oldParent != nullptr)
    {
        oldParent->removeChild_(child);
    }
    m_children.insert(position, child);
    child->setLayer(m_layer);
    child->m_parent = this;
    child->setRelationTransformation(this);
    // The world colour cached under the old parent (or none) no longer holds.
    child->invalidateColor();
    {
        // The child's hook may call out ("onSubScene"): a script that destroys this node meanwhile parks
        // it, so that the addition may go on.
        PassScope self(this);
        child->_changeParent(oldParent, this);
    }
    if (child->m_parent != this)
    {
        // The hook took the child away again, or put it elsewhere: the addition ends there.
        return;
    }
    // The parent hears of the child before the child's activity follows it, so that the child's
    // activation finds what the parent sets up for it (a layer's scene).
    this->_addChildren(child);
    // A node being deactivated counts as inactive here: its walk over its children may have passed the
    // place the child takes.
    const bool active = m_active && !m_deactivating;
    if (active && !child->m_active)
    {
        child->activate();
    }
    else if (!active && child->m_active)
    {
        child->deactivate();
    }
    child->invalidateWorldMatrix();
}

void Node::removeChild_(Node* child)
{
    this->_removeChildren(child);
    child->m_parent = nullptr;
    child->setRelationTransformation(nullptr);
    child->invalidateColor();
    child->_changeParent(this, nullptr);
    child->setLayer(nullptr);
    TListNodeChild::erase(child);
}

void Node::detachChild_(Node* child)
{
    child->m_parent = nullptr;
    child->setRelationTransformation(nullptr);
    child->_changeParent(this, nullptr);
}

void Node::removeChildren(Node* child)
{
    if (child == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node::removeChildren %s invalid remove NULL node", getName().c_str());
        return;
    }
    if (child->m_parent != this)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node::removeChildren %s not found children %s", getName().c_str(), child->getName().c_str());
        return;
    }
    child->deactivate();
    if (child->m_parent == this)
    {
        removeChild_(child);
    }
}

void Node::removeFromParent()
{
    if (m_parent == nullptr)
    {
        return;
    }
    m_parent->removeChildren(this);
}

void Node::removeAllChild()
{
    // A child's deactivation runs script code that may destroy this node: it is parked rather than freed
    // under the walk over its children.
    PassScope pass(this);
    // Each child leaves the list as soon as it has no parent: the deactivation of the next ones runs script
    // code that may put it into another node, which must find it in no list.
    m_children.foreach_slug(
        [this](Node* child)
        {
            child->deactivate();
            if (child->m_parent != this)
            {
                return true;
            }
            child->m_parent = nullptr;
            TListNodeChild::erase(child);
            child->setRelationTransformation(nullptr);
            child->invalidateColor();
            child->_changeParent(this, nullptr);
            child->setLayer(nullptr);
            return true;
        });
}

void Node::setLayer(Layer* layer)
{
    m_layer = layer;
    m_children.foreach_slug([layer](Node* child) { child->setLayer(layer); });
}

Node* Node::findChildren(const const_string& name, bool recursive) const
{
    if (Node* direct = m_children.find_if([&name](const Node* child) { return child->getName() == name; }))
    {
        return direct;
    }
    if (recursive)
    {
        Node* found = nullptr;
        m_children.find_if(
            [&name, &found](const Node* child)
            {
                found = child->findChildren(name, true);
                return found != nullptr;
            });
        if (found != nullptr)
        {
            return found;
        }
    }
    return this->_findChildren(name, recursive);
}

Node* Node::findTag(const const_string& tag) const
{
    return m_children.find_if([&tag](const Node* child) { return child->getTag() == tag; });
}

bool Node::hasChildren(const const_string& name, bool recursive) const
{
    if (m_children.find_if([&name](const Node* child) { return child->getName() == name; }) != nullptr)
    {
        return true;
    }
    if (recursive)
    {
        if (m_children.find_if([&name](const Node* child) { return child->hasChildren(name, true); }) !=
            nullptr)
        {
            return true;
        }
    }
    return this->_hasChildren(name, recursive);
}
} // namespace Ostrel
