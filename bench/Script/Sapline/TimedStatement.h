#pragma once

// Times a Python statement the way timeit does, inside the embedded interpreter: the statement is compiled
// into a loop over a C iterator, and only the loop is timed.

#include <Python.h>

#include "Script/Sapline/Sapline.h"

#include <benchmark/benchmark.h>

#include <string>

namespace BenchTimed
{
// Defines the helper `timed(statement, count)` in the given globals.
inline void installTimedLoop(PyObject* globals)
{
    Py_XDECREF(
        Sapline::exec("import itertools, time\n"
                      "def timed(statement, count):\n"
                      "    code = compile('def inner(_it, _timer):\\n    _t0 = _timer()\\n    for _i in "
                      "_it:\\n        ' +\n"
                      "                   statement + '\\n    return _timer() - _t0\\n', 'bench', 'exec')\n"
                      "    namespace = dict(globals())\n"
                      "    exec(code, namespace)\n"
                      "    return namespace['inner'](itertools.repeat(None, count), time.perf_counter)\n",
                      globals, globals));
}

// Runs the statement 200 000 times per iteration and reports the loop's own time.
inline void timeStatement(benchmark::State& state, PyObject* globals, const char* statement)
{
    constexpr int Count = 200000;
    const std::string call = std::string("timed('") + statement + "', " + std::to_string(Count) + ")";
    for (auto _ : state)
    {
        PyObject* seconds = PyRun_String(call.c_str(), Py_eval_input, globals, globals);
        if (seconds == nullptr)
        {
            Sapline::check_error();
            state.SkipWithError("statement failed");
            return;
        }
        state.SetIterationTime(PyFloat_AsDouble(seconds));
        Py_DECREF(seconds);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
} // namespace BenchTimed
