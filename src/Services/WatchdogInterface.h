#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <functional>
#include <string>

namespace Ostrel
{
// Answers, for a tag, the seconds of wall time since the previous call with the same tag. Registered as
// "Watchdog".
class WatchdogInterface : public ServiceInterface
{
public:
    // 0 on the first call of a tag.
    virtual float watch(const std::string& tag) = 0;

protected:
    ~WatchdogInterface() = default;
};

OSTREL_SERVICE_KEY(WatchdogInterface, "Watchdog");

// A clock in seconds. It must never go backwards.
using WatchdogClock = std::function<double()>;

// Without a clock the watchdog reads the monotonic clock.
bool createWatchdog(WatchdogInterface** out, WatchdogClock clock = WatchdogClock());
void destroyWatchdog(WatchdogInterface* service);
} // namespace Ostrel
