#include "Services/WatchdogInterface.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Ostrel;

TEST(Watchdog, AnswersTheSecondsSinceTheTagsPreviousCall)
{
    double now = 100.0;
    WatchdogInterface* watchdog = nullptr;
    ASSERT_FALSE(createWatchdog(nullptr));
    ASSERT_TRUE(createWatchdog(&watchdog, [&] { return now; }));
    EXPECT_EQ(watchdog->watch("load"), 0.f);
    now += 1.5;
    EXPECT_EQ(watchdog->watch("frame"), 0.f) << "each tag starts on its own";
    EXPECT_FLOAT_EQ(watchdog->watch("load"), 1.5f);
    now += 0.25;
    EXPECT_FLOAT_EQ(watchdog->watch("load"), 0.25f);
    EXPECT_FLOAT_EQ(watchdog->watch("frame"), 0.25f);
    EXPECT_EQ(watchdog->watch("frame"), 0.f);
    // Tags are byte strings: an embedded zero and a prefix are other tags.
    EXPECT_EQ(watchdog->watch(std::string("load\0x", 6)), 0.f);
    EXPECT_EQ(watchdog->watch("loa"), 0.f);
    // After days of uptime the difference keeps its milliseconds.
    now = 400000.0;
    watchdog->watch("late");
    now += 0.001;
    EXPECT_NEAR(watchdog->watch("late"), 0.001f, 1e-6f);
    destroyWatchdog(watchdog);
}

TEST(Watchdog, MeasuresWallTimeWhileTheProcessSleeps)
{
    Tests::TestKernel kernel;
    WatchdogInterface* watchdog = nullptr;
    ASSERT_TRUE(createWatchdog(&watchdog));
    watchdog->setServiceProvider(kernel.provider());
    EXPECT_EQ(watchdog->getServiceProvider(), kernel.provider());
    EXPECT_EQ(watchdog->watch("sleep"), 0.f);
    // Sleeping uses no processor time: a processor clock would answer about 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GE(watchdog->watch("sleep"), 0.055f);
    destroyWatchdog(watchdog);
}
