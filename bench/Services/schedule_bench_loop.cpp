// The baseline loop of schedule_bench.cpp, in a file of its own so that, like the timing manager, it
// sees only the listener interface and cannot inline the listeners it calls.

#include "Services/TimingManagerInterface.h"

#include <vector>

namespace Ostrel::Bench
{
unsigned callListeners(const std::vector<TimingListener*>& listeners, float timing)
{
    unsigned done = 0;
    unsigned id = 0;
    for (TimingListener* listener : listeners)
    {
        done += listener->onTimingUpdate(++id, timing) ? 1u : 0u;
    }
    return done;
}
} // namespace Ostrel::Bench
