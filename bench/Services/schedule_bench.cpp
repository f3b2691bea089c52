// TimingManager::update with 10 000 live per-frame timings, against the plain loop a user would write
// instead: the same listeners called through a vector of pointers (schedule_bench_loop.cpp).

#include "Kernel/Core/Factory.h"
#include "Services/TimingManagerInterface.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Ostrel;

namespace Ostrel::Bench
{
// Defined in schedule_bench_loop.cpp and declared here without a shared header, so both signatures
// have to change together.
unsigned callListeners(const std::vector<TimingListener*>& listeners, float timing);
}

namespace
{
constexpr int TimingCount = 10000;

class Listener final : public TimingListener
{
public:
    bool onTimingUpdate(unsigned id, float timing) override
    {
        // The low bit of the id adds 1 for odd ids, so the sum depends on both arguments: with
        // timing 16, id 3 adds 17 and id 4 adds 16.
        total += timing + float(id & 1);
        return false;
    }
    void onTimingStop(unsigned) override {}
    // The object deletes itself, so it has to come from new and must not be touched afterwards.
    void destroy() override { delete this; }

    float total = 0.f;
};

void BM_TimingManagerUpdate10000(benchmark::State& state)
{
    std::unique_ptr<Factory> factory(createTimingManagerFactory());
    TimingManagerInterface* manager = createTimingManager(factory.get(), nullptr);
    for (int index = 0; index != TimingCount; ++index)
    {
        manager->timing(false, false, 0.f, new Listener());
    }
    for (auto _ : state)
    {
        manager->update(0.f, 16.f);
    }
    // Counts one item per listener and update, so 3 iterations give 30000 items and both
    // benchmarks report comparable rates.
    state.SetItemsProcessed(state.iterations() * TimingCount);
    // The manager goes first; the factory it was created with is released only when the scope
    // ends.
    manager->destroy();
}
BENCHMARK(BM_TimingManagerUpdate10000);

void BM_BaselineListenerVector10000(benchmark::State& state)
{
    std::vector<TimingListener*> listeners;
    for (int index = 0; index != TimingCount; ++index)
    {
        listeners.push_back(new Listener());
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Bench::callListeners(listeners, 16.f));
    }
    state.SetItemsProcessed(state.iterations() * TimingCount);
    for (TimingListener* listener : listeners)
    {
        listener->destroy();
    }
}
BENCHMARK(BM_BaselineListenerVector10000);
} // namespace
