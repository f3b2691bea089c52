#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/NodeWeak.h"
#include "Script/ScriptHolders.h"

namespace Ostrel
{
class Node;

// Two nodes tied together at a fixed offset in the plane (right minus left, in local positions): when one
// of them was moved the other follows at the next settling pass, and when both were moved the pair is
// re-centred between them. An error under half a unit is left alone.
//
// The join does not own its nodes: it holds them through weak handles, and once either node has died it
// is inert (`isValid` false) and its holder drops it.
class Join
{
public:
    Join(Node* left, Node* right, const gx::vec2f& offset);
    // Empties the script objects made around the join.
    ~Join();
    Join(const Join&) = delete;
    Join& operator=(const Join&) = delete;

    // Records both nodes' positions and, when right − left is off the offset, moves the right node to
    // left + offset (z 0); the recorded right position stays the one read before the move.
    void initialize();
    // One settling step: true when it moved a node. False, touching nothing, once a node has died.
    bool update();

    // Both nodes still live.
    bool isValid() const { return m_left && m_right; }
    // Null once the node has died.
    Node* getLeft() const { return m_left.get(); }
    Node* getRight() const { return m_right.get(); }
    const gx::vec2f& getOffset() const { return m_offset; }

    // The script objects made around the join, emptied when it dies.
    ScriptHolders& getScriptHolders() { return m_scriptHolders; }

private:
    NodeWeak m_left;
    NodeWeak m_right;
    gx::vec2f m_leftPosition;
    gx::vec2f m_rightPosition;
    gx::vec2f m_offset;
    ScriptHolders m_scriptHolders;
};
} // namespace Ostrel
