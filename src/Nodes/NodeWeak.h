#pragma once

#include "Kernel/Core/IntrusiveSlugList.h"

namespace Ostrel
{
class Node;

// A handle on a node that does not own it: linked into the node while it points at it, and emptied when
// the node dies, so a holder finds null instead of a dangling pointer.
class NodeWeak final : public Tolvex::intrusive_slug_linked<NodeWeak>
{
public:
    NodeWeak() = default;
    explicit NodeWeak(Node* node) { reset(node); }
    NodeWeak(const NodeWeak& other) { reset(other.m_node); }
    NodeWeak& operator=(const NodeWeak& other)
    {
        reset(other.m_node);
        return *this;
    }
    NodeWeak& operator=(Node* node)
    {
        reset(node);
        return *this;
    }
    ~NodeWeak() { reset(nullptr); }

    // Points at the node (null empties the handle).
    void reset(Node* node);
    Node* get() const { return m_node; }
    Node* operator->() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }

private:
    friend class Node;
    // Called by the dying node.
    void forget_();

    Node* m_node = nullptr;
};
} // namespace Ostrel
