// Costs of the binding layer: a script call of a bound method with two float arguments and of a bound
// function without arguments, each against a plain interpreter function doing the same work, timed by a
// loop inside the embedded interpreter; and a whole script workload of a million small objects on the
// small-block allocator against the run-time heap and the interpreter's default allocator (pymalloc),
// each run's processor time and peak resident memory taken in a child process of its own. The calls are
// also measured against lean vectorcall functions doing the same conversions and against math.sqrt.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/Sapline/Sapline.h"
#include "Script/Sapline/SaplineInternal.h"
#include "Support/Median.h"
#include "TimedStatement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Sapline;

namespace
{
struct Mover
{
    float x = 0.0f;
    float y = 0.0f;
    void moveTo(float nx, float ny)
    {
        x = nx;
        y = ny;
    }
};

Mover s_mover;
int s_ticks = 0;

int tick()
{
    return ++s_ticks;
}

// A method adapter over a member function of two floats, built on the layer's dispatch steps.
class MoveAdapter : public method_adapter_interface
{
public:
    PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject*) override
    {
        Mover* self = meta_cast_to<Mover>(impl, scope);
        return dispatch_call<float, float>(call_kind::method, "moveTo", args,
                                           [self](float x, float y) { self->moveTo(x, y); });
    }
};

class TickAdapter : public function_adapter_interface
{
public:
    size_t arity() const override { return 0; }
    const char* name() const override { return "tick"; }
    PyObject* call(PyObject* args, PyObject*) override
    {
        return dispatch_call<>(call_kind::function, "tick", args, [] { return tick(); });
    }
};

// The same work as plain interpreter functions.
PyObject* plainMove(PyObject*, PyObject* args)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!PyArg_ParseTuple(args, "ff", &x, &y))
    {
        return nullptr;
    }
    s_mover.moveTo(x, y);
    Py_RETURN_NONE;
}

PyObject* plainTick(PyObject*, PyObject* args)
{
    if (!PyArg_ParseTuple(args, ""))
    {
        return nullptr;
    }
    return PyLong_FromLong(tick());
}

// The same work as lean interpreter functions a user would write by hand: the vectorcall convention and
// the same conversions, without building and parsing an argument tuple.
PyObject* leanMove(PyObject*, PyObject* const* args, Py_ssize_t count)
{
    if (count != 2)
    {
        PyErr_SetString(PyExc_TypeError, "leanMove takes two arguments");
        return nullptr;
    }
    const double x = PyFloat_AsDouble(args[0]);
    if (x == -1.0 && PyErr_Occurred() != nullptr)
    {
        return nullptr;
    }
    const double y = PyFloat_AsDouble(args[1]);
    if (y == -1.0 && PyErr_Occurred() != nullptr)
    {
        return nullptr;
    }
    s_mover.moveTo(static_cast<float>(x), static_cast<float>(y));
    Py_RETURN_NONE;
}

PyObject* leanTick(PyObject*, PyObject* const*, Py_ssize_t count)
{
    if (count != 0)
    {
        PyErr_SetString(PyExc_TypeError, "leanTick takes no arguments");
        return nullptr;
    }
    return PyLong_FromLong(tick());
}

PyMethodDef s_plain[] = {{"plainMove", &plainMove, METH_VARARGS, nullptr},
                         {"plainTick", &plainTick, METH_VARARGS, nullptr},
                         {"leanMove", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&leanMove)),
                          METH_FASTCALL, nullptr},
                         {"leanTick", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&leanTick)),
                          METH_FASTCALL, nullptr},
                         {nullptr, nullptr, 0, nullptr}};

void* refuseNew(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    throw_exception();
}

void destroyNothing(const class_type_scope_ptr&, void*) {}

bool bindModule(PyObject* module)
{
    class_registrar<Mover>("Mover", nullptr, &refuseNew, &destroyNothing, false, nullptr);
    add_method("moveTo", method_adapter_interface_ptr(new MoveAdapter), class_id<Mover>());
    def_function_adapter(function_adapter_interface_ptr(new TickAdapter), false, nullptr);
    for (PyMethodDef* def = s_plain; def->ml_name != nullptr; ++def)
    {
        PyObject* function = PyCFunction_NewEx(def, nullptr, nullptr);
        PyModule_AddObject(module, def->ml_name, function);
    }
    return true;
}

bool prepareGlobals(PyObject* globals)
{
    PyObject* mover = create_holder(class_id<Mover>(), &s_mover);
    PyDict_SetItemString(globals, "mover", mover);
    Py_DECREF(mover);
    return BenchTimed::runSetUp(globals, "import math\n");
}

BenchTimed::Interpreter s_interpreter(&bindModule, &prepareGlobals);

void BM_BoundMethodTwoFloats(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "mover.moveTo(1.0, 2.0)");
}

void BM_PlainMethodTwoFloats(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.plainMove(1.0, 2.0)");
}

void BM_LeanFastcallTwoFloats(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.leanMove(1.0, 2.0)");
}

void BM_MathSqrt(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "math.sqrt(2.0)");
}

void BM_BoundFunctionNoArguments(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.tick()");
}

