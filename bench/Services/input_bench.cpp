// One frame of the input service: draining 64 queued events of mixed kinds, and an empty frame, with the
// heap allocations per frame. The baseline is the queue a user would write first: one vector of tagged
// records, cleared after a plain walk (input_bench_loop.cpp, a file of its own so that, like the service,
// it reaches the application and the provider through their interfaces only).

#include "Services/InputServiceInterface.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Services/input_bench_loop.h"
#include "Support/ApplicationHostStub.h"

#include "Support/CountingOperatorNew.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Ostrel;

namespace
{
class Application final : public Tests::ApplicationHostStub
{
public:
    Resolution getContentResolution() const override { return Resolution(1024, 768); }
    // The content letter-boxed at 800 x 600 in the middle of the window.
    Resolution getCurrentResolution() const override { return Resolution(960, 600); }
    Viewport getRenderViewport() const override { return Viewport(80.f, 0.f, 880.f, 600.f); }
    void getGameViewport(float& aspect, Viewport& viewport) const override
    {
        aspect = 4.f / 3.f;
        viewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    }
    bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned, bool) override
    {
        sum += point.x + float(key);
        return false;
    }
    bool onMouseButtonEvent(unsigned, const gx::vec2f& point, unsigned button, bool) override
    {
        sum += point.y + float(button);
        return false;
    }
    bool onMouseMove(unsigned, const gx::vec2f& point, float dx, float, int) override
    {
        sum += point.x + dx;
        return false;
    }
    bool onAppMouseEnter(const gx::vec2f& point) override
    {
        sum += point.y;
        return true;
    }
    void onAppMouseLeave() override { sum += 1.f; }

    float sum = 0.f;
};

class Provider final : public InputMousePositionProvider
{
public:
    void onMousePositionChange(const gx::vec2f& position) override { last = position; }
    gx::vec2f last;
};

struct Host
{
    Host()
    {
        createServiceProvider(&provider);
        createNotificationService(&notifications);
        provider->registerService("NotificationService", notifications);
        provider->registerService("ApplicationService", &application);
        createInputEngine(&input);
        input->setServiceProvider(provider);
        input->initialize();
        input->addMousePositionProvider(&arrow);
        VisitorObserverCall2<bool, Resolution> visitor(false, Resolution(960, 600));
        notifications->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
    }
    ~Host()
    {
        input->finalize();
        destroyInputEngine(input);
        provider->unregisterService("ApplicationService");
        provider->unregisterService("NotificationService");
        destroyNotificationService(notifications);
        destroyServiceProvider(provider);
    }
    ServiceProviderInterface* provider = nullptr;
    NotificationServiceInterface* notifications = nullptr;
    Application application;
    Provider arrow;
    InputServiceInterface* input = nullptr;
};

// 64 events: key downs and ups, button presses, moves, wheel, enter and leave.
void pushFrame(InputServiceInterface* input)
{
    for (unsigned index = 0; index != 8; ++index)
    {
        gx::vec2f point(100.f + float(index), 200.f);
        input->pushMouseEnterEvent(0, point);
        input->pushMouseMoveEvent(0, point, 1.f, 2.f, 0);
        input->pushMouseButtonEvent(0, point, index % 3, true);
        input->pushKeyEvent(point, 65 + index, 97 + index, true);
        input->pushMouseMoveEvent(0, point, 0.f, 0.f, 1);
        input->pushKeyEvent(point, 65 + index, 0, false);
        input->pushMouseButtonEvent(0, point, index % 3, false);
        input->pushMouseLeaveEvent(0, point);
    }
}

void reportAllocations(benchmark::State& state, size_t before)
{
    state.counters["allocs/frame"] =
        benchmark::Counter(double(BenchAllocations::g_count.load() - before) / double(state.iterations()));
}

void BM_InputUpdate64Events(benchmark::State& state)
{
    Host host;
    // Warm up: the queue and the drain swap at every update, so both sets reach their working size in two
    // frames.
    for (int frame = 0; frame != 2; ++frame)
    {
        pushFrame(host.input);
        host.input->update();
    }
    size_t before = BenchAllocations::g_count.load();
    for (auto _ : state)
    {
        pushFrame(host.input);
        host.input->update();
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(host.application.sum);
}
BENCHMARK(BM_InputUpdate64Events);

void BM_InputUpdateEmpty(benchmark::State& state)
{
    Host host;
    host.input->update();
    size_t before = BenchAllocations::g_count.load();
    for (auto _ : state)
    {
        host.input->update();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_InputUpdateEmpty);

void BM_BaselineVariantQueue64Events(benchmark::State& state)
{
    Application application;
    Provider arrow;
    Bench::VariantInputQueue queue;
    // Warm up as the engine's queue is.
    queue.frame(application, arrow);
    size_t before = BenchAllocations::g_count.load();
    for (auto _ : state)
    {
        queue.frame(application, arrow);
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(application.sum);
}
BENCHMARK(BM_BaselineVariantQueue64Events);
} // namespace
