// Start plus stop of the embedded interpreter, each in a child process of its own (so every start is a
// first start), against the interpreter a user would run instead: `python3 -I -S -c pass`, spawned and
// waited for. Both figures are the wall time from creating the process to reaping it. The interpreter is
// also started by a program of its own copied out of the build tree with the build's compiled start-up
// modules beside it (as a game folder holds `enginehost`), spawned in turn with `python3 -I -S -c pass`.

#include "Script/Sapline/Sapline.h"

#include "Support/BenchTempDir.h"
#include "Support/Median.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

bool startAndStopInChild()
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const bool started = Sapline::initialize(false, false);
        if (started)
        {
            Sapline::finalize();
        }
        _exit(started ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Spawns the program with the arguments and waits for it; true when it exited with 0. The processor
// seconds the program took (user and system) go to `cpuSeconds` when it is given.
bool runProgram(const std::string& path, std::vector<std::string> arguments, double* cpuSeconds = nullptr)
{
    std::string program = path;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    {
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
    {
        return false;
    }
    if (cpuSeconds != nullptr)
    {
        const auto seconds = [](const timeval& t)
        { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
        *cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runPlainInterpreter(double* cpuSeconds = nullptr)
{
    return runProgram("/usr/bin/python3", {"-I", "-S", "-c", "pass"}, cpuSeconds);
}

void BM_EmbeddedInterpreterStartStop(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!startAndStopInChild())
        {
            state.SkipWithError("the interpreter did not start");
            return;
        }
    }
}

void BM_PlainInterpreterPass(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!runPlainInterpreter())
        {
            state.SkipWithError("python3 -I -S -c pass failed");
            return;
        }
    }
}
} // namespace

// The start-up program and the compiled modules copied to a fresh folder outside the build tree.
struct MovedProgram
{
    MovedProgram()
    {
        std::error_code error;
        std::filesystem::copy_file(EH_START_CHILD, program, error);
        std::filesystem::copy(EH_PYTHON_CACHE, dir.path / "python-cache",
                              std::filesystem::copy_options::recursive, error);
        ok = !error && std::filesystem::exists(program);
    }
    Ostrel::Bench::BenchTempDir dir;
    std::filesystem::path program = dir.path / "start_child";
    bool ok = false;
};

// The moved program and the plain interpreter in turn, so that a busy machine slows both alike; the
// counters are the medians' wall times and processor times (user and system) of the two, and their
// ratios.
void BM_MovedEmbeddedInterpreterAgainstPlain(benchmark::State& state)
{
    MovedProgram moved;
    if (!moved.ok)
    {
        state.SkipWithError("the start-up program could not be copied");
        return;
    }
    std::vector<double> embedded, plain, embeddedCpu, plainCpu;
    const auto seconds = [](Clock::time_point from, Clock::time_point to)
    { return std::chrono::duration<double>(to - from).count(); };
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        double movedSeconds = 0;
        double plainSeconds = 0;
        const bool started = runProgram(moved.program.string(), {}, &movedSeconds);
        const Clock::time_point t1 = Clock::now();
        const bool passed = runPlainInterpreter(&plainSeconds);
        const Clock::time_point t2 = Clock::now();
        if (!started || !passed)
        {
            state.SkipWithError(started ? "python3 -I -S -c pass failed" : "the moved program failed");
            return;
        }
        embedded.push_back(seconds(t0, t1));
        plain.push_back(seconds(t1, t2));
        embeddedCpu.push_back(movedSeconds);
        plainCpu.push_back(plainSeconds);
    }
    const double embeddedMedian = Ostrel::Bench::median(embedded);
    const double plainMedian = Ostrel::Bench::median(plain);
    state.counters["moved_ms"] = embeddedMedian * 1000;
    state.counters["python_ms"] = plainMedian * 1000;
    state.counters["ratio"] = embeddedMedian / plainMedian;
    const double embeddedCpuMedian = Ostrel::Bench::median(embeddedCpu);
    const double plainCpuMedian = Ostrel::Bench::median(plainCpu);
    state.counters["moved_cpu_ms"] = embeddedCpuMedian * 1000;
    state.counters["python_cpu_ms"] = plainCpuMedian * 1000;
    state.counters["cpu_ratio"] = embeddedCpuMedian / plainCpuMedian;
}

BENCHMARK(BM_EmbeddedInterpreterStartStop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainInterpreterPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovedEmbeddedInterpreterAgainstPlain)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);
