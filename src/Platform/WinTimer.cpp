/*
 * Measures frame times and running time from a high-resolution counter. Frame times are plain
 * differences between readings, while the running clock is read on a fixed processor and compared
 * with the system tick count on each reading. When the two drift too far apart, the start point is
 * moved, so the correction carries over to later readings. initialize() must come first, as it
 * sets the frequency and the common start of both clocks.
 */
#include "Platform/WinTimer.h"

#include "Shims/Win32/Windows.h"

namespace Ostrel
{
namespace
{
// elapsed × unit ÷ frequency without overflowing 64 bits for long runs (the counter ticks in ns).
int64_t scaleTicks(int64_t elapsed, int64_t unit, int64_t frequency)
{
    // The remainder is below the frequency, which keeps its product small. For 25,000,000 ticks at
    // 10,000,000 per second and unit 1000 this is 2 * 1000 + 500 = 2500.
    return elapsed / frequency * unit + elapsed % frequency * unit / frequency;
}

int64_t systemCounter()
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

int64_t systemFrequency()
{
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
}

uint32_t systemTickCount()
{
    return GetTickCount();
}
} // namespace

WinTimer::WinTimer() : WinTimer(Clock{&systemCounter, &systemFrequency, &systemTickCount}) {}

// m_clock is declared before m_lastCounter in the class, so it is set when the counter is read
// through it; that order must stay. The frequency of 1 avoids a division by zero before
// initialize().
WinTimer::WinTimer(const Clock& clock)
    : m_clock(clock), m_timerMask(0), m_startTick(0), m_lastElapsed(0), m_lastCounter(m_clock.counter()),
      m_startCounter(0), m_frequency(1)
{
}

void WinTimer::initialize()
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
    if (processMask == 0)
    {
        processMask = 1;
    }
    if (m_timerMask == 0)
    {
        // The lowest processor the process may run on.
        DWORD_PTR mask = 1;
        // Picks the lowest set bit: a process mask of binary 1100 gives 0100.
        while ((mask & processMask) == 0 && mask != 0)
        {
            mask <<= 1;
        }
        m_timerMask = static_cast<uint32_t>(mask != 0 ? mask : 1);
    }

    DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), m_timerMask);
    m_frequency = m_clock.frequency();
    if (m_frequency <= 0)
    {
        m_frequency = 1;
    }
    // Both starts are read back to back, since any gap between them would later look like drift.
    m_startCounter = m_clock.counter();
    m_startTick = m_clock.tickCount();
    // Zero means the pinning failed, so there is no earlier mask to restore.
    if (previous != 0)
    {
        SetThreadAffinityMask(GetCurrentThread(), previous);
    }

    reset();
}

// Restarts the frame interval but leaves m_startCounter alone, so the running clock goes on.
void WinTimer::reset()
{
    m_lastElapsed = 0;
    m_lastCounter = m_clock.counter();
}

// Returns milliseconds since the previous call or reset. Each call starts a new interval, so two
// callers would split the time between them.
float WinTimer::getDeltaTime()
{
    int64_t now = m_clock.counter();
    long double delta = static_cast<long double>(now - m_lastCounter) / static_cast<long double>(m_frequency);
    m_lastCounter = now;
    return static_cast<float>(delta * 1000.0L);
}

int64_t WinTimer::readPinnedCounter_() const
{
    DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), m_timerMask != 0 ? m_timerMask : 1);
    int64_t counter = m_clock.counter();
    if (previous != 0)
    {
        SetThreadAffinityMask(GetCurrentThread(), previous);
    }
    return counter;
}

int64_t WinTimer::readElapsed_()
{
    int64_t elapsed = readPinnedCounter_() - m_startCounter;
    int64_t ms = scaleTicks(elapsed, 1000, m_frequency);

    // Unsigned arithmetic lets the tick count wrap past 32 bits without a false jump.
    int32_t check = static_cast<int32_t>(static_cast<uint32_t>(ms) + m_startTick - m_clock.tickCount());
    if (check < -100 || check > 100)
    {
        // If the counter says 5250 ms and the ticks say 5000, check is 250, or 2,500,000 ticks at
        // 10,000,000 per second.
        int64_t adjust = scaleTicks(m_frequency, check, 1000);
        int64_t advanced = elapsed - m_lastElapsed;
        // Limits the correction so that the corrected reading never falls below the previous one;
        // at worst the clock stands still.
        if (advanced < adjust)
        {
            adjust = advanced;
        }
        m_startCounter += adjust;
        elapsed -= adjust;
    }

    m_lastElapsed = elapsed;
    return elapsed;
}

uint32_t WinTimer::getMilliseconds()
{
    return static_cast<uint32_t>(scaleTicks(readElapsed_(), 1000, m_frequency));
}

uint32_t WinTimer::getMicroseconds()
{
    // The 32-bit result wraps after about 71 minutes (milliseconds after about 49 days), so
    // compare readings by unsigned difference.
    return static_cast<uint32_t>(scaleTicks(readElapsed_(), 1000000, m_frequency));
}

uint32_t WinTimer::getMillisecondsCPU()
{
    return 0;
}

uint32_t WinTimer::getMicrosecondsCPU()
{
    return 0;
}
} // namespace Ostrel
