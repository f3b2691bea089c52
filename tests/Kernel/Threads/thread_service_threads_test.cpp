/*
 * Runs tasks and worker jobs on real threads and checks when, how often and on which thread their
 * notices arrive. A task's body runs on its own thread, while its update, completion and
 * interruption notices come from calls made on the main thread: update, joinTask or cancelTask.
 * The helper tasks and workers count these events in atomics, which the tests read while the
 * threads are still running. Bodies are held back by a release flag, so a test can look at a
 * running task without guessing at timing. Tasks are locals of the tests, so they have to be
 * retired from the engine's table before they go out of scope.
 */
#include "Kernel/Threads/ThreadEngine.h"
#include "Kernel/Threads/ThreadJob.h"
#include "Support/TestKernel.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
using Clock = std::chrono::steady_clock;

class ThreadServiceTest : public ::testing::Test
{
protected:
    // The thread system is registered and initialised first, because the engine starts its threads
    // through it. The 16 passed to the engine is the task limit that SeventeenthTaskIsRefused runs
    // into.
    ThreadServiceTest()
    {
        createWin32ThreadSystem(&system);
        kernel.provider()->registerService("ThreadSystem", system);
        system->setServiceProvider(kernel.provider());
        system->initialize();
        ThreadServiceInterface* service = nullptr;
        createThreadEngine(&service);
        engine = static_cast<ThreadEngine*>(service);
        kernel.provider()->registerService("ThreadService", engine);
        engine->setServiceProvider(kernel.provider());
        engine->initialize(16);
    }

    ~ThreadServiceTest() override
    {
        // Takes things down in reverse: the engine is finalised and destroyed while the thread
        // system is still there for it. The locals of the test body are already gone at this
        // point, so a task still in the table would be a dangling pointer here.
        engine->finalize();
        kernel.provider()->unregisterService("ThreadService");
        destroyThreadEngine(engine);
        system->finalize();
        kernel.provider()->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(system);
    }

    // Runs the service's update until the task has left the table (at most two seconds).
    bool updateUntilRetired(ThreadTaskInterface* task)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        // A task that is no longer in the table gives true without a single update, so this can
        // also be called after a join that may have retired the task already.
        while (engine->hasTask(task))
        {
            if (Clock::now() > deadline)
            {
                return false;
            }
            // Retiring happens inside update, on the calling thread; sleeping alone would not
            // bring it about.
            engine->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TestKernel kernel;
    ThreadSystemInterface* system = nullptr;
    ThreadEngine* engine = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();
};

// A task that records what happened to it and where.
class RecordingTask : public ThreadTask
{
public:
    // The first flag is what the body answers, where false makes the task end as interrupted. The
    // second is the answer of _onRun, where false makes addTask refuse the task.
    explicit RecordingTask(bool body = true, bool start = true) : m_body(body), m_start(start) {}

    std::atomic<int> bodies{0};
    std::atomic<int> completes{0};
    std::atomic<int> interrupts{0};
    std::atomic<int> interruptsOffMain{0};
    std::atomic<int> updates{0};
    std::atomic<int> cancels{0};
    std::atomic<bool> bodyOnOwnThread{false};
    // True by default, so the body ends at once. A test that wants to hold the body sets it to
    // false before addTask.
    std::atomic<bool> release{true};
    // Taken where the task is constructed, so a task must be created on the main thread for the
    // thread checks to mean anything.
    std::thread::id mainThread = std::this_thread::get_id();

protected:
    bool _onRun() override { return m_start; }
    bool _onMain() override
    {
        bodyOnOwnThread = std::this_thread::get_id() != mainThread;
        // Only the release flag ends this wait, not a cancel. The body is counted after it, so
        // bodies stays 0 for as long as the task is held.
        while (!release.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ++bodies;
        return m_body;
    }
    void _onComplete() override { ++completes; }
    void _onInterrupt() override
    {
        ++interrupts;
        // Notices on a wrong thread are counted instead of asserted, so the test can check the
        // number afterwards on its own thread.
        if (std::this_thread::get_id() != mainThread)
        {
            ++interruptsOffMain;
        }
    }
    void _onUpdate() override { ++updates; }
    void _onCancel() override { ++cancels; }

private:
    bool m_body;
    bool m_start;
};

// A worker that counts its passes and notices.
class CountingWorker : public ThreadWorkerInterface
{
public:
    // A negative count means work without end. With 3, the passes answer true, true, false, so
    // onWork runs three times. With 0 or 1 the first pass already answers false, because the pass
    // is counted before it is compared.
    explicit CountingWorker(int passes = -1) : m_passes(passes) {}

