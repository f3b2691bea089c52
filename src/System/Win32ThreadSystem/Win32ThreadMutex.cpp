/*
 * Wraps a critical section as a mutex: initialize must run before the first lock, and _destroy,
 * not the destructor, deletes the section.
 */
#include "System/Win32ThreadSystem/Win32ThreadMutex.h"

namespace Ostrel
{
void Win32ThreadMutex::initialize(ServiceProviderInterface* serviceProvider)
{
    m_serviceProvider = serviceProvider;
    InitializeCriticalSection(&m_section);
}

void Win32ThreadMutex::lock()
{
    EnterCriticalSection(&m_section);
}

void Win32ThreadMutex::unlock()
{
    LeaveCriticalSection(&m_section);
}

bool Win32ThreadMutex::_destroy()
{
    DeleteCriticalSection(&m_section);
    return true;
}
} // namespace Ostrel
