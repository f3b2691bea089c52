// The Win32 thread system: threads with listeners and priorities, joining, finalising, sleeping and
// recursive mutexes.

#include "Support/TestKernel.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Ostrel;

namespace
{
// Creates, registers and initialises the thread system for each test and undoes this in the
// destructor, while `kernel` is still alive.
struct ThreadFixture : ::testing::Test
{
    ThreadFixture()
    {
        createWin32ThreadSystem(&system);
        kernel.provider()->registerService("ThreadSystem", system);
        EXPECT_TRUE(system->initialize());
    }
    ~ThreadFixture() override
    {
        // One test has already called finalize() itself by the time this runs, so a second call
        // has to be harmless.
        system->finalize();
        kernel.provider()->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(system);
    }
    Tests::TestKernel kernel;
    ThreadSystemInterface* system = nullptr;
};

// Records on which thread each callback ran and in what order. The tests steer it with `hold` and
// must keep it alive until its thread has left main().
class Listener final : public ThreadListener
{
public:
    bool main() override
    {
        mainThread = std::this_thread::get_id();
        while (hold.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Stored last, so whoever sees it set also sees `mainThread` written.
        finished.store(true);
        return false; // the answer is not used
    }
    // Runs on the thread that calls joinThread(), which is why the plain fields it writes need no
    // lock.
    void onJoin() override
    {
        joinThread = std::this_thread::get_id();
        finishedAtJoin = finished.load();
        ++joins;
    }

    // Set it before createThread(), or main() may already have returned when the test looks.
    std::atomic<bool> hold{false};
    std::atomic<bool> finished{false};
    std::thread::id mainThread;
    std::thread::id joinThread;
    bool finishedAtJoin = false;
    int joins = 0;
};
} // namespace

TEST_F(ThreadFixture, RunsListenerAndJoins)
{
    Listener listener;
    listener.hold = true;
    ThreadIdentity* identity = system->createThread(&listener, 0);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->listener, &listener);
    // Gives the new thread time to run; it must still be waiting on `hold` afterwards.
    system->sleep(20);
    EXPECT_FALSE(listener.finished.load());
    listener.hold = false;
    EXPECT_TRUE(system->joinThread(identity));
    EXPECT_EQ(listener.joins, 1);
    EXPECT_TRUE(listener.finishedAtJoin) << "onJoin comes after the thread has ended";
    EXPECT_NE(listener.mainThread, std::this_thread::get_id());
    EXPECT_EQ(listener.joinThread, std::this_thread::get_id());
    EXPECT_FALSE(system->joinThread(identity)) << "a joined identity is no thread any more";
    EXPECT_FALSE(system->joinThread(nullptr));

    // A thread whose main already returned is joined at once, and its identity is reused first.
    Listener quick;
    ThreadIdentity* again = system->createThread(&quick, 0);
    // The same pointer comes back, so an identity kept after its join may later stand for another
    // thread.
    EXPECT_EQ(again, identity);
    while (!quick.finished.load())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(system->joinThread(again));
    // The bound is generous on purpose: it catches a join that waits for something, not a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(quick.joins, 1);
}

TEST_F(ThreadFixture, PrioritiesMapToWindowsLevels)
{
    struct Case
    {
        int priority;
        int level;
    };
    // Priorities from -2 to 3 have a level of their own. Values outside, tried here with 7 and -3,
    // fall back to normal instead of being clamped to the nearest end.
    const Case cases[] = {{-2, THREAD_PRIORITY_LOWEST}, {-1, THREAD_PRIORITY_BELOW_NORMAL},
                          {0, THREAD_PRIORITY_NORMAL},  {1, THREAD_PRIORITY_ABOVE_NORMAL},
                          {2, THREAD_PRIORITY_HIGHEST}, {3, THREAD_PRIORITY_TIME_CRITICAL},
                          {7, THREAD_PRIORITY_NORMAL},  {-3, THREAD_PRIORITY_NORMAL}};
    for (const Case& c : cases)
    {
        Listener listener;
        // Keeps the thread running while its priority is queried through the handle.
        listener.hold = true;
        ThreadIdentity* identity = system->createThread(&listener, c.priority);
        ASSERT_NE(identity, nullptr);
        EXPECT_EQ(GetThreadPriority(identity->handle), c.level) << c.priority;
        listener.hold = false;
        // Joined inside the loop because the listener goes out of scope with each case.
        system->joinThread(identity);
    }
}

TEST_F(ThreadFixture, FinalizeDoesNotWaitForRunningThreads)
{
    Listener listener;
    listener.hold = true;
    ASSERT_NE(system->createThread(&listener, 0), nullptr);
    const auto before = std::chrono::steady_clock::now();
    // Returns while the thread is still held in main(), and without calling onJoin(). The listener
    // therefore stays in use afterwards, and the test has to release the thread and wait for it
    // itself.
    system->finalize();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_FALSE(listener.finished.load());
    EXPECT_EQ(listener.joins, 0);
    listener.hold = false;
    while (!listener.finished.load())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Let the thread leave main before the listener goes out of scope.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

namespace
{
// Raises a shared plain counter under a doubly locked mutex, 10000 times per thread.
class CountingListener final : public ThreadListener
{
public:
    bool main() override
    {
        for (int i = 0; i < 10000; ++i)
        {
            mutex->lock();
            // The second lock by the same thread would block forever on a mutex that is not
            // recursive.
            mutex->lock();
            // Not atomic, so if two threads held the mutex at once, lost updates could leave the
            // total short.
            ++*counter;
            mutex->unlock();
            mutex->unlock();
        }
        return true;
    }
    void onJoin() override {}

    ThreadMutexInterface* mutex = nullptr;
    long* counter = nullptr;
};
} // namespace

TEST_F(ThreadFixture, MutexesAreRecursiveAndExclusive)
{
    ThreadMutexInterface* mutex = system->createMutex();
    ASSERT_NE(mutex, nullptr);
    long counter = 0;
    // Sized up front, so the addresses handed to the threads do not move.
    std::vector<CountingListener> listeners(4);
    std::vector<ThreadIdentity*> identities;
    for (CountingListener& listener : listeners)
    {
        listener.mutex = mutex;
        listener.counter = &counter;
        identities.push_back(system->createThread(&listener, 0));
    }
    // All threads are joined before the counter is read and the mutex destroyed, since both are
    // still in use until then.
    for (ThreadIdentity* identity : identities)
    {
        EXPECT_TRUE(system->joinThread(identity));
    }
    // Four threads with 10000 rounds each.
    EXPECT_EQ(counter, 40000);
    mutex->destroy();

    // A mutex goes back to its pool and comes out again.
    ThreadMutexInterface* next = system->createMutex();
    EXPECT_EQ(next, mutex);
    next->destroy();
}

TEST_F(ThreadFixture, SleepWaitsAtLeastTheTime)
{
    const auto before = std::chrono::steady_clock::now();
    system->sleep(25);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(25));
    // Without a place to store the new system, creation reports failure.
    EXPECT_FALSE(createWin32ThreadSystem(nullptr));
}
