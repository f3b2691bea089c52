#pragma once

#include "Kernel/Core/ServiceInterface.h"
#include "Shims/Win32/Windows.h"

#include <string>

namespace Ostrel
{
// Keeps a game to one running instance through a named mutex per project title.
class AlreadyRunningMonitor
{
public:
    // What a second instance does: bring the first one's window forward and end (1), tell the user and
    // end (2), or go on (any other value).
    enum Policy
    {
        EARP_SETFOCUS = 1,
        EARP_MESSAGE = 2
    };

    explicit AlreadyRunningMonitor(ServiceProviderInterface* provider);

    // False when another instance of the title runs and the policy ends this one.
    bool run(int policy, const std::wstring& className, const std::wstring& title);
    // Gives the name up.
    void stop();

private:
    [[maybe_unused]] ServiceProviderInterface* m_serviceProvider;
    HANDLE m_mutex;
};
} // namespace Ostrel
