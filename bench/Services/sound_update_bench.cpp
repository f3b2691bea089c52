// The sound service's per-frame update over 256 sources on the silent sound system (192 counting down
// their time, 64 looping, 32 of them streamed with a worker on the streaming job), at a 16.6 ms step.
// Baseline: the same countdown and state switch over an ordered map of records, the container a user
// would reach for first. Counter "allocs_per_frame": operator new calls per update.

#include "Kernel/Core/ServiceProvider.h"
#include "Services/SoundServiceInterface.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Support/ToneDecoder.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include "Support/CountingOperatorNew.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

using namespace Ostrel;

namespace
{
constexpr size_t SourceCount = 256;
constexpr float FrameMs = 16.6f;
// Long enough never to end during a run.
constexpr float LengthMs = 1.0e8f;

void reportAllocations(benchmark::State& state, size_t before)
{
    const size_t allocations = BenchAllocations::g_count.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_SoundEngineUpdate(benchmark::State& state)
{
    ServiceProviderInterface* provider = nullptr;
    createServiceProvider(&provider);
    ThreadSystemInterface* threadSystem = nullptr;
    createWin32ThreadSystem(&threadSystem);
    threadSystem->setServiceProvider(provider);
    provider->registerService("ThreadSystem", threadSystem);
    threadSystem->initialize();
    ThreadServiceInterface* threads = nullptr;
    createThreadEngine(&threads);
    threads->setServiceProvider(provider);
    provider->registerService("ThreadService", threads);
    threads->initialize(16);
    SoundSystemInterface* system = nullptr;
    createSilentSoundSystem(&system);
    system->setServiceProvider(provider);
    provider->registerService("SoundSystem", system);
    system->initialize();
    SoundServiceInterface* sound = nullptr;
    createSoundEngine(&sound);
    sound->setServiceProvider(provider);
    provider->registerService("SoundService", sound);

    {
        Tests::ToneDecoderFactory decoders;
        Tests::ToneSettings tone;
        tone.lengthMs = LengthMs;
        tone.frequency = 8000;
        SoundBufferInterface* buffer = system->createSoundBuffer(decoders.make(tone), false);
        if (!sound->initialize(true) || buffer == nullptr)
        {
            state.SkipWithError("the sound service did not start");
        }
        else
        {
            sound->onTurnSound(true);
            std::vector<uint32_t> ids;
            for (size_t index = 0; index != SourceCount; ++index)
            {
                const bool streamed = index % 8 == 0;
                uint32_t id = sound->createSoundSource(true, buffer, ESST_SOUND, streamed);
                sound->setLoop(id, index % 4 == 1 || streamed);
                sound->play(id);
                ids.push_back(id);
            }
            // The workers are taken over by the job; from here on every frame is a steady one.
            sound->update(FrameMs);
            threads->update();

            const size_t before = BenchAllocations::g_count.load(std::memory_order_relaxed);
            for (auto _ : state)
            {
                sound->update(FrameMs);
            }
            reportAllocations(state, before);

            for (uint32_t id : ids)
            {
                sound->releaseSoundSource(id);
            }
        }
        sound->finalize();
        if (buffer != nullptr)
        {
            buffer->destroy();
        }
    }

    provider->unregisterService("SoundService");
    destroySoundEngine(sound);
    system->finalize();
    provider->unregisterService("SoundSystem");
    destroySilentSoundSystem(system);
    threads->finalize();
    provider->unregisterService("ThreadService");
    destroyThreadEngine(threads);
    threadSystem->finalize();
    provider->unregisterService("ThreadSystem");
    destroyWin32ThreadSystem(threadSystem);
    destroyServiceProvider(provider);
}

// The baseline: records in an ordered map, the same walk.
struct MapRecord
{
    float timing = LengthMs;
    int state = 1; // playing
    bool loop = false;
    bool streamable = false;
};

void BM_OrderedMapUpdate(benchmark::State& state)
{
    std::map<uint32_t, MapRecord> records;
    for (uint32_t index = 0; index != SourceCount; ++index)
    {
        MapRecord record;
        record.streamable = index % 8 == 0;
        record.loop = index % 4 == 1 || record.streamable;
        records.emplace(index + 1, record);
    }
    std::vector<uint32_t> stopped;
    stopped.reserve(SourceCount);
    const size_t before = BenchAllocations::g_count.load(std::memory_order_relaxed);
    for (auto _ : state)
    {
        for (auto& [id, record] : records)
        {
            if (record.state == 1 && !record.loop)
            {
                record.timing -= FrameMs;
                if (record.timing <= 0.f)
                {
                    record.state = 0;
                    stopped.push_back(id);
                }
            }
        }
        stopped.clear();
        benchmark::DoNotOptimize(records);
    }
    reportAllocations(state, before);
}
} // namespace

BENCHMARK(BM_OrderedMapUpdate);
BENCHMARK(BM_SoundEngineUpdate);
