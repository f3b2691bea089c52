// The sample game (samples/lighthouse, its game folder made by tools/make_sample.py) against the platform
// host with the host tests' application, headless (SDL's offscreen driver, OpenAL Soft's null back-end),
// in turns within each iteration:
// - one steady frame of the main loop (message pump, beginUpdate, tick, render, flush) with pacing off:
//   the frames are counted where the render system presents them (SDL_GL_SwapWindow, taken over here),
//   and the time and the allocations made through the global operator new from the present after the
//   warm-up to the present a thousand frames later, over those frames, are one steady frame;
// - start-up to the first presented frame and the shutdown, in this process;
// - the same in fresh processes, as a player starts the game: the sample's program and the host's
//   (bench_first_frame_host) each write a byte to descriptor 3 when their first frame is presented.

#include "Kernel/Platform/ApplicationInterface.h"
#include "Platform/Host/HostFolder.h"
#include "Platform/WinApplication.h"
#include "Support/BenchTempDir.h"
#include "Support/FrameProcess.h"
#include "Support/Median.h"

#include "Game/Application.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>


#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The allocations made so far through the global operator new (CountingNew.cpp).
long long allocationsSoFar();

namespace Ostrel
{
bool hostTestCreateApplication(ApplicationInterface** out);
void hostTestDestroyApplication(ApplicationInterface* application);
} // namespace Ostrel

namespace
{
// Which application the seam makes for the next host.
bool g_makeSample = false;
bool g_madeSample = false;

// Headless: SDL's offscreen video driver (Mesa's llvmpipe) unless the caller chose a driver.
const bool g_headless = ::setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

// Every game folder lies in a folder of the benchmark, removed on every way out of the program.
const bool g_inBenchFolder = []
{
    static Ostrel::Bench::BenchTempDir folder;
    return !folder.path.empty() && ::setenv("TMPDIR", folder.path.c_str(), 1) == 0;
}();
} // namespace

namespace Ostrel
{
// The seam of this program: the game's application or the host tests' one, as the benchmark asks.
bool createApplication(ApplicationInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    g_madeSample = g_makeSample;
    if (g_makeSample == false)
    {
        return hostTestCreateApplication(out);
    }
    *out = new Application();
    return true;
}

void destroyApplication(ApplicationInterface* application)
{
    if (g_madeSample == false)
    {
        hostTestDestroyApplication(application);
        return;
    }
    delete static_cast<Application*>(application);
}

const char* getBuildRevision()
{
    return "3122";
}
} // namespace Ostrel

namespace
{
void notePresent();
} // namespace

// The render system's present, taken over in this program to count the presented frames of either side
// the same way; the window's present is SDL's own.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using Swap = void (*)(SDL_Window*);
    static const Swap sdlSwap = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (sdlSwap != nullptr)
    {
        sdlSwap(window);
    }
    notePresent();
}

