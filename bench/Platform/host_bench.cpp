// The platform host with the test application: start-up to the first presented frame and the shutdown,
// against the start of a bare interpreter (`python3 -I -S -c pass`) as a fixed reference; start-up to the
// first presented frame of a fresh process, against a program that only makes an SDL window with an
// OpenGL context and presents one frame, plus the bare interpreter (the programs run in turn within each
// iteration); and one empty pass of the main loop (message pump, update, tick, render with nothing queued,
// present) with pacing off: its time and the engine's allocations per pass, counted through the global
// operator new.

#include "Platform/Host/HostFolder.h"
#include "Platform/Host/HostTestApplication.h"
#include "Platform/WinApplication.h"
#include "Support/BenchTempDir.h"
#include "Support/FrameProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
std::atomic<long long> g_allocations{0};

// Headless: SDL's offscreen video driver (Mesa's llvmpipe) unless the caller chose a driver.
const bool g_headless = ::setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

// Every game folder (made under the temporary folder) lies in a folder of the benchmark, removed on every
// way out of the program, a signal that ends it in the middle of a run too.
const bool g_inBenchFolder = []
{
    static Ostrel::Bench::BenchTempDir folder;
    return !folder.path.empty() && ::setenv("TMPDIR", folder.path.c_str(), 1) == 0;
}();
} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
    {
        throw std::bad_alloc();
    }
    return memory;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

using namespace Ostrel;
using namespace Ostrel::Tests;
using Clock = std::chrono::steady_clock;

namespace
{
double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_HostStartupAndShutdown(benchmark::State& state)
{
    double startup = 0;
    double shutdown = 0;
    for (auto _ : state)
    {
        HostFolder folder;
        WinApplication host;
        Clock::time_point begin = Clock::now();
        bool started = host.initialize(GetModuleHandleW(nullptr), "-s:frames=1");
        if (started == true)
        {
            host.loop();
        }
        Clock::time_point firstFrame = Clock::now();
        host.finalize();
        Clock::time_point end = Clock::now();
        if (started == false)
        {
            state.SkipWithError("the host did not start");
            return;
        }
        startup += seconds(begin, firstFrame);
        shutdown += seconds(firstFrame, end);
        state.SetIterationTime(seconds(begin, end));
    }
    state.counters["startup_ms"] = startup * 1000 / static_cast<double>(state.iterations());
    state.counters["shutdown_ms"] = shutdown * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HostStartupAndShutdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PythonBareStart(benchmark::State& state)
{
    for (auto _ : state)
    {
        char program[] = "/usr/bin/python3";
        char isolated[] = "-I";
        char noSite[] = "-S";
        char command[] = "-c";
        char pass[] = "pass";
        char* argv[] = {program, isolated, noSite, command, pass, nullptr};
        Clock::time_point begin = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        {
            state.SkipWithError("python3 did not start");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(seconds(begin, Clock::now()));
    }
}
BENCHMARK(BM_PythonBareStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The seconds from a program's start until its first frame is presented, or until it ended when
// `untilEnd`; negative when it failed.
double secondsOfRun(const std::string& program, std::vector<std::string> arguments, bool untilEnd)
{
    const Bench::FrameProcessRun run = Bench::runFrameProcess(program, std::move(arguments));
    return untilEnd ? run.end : run.firstFrame;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration runs the three programs once, in an order that turns with the iteration: the host in a
// fresh game folder (its executable linked into it), the SDL + OpenGL one-frame program and the bare
// interpreter. The iteration's time is the host's; the counters are the medians of each program and the
// host's ratio to the baseline, the one-frame program plus the interpreter.
void BM_FreshProcessFirstFrame(benchmark::State& state)
{
    std::vector<double> host;
    std::vector<double> window;
    std::vector<double> python;
    int turn = 0;
    for (auto _ : state)
    {
        HostFolder folder;
        std::error_code error;
        std::filesystem::create_hard_link(EH_FIRST_FRAME_HOST, folder.executable(), error);
        if (error)
        {
            std::filesystem::copy_file(EH_FIRST_FRAME_HOST, folder.executable(), error);
        }
        double readings[3] = {-1, -1, -1};
        for (int i = 0; i != 3; ++i)
        {
            switch ((turn + i) % 3)
            {
            case 0:
                readings[0] = secondsOfRun(folder.executable().string(), {"-log:0", "-s:frames=1"}, false);
                break;
            case 1:
                readings[1] = secondsOfRun(EH_FIRST_FRAME_GL, {}, false);
                break;
            default:
                readings[2] = secondsOfRun("/usr/bin/python3", {"-I", "-S", "-c", "pass"}, true);
                break;
            }
        }
        ++turn;
        if (readings[0] < 0 || readings[1] < 0 || readings[2] < 0)
        {
            state.SkipWithError("a program did not present its frame or did not end cleanly");
            return;
        }
        host.push_back(readings[0]);
        window.push_back(readings[1]);
        python.push_back(readings[2]);
        state.SetIterationTime(readings[0]);
    }
    const double baseline = median(window) + median(python);
    state.counters["host_ms"] = median(host) * 1000;
    state.counters["sdl_gl_ms"] = median(window) * 1000;
    state.counters["python_ms"] = median(python) * 1000;
    state.counters["ratio"] = baseline > 0 ? median(host) / baseline : 0;
}
BENCHMARK(BM_FreshProcessFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

struct PassReadings
{
    static constexpr int Warmup = 200;
    static constexpr int Passes = 2000;
    Clock::time_point begin;
    Clock::time_point end;
    long long allocationsBegin = 0;
    long long allocationsEnd = 0;
};
PassReadings g_readings;

void readPass(int frame)
{
    if (frame == PassReadings::Warmup)
    {
        g_readings.allocationsBegin = g_allocations.load();
        g_readings.begin = Clock::now();
    }
    else if (frame == PassReadings::Warmup + PassReadings::Passes)
    {
        g_readings.end = Clock::now();
        g_readings.allocationsEnd = g_allocations.load();
    }
}

void BM_HostEmptyLoopPass(benchmark::State& state)
{
    for (auto _ : state)
    {
        HostFolder folder;
        WinApplication host;
        std::string frames = "-s:frames=" + std::to_string(PassReadings::Warmup + PassReadings::Passes);
        if (host.initialize(GetModuleHandleW(nullptr), frames) == false)
        {
            host.finalize();
            state.SkipWithError("the host did not start");
            return;
        }
        HostTestApplication::onTick() = &readPass;
        host.loop();
        HostTestApplication::onTick() = nullptr;
        host.finalize();
        double perPass = seconds(g_readings.begin, g_readings.end) / PassReadings::Passes;
        state.SetIterationTime(perPass);
        state.counters["allocations_per_pass"] =
            static_cast<double>(g_readings.allocationsEnd - g_readings.allocationsBegin) /
            PassReadings::Passes;
    }
}
BENCHMARK(BM_HostEmptyLoopPass)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
} // namespace
