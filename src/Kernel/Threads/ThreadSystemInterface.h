#pragma once

#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstdint>

namespace Ostrel
{
// What runs on a thread of the thread system.
class ThreadListener
{
public:
    // Runs on the new thread; the answer is not used.
    virtual bool main() = 0;
    // Called on the joining thread after the thread has ended.
    virtual void onJoin() = 0;

protected:
    ~ThreadListener() = default;
};

// A started thread: the system's handle and its listener.
struct ThreadIdentity
{
    void* handle = nullptr;
    ThreadListener* listener = nullptr;
};

// A mutex the thread holding it may lock again. Its owner ends it with Factorable::destroy.
class ThreadMutexInterface : public Factorable
{
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;

protected:
    ~ThreadMutexInterface() = default;
};

class ThreadSystemInterface : public ServiceInterface
{
public:
    virtual bool initialize() = 0;
    // Forgets every thread not joined yet, without waiting for it.
    virtual void finalize() = 0;
    // Starts a thread at once. Priority -2 lowest, -1 below normal, 0 normal, 1 above normal, 2 highest,
    // 3 time critical; other values leave the default. Null on failure (logged).
    virtual ThreadIdentity* createThread(ThreadListener* listener, int priority) = 0;
    // Waits for the thread without a time limit, then calls the listener's onJoin.
    virtual bool joinThread(ThreadIdentity* identity) = 0;
    virtual void sleep(uint32_t milliseconds) = 0;
    virtual ThreadMutexInterface* createMutex() = 0;

protected:
    ~ThreadSystemInterface() = default;
};

OSTREL_SERVICE_KEY(ThreadSystemInterface, "ThreadSystem");
} // namespace Ostrel
