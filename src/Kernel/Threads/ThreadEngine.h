#pragma once

#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Kernel/Threads/ThreadTask.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
// The thread service: every task on a thread of its own through "ThreadSystem", retired on the main thread
// by update. The table is used from the main thread only.
class ThreadEngine final : public ServiceBase<ThreadServiceInterface>
{
public:
    ThreadEngine() = default;
    ~ThreadEngine() = default;
    ThreadEngine(const ThreadEngine&) = delete;
    ThreadEngine& operator=(const ThreadEngine&) = delete;

    bool initialize(uint32_t maxTasks) override;
    // Joins the thread of every task still in the table; looping tasks must have been cancelled.
    void finalize() override;
    // Runs every task's update, then retires the tasks whose body has ended: their threads are joined and
    // onInterrupt (cancelled or failed) or onComplete is called. Those notices may add, join and cancel
    // tasks; a task added during an update is kept and updated from the next one.
    void update() override;
    bool addTask(ThreadTaskInterface* task, int priority) override;
    bool joinTask(ThreadTaskInterface* task) override;
    bool cancelTask(ThreadTaskInterface* task) override;
    ThreadMutexInterface* createMutex() override;
    void sleep(uint32_t milliseconds) override;

    // Adds every task of the packet with priority 0; false when one of them was refused.
    bool addTaskPacket(ThreadTaskPacket* packet);

    uint32_t getTaskCount() const { return static_cast<uint32_t>(m_tasks.size()); }
    bool hasTask(ThreadTaskInterface* task) const;
    // Null when the task is not in the table or its thread was joined already.
    ThreadIdentity* getThreadIdentity(ThreadTaskInterface* task) const;

private:
    struct TaskEntry
    {
        ThreadTaskInterface* task;
        // Null once the thread was joined: the thread system forgets a joined identity.
        ThreadIdentity* identity;
        // Set while the task's own update runs, so a nested update does not enter it again.
        bool updating;
        // Set when the task was found ended after its update: it is retired by the update under way.
        bool ended;
    };

    bool joinTask_(ThreadTaskInterface* task);
    TaskEntry* findEntry_(ThreadTaskInterface* task);
    void joinEntry_(TaskEntry& entry);

    uint32_t m_maxTasks = 0;
    std::vector<TaskEntry> m_tasks;
};
} // namespace Ostrel
