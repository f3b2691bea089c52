/*
 * Starts threads that run a listener's main, and hands out mutexes from a pool. m_live holds the
 * identity of each thread created and not yet joined; createThread adds to it, joinThread removes
 * from it, and finalize and the destructor close the handles left in it.
 */
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include "Kernel/Log/Logger.h"
#include "Shims/Win32/Windows.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
// The listener is passed as a bare pointer, so it must stay alive until its thread has been
// joined.
DWORD WINAPI threadProcedure(LPVOID parameter)
{
    static_cast<ThreadListener*>(parameter)->main();
    return 0;
}

// The Windows level of an engine priority; false for values that keep the default.
bool windowsPriority(int priority, int& out)
{
    switch (priority)
    {
    case -2:
        out = THREAD_PRIORITY_LOWEST;
        return true;
    case -1:
        out = THREAD_PRIORITY_BELOW_NORMAL;
        return true;
    case 0:
        out = THREAD_PRIORITY_NORMAL;
        return true;
    case 1:
        out = THREAD_PRIORITY_ABOVE_NORMAL;
        return true;
    case 2:
        out = THREAD_PRIORITY_HIGHEST;
        return true;
    case 3:
        out = THREAD_PRIORITY_TIME_CRITICAL;
        return true;
    // Other values, such as 5, leave out untouched, and createThread then sets no priority.
    default:
        return false;
    }
}
} // namespace

Win32ThreadSystem::~Win32ThreadSystem()
{
    // Identities of threads never joined go with the pool's blocks; their handles are closed.
    for (ThreadIdentity* identity : m_live)
    {
        CloseHandle(identity->handle);
    }
    m_live.clear();
}

bool Win32ThreadSystem::initialize()
{
    return true;
}

void Win32ThreadSystem::finalize()
{
    // Closing a handle neither stops its thread nor waits for it, and onJoin is not called here.
    // Clearing the list afterwards keeps the destructor from closing the same handles again.
    for (ThreadIdentity* identity : m_live)
    {
        CloseHandle(identity->handle);
        m_identities.destroy(identity);
    }
    m_live.clear();
}

ThreadIdentity* Win32ThreadSystem::createThread(ThreadListener* listener, int priority)
{
    // The thread may start at once, so main can already be running before the priority is set or
    // the identity is recorded.
    HANDLE handle = CreateThread(nullptr, 0, &threadProcedure, listener, 0, nullptr);
    if (handle == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32ThreadSystem::createThread: invalid create thread error code - %d",
         static_cast<int>(GetLastError()));
        return nullptr;
    }
    int level = THREAD_PRIORITY_NORMAL;
    if (windowsPriority(priority, level))
    {
        SetThreadPriority(handle, level);
    }
    ThreadIdentity* identity = m_identities.create();
    identity->handle = handle;
    identity->listener = listener;
    m_live.push_back(identity);
    return identity;
}

bool Win32ThreadSystem::joinThread(ThreadIdentity* identity)
{
    // Only threads of this system that are not joined yet: a second join would wait on a closed handle.
    auto found = std::find(m_live.begin(), m_live.end(), identity);
    if (identity == nullptr || found == m_live.end())
    {
        return false;
    }
    WaitForSingleObject(identity->handle, INFINITE);
    CloseHandle(identity->handle);
    // The entry is erased before onJoin runs: a callback that creates a thread would change m_live
    // and could invalidate found. The identity is destroyed last because its listener is still
    // read from it.
    m_live.erase(found);
    identity->listener->onJoin();
    m_identities.destroy(identity);
    return true;
}

void Win32ThreadSystem::sleep(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

ThreadMutexInterface* Win32ThreadSystem::createMutex()
{
    Win32ThreadMutex* mutex = static_cast<Win32ThreadMutex*>(m_mutexes.createObject());
    // The critical section is set up here, so the caller can lock the mutex straight away.
    mutex->initialize(m_serviceProvider);
    return mutex;
}

bool createWin32ThreadSystem(ThreadSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new Win32ThreadSystem();
    return true;
}

void destroyWin32ThreadSystem(ThreadSystemInterface* system)
{
    // The cast makes the delete run this class's own destructor. A null system is ignored.
    delete static_cast<Win32ThreadSystem*>(system);
}
} // namespace Ostrel
