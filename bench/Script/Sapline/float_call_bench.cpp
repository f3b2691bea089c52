// One float in, one float out: a functor-registered module function called as f(x) and a holder method
// of a bound class called as o.m(x), each against the interpreter's own math.sqrt in the same statement
// shape, against a lean METH_FASTCALL function converting straight from the argument vector, and against
// a plain METH_VARARGS function parsing its tuple; all in one interpreter and one timed loop.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/Sapline/Sapline.h"
#include "TimedStatement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Sapline;

namespace
{
class HelperScriptMethod
{
public:
    float sqrtf(float value) { return std::sqrt(value); }
};

// A bound class whose method body is a member of the holder taking the instance first.
class Probe
{
};

// The same work as the baselines: the instance arrives (cast to Probe) but is not read.
class NodeScriptMethod
{
public:
    float rootOf(Probe*, float value) { return std::sqrt(value); }
};

HelperScriptMethod s_helper;
NodeScriptMethod s_node;
Probe s_probe;

PyObject* leanSqrt(PyObject*, PyObject* const* args, Py_ssize_t count)
{
    if (count != 1)
    {
        PyErr_SetString(PyExc_TypeError, "one argument");
        return nullptr;
    }
    const double value = PyFloat_AsDouble(args[0]);
    if (value == -1.0 && PyErr_Occurred() != nullptr)
    {
        return nullptr;
    }
    return PyFloat_FromDouble(std::sqrt(static_cast<float>(value)));
}

PyObject* plainSqrt(PyObject*, PyObject* args)
{
    float value = 0.0f;
    if (!PyArg_ParseTuple(args, "f", &value))
    {
        return nullptr;
    }
    return PyFloat_FromDouble(std::sqrt(value));
}

PyMethodDef s_lean[] = {
    {"lean", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&leanSqrt)), METH_FASTCALL, nullptr},
    {"m", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&leanSqrt)), METH_FASTCALL, nullptr},
    {"plain", &plainSqrt, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyObject* s_globals = nullptr;

void* refuse(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    throw_exception();
}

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
    def_functor("sqrtf", &s_helper, &HelperScriptMethod::sqrtf, nullptr);
    class_registrar<Probe>("Probe", nullptr, &refuse, &destroy_nothing, false, nullptr)
        .def_proxy_member("m", &s_node, &NodeScriptMethod::rootOf);
    register_type_cast(new extract_class_type_ptr<Probe>);
    PyObject* lean = module_init("leanmod");
    for (PyMethodDef* def = s_lean; def->ml_name != nullptr; ++def)
    {
        PyModule_AddObject(lean, def->ml_name, PyCFunction_NewEx(def, nullptr, nullptr));
    }
    s_globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyDict_SetItemString(s_globals, "Ostrel", module);
    PyDict_SetItemString(s_globals, "leanmod", lean);
    PyObject* probe = ptr(&s_probe);
    PyDict_SetItemString(s_globals, "o", probe);
    Py_DECREF(probe);
    Py_XDECREF(exec("import math\n"
                    "from math import sqrt\n"
                    "f = Ostrel.sqrtf\n"
                    "lean = leanmod.lean\n"
                    "plain = leanmod.plain\n"
                    "x = 2.0\n"
                    "assert f(4.0) == 2.0 and o.m(4.0) == 2.0 and lean(4.0) == 2.0\n",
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
// of each gives the ratio (counters: ns per call of each, and their ratio).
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

void BM_FunctorAgainstBuiltinSqrt(benchmark::State& state)
{
    timeAgainst(state, "f(x)", "sqrt(x)");
}
void BM_FunctorAgainstLeanFastcall(benchmark::State& state)
{
    timeAgainst(state, "f(x)", "lean(x)");
}
void BM_ProxyMethodAgainstBuiltinSqrt(benchmark::State& state)
{
    timeAgainst(state, "o.m(x)", "math.sqrt(x)");
}
void BM_ProxyMethodAgainstLeanFastcall(benchmark::State& state)
{
    timeAgainst(state, "o.m(x)", "leanmod.m(x)");
}

// f(x)
void BM_FunctorCall(benchmark::State& state)
{
    timeStatement(state, "f(x)");
}
void BM_BuiltinSqrtCall(benchmark::State& state)
{
    timeStatement(state, "sqrt(x)");
}
void BM_LeanFastcallCall(benchmark::State& state)
{
    timeStatement(state, "lean(x)");
}
void BM_PlainVarargsCall(benchmark::State& state)
{
    timeStatement(state, "plain(x)");
}

// o.m(x)
void BM_ProxyMethodCall(benchmark::State& state)
{
    timeStatement(state, "o.m(x)");
}
void BM_BuiltinSqrtAttributeCall(benchmark::State& state)
{
    timeStatement(state, "math.sqrt(x)");
}
void BM_LeanFastcallAttributeCall(benchmark::State& state)
{
    timeStatement(state, "leanmod.m(x)");
}
} // namespace

BENCHMARK(BM_FunctorAgainstBuiltinSqrt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctorAgainstLeanFastcall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyMethodAgainstBuiltinSqrt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyMethodAgainstLeanFastcall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctorCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinSqrtCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeanFastcallCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVarargsCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyMethodCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinSqrtAttributeCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeanFastcallAttributeCall)->UseManualTime()->Unit(benchmark::kMillisecond);
