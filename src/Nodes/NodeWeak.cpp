/*
 * Moves a handle between nodes' lists together with its pointer.
 */
#include "Nodes/NodeWeak.h"

#include "Nodes/Node.h"

namespace Ostrel
{
void NodeWeak::reset(Node* node)
{
    if (node == m_node)
    {
        return;
    }
    // The old list must release the link before another takes it.
    unlink();
    m_node = node;
    if (node != nullptr)
    {
        node->m_weaks.push_back(this);
    }
}

void NodeWeak::forget_()
{
    unlink();
    m_node = nullptr;
}
} // namespace Ostrel
