// Console control events: SIGINT and SIGTERM reach the registered routines as the system's Ctrl-C and
// close events.

#include "Shims/Win32/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace
{
// What the routines saw, in order: the event plus one (0 for none) per call.
std::atomic<int> s_first{0};
std::atomic<int> s_second{0};
std::atomic<int> s_calls{0};

BOOL takes(DWORD type)
{
    s_first = static_cast<int>(type) + 1;
    ++s_calls;
    return TRUE;
}

BOOL passes(DWORD type)
{
    s_second = static_cast<int>(type) + 1;
    ++s_calls;
    return FALSE;
}

void reset()
{
    s_first = 0;
    s_second = 0;
    s_calls = 0;
}

// The handler a signal has now.
void (*handlerOf(int signal))(int)
{
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}
} // namespace

TEST(ConsoleControl, SignalsReachTheRoutinesLastAddedFirstUntilOneTakesThem)
{
    void (*const before)(int) = handlerOf(SIGTERM);
    ASSERT_TRUE(SetConsoleCtrlHandler(&takes, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(&passes, TRUE));
    EXPECT_NE(handlerOf(SIGTERM), before);
    EXPECT_EQ(handlerOf(SIGINT), handlerOf(SIGTERM));

    struct Case
    {
        int signal;
        DWORD event;
    };
    for (const Case& c : {Case{SIGINT, CTRL_C_EVENT}, Case{SIGTERM, CTRL_CLOSE_EVENT}})
    {
        reset();
        ASSERT_EQ(::raise(c.signal), 0);
        // The last added passes it on, the first takes it: the process goes on.
        EXPECT_EQ(s_second.load(), static_cast<int>(c.event) + 1) << c.signal;
        EXPECT_EQ(s_first.load(), static_cast<int>(c.event) + 1) << c.signal;
        EXPECT_EQ(s_calls.load(), 2);
    }

    // Removing a routine leaves the others; removing the last puts the previous handlers back.
    ASSERT_TRUE(SetConsoleCtrlHandler(&takes, FALSE));
    EXPECT_FALSE(SetConsoleCtrlHandler(&takes, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(SetConsoleCtrlHandler(&takes, TRUE));
    ASSERT_TRUE(SetConsoleCtrlHandler(&passes, FALSE));
    reset();
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(s_first.load(), static_cast<int>(CTRL_CLOSE_EVENT) + 1);
    EXPECT_EQ(s_second.load(), 0);
    ASSERT_TRUE(SetConsoleCtrlHandler(&takes, FALSE));
    EXPECT_EQ(handlerOf(SIGTERM), before);

    EXPECT_FALSE(SetConsoleCtrlHandler(nullptr, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ConsoleControl, AnEventThatNoRoutineTakesGoesToTheHandlerThereWasBefore)
{
    static std::atomic<int> s_before{0};
    struct sigaction own = {};
    own.sa_handler = [](int signal) { s_before = signal; };
    sigemptyset(&own.sa_mask);
    struct sigaction saved = {};
    ASSERT_EQ(::sigaction(SIGTERM, &own, &saved), 0);

    reset();
    ASSERT_TRUE(SetConsoleCtrlHandler(&passes, TRUE));
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(s_second.load(), static_cast<int>(CTRL_CLOSE_EVENT) + 1);
    EXPECT_EQ(s_before.load(), SIGTERM);
    ASSERT_TRUE(SetConsoleCtrlHandler(&passes, FALSE));
    EXPECT_EQ(handlerOf(SIGTERM), own.sa_handler);
    ::sigaction(SIGTERM, &saved, nullptr);
}

TEST(ConsoleControlDeathTest, AnEventThatNoRoutineTakesEndsTheProcessByItsSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetConsoleCtrlHandler(&passes, TRUE);
            ::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
