#pragma once

#include "Kernel/Threads/ThreadSystemInterface.h"
#include "Shims/Win32/Windows.h"

namespace Ostrel
{
// A mutex over a critical section: the holder may enter again.
class Win32ThreadMutex final : public ThreadMutexInterface
{
public:
    Win32ThreadMutex() = default;
    ~Win32ThreadMutex() = default;

    // Gives the mutex its provider and initialises its critical section.
    void initialize(ServiceProviderInterface* serviceProvider);

    void lock() override;
    void unlock() override;

protected:
    bool _destroy() override;

private:
    ServiceProviderInterface* m_serviceProvider = nullptr;
    CRITICAL_SECTION m_section;
};
} // namespace Ostrel