    bool onWork(uint32_t id) override
    {
        lastId = id;
        {
            // The job's thread appends here while the test may be copying the list, so both sides
            // take the lock.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_times.push_back(Clock::now());
        }
        const int done = ++works;
        // Counts work that goes on after the done notice. The job must not call onWork again once
        // it has reported the worker as done, so tests expect 0 here.
        if (afterDone.load())
        {
            ++worksAfterDone;
        }
        return m_passes < 0 || done < m_passes;
    }
    void onDone(uint32_t id) override
    {
        doneId = id;
        ++dones;
        afterDone = true;
        if (std::this_thread::get_id() != mainThread)
        {
            ++donesOffMain;
        }
    }

    std::vector<Clock::time_point> times() const
    {
        // Gives out a copy, so the caller can walk through it without the lock while new passes
        // are added.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

    std::atomic<int> works{0};
    std::atomic<int> worksAfterDone{0};
    std::atomic<int> dones{0};
    std::atomic<int> donesOffMain{0};
    std::atomic<bool> afterDone{false};
    std::atomic<uint32_t> lastId{0};
    std::atomic<uint32_t> doneId{0};
    std::thread::id mainThread = std::this_thread::get_id();

private:
    int m_passes;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
};

// Waits until the condition holds, for a generous while on a loaded machine; answers the condition.
bool waitFor(const std::function<bool()>& condition)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    // The condition runs on the calling thread, at least once and then about every millisecond. It
    // may do work of its own: several tests call update inside it to get notices delivered.
    while (!condition())
    {
        if (Clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST_F(ThreadServiceTest, TaskRunsOnItsThreadAndIsRetiredOnTheMainThread)
{
    RecordingTask task;
    task.release = false;
    ASSERT_TRUE(engine->addTask(&task, 0));
    EXPECT_TRUE(engine->hasTask(&task));
    // Fetched while the task is in the table, because the engine answers null for it once it is
    // retired.
    ThreadIdentity* identity = engine->getThreadIdentity(&task);
    EXPECT_NE(identity, nullptr);

    // While the body runs, every update reaches the task and retires nothing.
    engine->update();
    engine->update();
    EXPECT_EQ(task.updates.load(), 2);
    EXPECT_TRUE(engine->hasTask(&task));
    EXPECT_EQ(task.completes.load(), 0);

    // From here the body can end, but the task stays in the table until an update finds it
    // finished.
    task.release = true;
    ASSERT_TRUE(updateUntilRetired(&task));
    EXPECT_TRUE(task.bodyOnOwnThread.load());
    EXPECT_EQ(task.bodies.load(), 1);
    EXPECT_TRUE(task.isComplete());
    EXPECT_FALSE(task.isCancel());
    EXPECT_EQ(task.completes.load(), 1);
    EXPECT_EQ(task.interrupts.load(), 0);
    EXPECT_EQ(engine->getTaskCount(), 0u);
    EXPECT_EQ(engine->getThreadIdentity(&task), nullptr);
    // Its thread was joined when it was retired: the thread system has no such thread left to join.
    EXPECT_FALSE(system->joinThread(identity));

    // Retired means gone: later updates do not reach the task.
    const int updates = task.updates.load();
    // A retired task must not be touched any more, since its owner is free to destroy it.
    engine->update();
    EXPECT_EQ(task.updates.load(), updates);
}

TEST_F(ThreadServiceTest, SeventeenthTaskIsRefused)
{
    std::vector<std::unique_ptr<RecordingTask>> tasks;
    for (int i = 0; i != 16; ++i)
    {
        tasks.push_back(std::make_unique<RecordingTask>());
        // Held bodies keep all 16 places taken; a task that ended early could otherwise be retired
        // and make room.
        tasks.back()->release = false;
        ASSERT_TRUE(engine->addTask(tasks.back().get(), 0));
    }
    RecordingTask extra;
    EXPECT_FALSE(engine->addTask(&extra, 0));
    EXPECT_TRUE(kernel.logger().contains("ThreadEngine::addTask is maximum 16"));
    EXPECT_EQ(engine->getTaskCount(), 16u);
    EXPECT_FALSE(engine->hasTask(&extra));

    for (auto& task : tasks)
    {
        task->release = true;
    }
    // Retired tasks make room again; a join retires every task that has ended, not only the joined one.
    EXPECT_TRUE(engine->joinTask(tasks.front().get()));
    // Tasks that the join already retired pass through at once, the others are retired by updates.
    // Either way each gets exactly one completion notice.
    for (auto& task : tasks)
    {
        ASSERT_TRUE(updateUntilRetired(task.get()));
        EXPECT_EQ(task->completes.load(), 1);
    }
    EXPECT_EQ(engine->getTaskCount(), 0u);
    // The earlier refusal left the task unused, so the same object can be added now that there is
    // room.
    EXPECT_TRUE(engine->addTask(&extra, 0));
    EXPECT_TRUE(engine->joinTask(&extra));
}

TEST_F(ThreadServiceTest, RefusedOrFailedOrCancelledTasks)
{
    // The body would succeed, but _onRun answers false, so addTask fails and the task does not
    // enter the table.
    RecordingTask refused(true, false);
    EXPECT_FALSE(engine->addTask(&refused, 0));
    EXPECT_TRUE(kernel.logger().contains("ThreadEngine::addTask invalid run"));
    EXPECT_EQ(engine->getTaskCount(), 0u);
    EXPECT_EQ(refused.bodies.load(), 0);

    // A failed body is interrupted once, on the main thread, and never completed.
    RecordingTask failing(false);
    ASSERT_TRUE(engine->addTask(&failing, 0));
    ASSERT_TRUE(updateUntilRetired(&failing));
    EXPECT_EQ(failing.bodies.load(), 1);
    EXPECT_TRUE(failing.isCancel());
    EXPECT_FALSE(failing.isComplete());
    EXPECT_EQ(failing.interrupts.load(), 1);
    EXPECT_EQ(failing.interruptsOffMain.load(), 0);
    EXPECT_EQ(failing.completes.load(), 0);

    // Cancelled before its thread runs the body: the body never runs.
    RecordingTask early;
    // The cancel notice comes at once, from the call itself. The engine still accepts the
    // cancelled task, skips its body and retires it with an interrupt instead of a completion.
    early.cancel();
    EXPECT_EQ(early.cancels.load(), 1);
    ASSERT_TRUE(engine->addTask(&early, 0));
    ASSERT_TRUE(updateUntilRetired(&early));
    EXPECT_EQ(early.bodies.load(), 0);
    EXPECT_EQ(early.interrupts.load(), 1);
    EXPECT_EQ(early.completes.load(), 0);
}

TEST_F(ThreadServiceTest, JoinAndCancelOfKnownAndUnknownTasks)
{
    RecordingTask unknown;
    EXPECT_FALSE(engine->joinTask(&unknown));
    EXPECT_TRUE(kernel.logger().contains("ThreadEngine.joinTask: Requested task not exist"));
    EXPECT_FALSE(engine->cancelTask(&unknown));
    // The two spaces in the expected text are part of the logged line.
    EXPECT_TRUE(kernel.logger().contains("ThreadEngine.cancelTask: Requested task  not exist"));

    RecordingTask slow;
    slow.release = false;
    ASSERT_TRUE(engine->addTask(&slow, 1));
    // Another thread has to let the body go, because the main thread is blocked in joinTask until
    // the task has ended. The releaser is joined before the task goes out of scope, since its
    // lambda refers to it.
    std::thread releaser(
        [&slow]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            slow.release = true;
        });
    // The join returns after the task was retired, with its notice delivered.
    EXPECT_TRUE(engine->joinTask(&slow));
    releaser.join();
    EXPECT_FALSE(engine->hasTask(&slow));
    EXPECT_EQ(slow.completes.load(), 1);
}

TEST_F(ThreadServiceTest, JobRunsWorkersInPassesWithItsSleep)
{
    ThreadJob job;
    ASSERT_TRUE(job.initialize(kernel.provider(), 20));
    CountingWorker steady;
    CountingWorker threePasses(3);
    // Ids start at 1 and follow the order of adding, even before the job has a thread.
    EXPECT_EQ(job.addWorker(&steady), 1u);
    EXPECT_EQ(job.addWorker(&threePasses), 2u);
    ASSERT_TRUE(engine->addTask(&job, 0));

    // No update is needed for this, since the passes run on the job's own thread.
    ASSERT_TRUE(waitFor([&] { return steady.works.load() >= 6; }));
    const std::vector<Clock::time_point> times = steady.times();
    for (size_t i = 1; i < times.size(); ++i)
    {
        // The job sleeps 20 ms between passes; the check allows one millisecond less. It sets no
        // upper limit, because a busy machine may delay a pass for any length of time.
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(19)) << i;
    }
    EXPECT_EQ(steady.lastId.load(), 1u);

    // A worker that answers false is reported at the next update, on the main thread, and not worked again.
    ASSERT_TRUE(waitFor(
        [&]
        {
            engine->update();
            return threePasses.dones.load() == 1;
        }));
    // The job made at least six passes for the steady worker, yet this one stopped at its third.
    EXPECT_EQ(threePasses.works.load(), 3);
    EXPECT_EQ(threePasses.doneId.load(), 2u);
    EXPECT_EQ(threePasses.donesOffMain.load(), 0);

    // Removal while running: one notice at a later update.
    job.removeWorker(1);
    ASSERT_TRUE(waitFor(
        [&]
        {
            engine->update();
            return steady.dones.load() == 1;
        }));
    // With a sleep of 20 ms, 50 ms leaves time for further passes, in which a removed worker could
    // wrongly be worked or reported again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine->update();
    EXPECT_EQ(steady.dones.load(), 1);
    EXPECT_EQ(steady.worksAfterDone.load(), 0);
    EXPECT_EQ(threePasses.works.load(), 3);

    // Ids go on from the last one, never reused.
    CountingWorker late;
    EXPECT_EQ(job.addWorker(&late), 3u);
    ASSERT_TRUE(waitFor([&] { return late.works.load() >= 1; }));

    // The last worker is still active and gets its notice before cancelTask returns, with no
    // further update. A cancelled job also reads as complete, while the two finished workers are
    // not told again.
    EXPECT_TRUE(engine->cancelTask(&job));
    EXPECT_EQ(job.isComplete(), true);
    EXPECT_EQ(late.dones.load(), 1);
    EXPECT_EQ(steady.dones.load(), 1);
    EXPECT_EQ(threePasses.dones.load(), 1);
}

TEST_F(ThreadServiceTest, WorkerRemovedBeforeTheJobTookItOverIsDoneAtOnce)
{
    ThreadJob job;
    ASSERT_TRUE(job.initialize(kernel.provider(), 5));
    CountingWorker worker;
    const uint32_t id = job.addWorker(&worker);
    // The job has no thread yet, so the notice is given inside removeWorker itself, on the calling
    // thread.
    job.removeWorker(id);
    EXPECT_EQ(worker.dones.load(), 1);
    EXPECT_EQ(worker.donesOffMain.load(), 0);

    ASSERT_TRUE(engine->addTask(&job, 0));
    // Several passes of 5 ms fit in here, enough to show that the job did not keep the removed
    // worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(engine->cancelTask(&job));
    EXPECT_EQ(worker.works.load(), 0);
    EXPECT_EQ(worker.dones.load(), 1);
}

TEST_F(ThreadServiceTest, CancelledJobGivesEveryWorkerItsNoticeOnce)
{
    // These overrides do not call the base class, so the workers' last notices must not depend on
    // _onInterrupt or _onComplete being passed on.
    struct Recorder : ThreadJob
    {
        std::atomic<int> interrupts{0};
        std::atomic<int> completes{0};
        void _onInterrupt() override { ++interrupts; }
        void _onComplete() override { ++completes; }
    } job;
    ASSERT_TRUE(job.initialize(kernel.provider(), 10));
    CountingWorker running;
    CountingWorker removedLast;
    job.addWorker(&running);
    const uint32_t last = job.addWorker(&removedLast);
    ASSERT_TRUE(engine->addTask(&job, 0));
    // Two passes for both workers show that the job has taken them over, which sets them apart
    // from the one added after the cancel.
    ASSERT_TRUE(waitFor([&] { return running.works.load() >= 2 && removedLast.works.load() >= 2; }));

    // Removed during the last pass, added and never taken over, or still running: each gets one notice.
    job.removeWorker(last);
    CountingWorker neverTaken;
    // Cancelling first means the job may already be ending when the new worker arrives. The job
    // itself stays in the table until cancelTask retires it.
    job.cancel();
    job.addWorker(&neverTaken);
    EXPECT_TRUE(engine->cancelTask(&job));

    EXPECT_EQ(running.dones.load(), 1);
    EXPECT_EQ(removedLast.dones.load(), 1);
    EXPECT_EQ(neverTaken.dones.load(), 1);
    EXPECT_EQ(running.donesOffMain.load() + removedLast.donesOffMain.load() + neverTaken.donesOffMain.load(),
              0);
    // For a cancelled job the engine gives the interrupt notice and not the completion notice,
    // although isComplete answers true for it.
    EXPECT_EQ(job.interrupts.load(), 1);
    EXPECT_EQ(job.completes.load(), 0);
    EXPECT_FALSE(engine->hasTask(&job));
}

TEST_F(ThreadServiceTest, JobEndingDuringTheRetiringUpdateStillGivesTheLastNotices)
{
    // A job cancelled without cancelTask is retired by an ordinary update. Its thread may end between
    // the moment that update delivered the finished workers and the moment it looks at the flags; this
    // job makes that happen every time by waiting for its own end right after its delivery.
    struct LateEnd : ThreadJob
    {
        std::atomic<bool> waitForEnd{false};
        void _onUpdate() override
        {
            // The base class delivers its finished workers first; waiting before this call would
            // close the very gap the test needs.
            ThreadJob::_onUpdate();
            // The flag stays off until the job is about to be cancelled. With it on, an update of
            // a running job would block until waitFor gives up after ten seconds.
            if (waitForEnd.load())
            {
                waitFor([this] { return isComplete(); });
            }
        }
    } job;
    ASSERT_TRUE(job.initialize(kernel.provider(), 5));
    CountingWorker running;
    job.addWorker(&running);
    ASSERT_TRUE(engine->addTask(&job, 0));
    ASSERT_TRUE(waitFor([&] { return running.works.load() >= 1; }));

    // The flag must be set before the cancel, or an update could retire the job without passing
    // through the wait.
    job.waitForEnd = true;
    job.cancel();
    ASSERT_TRUE(updateUntilRetired(&job));
    EXPECT_EQ(running.dones.load(), 1);
    EXPECT_EQ(running.donesOffMain.load(), 0);
}

TEST_F(ThreadServiceTest, StressAddingAndRemovingWorkersEveryMillisecond)
{
    ThreadJob job;
    ASSERT_TRUE(job.initialize(kernel.provider(), 1));
    ASSERT_TRUE(engine->addTask(&job, 0));

    // The fixed seed repeats the same series of choices, but the number of rounds still depends on
    // the clock.
    std::mt19937 random(12345);
    // The job holds plain pointers, so the workers live on the heap, where a growing vector does
    // not move them. They are kept to the end so that their counts can be checked.
    std::vector<std::unique_ptr<CountingWorker>> workers;
    std::vector<uint32_t> live;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end)
    {
        // Limits run from 0 to 7 passes, so workers end by themselves while others are being
        // removed. The list of live ids can therefore hold workers that are already done, and
        // removing such an id must not give a second notice.
        workers.push_back(std::make_unique<CountingWorker>(static_cast<int>(random() % 8)));
        live.push_back(job.addWorker(workers.back().get()));
        // With more than 8 ids one is removed for certain, otherwise in about half the rounds, so
        // at most 8 remain after a round.
        if (live.size() > 8 || random() % 2 == 0)
        {
            const size_t index = random() % live.size();
            job.removeWorker(live[index]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
        engine->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Ends the job and gives the remaining workers their notices, so the checks below need no
    // update.
    EXPECT_TRUE(engine->cancelTask(&job));

    int works = 0;
    for (const auto& worker : workers)
    {
        EXPECT_EQ(worker->dones.load(), 1);
        EXPECT_EQ(worker->donesOffMain.load(), 0);
        EXPECT_EQ(worker->worksAfterDone.load(), 0);
        works += worker->works.load();
    }
    EXPECT_GT(works, 0);
    // Three seconds at one millisecond or more per round allow up to about 3000 workers; 100 is a
    // low mark that a slow machine should still reach.
    EXPECT_GT(workers.size(), 100u);
}

namespace
{
// A task whose body waits until it is released or cancelled (at most two seconds).
class WaitingTask : public ThreadTask
{
public:
    // False by default, the opposite of RecordingTask: the body is held until a test lets it go.
    std::atomic<bool> release{false};
    std::atomic<int> completes{0};
    std::atomic<int> interrupts{0};

protected:
    bool _onMain() override
    {
        // The limit lets the thread end even if a failed assertion leaves the release flag unset.
        // Running into it counts as success, since only a cancel makes the body answer false.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        while (!release.load() && !isCancel() && Clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !isCancel();
    }
    void _onComplete() override { ++completes; }
    void _onInterrupt() override { ++interrupts; }
};

// A task that runs a hook from its first update or from its completion notice.
class HookTask : public WaitingTask
{
public:
    // Plain members without a lock, so they must be set before the task is added. They are run
    // from notices on the main thread.
    std::function<void()> onFirstUpdate;
    std::function<void()> onCompleted;

protected:
    void _onUpdate() override
    {
        if (onFirstUpdate)
        {
            // The hook is taken out of the member before it is called, so it runs once even if its
            // own calls into the engine lead back to this notice.
            std::exchange(onFirstUpdate, nullptr)();
        }
    }
    void _onComplete() override
    {
        // Counted before the hook runs, so a hook that looks at the count already sees this
        // completion.
        WaitingTask::_onComplete();
        if (onCompleted)
        {
            std::exchange(onCompleted, nullptr)();
        }
    }
};
} // namespace

TEST_F(ThreadServiceTest, NoticesAddJoinAndCancelOtherTasks)
{
    enum class Action
    {
        Add,
        Join,
        Cancel
    };
    struct Case
    {
        const char* what;
        Action action;
        bool fromUpdate;
    };
    // Three actions, each started from two different notices. In both places the engine is in the
    // middle of its own work on the table when the hook changes it.
    const Case cases[] = {
        {"add from onUpdate", Action::Add, true},       {"join from onUpdate", Action::Join, true},
        {"cancel from onUpdate", Action::Cancel, true}, {"add from onComplete", Action::Add, false},
        {"join from onComplete", Action::Join, false},  {"cancel from onComplete", Action::Cancel, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HookTask driver;
        WaitingTask target;
        // Every other task already in the table goes on being updated and retired normally.
        WaitingTask bystander;
        bystander.release = true;
        // For Add the hook itself brings the target in; for Join and Cancel it must already be in
        // the table.
        if (c.action != Action::Add)
        {
            ASSERT_TRUE(engine->addTask(&target, 0));
        }
        ASSERT_TRUE(engine->addTask(&bystander, 0));

        // The starting values differ from what most checks expect, and -1 is a count that cannot
        // occur, so a hook that did not run cannot go unnoticed.
        bool answer = false;
        bool targetInTable = true;
        int targetNotices = -1;
        bool hookRan = false;
        const std::function<void()> hook = [&]
        {
            hookRan = true;
            switch (c.action)
            {
            case Action::Add:
                answer = engine->addTask(&target, 0);
                break;
            case Action::Join:
                // Released first, as the join would otherwise wait until the target's body reaches
                // its two-second limit.
                target.release = true;
                answer = engine->joinTask(&target);
                break;
            case Action::Cancel:
                answer = engine->cancelTask(&target);
                break;
            }
            // Looked at inside the hook, right after the call, to show what had already happened
            // when the engine returned and not what a later update did.
            targetInTable = engine->hasTask(&target);
            targetNotices = target.completes.load() + target.interrupts.load();
        };
        // For an update hook the driver's body stays held, so that an update reaches it while it
        // is running. For a completion hook the driver must be free to end.
        if (c.fromUpdate)
        {
            driver.onFirstUpdate = hook;
        }
        else
        {
            driver.onCompleted = hook;
            driver.release = true;
        }
        ASSERT_TRUE(engine->addTask(&driver, 0));
        if (c.fromUpdate)
        {
            const Clock::time_point before = Clock::now();
            // This update runs the hook. An added target would keep its body going for two
            // seconds, so an engine that waited for it here would go over the 1500 ms.
            engine->update();
            // The added task is not waited for on the main thread.
            EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1500));
            driver.release = true;
        }
        ASSERT_TRUE(updateUntilRetired(&driver));
        ASSERT_TRUE(hookRan);
        EXPECT_TRUE(answer);
        EXPECT_EQ(driver.completes.load(), 1);

        if (c.action == Action::Add)
        {
            // Started and kept: retired only when its body ends.
            EXPECT_TRUE(targetInTable);
            EXPECT_EQ(targetNotices, 0);
            // Still there after the driver is retired, and still there after another update,
            // because its body has not been released.
            EXPECT_TRUE(engine->hasTask(&target));
            engine->update();
            EXPECT_TRUE(engine->hasTask(&target));
            target.release = true;
        }
        else
        {
            // Joined or cancelled: retired, with its one notice, before the call returned.
            EXPECT_FALSE(targetInTable);
            EXPECT_EQ(targetNotices, 1);
        }
        // Returns at once for a target that was joined or cancelled, and drives the updates that
        // an added one still needs.
        ASSERT_TRUE(updateUntilRetired(&target));
        ASSERT_TRUE(updateUntilRetired(&bystander));
        // The cancelled target gets the interrupt and the others the completion. Exactly one of
        // the two counts is 1.
        EXPECT_EQ(target.completes.load(), c.action == Action::Cancel ? 0 : 1);
        EXPECT_EQ(target.interrupts.load(), c.action == Action::Cancel ? 1 : 0);
        EXPECT_EQ(bystander.completes.load(), 1);
        // The table must be empty before the tasks of this round go out of scope and the next case
        // starts.
        EXPECT_EQ(engine->getTaskCount(), 0u);
    }
}
