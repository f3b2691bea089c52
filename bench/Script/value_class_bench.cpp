// The script API's value classes: a module function taking a vec2f called with the tuple (1.0, 2.0)
// against the same call with a vec2f object, and the construction vec2f(1.0, 2.0) against the
// interpreter's own two-float value complex(1.0, 2.0); in one interpreter and one timed loop.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Math.h"
#include "Sapline/TimedStatement.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptMathApi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace Sapline;

namespace
{
class HelperScriptMethod
{
public:
    float length(const gx::vec2f& v) { return v.x + v.y; }
};

HelperScriptMethod s_helper;
PyObject* s_globals = nullptr;

bool ensureInterpreter()
{
    if (s_globals != nullptr)
    {
        return true;
    }
    if (!initialize(false, false))
    {
        return false;
    }
    PyObject* module = module_init("Ostrel");
    set_currentmodule(module);
    if (!Ostrel::registerMathApi(nullptr))
    {
        return false;
    }
    def_functor("length", &s_helper, &HelperScriptMethod::length, nullptr);
    s_globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyDict_SetItemString(s_globals, "Ostrel", module);
    Py_XDECREF(exec("from Ostrel import vec2f, length\n"
                    "v = vec2f(1.0, 2.0)\n"
                    "assert length((1.0, 2.0)) == 3.0 and length(v) == 3.0\n",
                    s_globals, s_globals));
    check_error();
    BenchTimed::installTimedLoop(s_globals);
    return true;
}

void timeStatement(benchmark::State& state, const char* statement)
{
    if (!ensureInterpreter())
    {
        state.SkipWithError("interpreter did not start");
        return;
    }
    BenchTimed::timeStatement(state, s_globals, statement);
}

// Seconds of one timed run of the statement (negative when it failed).
double timedOnce(const char* statement, int count)
{
    const std::string call = std::string("timed('") + statement + "', " + std::to_string(count) + ")";
    PyObject* seconds = PyRun_String(call.c_str(), Py_eval_input, s_globals, s_globals);
    if (seconds == nullptr)
    {
        check_error();
        return -1.0;
    }
    const double value = PyFloat_AsDouble(seconds);
    Py_DECREF(seconds);
    return value;
}

// The statement and its baseline timed in turns, so that both meet the same machine load; the best run
// of each gives the ratio (counters: ns per statement of each, and their ratio).
void timeAgainst(benchmark::State& state, const char* statement, const char* baseline)
{
    if (!ensureInterpreter())
    {
        state.SkipWithError("interpreter did not start");
        return;
    }
    constexpr int Count = 50000;
    constexpr int Turns = 40;
    double best = 1e9;
    double bestBaseline = 1e9;
    for (auto _ : state)
    {
        for (int turn = 0; turn != Turns; ++turn)
        {
            const double ours = timedOnce(statement, Count);
            const double theirs = timedOnce(baseline, Count);
            if (ours < 0.0 || theirs < 0.0)
            {
                state.SkipWithError("statement failed");
                return;
            }
            best = std::min(best, ours);
            bestBaseline = std::min(bestBaseline, theirs);
        }
        state.SetIterationTime(best * Turns);
    }
    state.counters["ns"] = best * 1e9 / Count;
    state.counters["baseline_ns"] = bestBaseline * 1e9 / Count;
    state.counters["ratio"] = best / bestBaseline;
}

void BM_TupleArgumentAgainstObject(benchmark::State& state)
{
    timeAgainst(state, "length((1.0, 2.0))", "length(v)");
}
void BM_Vec2fConstructionAgainstComplex(benchmark::State& state)
{
    timeAgainst(state, "vec2f(1.0, 2.0)", "complex(1.0, 2.0)");
}

void BM_Vec2fArgumentFromTuple(benchmark::State& state)
{
    timeStatement(state, "length((1.0, 2.0))");
}
void BM_Vec2fArgumentFromObject(benchmark::State& state)
{
    timeStatement(state, "length(v)");
}
void BM_Vec2fConstruction(benchmark::State& state)
{
    timeStatement(state, "vec2f(1.0, 2.0)");
}
void BM_ComplexConstruction(benchmark::State& state)
{
    timeStatement(state, "complex(1.0, 2.0)");
}
} // namespace

BENCHMARK(BM_TupleArgumentAgainstObject)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fConstructionAgainstComplex)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fArgumentFromTuple)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fArgumentFromObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fConstruction)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComplexConstruction)->UseManualTime()->Unit(benchmark::kMillisecond);
