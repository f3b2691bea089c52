// Tweens per frame: one update pass over a root with 1 000 children, each running a linear move, against
// the loop a user would write instead: 1 000 linear interpolators stepped by hand, each value set as the
// local position of its node (nodes of the same kind, under a root of their own).

#include "Kernel/Core/FactoryPool.h"
#include "NodeBenchServices.h"
#include "Nodes/NodeAffectors.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int MoverCount = 1000;
constexpr float Frame = 16.f;
// Far and long enough that no move ends while the benchmark runs, and that every step moves a node by
// more than the smallest change a position takes (0.016 units).
const gx::vec3f Target(1.0e6f, 1.0e6f, 0.f);
constexpr float Seconds = 1.0e6f;

// An active root with its movers.
class Movers
{
public:
    explicit Movers(ServiceProviderInterface* provider)
    {
        m_root = make_(provider);
        for (int index = 0; index != MoverCount; ++index)
        {
            Node* mover = make_(provider);
            m_root->addChildren(mover);
            m_movers.push_back(mover);
        }
        if (!m_root->enable())
        {
            std::fprintf(stderr, "bench_nodes_affectors: the movers do not activate\n");
            std::abort();
        }
    }
    // The affectors go back to their pool with the root's deactivation.
    ~Movers() { m_root->destroy(); }
    Movers(const Movers&) = delete;
    Movers& operator=(const Movers&) = delete;

    Node* root() const { return m_root; }
    const std::vector<Node*>& movers() const { return m_movers; }

private:
    Node* make_(ServiceProviderInterface* provider)
    {
        auto* node = static_cast<Node*>(m_factory.createObject());
        node->setServiceProvider(provider);
        return node;
    }

    FactoryPool<Node, 128> m_factory;
    Node* m_root = nullptr;
    std::vector<Node*> m_movers;
};

void BM_NodeLinearMoves1000(benchmark::State& state)
{
    Services services;
    AffectorPool<NodeAffectorLinearVec3> pool;
    Movers movers(services.provider());
    for (Node* mover : movers.movers())
    {
        auto* move = static_cast<NodeAffectorLinearVec3*>(pool.createObject());
        move->initialize(services.provider(), nullptr, ETA_POSITION);
        move->start(mover, &Node::setLocalPosition, mover->getLocalPosition(), Target, Seconds);
        mover->addAffector(move);
    }
    for (auto _ : state)
    {
        movers.root()->update(0.f, Frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MoverCount);
}
BENCHMARK(BM_NodeLinearMoves1000);

void BM_BaselineInterpolatorLoop1000(benchmark::State& state)
{
    Services services;
    Movers movers(services.provider());
    const std::vector<Node*>& nodes = movers.movers();
    auto moves = std::make_unique<ValueInterpolatorLinear<gx::vec3f>[]>(nodes.size());
    for (size_t index = 0; index != nodes.size(); ++index)
    {
        moves[index].start(nodes[index]->getLocalPosition(), Target, Seconds);
    }
    for (auto _ : state)
    {
        for (size_t index = 0; index != nodes.size(); ++index)
        {
            gx::vec3f position;
            moves[index].update(Frame, position);
            nodes[index]->setLocalPosition(position);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MoverCount);
}
BENCHMARK(BM_BaselineInterpolatorLoop1000);
} // namespace
