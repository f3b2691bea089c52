#pragma once

#include "Kernel/Core/Factorable.h"

#include <cstdint>

namespace Ostrel
{
// One piece of work a ThreadJob runs in every pass. The job never destroys a worker; a worker may dispose
// of itself in onDone.
class ThreadWorkerInterface : public Factorable
{
public:
    // One pass of work, on the job's thread; false ends the worker.
    virtual bool onWork(uint32_t id) = 0;
    // The worker is finished or removed; on the main thread.
    virtual void onDone(uint32_t id) = 0;

protected:
    ~ThreadWorkerInterface() = default;
};
} // namespace Ostrel
