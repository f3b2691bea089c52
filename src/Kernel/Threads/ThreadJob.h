#pragma once

#include "Kernel/Threads/ThreadTask.h"
#include "Kernel/Threads/ThreadWorkerInterface.h"

#include <cstdint>
#include <list>

namespace Ostrel
{
// A task whose body runs its workers in passes, with a fixed sleep between passes, until it is cancelled.
// Workers are added and removed from the main thread at any time; each gets exactly one onDone, on the
// main thread (or at once from removeWorker for a worker that never ran).
class ThreadJob : public ThreadTask
{
public:
    ThreadJob() = default;
    // Frees the lists without calling onDone, and the mutexes.
    ~ThreadJob();

    // Makes the three mutexes through "ThreadService"; false when one cannot be made.
    bool initialize(ServiceProviderInterface* provider, uint32_t sleepMilliseconds);

    // Main thread only. Ids start at 1 and are never reused.
    uint32_t addWorker(ThreadWorkerInterface* worker);
    void removeWorker(uint32_t id);

    // The job's end notices. The service joins the job's thread before it gives them, so the notices of
    // the workers that thread finished after the last update are delivered first.
    void onComplete() override;
    void onInterrupt() override;

protected:
    bool _onMain() override;
    void _onUpdate() override;

private:
    struct WorkerEntry
    {
        ThreadWorkerInterface* worker;
        uint32_t id;
    };
    using WorkerList = std::list<WorkerEntry>;

    bool isRemoved_(uint32_t id) const;
    void finishRemaining_();
    // Calls onDone for every finished worker, on the calling (main) thread.
    void deliverDone_();

    ServiceProviderInterface* m_serviceProvider = nullptr;
    uint32_t m_sleep = 0;
    ThreadMutexInterface* m_addMutex = nullptr;
    ThreadMutexInterface* m_removeMutex = nullptr;
    ThreadMutexInterface* m_doneMutex = nullptr;
    uint32_t m_id = 0;
    WorkerList m_running;          // the job's thread only
    WorkerList m_pending;          // under the add mutex
    WorkerList m_finished;         // under the done mutex
    std::list<uint32_t> m_removed; // under the remove mutex
};
} // namespace Ostrel
