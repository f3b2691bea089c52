#pragma once

#include "Kernel/Platform/TimerInterface.h"

#include <cstdint>

namespace Ostrel
{
// The frame timer over the performance counter. Readings for the running clock are taken on one
// processor of the process's affinity mask, and a counter that jumps by more than 100 ms against the
// system tick count is taken back (never by more than it advanced since the previous reading).
class WinTimer final : public TimerInterface
{
public:
    // Where the timer reads its two clocks; tests give their own to make the counter jump.
    struct Clock
    {
        int64_t (*counter)();
        int64_t (*frequency)();
        uint32_t (*tickCount)();
    };

    WinTimer();
    explicit WinTimer(const Clock& clock);

    void initialize() override;
    void reset() override;
    float getDeltaTime() override;
    uint32_t getMilliseconds() override;
    uint32_t getMicroseconds() override;
    uint32_t getMillisecondsCPU() override;
    uint32_t getMicrosecondsCPU() override;

    uint32_t getTimerMask() const { return m_timerMask; }

private:
    int64_t readPinnedCounter_() const;
    // One corrected reading: the elapsed counter ticks since the start.
    int64_t readElapsed_();

    Clock m_clock;
    uint32_t m_timerMask;
    uint32_t m_startTick;
    int64_t m_lastElapsed;
    int64_t m_lastCounter;
    int64_t m_startCounter;
    int64_t m_frequency;
};
} // namespace Ostrel
