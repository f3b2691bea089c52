/*
 * Creates scene nodes from prototypes and collects detached nodes for later destruction.
 * initialize makes one holder node; addHomeless hangs nodes under it, clearHomeless destroys them
 * but keeps the holder, and finalize destroys both. createNode does not depend on the holder, so
 * it needs only the prototype service and the constants.
 */
#include "Kernel/Log/Logger.h"
#include "Services/NodeInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Services/Consts.h"

namespace Ostrel
{
namespace
{
class NodeManager final : public ServiceBase<NodeServiceInterface>
{
public:
    NodeManager() = default;
    NodeManager(const NodeManager&) = delete;
    NodeManager& operator=(const NodeManager&) = delete;

    // Covers an owner that did not call finalize; a second call finds no holder and returns.
    ~NodeManager() { finalize(); }

    bool initialize() override
    {
        // A repeated call keeps the existing holder and the nodes parked under it.
        if (m_homeless != nullptr)
        {
            return true;
        }
        NodeInterface* holder = createPlainNode(m_serviceProvider);
        if (holder == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("NodeManager::initialize: can't create the homeless node");
            return false;
        }
        // The holder is never activated, so whatever it holds stays inactive.
        holder->setName(Helper::stringizeString(m_serviceProvider, "Homeless"));
        holder->setType(Helper::stringizeString(m_serviceProvider, "Node"));
        holder->setServiceProvider(m_serviceProvider);
        m_homeless = holder;
        return true;
    }

    void finalize() override
    {
        NodeInterface* holder = m_homeless;
        if (holder == nullptr)
        {
            return;
        }
        // Cleared before anything is destroyed, so an addHomeless reached from a node's
        // destruction is refused instead of adding to a holder that is going away.
        m_homeless = nullptr;
        holder->destroyAllChild();
        holder->destroy();
    }

    NodeInterface* createNode(const const_string& type) override
    {
        PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
        Consts* consts = getService<Consts>(m_serviceProvider);
        Factorable* object = nullptr;
        // A missing service leaves object null and ends in the same log line and null result as an
        // unknown type.
        if (prototypes != nullptr && consts != nullptr)
        {
            object = prototypes->generatePrototype(consts->c_Node, type);
        }
        // The generator returns a Factorable, so the cast checks at run time that the object
        // really is a node.
        NodeInterface* node = object != nullptr ? dynamic_cast<NodeInterface*>(object) : nullptr;
        if (node == nullptr)
        {
            if (object != nullptr)
            {
                // A generator of the node category that makes something else.
                object->destroy();
            }
            LOGGER_ERROR(m_serviceProvider)("NodeManager::createNode: Invalid Node Type '%s'", type.c_str());
            return nullptr;
        }
        node->setType(type);
        node->setServiceProvider(m_serviceProvider);
        return node;
    }

    void addHomeless(NodeInterface* node) override
    {
        if (m_homeless == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("NodeManager::addHomeless: not initialize");
            return;
        }
        // Parking the holder under itself would make it its own child.
        if (node == nullptr || node == m_homeless)
        {
            LOGGER_ERROR(m_serviceProvider)("NodeManager::addHomeless: invalid node");
            return;
        }
        // Runs before the parent check, so a node refused below for having a parent is left
        // attached but inactive.
        node->deactivate();
        NodeInterface* parent = node->getParent();
        if (parent != nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("NodeManager::addHomeless: '%s' have parent '%s'", node->getName().c_str(),
             parent->getName().c_str());
            return;
        }
        // The holder is inactive, so adding the node does not activate it again. From here the
        // holder's destroyAllChild ends the node's life, and callers should not keep using it past
        // the next clearHomeless.
        m_homeless->addChildren(node);
    }

    void clearHomeless() override
    {
        if (m_homeless != nullptr)
        {
            m_homeless->destroyAllChild();
        }
    }

private:
    // Null before initialize and after finalize; addHomeless then logs and leaves the node
    // untouched, while clearHomeless does nothing.
    NodeInterface* m_homeless = nullptr;
};
} // namespace

bool createNodeManager(NodeServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new NodeManager();
    return true;
}

void destroyNodeManager(NodeServiceInterface* service)
{
    // Runs finalize through the destructor, so nodes still parked are destroyed with the service.
    delete static_cast<NodeManager*>(service);
}
} // namespace Ostrel
