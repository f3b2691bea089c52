// The baselines a user would write instead: a recursive walk of vectors calling the same update hook, and
// world matrices computed into a flat array in parent order.

#include "NodeCoreBench.h"

namespace Ostrel::Bench
{
void BenchNode::_update(float, float) {}

uint32_t updateVectorTree(const VectorTree& tree, float current, float timing)
{
    static_cast<BenchNode*>(tree.node)->callUpdate(current, timing);
    uint32_t count = 1;
    for (const VectorTree& child : tree.children)
    {
        count += updateVectorTree(child, current, timing);
    }
    return count;
}

float updateFlatTree(FlatTree& tree)
{
    float sum = 0.f;
    const size_t count = tree.local.size();
    for (size_t index = 0; index != count; ++index)
    {
        const int32_t parent = tree.parent[index];
        tree.world[index] = parent < 0 ? tree.local[index] : tree.local[index] * tree.world[parent];
        sum += tree.world[index].m[12];
    }
    return sum;
}
} // namespace Ostrel::Bench
