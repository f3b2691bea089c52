#pragma once

// Times a Python statement the way timeit does, inside the embedded interpreter: the statement is compiled
// into a loop over a C iterator, and only the loop is timed.

#include <Python.h>

#include "Script/Sapline/Sapline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
                      "    return namespace['inner'](itertools.repeat(None, count), time.perf_counter)\n"
                      "def check(condition, what=None):\n"
                      "    if not condition:\n"
                      "        raise AssertionError(what)\n",
                      globals, globals));
}

// Runs set-up code in the globals; false, with its error printed, when it raised. The interpreter runs
// optimised and compiles assert statements out, so set-up code checks with `check(condition, what)`,
// which `installTimedLoop` defines and which raises AssertionError(what) when the condition is false.
inline bool runSetUp(PyObject* globals, const char* code)
{
    PyObject* result = Sapline::exec(code, globals, globals);
    if (result == nullptr)
    {
        Sapline::check_error();
        return false;
    }
    Py_DECREF(result);
    return true;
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

// Seconds of one timed run of the statement (negative when it failed).
inline double timedOnce(PyObject* globals, const char* statement, int count)
{
    const std::string call = std::string("timed('") + statement + "', " + std::to_string(count) + ")";
    PyObject* seconds = PyRun_String(call.c_str(), Py_eval_input, globals, globals);
    if (seconds == nullptr)
    {
        Sapline::check_error();
        return -1.0;
    }
    const double value = PyFloat_AsDouble(seconds);
    Py_DECREF(seconds);
    return value;
}

// The statement and its baseline timed in turns, so that both meet the same machine load; the best run
// of each gives the ratio (counters: ns per statement of each, and their ratio).
inline void timeAgainst(benchmark::State& state, PyObject* globals, const char* statement,
                        const char* baseline)
{
    constexpr int Count = 50000;
    constexpr int Turns = 40;
    double best = 1e9;
    double bestBaseline = 1e9;
    for (auto _ : state)
    {
        for (int turn = 0; turn != Turns; ++turn)
        {
            const double ours = timedOnce(globals, statement, Count);
            const double theirs = timedOnce(globals, baseline, Count);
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

// The embedded interpreter of one benchmark program, started by its first benchmark: the module "Ostrel"
// as the current module, filled by `bind`; then the globals of __main__, holding "Ostrel", the timed loop
// and `check`, filled by `prepare`. A start that fails fails every benchmark of the program.
class Interpreter
{
public:
    // Registers the program's bindings on the current module; false when one could not be registered.
    using Bind = bool (*)(PyObject* module);
    // Puts the program's own names into the globals the statements run in and checks them; false when
    // the set-up failed.
    using Prepare = bool (*)(PyObject* globals);

    Interpreter(Bind bind, Prepare prepare) : m_bind(bind), m_prepare(prepare) {}

    // The globals the statements run in; null when the interpreter did not start.
    PyObject* globals()
    {
        if (m_globals != nullptr || m_failed)
        {
            return m_globals;
        }
        m_failed = true;
        if (!Sapline::initialize(false, false))
        {
            return nullptr;
        }
        PyObject* module = Sapline::module_init("Ostrel");
        Sapline::set_currentmodule(module);
        if (m_bind != nullptr && !m_bind(module))
        {
            return nullptr;
        }
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyDict_SetItemString(globals, "Ostrel", module);
        installTimedLoop(globals);
        if (m_prepare != nullptr && !m_prepare(globals))
        {
            return nullptr;
        }
        m_failed = false;
        m_globals = globals;
        return m_globals;
    }

    // BenchTimed::timeStatement in these globals.
    void timeStatement(benchmark::State& state, const char* statement)
    {
        if (PyObject* names = globals())
        {
            BenchTimed::timeStatement(state, names, statement);
            return;
        }
        state.SkipWithError("interpreter did not start or its set-up failed");
    }

    // BenchTimed::timeAgainst in these globals.
    void timeAgainst(benchmark::State& state, const char* statement, const char* baseline)
    {
        if (PyObject* names = globals())
        {
            BenchTimed::timeAgainst(state, names, statement, baseline);
            return;
        }
        state.SkipWithError("interpreter did not start or its set-up failed");
    }

private:
    Bind m_bind;
    Prepare m_prepare;
    PyObject* m_globals = nullptr;
    bool m_failed = false;
};
} // namespace BenchTimed
