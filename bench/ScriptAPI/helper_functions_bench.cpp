// The helper functions from real Python, each against what a user would write instead, in turns in one
// interpreter:
//
//  - "length_v2_v2"((0, 0), (3, 4)), a plain function of the binding layer, against a pure-Python
//    function answering `math.hypot` of the same two tuples' differences;
//  - one update of the scene timing manager with 1000 running "addInterpolatorLinearFloat"
//    interpolators, each calling its script callback with (id, value, False), against a Python loop that
//    calls the same callback 1000 times with the same ids and values.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/BenchPlayer.h"
#include "Nodes/ScriptNodeBenchGlobals.h"
#include "Script/Sapline/TimedStatement.h"
#include "ScriptAPI/ScriptHelperApi.h"
#include "Services/TimingManagerInterface.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int Interpolators = 1000;
constexpr int Turns = 40;
constexpr int UpdatesPerTurn = 20;

// The script API's world (ScriptNodeBenchWorld.h) with the helper API, a scene timing manager on a
// player of its own, and the interpolators made by a script.
class World
{
public:
    World()
    {
        ServiceProviderInterface* provider = m_world.provider();
        if (!m_world.registered())
        {
            return;
        }
        provider->registerService("PlayerService", &m_player);
        if (!registerHelperApi(provider))
        {
            return;
        }
        PyObject* scope = m_world.openGlobals();
        BenchTimed::installTimedLoop(scope);
        m_ready = BenchTimed::runSetUp(
            scope, "import math\n"
                   "from Ostrel import *\n"
                   "a, b = (0.0, 0.0), (3.0, 4.0)\n"
                   "def hypot(a, b):\n"
                   "    return math.hypot(a[0] - b[0], a[1] - b[1])\n"
                   "check(length_v2_v2(a, b) == hypot(a, b) == 5.0)\n"
                   "heard = [0]\n"
                   "def cb(id, value, done):\n"
                   "    heard[0] += 1\n"
                   "ids = [addInterpolatorLinearFloat(1000000.0, 0.0, 1000.0, cb) for i in range(1000)]\n"
                   "check(0 not in ids)\n"
                   "pairs = [(id, 0.016 * k) for k, id in enumerate(ids)]\n");
        m_loop = Py_CompileString("for id, value in pairs:\n    cb(id, value, False)\n", "baseline",
                                  Py_file_input);
        m_ready = m_ready && m_loop != nullptr;
    }
    ~World()
    {
        Py_XDECREF(m_loop);
        // The listeners give their callbacks back while the interpreter runs.
        if (m_timings != nullptr)
        {
            m_timings->destroy();
            delete m_factory;
        }
        unregisterHelperApi();
        m_world.provider()->unregisterService("PlayerService");
        m_world.clearGlobals();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready() const { return m_ready; }
    PyObject* globals() const { return m_world.globals(); }
    TimingManagerInterface* timings() const { return m_timings; }
    PyObject* loop() const { return m_loop; }

private:
    ScriptNodeMainWorld m_world;
    Factory* m_factory = createTimingManagerFactory();
    TimingManagerInterface* m_timings = createTimingManager(m_factory, m_world.provider());
    BenchPlayer m_player{nullptr, m_timings};
    PyObject* m_loop = nullptr;
    bool m_ready = false;
};

World& world()
{
    static World made;
    return made;
}

void BM_LengthV2V2AgainstPythonHypot(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the helper API was not registered");
        return;
    }
    BenchTimed::timeAgainst(state, world().globals(), "length_v2_v2(a, b)", "hypot(a, b)");
}

void BM_InterpolatorUpdateAgainstAPythonLoop(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the helper API was not registered");
        return;
    }
    World& w = world();
    bool failed = false;
    TurnBests bests;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                for (int update = 0; update != UpdatesPerTurn; ++update)
                {
                    w.timings()->update(0.f, 16.f);
                }
            },
            [&]
            {
                for (int update = 0; update != UpdatesPerTurn && !failed; ++update)
                {
                    PyObject* result = PyEval_EvalCode(w.loop(), w.globals(), w.globals());
                    failed = result == nullptr;
                    Py_XDECREF(result);
                }
            });
        if (failed || PyErr_Occurred() != nullptr)
        {
            PyErr_Print();
            state.SkipWithError("the baseline loop failed");
            return;
        }
    }
    // Microseconds per update of 1000 interpolators.
    bests.report(state, "us", 1e6 / UpdatesPerTurn);
}
} // namespace

BENCHMARK(BM_LengthV2V2AgainstPythonHypot)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolatorUpdateAgainstAPythonLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
