// One event handler call as the nodes make it: 1 000 000 calls through `EventableCall` with the format
// "(OIIO)" (an object, two unsigned ints, True) of a Python handler that answers None, against
// `PyObject_CallFunction` of the same callable with the same format and values, the call a user would
// write. Both run in turns in one interpreter, started by the script service; the best turn of each gives
// the ratio (counters: ns per call of each, and their ratio).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Core/ServiceProvider.h"
#include "Nodes/Eventable.h"
#include "Nodes/EventableCall.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEngine.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

using namespace Ostrel;
using Ostrel::Bench::timeInTurns;
using Ostrel::Bench::TurnBests;

namespace
{
// The script service on a provider of its own, with the handler and the object it receives.
class Interpreter
{
public:
    Interpreter()
    {
        createServiceProvider(&m_provider);
        createScriptEngine(&m_script);
        m_provider->registerService("ScriptService", m_script);
        if (!m_script->initialize())
        {
            return;
        }
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        Py_XDECREF(Sapline::exec("def handler(node, touch, button, down):\n"
                                 "    pass\n"
                                 "node = object()\n",
                                 globals, globals));
        Sapline::check_error();
        m_handler = PyDict_GetItemString(globals, "handler");
        m_node = PyDict_GetItemString(globals, "node");
    }
    ~Interpreter()
    {
        m_script->finalize();
        m_provider->unregisterService("ScriptService");
        destroyScriptEngine(m_script);
        destroyServiceProvider(m_provider);
    }
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    bool ready() const { return m_handler != nullptr && m_node != nullptr; }
    ServiceProviderInterface* provider() const { return m_provider; }
    PyObject* handler() const { return m_handler; }
    PyObject* node() const { return m_node; }

private:
    ServiceProviderInterface* m_provider = nullptr;
    ScriptServiceInterface* m_script = nullptr;
    PyObject* m_handler = nullptr;
    PyObject* m_node = nullptr;
};

void BM_EventableCallAgainstCallFunction(benchmark::State& state)
{
    static Interpreter interpreter;
    if (!interpreter.ready())
    {
        state.SkipWithError("interpreter did not start");
        return;
    }
    ServiceProviderInterface* provider = interpreter.provider();
    PyObject* handler = interpreter.handler();
    PyObject* node = interpreter.node();
    constexpr int Turns = 10;
    constexpr int Count = 100000;
    TurnBests bests;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                for (int i = 0; i != Count; ++i)
                {
                    EventableCall(provider, EVENT_GLOBAL_MOUSE_BUTTON, handler)
                        .call("(OIIO)", node, 1u, 2u, Py_True);
                }
            },
            [&]
            {
                for (int i = 0; i != Count; ++i)
                {
                    Py_XDECREF(PyObject_CallFunction(handler, "(OIIO)", node, 1u, 2u, Py_True));
                }
            });
    }
    state.SetItemsProcessed(state.iterations() * Turns * Count);
    bests.report(state, "ns", 1e9 / Count);
}
} // namespace

BENCHMARK(BM_EventableCallAgainstCallFunction)->UseManualTime()->Unit(benchmark::kMillisecond);
