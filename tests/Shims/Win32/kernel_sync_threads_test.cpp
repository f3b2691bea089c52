// Threads, priorities, events, critical sections and clocks of the Win32 layer.

#include "Shims/Win32/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <vector>

namespace
{
// The event is manual reset and starts unset, so a thread that reaches its wait after the signal
// still passes. The destructor closes the event, so a test has to wait for its thread before the
// gate leaves scope.
struct Gate
{
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> runs{0};
    ~Gate() { CloseHandle(release); }
};

DWORD WINAPI waitForGate(LPVOID parameter)
{
    Gate* gate = static_cast<Gate*>(parameter);
    gate->runs.fetch_add(1);
    WaitForSingleObject(gate->release, INFINITE);
    // The value becomes the thread's exit code, and it has to differ from STILL_ACTIVE for the
    // checks to tell a finished thread from a running one.
    return 7;
}

DWORD WINAPI returnAtOnce(LPVOID parameter)
{
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 3;
}
} // namespace

TEST(KernelThreads, RunWaitExitCodeAndEarlyClose)
{
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &waitForGate, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // The gate is still shut, so this wait can only time out, and the exit code read next must be
    // STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "stays signalled";
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_FAILED));

    // Closing the handle of a running thread neither stops nor breaks it.
    std::atomic<int> runs{0};
    HANDLE quick = CreateThread(nullptr, 0, &returnAtOnce, &runs, 0, nullptr);
    ASSERT_NE(quick, nullptr);
    EXPECT_TRUE(CloseHandle(quick));
    // With the handle closed, the counter is the only sign that the thread ran. Polling stops
    // after 2000 sleeps, so a lost thread fails the test instead of hanging it.
    for (int i = 0; i < 2000 && runs.load() == 0; ++i)
    {
        Sleep(1);
    }
    EXPECT_EQ(runs.load(), 1);

    // A missing start routine and a suspended start are both refused with a null handle.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, &returnAtOnce, &runs, CREATE_SUSPENDED, nullptr), nullptr);
}

TEST(KernelThreads, PriorityMappingAndFallback)
{
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, &waitForGate, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The test process may itself run at a changed nice value, so later expectations are computed
    // from this one.
    const int startNice = Win32GetAppliedThreadNice(thread);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);

    // Lowering is always allowed: the nice value follows the mapping (unless the thread is already nicer).
    ASSERT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    // THREAD_PRIORITY_LOWEST maps to nice 10. A start at 0 gives 10, while a start at 15 stays at
    // 15.
    EXPECT_EQ(Win32GetAppliedThreadNice(thread), startNice > 10 ? startNice : 10);

    // Raising may be refused by the system: the call still succeeds, the level asked is answered and the
    // thread runs no lower than before.
    ASSERT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
    const int critical = Win32GetAppliedThreadNice(thread);
    // The bound is the lowered value, not startNice, because an unprivileged process may be unable
    // to return even from 10 to 0.
    EXPECT_LE(critical, startNice > 10 ? startNice : 10);
    // Only root is sure to be allowed the full raise, so the exact value is checked for it alone.
    if (geteuid() == 0)
    {
        EXPECT_EQ(critical, -20);
    }

    EXPECT_FALSE(SetThreadPriority(thread, 7)) << "not a level";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The rejected call must leave the earlier level in place.
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);

    SetEvent(gate.release);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL))
        << "a finished thread's level is only kept";
    CloseHandle(thread);
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);

    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

TEST(KernelThreads, AffinityOfTheCallingThread)
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    // A zero mask would keep the loop below from ever finding a bit.
    ASSERT_NE(processMask, 0u);
    DWORD_PTR lowest = 1;
    // Finds the lowest processor allowed: with a mask of binary 1100, the bit moves from 1 to 2 to
    // 4 and stops there.
    while ((processMask & lowest) == 0)
    {
        lowest <<= 1;
    }
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), lowest);
    EXPECT_EQ(previous, processMask);
    // Each call returns the mask it replaces, so this one restores the old mask and also proves
    // that the first call took effect.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), previous), lowest);
    // An empty mask is refused, and zero is the failure result.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0), 0u);
}

namespace
{
struct EventWaiters
{
    HANDLE event;
    std::atomic<int> woken{0};
};

DWORD WINAPI waitOnce(LPVOID parameter)
{
    EventWaiters* waiters = static_cast<EventWaiters*>(parameter);
    // The limit of 2000 ms lets a thread that is never signalled end by itself, so the test's
    // infinite waits on the threads still return and the count reveals the failure.
    if (WaitForSingleObject(waiters->event, 2000) == WAIT_OBJECT_0)
    {
        waiters->woken.fetch_add(1);
    }
    return 0;
}
} // namespace

