/*
 * Runs workers in repeated passes on the job's thread and hands their end notices to the main
 * thread. A worker's list node is spliced from m_pending to m_running to m_finished, which
 * deliverDone_ empties on updates and at the job's end. Where two mutexes are held together, the
 * remove mutex is taken before the done mutex, and the add mutex is not combined with either; new
 * code must keep that order to avoid a deadlock. initialize must succeed first, because the locks
 * use the mutexes without a null check.
 */
#include "Kernel/Threads/ThreadJob.h"

#include "Kernel/Log/Logger.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
// Holds the mutex for the object's lifetime, so the bare brace blocks below decide how long each
// lock lasts.
class Lock
{
public:
    explicit Lock(ThreadMutexInterface* mutex) : m_mutex(mutex) { m_mutex->lock(); }
    ~Lock() { m_mutex->unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    ThreadMutexInterface* m_mutex;
};
} // namespace

ThreadJob::~ThreadJob()
{
    // The job's thread must have ended by now, since its loop uses these lists and mutexes.
    m_running.clear();
    m_pending.clear();
    m_finished.clear();
    m_removed.clear();
    ThreadMutexInterface* mutexes[] = {m_addMutex, m_removeMutex, m_doneMutex};
    for (ThreadMutexInterface* mutex : mutexes)
    {
        // A mutex is null here if initialize was not called or could not make it.
        if (mutex != nullptr)
        {
            mutex->destroy();
        }
    }
}

bool ThreadJob::initialize(ServiceProviderInterface* provider, uint32_t sleepMilliseconds)
{
    m_serviceProvider = provider;
    m_sleep = sleepMilliseconds;
    ThreadServiceInterface* service = getService<ThreadServiceInterface>(provider);
    if (service == nullptr)
    {
        LOGGER_ERROR(provider)("ThreadJob::initialize invalid get thread service");
        return false;
    }
    m_addMutex = service->createMutex();
    m_removeMutex = service->createMutex();
    m_doneMutex = service->createMutex();
    if (m_addMutex == nullptr || m_removeMutex == nullptr || m_doneMutex == nullptr)
    {
        LOGGER_ERROR(provider)("ThreadJob::initialize invalid create mutex");
        return false;
    }
    return true;
}

uint32_t ThreadJob::addWorker(ThreadWorkerInterface* worker)
{
    const uint32_t id = ++m_id;
    Lock lock(m_addMutex);
    m_pending.push_back(WorkerEntry{worker, id});
    return id;
}

void ThreadJob::removeWorker(uint32_t id)
{
    // Takes the worker's node out of m_pending, so its notice can run after the add mutex is
    // released.
    WorkerList never;
    {
        Lock lock(m_addMutex);
        auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                  [id](const WorkerEntry& entry) { return entry.id == id; });
        if (found != m_pending.end())
        {
            never.splice(never.end(), m_pending, found);
        }
    }
    // Outside the lock, so that the worker may add or remove workers from its notice.
    for (const WorkerEntry& entry : never)
    {
        entry.worker->onDone(entry.id);
    }

    // The id is posted only after the search of m_pending. A worker not found there has already
    // been taken over, so the job's thread cannot clear the id before a sweep sees that worker.
    // Posted first, the id could be cleared while the worker was still pending, and the removal
    // would be lost.
    Lock lock(m_removeMutex);
    m_removed.push_back(id);
}

bool ThreadJob::isRemoved_(uint32_t id) const
{
    return std::find(m_removed.begin(), m_removed.end(), id) != m_removed.end();
}

bool ThreadJob::_onMain()
{
    ThreadServiceInterface* service = getService<ThreadServiceInterface>(m_serviceProvider);
    while (!isCancel())
    {
        {
            Lock removeLock(m_removeMutex);
            for (auto it = m_running.begin(); it != m_running.end();)
            {
                // The next position is taken first, because after the splice `it` belongs to
                // m_finished and would step through that list.
                auto next = std::next(it);
                if (isRemoved_(it->id))
                {
                    Lock doneLock(m_doneMutex);
                    m_finished.splice(m_finished.end(), m_running, it);
                }
                it = next;
            }
            // Ids without a running worker, such as one removed while pending or already finished,
            // are dropped here too.
            m_removed.clear();
        }

        {
            Lock addLock(m_addMutex);
            m_running.splice(m_running.end(), m_pending);
        }

        for (auto it = m_running.begin(); it != m_running.end();)
        {
            auto next = std::next(it);
            {
                // A removeWorker waits at most for one onWork.
                Lock removeLock(m_removeMutex);
                // The removal check and onWork share one lock, so once removeWorker returns,
                // onWork is not called again for that id. A worker removed during the pass is
                // skipped here and moved by the next sweep; one whose onWork returns false is
                // finished at once.
                if (!isRemoved_(it->id) && !it->worker->onWork(it->id))
                {
                    Lock doneLock(m_doneMutex);
                    m_finished.splice(m_finished.end(), m_running, it);
                }
            }
            it = next;
        }

        if (service != nullptr)
        {
            // No mutex is held during the sleep, so the main thread can add and remove workers
            // meanwhile.
            service->sleep(m_sleep);
        }
    }

    finishRemaining_();
    return true;
}

void ThreadJob::finishRemaining_()
{
    // Every worker still registered when the job ends gets its notice on the main thread: those running,
    // those removed during the last pass and those added but never taken over.
    {
        Lock removeLock(m_removeMutex);
        Lock doneLock(m_doneMutex);
        m_finished.splice(m_finished.end(), m_running);
        m_removed.clear();
    }
    // A local list carries the nodes across, so the add and done mutexes are not held together.
    WorkerList pending;
    {
        Lock addLock(m_addMutex);
        pending.splice(pending.end(), m_pending);
    }
    Lock doneLock(m_doneMutex);
    m_finished.splice(m_finished.end(), pending);
}

void ThreadJob::onComplete()
{
    // The workers' notices come before the base notice, while the job has not yet announced its
    // own end.
    deliverDone_();
    ThreadTask::onComplete();
}

void ThreadJob::onInterrupt()
{
    deliverDone_();
    ThreadTask::onInterrupt();
}

void ThreadJob::_onUpdate()
{
    deliverDone_();
}

void ThreadJob::deliverDone_()
{
    // The splice empties m_finished under the lock, so a nested call from a notice finds only
    // newly finished workers and no notice is given twice.
    WorkerList finished;
    {
        Lock doneLock(m_doneMutex);
        finished.splice(finished.end(), m_finished);
    }
    // Outside the lock: a worker may dispose of itself or touch the job from its notice.
    for (const WorkerEntry& entry : finished)
    {
        entry.worker->onDone(entry.id);
    }
}
} // namespace Ostrel