void BM_PlainFunctionNoArguments(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.plainTick()");
}

void BM_LeanFastcallNoArguments(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "Ostrel.leanTick()");
}

// The whole workload runs in a child process of its own, so each run starts an interpreter on the
// allocator it measures and has a heap of its own; the child reports the processor seconds the workload
// took, and the parent reads the child's peak resident memory from its resource usage when it is reaped.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum class ObjectAllocator
{
    SmallBlock,
    Heap,
    InterpreterDefault
};

struct WorkloadRun
{
    double seconds = -1.0;
    double peakMiB = -1.0;
};

WorkloadRun runWorkloadInChild(ObjectAllocator allocator)
{
    WorkloadRun run;
    int fds[2];
    if (pipe(fds) != 0)
    {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        if (allocator == ObjectAllocator::InterpreterDefault)
        {
            detail::use_interpreter_object_allocator();
        }
        else
        {
            detail::use_small_block_allocator(allocator == ObjectAllocator::SmallBlock);
        }
        // The child's own processor time: the workload is single-threaded, and the figure does not take
        // in the time other processes of a busy machine hold the processor.
        const double start = processSeconds();
        double seconds = -1.0;
        if (initialize(false, false))
        {
            PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
            PyObject* result = exec("objects = [(i, str(i), [i]) for i in range(250000)]\n"
                                    "objects += [{'k': i} for i in range(250000)]\n"
                                    "del objects\n",
                                    globals, globals);
            Py_XDECREF(result);
            finalize();
            if (result != nullptr)
            {
                seconds = processSeconds() - start;
            }
        }
        if (write(fds[1], &seconds, sizeof(seconds)) != sizeof(seconds))
        {
            _exit(2);
        }
        _exit(0);
    }
    close(fds[1]);
    double seconds = -1.0;
    if (pid < 0 || read(fds[0], &seconds, sizeof(seconds)) != sizeof(seconds))
    {
        seconds = -1.0;
    }
    close(fds[0]);
    if (pid > 0)
    {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && seconds >= 0)
        {
            run.seconds = seconds;
            run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        }
    }
    return run;
}

const char* allocatorLabel(ObjectAllocator allocator)
{
    return allocator == ObjectAllocator::SmallBlock ? "small-block allocator"
           : allocator == ObjectAllocator::Heap     ? "glibc malloc"
                                                    : "interpreter default (pymalloc)";
}

void BM_MillionObjectsWorkload(benchmark::State& state)
{
    const auto allocator = static_cast<ObjectAllocator>(state.range(0));
    double peak = 0;
    for (auto _ : state)
    {
        const WorkloadRun run = runWorkloadInChild(allocator);
        if (run.seconds < 0)
        {
            state.SkipWithError("workload failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMiB);
    }
    state.counters["peak_rss_MiB"] = peak;
    state.SetLabel(allocatorLabel(allocator));
}

// The small-block allocator and the interpreter's own allocator, one child process each in turn, so that
// a busy machine slows both alike: the medians of the children's processor time and peak resident
// memory, and their ratios (small-block over pymalloc).
void BM_MillionObjectsAgainstPymalloc(benchmark::State& state)
{
    std::vector<double> ownSeconds, ownPeak, pySeconds, pyPeak;
    for (auto _ : state)
    {
        const WorkloadRun own = runWorkloadInChild(ObjectAllocator::SmallBlock);
        const WorkloadRun py = runWorkloadInChild(ObjectAllocator::InterpreterDefault);
        if (own.seconds < 0 || py.seconds < 0)
        {
            state.SkipWithError("workload failed");
            return;
        }
        state.SetIterationTime(own.seconds);
        ownSeconds.push_back(own.seconds);
        ownPeak.push_back(own.peakMiB);
        pySeconds.push_back(py.seconds);
        pyPeak.push_back(py.peakMiB);
    }
    const double cpu = Ostrel::Bench::median(ownSeconds);
    const double pyCpu = Ostrel::Bench::median(pySeconds);
    const double peak = Ostrel::Bench::median(ownPeak);
    const double pyPeakMedian = Ostrel::Bench::median(pyPeak);
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["pymalloc_cpu_ms"] = pyCpu * 1000;
    state.counters["cpu_ratio"] = cpu / pyCpu;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["pymalloc_peak_rss_MiB"] = pyPeakMedian;
    state.counters["peak_rss_ratio"] = peak / pyPeakMedian;
}
} // namespace

// The workload benchmarks come first: they fork before this process starts its own interpreter.
BENCHMARK(BM_MillionObjectsWorkload)
    ->Arg(static_cast<int>(ObjectAllocator::SmallBlock))
    ->Arg(static_cast<int>(ObjectAllocator::Heap))
    ->Arg(static_cast<int>(ObjectAllocator::InterpreterDefault))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_MillionObjectsAgainstPymalloc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_BoundMethodTwoFloats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMethodTwoFloats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeanFastcallTwoFloats)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathSqrt)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundFunctionNoArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFunctionNoArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeanFastcallNoArguments)->UseManualTime()->Unit(benchmark::kMillisecond);
