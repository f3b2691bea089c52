// The frame timer (with a counter the test moves) and the frame limiter's pacing thread.

#include "Platform/FrameLimiter.h"
#include "Platform/WinTimer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Ostrel;

namespace
{
// A counter in microseconds and a tick count in milliseconds, both set by the test.
int64_t g_counter = 0;
uint32_t g_ticks = 0;

int64_t fakeCounter()
{
    return g_counter;
}
int64_t fakeFrequency()
{
    return 1000000;
}
uint32_t fakeTicks()
{
    return g_ticks;
}

WinTimer makeTimer()
{
    g_counter = 5000000;
    g_ticks = 1000;
    WinTimer timer(WinTimer::Clock{&fakeCounter, &fakeFrequency, &fakeTicks});
    timer.initialize();
    return timer;
}

void advance(int64_t counterMicroseconds, uint32_t tickMilliseconds)
{
    g_counter += counterMicroseconds;
    g_ticks += tickMilliseconds;
}
} // namespace

TEST(WinTimer, DeltaTimeMeasuresFromTheLastReadingOrReset)
{
    WinTimer timer = makeTimer();
    advance(16000, 16);
    EXPECT_FLOAT_EQ(timer.getDeltaTime(), 16.f);
    advance(2500, 2);
    EXPECT_FLOAT_EQ(timer.getDeltaTime(), 2.5f);
    advance(40000, 40);
    timer.reset();
    advance(1000, 1);
    EXPECT_FLOAT_EQ(timer.getDeltaTime(), 1.f);
    EXPECT_NE(timer.getTimerMask(), 0u);
}

TEST(WinTimer, CounterJumpsAgainstTheTickCountAreTakenBack)
{
    WinTimer timer = makeTimer();
    advance(1000000, 1000);
    EXPECT_EQ(timer.getMilliseconds(), 1000u);

    // The counter leaps 5 s ahead while the tick count moves 10 ms: the leap is taken back, but by no
    // more than the counter advanced since the previous reading.
    advance(5010000, 10);
    EXPECT_EQ(timer.getMilliseconds(), 1010u);
    advance(20000, 20);
    EXPECT_EQ(timer.getMilliseconds(), 1030u);
    EXPECT_EQ(timer.getMicroseconds(), 1030000u);

    // Exactly 100 ms apart stays as it is.
    advance(100000, 0);
    EXPECT_EQ(timer.getMilliseconds(), 1130u);
}

TEST(WinTimer, TakingBackNeverExceedsWhatTheCounterAdvanced)
{
    WinTimer timer = makeTimer();
    advance(0, 0);
    EXPECT_EQ(timer.getMilliseconds(), 0u);
    // The tick count runs 500 ms behind while the counter moved 300 ms: the correction is capped at
    // the 300 ms the counter advanced, so the clock stands still rather than going back.
    g_ticks -= 500;
    advance(300000, 0);
    EXPECT_EQ(timer.getMilliseconds(), 0u);
}

TEST(FrameLimiter, StopWithoutStartDoesNothing)
{
    FrameLimiter limiter;
    limiter.stop();
    limiter.wait(); // disabled: returns at once
    EXPECT_FALSE(limiter.isEnabled());
    EXPECT_FLOAT_EQ(limiter.getPeriod(), 100.f);
}

TEST(FrameLimiter, EnabledWaitsFollowThePeriod)
{
    // Enabled before the thread starts, so its first sleep is a period and not the idle second.
    FrameLimiter limiter;
    limiter.setPeriod(16.666666f);
    limiter.setEnabled(true);
    ASSERT_TRUE(limiter.start());

    auto begin = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 20; ++pass)
    {
        limiter.wait();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // 20 periods of 16 ms are 0.32 s; the machine is shared, so the band is wide.
    EXPECT_GT(seconds, 0.25);
    EXPECT_LT(seconds, 1.5);

    // Disabled, the wait returns at once, not after the thread's idle second (the bound leaves room for
    // a loaded machine that holds the test back).
    limiter.setEnabled(false);
    begin = std::chrono::steady_clock::now();
    limiter.wait();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 0.5);
    limiter.stop();
}
