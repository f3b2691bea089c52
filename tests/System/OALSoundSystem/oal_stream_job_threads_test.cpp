// The same stress with the refills run the way the engine runs them: one worker per streamed buffer in
// the thread service's job, on the job's thread, while the main thread drives the sources and the
// service's update.

#include "Kernel/Threads/ThreadEngine.h"
#include "Kernel/Threads/ThreadJob.h"
#include "StreamStress.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

// Refills one buffer in every pass of the job, until it is removed.
class RefillWorker final : public ThreadWorkerInterface
{
public:
    // The worker does not own the buffer, which must stay alive until the worker has been removed
    // from the job.
    explicit RefillWorker(SoundBufferInterface* buffer) : m_buffer(buffer) {}

    // This runs on the job's thread while the main thread makes control calls on the same stream.
    // Relaxed ordering is enough for the counter, since it is only compared with a threshold and
    // publishes no other data.
    bool onWork(uint32_t) override
    {
        m_buffer->update();
        m_passes.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    void onDone(uint32_t) override { ++m_done; }

    uint64_t passes() const { return m_passes.load(std::memory_order_relaxed); }
    int done() const { return m_done; }

private:
    SoundBufferInterface* m_buffer;
    std::atomic<uint64_t> m_passes{0};
    int m_done = 0; // main thread only
};

class StreamJobStressTest : public StreamStressTest
{
protected:
    void SetUp() override
    {
        // The thread system is initialized and registered before the thread service, and TearDown
        // takes them down in the reverse order.
        StreamStressTest::SetUp();
        ServiceProviderInterface* provider = m_kernel.provider();
        ASSERT_TRUE(createWin32ThreadSystem(&m_threadSystem));
        m_threadSystem->setServiceProvider(provider);
        provider->registerService("ThreadSystem", m_threadSystem);
        ASSERT_TRUE(m_threadSystem->initialize());
        ASSERT_TRUE(createThreadEngine(&m_threadService));
        m_threadService->setServiceProvider(provider);
        provider->registerService("ThreadService", m_threadService);
        ASSERT_TRUE(m_threadService->initialize(16));
    }

    void TearDown() override
    {
        // The job's mutexes go back to the thread system before it goes.
        m_job.reset();
        ServiceProviderInterface* provider = m_kernel.provider();
        // The pointers can still be null here, because a failed ASSERT leaves SetUp early and
        // TearDown runs all the same.
        if (m_threadService != nullptr)
        {
            m_threadService->finalize();
            provider->unregisterService("ThreadService");
            destroyThreadEngine(m_threadService);
        }
        if (m_threadSystem != nullptr)
        {
            m_threadSystem->finalize();
            provider->unregisterService("ThreadSystem");
            destroyWin32ThreadSystem(m_threadSystem);
        }
        StreamStressTest::TearDown();
    }

    ThreadSystemInterface* m_threadSystem = nullptr;
    ThreadServiceInterface* m_threadService = nullptr;
    std::unique_ptr<ThreadJob> m_job;
};

TEST_F(StreamJobStressTest, RefillsInTheStreamingJobRaceNoControlCallAndLoseNoBuffer)
{
    makeStreams();

    m_job = std::make_unique<ThreadJob>();
    ASSERT_TRUE(m_job->initialize(m_kernel.provider(), 2));
    ASSERT_TRUE(m_threadService->addTask(m_job.get(), 0));
    // The job is given raw pointers, so each worker is allocated on its own. Growing the vector
    // then moves the unique_ptrs but not the workers.
    std::vector<std::unique_ptr<RefillWorker>> workers;
    std::vector<uint32_t> ids;
    for (OALSoundBufferStream* stream : m_streams)
    {
        workers.push_back(std::make_unique<RefillWorker>(stream));
        ids.push_back(m_job->addWorker(workers.back().get()));
    }

    auto tick = [this] { m_threadService->update(); };
    auto enough = [&]
    {
        // Each worker has to pass the mark by itself, since a total could hide one buffer that was
        // hardly refilled.
        return std::all_of(workers.begin(), workers.end(),
                           [](const std::unique_ptr<RefillWorker>& worker)
                           { return worker->passes() > 200; });
    };
    Totals totals = controlLoop(2500ms, tick, enough);
    playAll(300ms, tick);

    // The workers are local and die at the end of this test, before TearDown resets the job, so
    // they must leave the job here. The task is cancelled after that, and the streams are checked
    // once the refills have ended.
    for (uint32_t id : ids)
    {
        m_job->removeWorker(id);
    }
    EXPECT_TRUE(m_threadService->cancelTask(m_job.get()));
    expectAllFed();

    EXPECT_EQ(totals.lost, 0u);
    EXPECT_GT(totals.operations, 800u);
    EXPECT_GT(totals.pauses, 80u);
    EXPECT_GT(totals.stops, 40u);
    for (const std::unique_ptr<RefillWorker>& worker : workers)
    {
        EXPECT_GT(worker->passes(), 200u);
        // Exactly one onDone per worker shows that each removal was completed and reported once.
        EXPECT_EQ(worker->done(), 1);
    }
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}
} // namespace
} // namespace Ostrel::Tests
