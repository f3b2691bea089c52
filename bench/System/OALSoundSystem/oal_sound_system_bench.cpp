// CPU time that OpenAL streaming costs per second of audio: 8 streamed sources of generated PCM
// (so no decoding is measured) refilled every 50 ms, as the sound service's streaming job does, on
// OpenAL Soft's null back-end, which mixes in real time without output.
//
// Each iteration plays one second of audio. Counters, in milliseconds of CPU per second of audio:
// "process_cpu_ms" for the whole process (OpenAL's mixer thread included) and "refill_cpu_ms" for the
// refill passes alone. The idle variant measures the open device without sources, for comparison.

#include "Kernel/Core/ServiceProvider.h"
#include "Support/BenchTempDir.h"
#include "Support/ToneDecoder.h"
#include "System/OALSoundSystem/OALSoundSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Ostrel;

namespace
{
// OpenAL Soft reads its configuration once, at its first use: point it at the null back-end before. The
// file lives in a temporary folder kept to the program's end.
const bool s_configured = []
{
    static Bench::BenchTempDir folder;
    const std::filesystem::path path = folder.path / "alsoft.conf";
    std::ofstream(path) << "[general]\ndrivers = null\nfrequency = 44100\nchannels = stereo\n";
    ::setenv("ALSOFT_CONF", path.c_str(), 1);
    ::setenv("ALSOFT_LOGLEVEL", "0", 1);
    return true;
}();

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1000000.0;
}

void runStreaming(benchmark::State& state, size_t sourceCount)
{
    (void)s_configured;
    ServiceProviderInterface* provider = nullptr;
    createServiceProvider(&provider);
    SoundSystemInterface* system = nullptr;
    createOALSoundSystem(&system);
    system->setServiceProvider(provider);
    if (!system->initialize())
    {
        state.SkipWithError("no OpenAL device");
        destroyOALSoundSystem(system);
        destroyServiceProvider(provider);
        return;
    }

    {
        Tests::ToneDecoderFactory decoders;
        std::vector<SoundBufferInterface*> buffers;
        std::vector<SoundSourceInterface*> sources;
        for (size_t index = 0; index != sourceCount; ++index)
        {
            Tests::ToneSettings tone;
            tone.toneHz = 220.0 + 55.0 * index;
            tone.lengthMs = 3600000.f;
            buffers.push_back(system->createSoundBuffer(decoders.make(tone), true));
            sources.push_back(system->createSoundSource(true, buffers.back()));
            sources.back()->play();
        }

        double processCpu = 0.0;
        double refillCpu = 0.0;
        for (auto _ : state)
        {
            double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            double refillStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            auto start = std::chrono::steady_clock::now();
            auto next = start;
            while (next < start + std::chrono::seconds(1))
            {
                for (SoundBufferInterface* buffer : buffers)
                {
                    buffer->update();
                }
                next += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(next);
            }
            refillCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - refillStart;
            processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.counters["process_cpu_ms"] = benchmark::Counter(processCpu, benchmark::Counter::kAvgIterations);
        state.counters["refill_cpu_ms"] = benchmark::Counter(refillCpu, benchmark::Counter::kAvgIterations);

        for (SoundSourceInterface* source : sources)
        {
            source->stop();
            source->destroy();
        }
        for (SoundBufferInterface* buffer : buffers)
        {
            buffer->destroy();
        }
    }

    system->finalize();
    destroyOALSoundSystem(system);
    destroyServiceProvider(provider);
}

void BM_OALStreamedSources8(benchmark::State& state)
{
    runStreaming(state, 8);
}

void BM_OALIdleDevice(benchmark::State& state)
{
    runStreaming(state, 0);
}
} // namespace

BENCHMARK(BM_OALStreamedSources8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OALIdleDevice)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
