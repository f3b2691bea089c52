// One float in, one float out: a functor-registered module function called as f(x) and a holder method
// of a bound class called as o.m(x), each against the interpreter's own math.sqrt in the same statement
// shape, against a lean METH_FASTCALL function converting straight from the argument vector, and against
// a plain METH_VARARGS function parsing its tuple; all in one interpreter and one timed loop.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/Sapline/Sapline.h"
#include "TimedStatement.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace Sapline;

namespace
{
// Every benchmark here hands a statement text to one shared interpreter, which starts on first
// use: bindModule registers the native functions, then prepareGlobals binds the names the
// statements use. The statements come in two shapes, a call of a global name and a call through an
// attribute, and each is compared with baselines of its own shape so that the name lookup costs
// are alike. The "Against" benchmarks time two statements in turns and report a ratio; the others
// time a single statement.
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

// The bindings are given the addresses of these objects, so they have static storage and outlast
// every call made by a script.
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
    // PyFloat_AsDouble returns -1.0 on failure, but -1.0 is also a valid argument. Only a pending
    // exception tells them apart, and the cheap comparison comes first so that PyErr_Occurred is
    // rarely called.
    if (value == -1.0 && PyErr_Occurred() != nullptr)
    {
        return nullptr;
    }
    // Narrowing before the root keeps the work in single precision, as in sqrtf and rootOf: 2.0
    // gives about 1.41421354, where a double root gives 1.41421356.
    return PyFloat_FromDouble(std::sqrt(static_cast<float>(value)));
}

PyObject* plainSqrt(PyObject*, PyObject* args)
{
    float value = 0.0f;
    // The "f" format stores a C float directly. On a wrong count or type the parser has already
    // set the exception, so returning null is enough.
    if (!PyArg_ParseTuple(args, "f", &value))
    {
        return nullptr;
    }
    return PyFloat_FromDouble(std::sqrt(value));
}

// The function objects keep pointers into this table, so it must stay alive as long as they do.
// METH_FASTCALL tells the interpreter the real signature behind the cast. "m" is leanSqrt again,
// under the name the attribute-call baseline needs, and the null name ends the loop in bindModule.
PyMethodDef s_lean[] = {
    {"lean", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&leanSqrt)), METH_FASTCALL, nullptr},
    {"m", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&leanSqrt)), METH_FASTCALL, nullptr},
    {"plain", &plainSqrt, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Creates no Probe: the only instance scripts see is s_probe, wrapped in prepareGlobals. With no
// return statement, it relies on throw_exception not coming back.
void* refuse(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    throw_exception();
}

// Set by bindModule and read by prepareGlobals, which the interpreter runs in that order.
PyObject* s_leanModule = nullptr;

bool bindModule(PyObject*)
{
    def_functor("sqrtf", &s_helper, &HelperScriptMethod::sqrtf, nullptr);
    class_registrar<Probe>("Probe", nullptr, &refuse, &destroy_nothing, false, nullptr)
        .def_proxy_member("m", &s_node, &NodeScriptMethod::rootOf);
    register_type_cast(new extract_class_type_ptr<Probe>);
    s_leanModule = module_init("leanmod");
    for (PyMethodDef* def = s_lean; def->ml_name != nullptr; ++def)
    {
        // PyModule_AddObject takes over the new function's reference, so there is no release here.
        PyModule_AddObject(s_leanModule, def->ml_name, PyCFunction_NewEx(def, nullptr, nullptr));
    }
    return true;
}

bool prepareGlobals(PyObject* globals)
{
    PyDict_SetItemString(globals, "leanmod", s_leanModule);
    PyObject* probe = ptr(&s_probe);
    PyDict_SetItemString(globals, "o", probe);
    // The dictionary holds its own reference, so dropping this one leaves "o" alive.
    Py_DECREF(probe);
    // Binding f, lean, plain and sqrt as globals leaves one name lookup per callee in the short
    // statements. The root of 4.0 is exactly 2.0 even in single precision, so the check can
    // compare with ==.
    return BenchTimed::runSetUp(globals, "import math\n"
                                         "from math import sqrt\n"
                                         "f = Ostrel.sqrtf\n"
                                         "lean = leanmod.lean\n"
                                         "plain = leanmod.plain\n"
                                         "x = 2.0\n"
                                         "check(f(4.0) == 2.0 and o.m(4.0) == 2.0 and lean(4.0) == 2.0)\n");
}

// Only stores the two callbacks; no interpreter call happens during static initialization.
BenchTimed::Interpreter s_interpreter(&bindModule, &prepareGlobals);

void BM_FunctorAgainstBuiltinSqrt(benchmark::State& state)
{
    s_interpreter.timeAgainst(state, "f(x)", "sqrt(x)");
}
void BM_FunctorAgainstLeanFastcall(benchmark::State& state)
{
    s_interpreter.timeAgainst(state, "f(x)", "lean(x)");
}
void BM_ProxyMethodAgainstBuiltinSqrt(benchmark::State& state)
{
    s_interpreter.timeAgainst(state, "o.m(x)", "math.sqrt(x)");
}
void BM_ProxyMethodAgainstLeanFastcall(benchmark::State& state)
{
    s_interpreter.timeAgainst(state, "o.m(x)", "leanmod.m(x)");
}

// f(x)
void BM_FunctorCall(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "f(x)");
}
void BM_BuiltinSqrtCall(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "sqrt(x)");
}
void BM_LeanFastcallCall(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "lean(x)");
}
void BM_PlainVarargsCall(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "plain(x)");
}

// o.m(x)
void BM_ProxyMethodCall(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "o.m(x)");
}
void BM_BuiltinSqrtAttributeCall(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "math.sqrt(x)");
}
void BM_LeanFastcallAttributeCall(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "leanmod.m(x)");
}
} // namespace

// One iteration is enough, as timeAgainst already runs 40 turns of 50 000 calls of each statement
// inside it. Manual time is needed because the duration is measured by the script loop.
BENCHMARK(BM_FunctorAgainstBuiltinSqrt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctorAgainstLeanFastcall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyMethodAgainstBuiltinSqrt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyMethodAgainstLeanFastcall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// Here the library picks the iteration count, and an iteration is 200 000 calls: 10 ms means 50 ns
// per call.
BENCHMARK(BM_FunctorCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinSqrtCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeanFastcallCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVarargsCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyMethodCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinSqrtAttributeCall)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeanFastcallAttributeCall)->UseManualTime()->Unit(benchmark::kMillisecond);