using namespace Ostrel;
using namespace Ostrel::Tests;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace
{
double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A game folder: the host tests' one, or the sample's made by its tool over it.
class GameFolder : public HostFolder
{
public:
    explicit GameFolder(bool sample)
    {
        if (sample == false)
        {
            return;
        }
        const fs::path source = EH_SOURCE_DIR;
        const std::string command = "/usr/bin/python3 '" + (source / "tools" / "make_sample.py").string() +
                                    "' '" + (source / "samples" / "lighthouse").string() + "' '" +
                                    path().string() + "' >/dev/null";
        built = std::system(command.c_str()) == 0;
    }

    bool built = true;
};

struct Run
{
    bool ok = false;
    double startup = 0;  // initialize up to the end of the loop's frames
    double loop = 0;     // the loop alone
    double shutdown = 0; // finalize
};

// One host run in this process of the sample or of the test application for `frames` frames, pacing off
// (the sample's settings pace it; the test application's do not).
Run runHost(bool sample, int frames)
{
    Run run;
    GameFolder folder(sample);
    if (folder.built == false)
    {
        return run;
    }
    g_makeSample = sample;
    WinApplication host;
    const std::string commandLine = "-maxfps -s:frames=" + std::to_string(frames);
    const Clock::time_point begin = Clock::now();
    const bool started = host.initialize(GetModuleHandleW(nullptr), commandLine);
    const Clock::time_point loopBegin = Clock::now();
    if (started == true)
    {
        host.loop();
    }
    const Clock::time_point loopEnd = Clock::now();
    host.finalize();
    const Clock::time_point end = Clock::now();
    run.ok = started;
    run.startup = seconds(begin, loopEnd);
    run.loop = seconds(loopBegin, loopEnd);
    run.shutdown = seconds(loopEnd, end);
    return run;
}

struct SteadyFrame
{
    bool ok = false;
    double seconds = 0;
    double allocations = 0;
};

// The presented frames counted where the render system presents them, and the readings at the first
// and the last presented frame of the steady window.
struct PresentReadings
{
    static constexpr int Warmup = 200;
    static constexpr int Frames = 1000;
    int presented = 0;
    Clock::time_point begin;
    Clock::time_point end;
    long long allocationsBegin = 0;
    long long allocationsEnd = 0;
};
PresentReadings g_present;

// One run of a side for the warm-up and the steady window's frames (and a few more, so that the window
// closes before the application stops); one steady frame is the window's time and allocations over its
// frames, from one present to the next.
void notePresent()
{
    const int frame = ++g_present.presented;
    if (frame == PresentReadings::Warmup)
    {
        g_present.allocationsBegin = allocationsSoFar();
        g_present.begin = Clock::now();
    }
    else if (frame == PresentReadings::Warmup + PresentReadings::Frames)
    {
        g_present.end = Clock::now();
        g_present.allocationsEnd = allocationsSoFar();
    }
}

SteadyFrame steadyFrame(bool sample)
{
    g_present = PresentReadings();
    const Run run = runHost(sample, PresentReadings::Warmup + PresentReadings::Frames + 5);
    SteadyFrame frame;
    frame.ok = run.ok && g_present.presented > PresentReadings::Warmup + PresentReadings::Frames;
    frame.seconds = seconds(g_present.begin, g_present.end) / PresentReadings::Frames;
    frame.allocations =
        static_cast<double>(g_present.allocationsEnd - g_present.allocationsBegin) / PresentReadings::Frames;
    return frame;
}

void BM_SampleSteadyFrame(benchmark::State& state)
{
    std::vector<double> ours, theirs, ourAllocations, theirAllocations;
    int turn = 0;
    for (auto _ : state)
    {
        SteadyFrame sides[2];
        for (int i = 0; i != 2; ++i)
        {
            const bool sample = (turn + i) % 2 == 0;
            sides[sample ? 0 : 1] = steadyFrame(sample);
        }
        ++turn;
        if (sides[0].ok == false || sides[1].ok == false)
        {
            state.SkipWithError("a host did not start");
            return;
        }
        ours.push_back(sides[0].seconds);
        theirs.push_back(sides[1].seconds);
        ourAllocations.push_back(sides[0].allocations);
        theirAllocations.push_back(sides[1].allocations);
        state.SetIterationTime(sides[0].seconds);
    }
    const double baseline = Bench::median(theirs);
    state.counters["sample_us"] = Bench::median(ours) * 1e6;
    state.counters["baseline_us"] = baseline * 1e6;
    state.counters["ratio"] = baseline > 0 ? Bench::median(ours) / baseline : 0;
    state.counters["allocations_per_frame"] = Bench::median(ourAllocations);
    state.counters["baseline_allocations_per_frame"] = Bench::median(theirAllocations);
}
BENCHMARK(BM_SampleSteadyFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_SampleStartupAndShutdown(benchmark::State& state)
{
    std::vector<double> startup[2], shutdown[2];
    int turn = 0;
    for (auto _ : state)
    {
        Run runs[2];
        for (int i = 0; i != 2; ++i)
        {
            const bool sample = (turn + i) % 2 == 0;
            runs[sample ? 0 : 1] = runHost(sample, 1);
        }
        ++turn;
        if (runs[0].ok == false || runs[1].ok == false)
        {
            state.SkipWithError("a host did not start");
            return;
        }
        for (int side = 0; side != 2; ++side)
        {
            startup[side].push_back(runs[side].startup);
            shutdown[side].push_back(runs[side].shutdown);
        }
        state.SetIterationTime(runs[0].startup + runs[0].shutdown);
    }
    const double ours = Bench::median(startup[0]) + Bench::median(shutdown[0]);
    const double baseline = Bench::median(startup[1]) + Bench::median(shutdown[1]);
    state.counters["sample_startup_ms"] = Bench::median(startup[0]) * 1000;
    state.counters["sample_shutdown_ms"] = Bench::median(shutdown[0]) * 1000;
    state.counters["host_startup_ms"] = Bench::median(startup[1]) * 1000;
    state.counters["host_shutdown_ms"] = Bench::median(shutdown[1]) * 1000;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_SampleStartupAndShutdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

struct ProcessRun
{
    double firstFrame = -1; // from the spawn to the byte on descriptor 3
    double shutdown = -1;   // from the byte to the end of the process
};

// Runs `program` in the folder of the executable, descriptor 3 on a pipe; both readings stay negative when
// it did not present its frame or did not end cleanly.
ProcessRun runProcess(const std::string& program, std::vector<std::string> arguments)
{
    const Bench::FrameProcessRun process = Bench::runFrameProcess(program, std::move(arguments));
    ProcessRun run;
    if (process.firstFrame >= 0 && process.end >= 0)
    {
        run.firstFrame = process.firstFrame;
        run.shutdown = process.end - process.firstFrame;
    }
    return run;
}

// A fresh process of one side in a fresh game folder, its program linked into it as its executable.
ProcessRun freshProcess(bool sample)
{
    GameFolder folder(sample);
    if (folder.built == false)
    {
        return {};
    }
    const fs::path program = sample ? EH_FIRST_FRAME_SAMPLE : EH_FIRST_FRAME_HOST;
    std::error_code error;
    fs::create_hard_link(program, folder.executable(), error);
    if (error)
    {
        fs::copy_file(program, folder.executable(), error);
    }
    fs::copy(EH_PYTHON_CACHE, folder.path() / "python-cache", fs::copy_options::recursive, error);
    return runProcess(folder.executable().string(), {"-log:0", "-maxfps", "-s:frames=1"});
}

void BM_SampleFreshProcessFirstFrame(benchmark::State& state)
{
    std::vector<double> firstFrame[2], shutdown[2];
    int turn = 0;
    for (auto _ : state)
    {
        ProcessRun runs[2];
        for (int i = 0; i != 2; ++i)
        {
            const bool sample = (turn + i) % 2 == 0;
            runs[sample ? 0 : 1] = freshProcess(sample);
        }
        ++turn;
        if (runs[0].firstFrame < 0 || runs[1].firstFrame < 0)
        {
            state.SkipWithError("a program did not present its frame or did not end cleanly");
            return;
        }
        for (int side = 0; side != 2; ++side)
        {
            firstFrame[side].push_back(runs[side].firstFrame);
            shutdown[side].push_back(runs[side].shutdown);
        }
        state.SetIterationTime(runs[0].firstFrame + runs[0].shutdown);
    }
    const double ours = Bench::median(firstFrame[0]) + Bench::median(shutdown[0]);
    const double baseline = Bench::median(firstFrame[1]) + Bench::median(shutdown[1]);
    state.counters["sample_first_frame_ms"] = Bench::median(firstFrame[0]) * 1000;
    state.counters["sample_shutdown_ms"] = Bench::median(shutdown[0]) * 1000;
    state.counters["host_first_frame_ms"] = Bench::median(firstFrame[1]) * 1000;
    state.counters["host_shutdown_ms"] = Bench::median(shutdown[1]) * 1000;
    state.counters["first_frame_ratio"] =
        Bench::median(firstFrame[1]) > 0 ? Bench::median(firstFrame[0]) / Bench::median(firstFrame[1]) : 0;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_SampleFreshProcessFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
} // namespace
