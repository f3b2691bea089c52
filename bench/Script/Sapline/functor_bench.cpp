// A script call of a functor-registered module function (a member function of a script-method holder,
// through the functor table) against a plain METH_VARARGS interpreter function doing the same work,
// timed by a loop inside the embedded interpreter: with two float arguments and with none.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/Sapline/Sapline.h"
#include "TimedStatement.h"

#include <benchmark/benchmark.h>

using namespace Sapline;

namespace
{
// A script-method holder.
class NodeScriptMethod
{
public:
    void setCursorPosition(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    float getTimingFactor() { return m_factor; }

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_factor = 1.0f;
};

// Both routes end in this one object: the functors through the address given to def_functor, the
// plain functions by naming it. The work behind each pair of calls is therefore the same.
NodeScriptMethod s_holder;

PyObject* plainSetCursorPosition(PyObject*, PyObject* args)
{
    float x = 0.0f;
    float y = 0.0f;
    // Each "f" converts one argument to a C float. On failure the exception is already set and the
    // holder is left unchanged.
    if (!PyArg_ParseTuple(args, "ff", &x, &y))
    {
        return nullptr;
    }
    s_holder.setCursorPosition(x, y);
    Py_RETURN_NONE;
}

PyObject* plainGetTimingFactor(PyObject*, PyObject* args)
{
    if (!PyArg_ParseTuple(args, ""))
    {
        return nullptr;
    }
    return PyFloat_FromDouble(s_holder.getTimingFactor());
}

PyMethodDef s_plain[] = {{"plainSetCursorPosition", &plainSetCursorPosition, METH_VARARGS, nullptr},
                         {"plainGetTimingFactor", &plainGetTimingFactor, METH_VARARGS, nullptr},
                         {nullptr, nullptr, 0, nullptr}};

// Functors go to the current module, which the interpreter has set to this same module before the
// call. Both kinds are thus reached by one attribute lookup on Ostrel.
bool bindModule(PyObject* module)
{
    def_functor("setCursorPosition", &s_holder, &NodeScriptMethod::setCursorPosition, nullptr);
    def_functor("getTimingFactor", &s_holder, &NodeScriptMethod::getTimingFactor, nullptr);
    for (PyMethodDef* def = s_plain; def->ml_name != nullptr; ++def)
    {
        PyModule_AddObject(module, def->ml_name, PyCFunction_NewEx(def, nullptr, nullptr));
    }
    return true;
}

// No prepare step is needed, since the statements use only "Ostrel", which the interpreter puts
// into the globals itself.
BenchTimed::Interpreter s_interpreter(&bindModule, nullptr);

void BM_FunctorTwoFloats(benchmark::State& state)
{
    // The arguments are literals, so the loop loads constants and creates no floats on the script
    // side.
    s_interpreter.timeStatement(state, "Ostrel.setCursorPosition(1.0, 2.0)");
}

void BM_PlainVarargsTwoFloats(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.plainSetCursorPosition(1.0, 2.0)");
}

void BM_FunctorNoArguments(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.getTimingFactor()");
}

void BM_PlainVarargsNoArguments(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.plainGetTimingFactor()");
}
} // namespace

// The time comes from the script's own loop, hence manual time; 20 ms for an iteration of 200 000
// calls is 100 ns per call.
BENCHMARK(BM_FunctorTwoFloats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVarargsTwoFloats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctorNoArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVarargsNoArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
