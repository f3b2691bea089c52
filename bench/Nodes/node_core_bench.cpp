// The node core per frame, each against the baseline a user would write instead
// (node_core_bench_baseline.cpp):
// - one update pass over a root with 100 children of 100 children each (10 101 active nodes, empty update
//   hooks) against a recursive walk of the same nodes held in vectors, calling the same hook;
// - moving the root of 10 000 nodes in three levels (a root, 99 children, 100 grandchildren each) and
//   reading every world position, against the same matrices computed into a flat array in parent order.

#include "Kernel/Core/FactoryPool.h"
#include "NodeBenchServices.h"
#include "NodeCoreBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// A tree of bench nodes with `fanout[level]` children under each node of a level, mirrored as vectors.
class Forest
{
public:
    Forest(ServiceProviderInterface* provider, const std::vector<int>& fanout) : m_provider(provider)
    {
        m_root = make_(-1);
        m_mirror.node = m_root;
        grow_(0, m_mirror, fanout, 0);
        if (!m_root->enable())
        {
            std::fprintf(stderr, "bench_nodes_core: the tree does not activate\n");
            std::abort();
        }
    }
    ~Forest() { m_root->destroy(); }
    Forest(const Forest&) = delete;
    Forest& operator=(const Forest&) = delete;

    Node* root() const { return m_root; }
    const VectorTree& mirror() const { return m_mirror; }
    // Every node, a parent before its children.
    const std::vector<Node*>& nodes() const { return m_nodes; }
    const std::vector<int32_t>& parents() const { return m_parents; }

private:
    Node* make_(int32_t parent)
    {
        auto* node = static_cast<Node*>(m_factory.createObject());
        node->setServiceProvider(m_provider);
        m_nodes.push_back(node);
        m_parents.push_back(parent);
        return node;
    }

    void grow_(int32_t nodeIndex, VectorTree& mirror, const std::vector<int>& fanout, size_t level)
    {
        if (level == fanout.size())
        {
            return;
        }
        mirror.children.resize(static_cast<size_t>(fanout[level]));
        std::vector<int32_t> indices;
        for (VectorTree& childMirror : mirror.children)
        {
            indices.push_back(static_cast<int32_t>(m_nodes.size()));
            childMirror.node = make_(nodeIndex);
            mirror.node->addChildren(childMirror.node);
        }
        for (size_t index = 0; index != mirror.children.size(); ++index)
        {
            grow_(indices[index], mirror.children[index], fanout, level + 1);
        }
    }

    ServiceProviderInterface* m_provider;
    FactoryPool<BenchNode, 128> m_factory;
    Node* m_root = nullptr;
    VectorTree m_mirror;
    std::vector<Node*> m_nodes;
    std::vector<int32_t> m_parents;
};

void BM_NodeUpdatePass10101(benchmark::State& state)
{
    Services services;
    Forest forest(services.provider(), {100, 100});
    for (auto _ : state)
    {
        forest.root()->update(0.f, 16.f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(forest.nodes().size()));
}
BENCHMARK(BM_NodeUpdatePass10101);

void BM_BaselineVectorTreeUpdate10101(benchmark::State& state)
{
    Services services;
    Forest forest(services.provider(), {100, 100});
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(updateVectorTree(forest.mirror(), 0.f, 16.f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(forest.nodes().size()));
}
BENCHMARK(BM_BaselineVectorTreeUpdate10101);

// Gives every node a small pose of its own, so that every matrix product does real work.
void pose(const std::vector<Node*>& nodes)
{
    for (size_t index = 0; index != nodes.size(); ++index)
    {
        Node* node = nodes[index];
        const float step = static_cast<float>(index % 17);
        node->setLocalPosition(gx::vec3f(step, 2.f * step, 0.f));
        node->setOrigin(gx::vec3f(1.f, 1.f, 0.f));
        node->setScale(gx::vec3f(1.f + step * 0.01f, 1.f, 1.f));
        node->setAngle(step * 0.1f);
    }
}

void BM_NodeMoveRootAndReadWorld10000(benchmark::State& state)
{
    Services services;
    Forest forest(services.provider(), {99, 100});
    pose(forest.nodes());
    const std::vector<Node*>& nodes = forest.nodes();
    float x = 0.f;
    for (auto _ : state)
    {
        x = x == 0.f ? 5.f : 0.f;
        forest.root()->setLocalPosition(gx::vec3f(x, 0.f, 0.f));
        float sum = 0.f;
        for (Node* node : nodes)
        {
            sum += node->getWorldPosition().x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_NodeMoveRootAndReadWorld10000);

void BM_BaselineFlatWorldMatrices10000(benchmark::State& state)
{
    Services services;
    Forest forest(services.provider(), {99, 100});
    pose(forest.nodes());
    // The same local matrices, with their parents' indices, in the nodes' order (parents first); the root's
    // two poses are computed once, as a user's code would keep them.
    FlatTree flat;
    const std::vector<Node*>& nodes = forest.nodes();
    for (Node* node : nodes)
    {
        flat.local.push_back(node->getLocalMatrix());
    }
    flat.parent = forest.parents();
    flat.world.resize(flat.local.size());
    gx::mat4f rootPoses[2];
    for (int index = 0; index != 2; ++index)
    {
        forest.root()->setLocalPosition(gx::vec3f(index == 0 ? 5.f : 0.f, 0.f, 0.f));
        rootPoses[index] = forest.root()->getLocalMatrix();
    }
    int frame = 0;
    for (auto _ : state)
    {
        flat.local[0] = rootPoses[frame++ & 1];
        benchmark::DoNotOptimize(updateFlatTree(flat));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_BaselineFlatWorldMatrices10000);
} // namespace
