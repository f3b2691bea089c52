// The script API's value classes: a module function taking a vec2f called with the tuple (1.0, 2.0)
// against the same call with a vec2f object, and the construction vec2f(1.0, 2.0) against the
// interpreter's own two-float value complex(1.0, 2.0); in one interpreter and one timed loop.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Values/Math.h"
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
    // Adds the components, so (1.0, 2.0) gives 3.0; with so little work inside, the call and the
    // argument conversion dominate the timing.
    float length(const gx::vec2f& v) { return v.x + v.y; }
};

HelperScriptMethod s_helper;

bool bindModule(PyObject*)
{
    // The vec2f class is registered before the function that takes one, and a failure here stops
    // the set-up.
    if (!Ostrel::registerMathApi(nullptr))
    {
        return false;
    }
    // Binds the address of `s_helper`, which must outlive the interpreter that calls it.
    def_functor("length", &s_helper, &HelperScriptMethod::length, nullptr);
    return true;
}

bool prepareGlobals(PyObject* globals)
{
    // Leaves `v` in the globals for the timed statements, and checks that tuple and object both
    // give 3.0 before anything is timed. These values are exact in floating point, so == is
    // enough.
    return BenchTimed::runSetUp(globals, "from Ostrel import vec2f, length\n"
                                         "v = vec2f(1.0, 2.0)\n"
                                         "check(length((1.0, 2.0)) == 3.0 and length(v) == 3.0)\n");
}

// Defined after `s_helper`, so it is destroyed before it.
BenchTimed::Interpreter s_interpreter(&bindModule, &prepareGlobals);

void BM_TupleArgumentAgainstObject(benchmark::State& state)
{
    s_interpreter.timeAgainst(state, "length((1.0, 2.0))", "length(v)");
}
void BM_Vec2fConstructionAgainstComplex(benchmark::State& state)
{
    s_interpreter.timeAgainst(state, "vec2f(1.0, 2.0)", "complex(1.0, 2.0)");
}

void BM_Vec2fArgumentFromTuple(benchmark::State& state)
{
    // Python folds a tuple of constants when compiling, so this times its conversion to a vec2f,
    // not the building of the tuple.
    s_interpreter.timeStatement(state, "length((1.0, 2.0))");
}
void BM_Vec2fArgumentFromObject(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "length(v)");
}
void BM_Vec2fConstruction(benchmark::State& state)
{
    // The new object is dropped at once, so its release is part of the cost.
    s_interpreter.timeStatement(state, "vec2f(1.0, 2.0)");
}
void BM_ComplexConstruction(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "complex(1.0, 2.0)");
}
} // namespace

// One iteration, since the comparison runs its own loop inside; manual time reports what the
// helper measured, not the time around the whole call.
BENCHMARK(BM_TupleArgumentAgainstObject)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fConstructionAgainstComplex)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fArgumentFromTuple)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fArgumentFromObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vec2fConstruction)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComplexConstruction)->UseManualTime()->Unit(benchmark::kMillisecond);
