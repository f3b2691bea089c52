// The script timings' calls, each timed in turns with its baseline in the same interpreter: a million
// `onTimingUpdate` calls of a script timing's listener (cb(id, timing) through the script service)
// against `PyObject_Call` of the same function with the same two values packed into a tuple directly, and
// one update of a timing manager holding 1000 script timings against a Python loop calling the same 1000
// callbacks with the same arguments.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/ScriptNodeBenchGlobals.h"
#include "ScriptAPI/NodeScriptTweens.h"
#include "Services/TimingManagerInterface.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int Listeners = 1000;

// The script API's world with the callbacks of the benchmark in `__main__`: `one` and the list `cbs` of
// 1000 distinct functions, with the pairs (id, callback) the baseline loop walks.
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
        PyObject* done = Sapline::exec("def make():\n"
                                       "    def cb(id, timing):\n"
                                       "        pass\n"
                                       "    return cb\n"
                                       "one = make()\n"
                                       "cbs = [make() for _ in range(1000)]\n"
                                       "pairs = [(i + 1, cb) for i, cb in enumerate(cbs)]\n"
                                       "def loop():\n"
                                       "    for id, cb in pairs:\n"
                                       "        cb(id, 16.0)\n",
                                       scope, scope);
        if (done == nullptr)
        {
            Sapline::check_error();
            return;
        }
        Py_DECREF(done);
        m_ready = true;
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready() const { return m_ready; }
    ServiceProviderInterface* provider() const { return m_world.provider(); }
    PyObject* object(const char* name) const { return m_world.object(name); }

private:
    ScriptNodeMainWorld m_world;
    bool m_ready = false;
};

World& world()
{
    static World made;
    return made;
}

void BM_TimingListenerAgainstPyObjectCall(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the node API was not registered");
        return;
    }
    constexpr int Calls = 1000000;
    PyObject* cb = world().object("one");
    auto* listener = new NodeScriptMethod::MyTimingListener(world().provider(), cb);
    const unsigned id = 7;
    const float timing = 16.f;
    TurnBests bests;
    for (auto _ : state)
    {
        timeInTurns(
            state, 3, bests,
            [&]
            {
                for (int i = 0; i != Calls; ++i)
                {
                    benchmark::DoNotOptimize(listener->onTimingUpdate(id, timing));
                }
            },
            [&]
            {
                for (int i = 0; i != Calls; ++i)
                {
                    PyObject* args = PyTuple_New(2);
                    PyTuple_SET_ITEM(args, 0, PyLong_FromLong(static_cast<long>(id)));
                    PyTuple_SET_ITEM(args, 1, PyFloat_FromDouble(static_cast<double>(timing)));
                    PyObject* result = PyObject_Call(cb, args, nullptr);
                    Py_XDECREF(result);
                    Py_DECREF(args);
                }
            });
    }
    listener->destroy();
    bests.report(state, "ns_per_call", 1e9 / Calls);
}

void BM_TimingManagerUpdateAgainstAPythonLoop(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the node API was not registered");
        return;
    }
    constexpr int Updates = 200;
    Factory* factory = createTimingManagerFactory();
    TimingManagerInterface* manager = createTimingManager(factory, world().provider());
    PyObject* cbs = world().object("cbs");
    for (Py_ssize_t i = 0; i != PyList_GET_SIZE(cbs); ++i)
    {
        manager->timing(false, false, 0.f,
                        new NodeScriptMethod::MyTimingListener(world().provider(), PyList_GET_ITEM(cbs, i)));
    }
    PyObject* loop = world().object("loop");
    TurnBests bests;
    float current = 0.f;
    for (auto _ : state)
    {
        timeInTurns(
            state, 5, bests,
            [&]
            {
                for (int i = 0; i != Updates; ++i)
                {
                    current += 16.f;
                    manager->update(current, 16.f);
                }
            },
            [&]
            {
                for (int i = 0; i != Updates; ++i)
                {
                    PyObject* result = PyObject_CallNoArgs(loop);
                    Py_XDECREF(result);
                }
            });
    }
    manager->destroy();
    delete factory;
    bests.report(state, "us_per_update", 1e6 / Updates);
    state.counters["timings"] = Listeners;
}
} // namespace

BENCHMARK(BM_TimingListenerAgainstPyObjectCall)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimingManagerUpdateAgainstAPythonLoop)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
