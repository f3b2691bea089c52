// The node functions over nodes and children from real Python, each timed in turns with its baseline:
// `destroyNode(createNode(name))` of a sprite against the node service's `createNode` and the node's
// `destroy` from C++, and `visitChild` over 1000 children with a trivial callback against a Python loop
// calling the same callback over a list of the same children.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/Node.h"
#include "Nodes/ScriptNodeBenchGlobals.h"
#include "Script/Sapline/TimedStatement.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int Children = 1000;

// The script API's world (ScriptNodeBenchWorld.h) with the module's functions in `__main__` and a node of
// 1000 children.
class World
{
public:
    World()
    {
        if (!m_world.registered())
        {
            return;
        }
        PyObject* scope = m_world.openGlobals();
        BenchTimed::installTimedLoop(scope);
        const std::string count = std::to_string(Children);
        const std::string setUp = "from Ostrel import *\n"
                                  "sprite = createConstString('Sprite')\n"
                                  "made = createNode(sprite)\n"
                                  "check(type(made).__name__ == 'Sprite')\n"
                                  "destroyNode(made)\n"
                                  "del made\n"
                                  "parent = createNode('Node')\n"
                                  "for i in range(" +
                                  count +
                                  "):\n"
                                  "    check(parent.addChildren(createNode('Node')))\n"
                                  "children = []\n"
                                  "visitChild(parent, children.append)\n"
                                  "check(len(children) == " +
                                  count +
                                  ")\n"
                                  "def visit(child):\n"
                                  "    pass\n"
                                  "def loop():\n"
                                  "    for child in children:\n"
                                  "        visit(child)\n";
        m_ready = BenchTimed::runSetUp(scope, setUp.c_str());
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready() const { return m_ready; }
    PyObject* globals() const { return m_world.globals(); }
    NodeServiceInterface* nodes() const { return m_world.nodes(); }
    ServiceProviderInterface* provider() const { return m_world.provider(); }

private:
    // Clears the globals as it goes: the parent and its children go with the node service's holder.
    ScriptNodeMainWorld m_world;
    bool m_ready = false;
};

World& world()
{
    static World made;
    return made;
}

void BM_CreateAndDestroyASpriteAgainstTheNodeService(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the node API was not registered");
        return;
    }
    constexpr int Count = 20000;
    constexpr int Turns = 20;
    NodeServiceInterface* nodes = world().nodes();
    const const_string sprite = Helper::stringizeString(world().provider(), "Sprite");
    TurnBests bests;
    bool failed = false;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                failed = BenchTimed::timedOnce(world().globals(), "destroyNode(createNode(sprite))", Count) <
                             0.0 ||
                         failed;
            },
            [&]
            {
                for (int i = 0; i != Count; ++i)
                {
                    NodeInterface* made = nodes->createNode(sprite);
                    benchmark::DoNotOptimize(made);
                    made->destroy();
                }
            });
    }
    if (failed)
    {
        state.SkipWithError("statement failed");
        return;
    }
    bests.report(state, "ns", 1e9 / Count);
}

void BM_VisitChildAgainstAPythonLoop(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the node API was not registered");
        return;
    }
    // Each run of a statement makes 1000 calls of the callback.
    constexpr int Count = 50;
    constexpr int Turns = 20;
    TurnBests bests;
    bool failed = false;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&] {
                failed = BenchTimed::timedOnce(world().globals(), "visitChild(parent, visit)", Count) < 0.0 ||
                         failed;
            },
            [&] { failed = BenchTimed::timedOnce(world().globals(), "loop()", Count) < 0.0 || failed; });
    }
    if (failed)
    {
        state.SkipWithError("statement failed");
        return;
    }
    bests.report(state, "ns_per_child", 1e9 / (double(Count) * Children));
}
} // namespace

BENCHMARK(BM_CreateAndDestroyASpriteAgainstTheNodeService)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisitChildAgainstAPythonLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
