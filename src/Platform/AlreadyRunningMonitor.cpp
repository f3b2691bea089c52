/*
 * Detects a second instance by creating a named mutex and asking whether the name existed before.
 * Once made, the handle stays in m_mutex whatever run answers, until stop closes it; the name
 * exists until the last handle to it in any process is closed.
 */
#include "Platform/AlreadyRunningMonitor.h"

namespace Ostrel
{
namespace
{
HANDLE invalidMutex()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}
} // namespace

AlreadyRunningMonitor::AlreadyRunningMonitor(ServiceProviderInterface* provider)
    : m_serviceProvider(provider), m_mutex(invalidMutex())
{
}

bool AlreadyRunningMonitor::run(int policy, const std::wstring& className, const std::wstring& title)
{
    const std::wstring mutexName = L"OstrelonMutex_" + title;
    m_mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    // Read straight after the call: creating a name that exists also succeeds and returns a valid
    // handle, so the last error alone tells the two cases apart.
    const DWORD error = GetLastError();
    // A mutex that could not be made counts as no other instance.
    if (m_mutex == nullptr)
    {
        m_mutex = invalidMutex();
        return true;
    }
    if (error != ERROR_ALREADY_EXISTS)
    {
        return true;
    }

    if (policy == EARP_SETFOCUS)
    {
        HWND window = FindWindowW(className.c_str(), title.c_str());
        if (window != nullptr)
        {
            SetForegroundWindow(window);
        }
        return false;
    }
    if (policy == EARP_MESSAGE)
    {
        const std::wstring message = L"Another instance of " + title + L" is already running";
        MessageBoxW(nullptr, message.c_str(), title.c_str(), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void AlreadyRunningMonitor::stop()
{
    if (m_mutex != invalidMutex())
    {
        CloseHandle(m_mutex);
        m_mutex = invalidMutex();
    }
}
} // namespace Ostrel
