// Start plus stop of the embedded interpreter, each in a child process of its own (so every start is a
// first start), against the interpreter a user would run instead: `python3 -I -S -c pass`, spawned and
// waited for. Both figures are the wall time from creating the process to reaping it.

#include "Script/Sapline/Sapline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool runPlainInterpreter()
{
    char program[] = "/usr/bin/python3";
    char isolated[] = "-I";
    char noSite[] = "-S";
    char command[] = "-c";
    char pass[] = "pass";
    char* argv[] = {program, isolated, noSite, command, pass, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
    {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

BENCHMARK(BM_EmbeddedInterpreterStartStop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainInterpreterPass)->Unit(benchmark::kMillisecond)->UseRealTime();
