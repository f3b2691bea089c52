#pragma once

// What the node-core benchmarks share with their baselines (node_core_bench_baseline.cpp, a translation
// unit of its own so that the baselines see no more of the nodes than a user's code would).

#include "Kernel/Values/Math.h"
#include "Nodes/Node.h"

#include <cstdint>
#include <vector>

namespace Ostrel::Bench
{
// A node with an empty update hook that a baseline may call directly (through the virtual table, as the
// node's own update does: the class is not final).
class BenchNode : public Node
{
public:
    void callUpdate(float current, float timing) { this->_update(current, timing); }

protected:
    void _update(float current, float timing) override;
};

// The same tree held as vectors of its nodes.
struct VectorTree
{
    Node* node = nullptr;
    std::vector<VectorTree> children;
};

// Calls every node's update hook, parent before children, and answers how many were called.
uint32_t updateVectorTree(const VectorTree& tree, float current, float timing);

// Local matrices in parent order (a parent before its children) and each one's parent index (-1 for the
// root): the world matrices computed into a flat array.
struct FlatTree
{
    std::vector<gx::mat4f> local;
    std::vector<int32_t> parent;
    std::vector<gx::mat4f> world;
};

// Computes every world matrix and answers the sum of the world x positions.
float updateFlatTree(FlatTree& tree);
} // namespace Ostrel::Bench
