#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Core/Pool.h"
#include "Kernel/Threads/ThreadSystemInterface.h"
#include "System/Win32ThreadSystem/Win32ThreadMutex.h"

#include <vector>

namespace Ostrel
{
// Threads over CreateThread, joined with WaitForSingleObject, and critical-section mutexes. Everything but
// the threads themselves is used from the main thread only.
class Win32ThreadSystem final : public ServiceBase<ThreadSystemInterface>
{
public:
    Win32ThreadSystem() = default;
    ~Win32ThreadSystem();
    Win32ThreadSystem(const Win32ThreadSystem&) = delete;
    Win32ThreadSystem& operator=(const Win32ThreadSystem&) = delete;

    bool initialize() override;
    void finalize() override;
    ThreadIdentity* createThread(ThreadListener* listener, int priority) override;
    bool joinThread(ThreadIdentity* identity) override;
    void sleep(uint32_t milliseconds) override;
    ThreadMutexInterface* createMutex() override;

private:
    Tolvex::pool<ThreadIdentity, 16> m_identities;
    FactoryPool<Win32ThreadMutex, 16> m_mutexes;
    std::vector<ThreadIdentity*> m_live;
};

bool createWin32ThreadSystem(ThreadSystemInterface** out);
void destroyWin32ThreadSystem(ThreadSystemInterface* system);
} // namespace Ostrel