TEST(KernelEvents, AutoResetReleasesOneWaiterPerSignal)
{
    EventWaiters waiters;
    waiters.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(waiters.event, nullptr);

    // Signals while nobody waits merge into one.
    SetEvent(waiters.event);
    SetEvent(waiters.event);
    EXPECT_EQ(WaitForSingleObject(waiters.event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The wait before this one consumed the merged signal, which is why nothing is left.
    EXPECT_EQ(WaitForSingleObject(waiters.event, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    HANDLE first = CreateThread(nullptr, 0, &waitOnce, &waiters, 0, nullptr);
    HANDLE second = CreateThread(nullptr, 0, &waitOnce, &waiters, 0, nullptr);
    // Gives both threads time to block, so that the signal meets two waiters.
    Sleep(50);
    SetEvent(waiters.event);
    for (int i = 0; i < 500 && waiters.woken.load() == 0; ++i)
    {
        Sleep(1);
    }
    // The loop ends at the first wake-up; this pause gives a wrongly released second thread time
    // to show itself in the count.
    Sleep(50);
    EXPECT_EQ(waiters.woken.load(), 1) << "one signal, one waiter";
    // This has to come before the second thread's 2000 ms wait runs out.
    SetEvent(waiters.event);
    WaitForSingleObject(first, INFINITE);
    WaitForSingleObject(second, INFINITE);
    EXPECT_EQ(waiters.woken.load(), 2);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(waiters.event);

    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "manual reset stays set";
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(manual);
    EXPECT_FALSE(SetEvent(manual));
    // Named events are refused, even with otherwise valid arguments.
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, L"named"), nullptr);
}

namespace
{
// The value is a plain long, so only the critical section keeps the threads' increments from
// overwriting each other.
struct Counter
{
    CRITICAL_SECTION section;
    long value = 0;
};

DWORD WINAPI countUnderLock(LPVOID parameter)
{
    Counter* counter = static_cast<Counter*>(parameter);
    for (int i = 0; i < 20000; ++i)
    {
        EnterCriticalSection(&counter->section);
        EnterCriticalSection(&counter->section); // recursive
        ++counter->value;
        // Two entries need two leaves: after this one the thread still owns the section, and the
        // others stay out until the next.
        LeaveCriticalSection(&counter->section);
        LeaveCriticalSection(&counter->section);
    }
    return 0;
}
} // namespace

TEST(KernelCriticalSections, RecursiveAndExclusive)
{
    Counter counter;
    InitializeCriticalSection(&counter.section);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
    {
        threads.push_back(CreateThread(nullptr, 0, &countUnderLock, &counter, 0, nullptr));
    }
    for (HANDLE thread : threads)
    {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // Four threads add 20000 each, so a lost update would leave less than 80000.
    EXPECT_EQ(counter.value, 80000);
    // The main thread can enter only if the workers left as often as they entered.
    EXPECT_TRUE(TryEnterCriticalSection(&counter.section));
    LeaveCriticalSection(&counter.section);
    DeleteCriticalSection(&counter.section);
}

TEST(KernelClocks, MonotonicCountersAndSleep)
{
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // The counter runs in nanoseconds, so the 30 ms sleep below must span at least 30000000
    // counts.
    EXPECT_EQ(frequency.QuadPart, 1000000000);

    LARGE_INTEGER before;
    LARGE_INTEGER after;
    QueryPerformanceCounter(&before);
    const DWORD tickBefore = GetTickCount();
    Sleep(30);
    QueryPerformanceCounter(&after);
    const DWORD tickAfter = GetTickCount();
    EXPECT_GE(after.QuadPart - before.QuadPart, 30000000);
    // The bound leaves one millisecond of slack, and unsigned subtraction stays right even if the
    // 32-bit tick count wraps between the reads.
    EXPECT_GE(tickAfter - tickBefore, 29u);
    EXPECT_LT(tickAfter - tickBefore, 5000u);

    // The tick counters are the monotonic clock in milliseconds: each read lies between the reads of
    // the other clock around it (a loaded machine may hold the test back between any two reads).
    struct timespec now;
    const ULONGLONG ticksBefore = GetTickCount64();
    clock_gettime(CLOCK_MONOTONIC, &now);
    const ULONGLONG ticksAfter = GetTickCount64();
    // Division drops the part below a millisecond: 5 s and 1999999 ns give 5001.
    const long long monotonic = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    EXPECT_LE(static_cast<long long>(ticksBefore), monotonic);
    EXPECT_GE(static_cast<long long>(ticksAfter), monotonic);
    const DWORD tickBeforeTime = GetTickCount();
    const DWORD time = timeGetTime();
    const DWORD tickAfterTime = GetTickCount();
    // Comparing distances from the first read survives a wrap: a start of 4294967295 and a time of
    // 0 are 1 apart.
    EXPECT_LE(static_cast<DWORD>(time - tickBeforeTime), static_cast<DWORD>(tickAfterTime - tickBeforeTime));

    SYSTEMTIME local;
    GetLocalTime(&local);
    // SYSTEMTIME holds the full year and counts months from 1, unlike struct tm, where 2024 is
    // stored as 124 and January as 0.
    EXPECT_GE(local.wYear, 2024);
    EXPECT_GE(local.wMonth, 1);
    EXPECT_LE(local.wMonth, 12);

    OSVERSIONINFOEXW version = {};
    // The size tells the call which structure it was given, so the longer one can be passed
    // through a pointer to the shorter.
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version)));
    EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_GT(version.dwMajorVersion, 0u);
    OSVERSIONINFOW wrong = {};
    // A size that fits neither structure must be rejected.
    wrong.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&wrong));

    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    EXPECT_GT(memory.ullTotalPhys, 0u);
    EXPECT_LE(memory.ullAvailPhys, memory.ullTotalPhys);
    // The page file total counts physical memory as well, so it cannot be the smaller figure.
    EXPECT_GE(memory.ullTotalPageFile, memory.ullTotalPhys);
}
