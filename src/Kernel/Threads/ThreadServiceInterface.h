#pragma once

#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Threads/ThreadSystemInterface.h"

#include <cstdint>

namespace Ostrel
{
// A task of the thread service: its body runs once on a thread of its own; its end is announced on the
// main thread by the service's update.
class ThreadTaskInterface : public Factorable, public ThreadListener
{
public:
    virtual bool isComplete() const = 0;
    virtual bool isCancel() const = 0;

    // The body, on the task's thread.
    virtual bool run() = 0;
    // Asked on the main thread before the thread is made; false keeps the task from starting.
    virtual bool onRun() = 0;
    virtual void onCancel() = 0;
    virtual void onComplete() = 0;
    virtual void onUpdate() = 0;
    virtual void onInterrupt() = 0;

    // Asks the task to stop: sets the cancel flag, then onCancel.
    virtual void cancel() = 0;
    // Once per service update, on the main thread.
    virtual void update() = 0;

protected:
    ~ThreadTaskInterface() = default;
};

// Runs tasks on threads of their own and retires them on the main thread. Registered as "ThreadService".
class ThreadServiceInterface : public ServiceInterface
{
public:
    virtual bool initialize(uint32_t maxTasks) = 0;
    virtual void finalize() = 0;
    virtual void update() = 0;
    virtual bool addTask(ThreadTaskInterface* task, int priority) = 0;
    virtual bool joinTask(ThreadTaskInterface* task) = 0;
    virtual bool cancelTask(ThreadTaskInterface* task) = 0;
    virtual ThreadMutexInterface* createMutex() = 0;
    virtual void sleep(uint32_t milliseconds) = 0;

protected:
    ~ThreadServiceInterface() = default;
};

OSTREL_SERVICE_KEY(ThreadServiceInterface, "ThreadService");

bool createThreadEngine(ThreadServiceInterface** out);
void destroyThreadEngine(ThreadServiceInterface* service);
} // namespace Ostrel
