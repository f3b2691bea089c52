#pragma once

#include <cstdint>

namespace Ostrel
{
// The engine's clock, given out by the platform host (`PlatformInterface::getTimer`).
class TimerInterface
{
public:
    virtual void initialize() = 0;
    virtual void reset() = 0;
    // Milliseconds since the previous call (or the last reset).
    virtual float getDeltaTime() = 0;
    // Milliseconds and microseconds since `initialize`, corrected for jumps of the counter.
    virtual uint32_t getMilliseconds() = 0;
    virtual uint32_t getMicroseconds() = 0;
    // Not used on this platform; both answer 0.
    virtual uint32_t getMillisecondsCPU() = 0;
    virtual uint32_t getMicrosecondsCPU() = 0;

protected:
    ~TimerInterface() = default;
};
} // namespace Ostrel
