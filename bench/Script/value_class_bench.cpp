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

BENCHMARK(BM_Vec2fArgumentFromTuple)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fArgumentFromObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fConstruction)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComplexConstruction)->UseManualTime()->Unit(benchmark::kMillisecond);
