#include "Services/WatchdogInterface.h"

#include <chrono>
#include <map>
#include <utility>

namespace Ostrel
{
namespace
{
double monotonicSeconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

class Watchdog final : public ServiceBase<WatchdogInterface>
{
public:
    explicit Watchdog(WatchdogClock clock) : m_clock(std::move(clock)) {}

    float watch(const std::string& tag) override
    {
        // Wall time: a frame that waits (vsync, the frame limiter, a sleeping thread) must count.
        double now = m_clock ? m_clock() : monotonicSeconds();
        auto found = m_watches.find(tag);
        if (found == m_watches.end())
        {
            m_watches.emplace(tag, now);
            return 0.f;
        }
        double elapsed = now - found->second;
        found->second = now;
        return static_cast<float>(elapsed);
    }

private:
    WatchdogClock m_clock;
    // Kept in double: a float of seconds since the clock's start loses milliseconds after a few hours.
    std::map<std::string, double> m_watches;
};
} // namespace

bool createWatchdog(WatchdogInterface** out, WatchdogClock clock)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new Watchdog(std::move(clock));
    return true;
}

void destroyWatchdog(WatchdogInterface* service)
{
    delete static_cast<Watchdog*>(service);
}
} // namespace Ostrel
