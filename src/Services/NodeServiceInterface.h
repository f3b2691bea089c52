#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
using Tolvex::const_string;

class NodeInterface;

// Makes nodes by type through the prototype service, and parks nodes destroyed while a pass over their
// tree runs under the holder node "Homeless" until they are cleared. Registered as "NodeService".
class NodeServiceInterface : public ServiceInterface
{
public:
    // Makes the holder node; false (and a log line) when none can be made.
    virtual bool initialize() = 0;
    // Destroys every parked node and then the holder.
    virtual void finalize() = 0;

    // A node of the prototype "Node":type with its type and the provider set, or null.
    virtual NodeInterface* createNode(const const_string& type) = 0;
    // Deactivates the node and parks it under the holder; a node that still has a parent stays where it
    // is.
    virtual void addHomeless(NodeInterface* node) = 0;
    // Destroys every parked node.
    virtual void clearHomeless() = 0;

protected:
    ~NodeServiceInterface() = default;
};

OSTREL_SERVICE_KEY(NodeServiceInterface, "NodeService");

bool createNodeManager(NodeServiceInterface** out);
void destroyNodeManager(NodeServiceInterface* service);
} // namespace Ostrel
