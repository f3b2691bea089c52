#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factorable.h"

namespace Ostrel
{
using Tolvex::const_string;

class ServiceProviderInterface;

// What the node service needs of a scene-graph node. The scene graph's node base implements it.
class NodeInterface : public Factorable
{
public:
    virtual void setServiceProvider(ServiceProviderInterface* provider) = 0;

    virtual void setName(const const_string& name) = 0;
    virtual const const_string& getName() const = 0;
    virtual void setType(const const_string& type) = 0;

    // Deactivates the node and its whole subtree; safe on a node that is not active.
    virtual void deactivate() = 0;
    // Null when the node is detached.
    virtual NodeInterface* getParent() const = 0;
    // Appends the node as the last child; a child of a parent that is not active is not activated.
    virtual bool addChildren(NodeInterface* node) = 0;
    // Destroys every child, each through its own factory.
    virtual void destroyAllChild() = 0;

protected:
    ~NodeInterface() = default;
};

// A plain node made by a factory, without a prototype, with the provider set; null when none can be
// made. Defined by the scene graph next to its node base.
NodeInterface* createPlainNode(ServiceProviderInterface* provider);
} // namespace Ostrel
