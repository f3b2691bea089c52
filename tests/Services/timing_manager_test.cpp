/*
 * Drives a timing manager with hand-picked frame steps and checks the exact order of callbacks its
 * listeners receive. Each listener appends a line to one journal owned by the fixture, and a test
 * empties that journal after an update to compare it with the expected lines. Periods are given in
 * seconds but steps in milliseconds, so 0.1f pairs with calls of 100. Removal and completion take
 * effect in a later phase of an update, after the update calls, which is why stop and destroy
 * lines come last.
 */
#include "Kernel/Core/Factory.h"
#include "Services/TimingManagerInterface.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
// Writes every call into a shared journal as "<name> update <ms>|stop|destroy"; answers done once its
// answer countdown reaches 0 (never with a negative countdown).
class Listener final : public TimingListener
{
public:
    Listener(std::string name, std::vector<std::string>& journal, int doneAfter)
        : m_name(std::move(name)), m_journal(journal), m_doneAfter(doneAfter)
    {
    }

    bool onTimingUpdate(unsigned id, float timing) override
    {
        char buffer[32];
        // %g drops trailing zeros, so 16.f is written as "16" and 33.5f as "33.5", which the
        // expected lines rely on.
        std::snprintf(buffer, sizeof(buffer), "%g", timing);
        m_journal.push_back(m_name + " update " + std::to_string(id) + " " + buffer);
        if (onUpdate)
        {
            // Runs after the journal entry, so anything the hook causes is recorded behind it. The
            // hook may remove this very timing, but the listener must stay alive until this method
            // returns because m_doneAfter is read afterwards.
            onUpdate();
        }
        // With 2 the first call counts down to 1 and answers false, the second reaches 0 and
        // answers true. A negative value stops at the first test and is never decremented.
        return m_doneAfter >= 0 && --m_doneAfter <= 0;
    }
    void onTimingStop(unsigned id) override
    {
        m_journal.push_back(m_name + " stop " + std::to_string(id));
        if (onStop)
        {
            onStop();
        }
    }
    void destroy() override
    {
        m_journal.push_back(m_name + " destroy");
        // The listener must come from new, and nothing may touch it after this call.
        delete this;
    }

    std::function<void()> onUpdate;
    std::function<void()> onStop;

private:
    std::string m_name;
    // Refers to the fixture's journal, which has to outlive every listener, including those
    // destroyed along with the manager.
    std::vector<std::string>& m_journal;
    int m_doneAfter;
};

class TimingManagerTest : public ::testing::Test
{
protected:
    TimingManagerTest()
        : m_factory(createTimingManagerFactory()),
          m_manager(createTimingManager(m_factory.get(), m_kernel.provider()))
    {
    }

    ~TimingManagerTest() override
    {
        // Destroying the manager makes its listeners write to m_journal. That works here because
        // members are destroyed only after the destructor body. A test that has destroyed the
        // manager itself must leave the pointer null.
        if (m_manager != nullptr)
        {
            m_manager->destroy();
        }
    }

    // The caller gets a raw pointer and hands it to a manager, whose destroy() call frees it; a
    // listener that is never registered would leak.
    Listener* listener(const std::string& name, int doneAfter = -1)
    {
        return new Listener(name, m_journal, doneAfter);
    }

    // The order of the arguments differs from the manager's own call, which takes global before
    // period. The tests expect the returned ids to count up from 1 in order of adding.
    unsigned timing(const std::string& name, bool portion = false, float period = 0.f, bool global = false,
                    int doneAfter = -1)
    {
        return m_manager->timing(portion, global, period, listener(name, doneAfter));
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> journal;
        // Swapping empties the journal but keeps the same vector object, so the listeners'
        // references stay valid.
        journal.swap(m_journal);
        return journal;
    }

    using Journal = std::vector<std::string>;

    // Members are initialised in declaration order: the kernel and the factory must precede
    // m_manager, whose initialiser uses both.
    Tests::TestKernel m_kernel;
    std::unique_ptr<Factory> m_factory;
    TimingManagerInterface* m_manager;
    std::vector<std::string> m_journal;
};
} // namespace

TEST_F(TimingManagerTest, TimingsAreCalledPerFrameOrPerElapsedPeriod)
{
    struct Case
    {
        const char* name;
        bool portion;
        float period; // seconds
        std::vector<float> steps;
        std::vector<Journal> updates; // the calls of each update
    };
    // In the 100 ms case, 350 gives three calls and leaves 50; 49 makes 99; 1 makes exactly 100,
    // which is still no call; 0.5 makes 100.5 and gives one.
    const Case cases[] = {
        {"a per-frame timing gets every step",
         false,
         0.1f,
         {16.f, 0.f, 33.5f},
         {{"t update 1 16"}, {"t update 1 0"}, {"t update 1 33.5"}}},
        {"a 100 ms portion timing with 350 ms calls three times and keeps 50",
         true,
         0.1f,
         {350.f, 49.f, 1.f, 0.5f},
         {{"t update 1 100", "t update 1 100", "t update 1 100"}, {}, {}, {"t update 1 100"}}},
        {"a period exactly reached waits for more", true, 0.25f, {250.f, 0.5f}, {{}, {"t update 1 250"}}},
        {"a portion timing of period 0 runs per frame",
         true,
         0.f,
         {16.f, 20.f},
         {{"t update 1 16"}, {"t update 1 20"}}},
        {"a portion timing of negative period runs per frame", true, -1.f, {16.f}, {{"t update 1 16"}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A fresh manager for each case makes the id start at 1 again and carries no time over.
        TimingManagerInterface* manager = createTimingManager(m_factory.get(), m_kernel.provider());
        EXPECT_EQ(manager->timing(test.portion, false, test.period, listener("t")), 1u);
        for (size_t update = 0; update != test.steps.size(); ++update)
        {
            manager->update(0.f, test.steps[update]);
            EXPECT_EQ(take(), test.updates[update]) << "update " << update;
        }
        manager->destroy();
        EXPECT_EQ(take(), (Journal{"t destroy"}));
    }
}

TEST_F(TimingManagerTest, APeriodTooSmallToCountDownEndsTheUpdate)
{
    // Subtracting the period leaves the accumulated time unchanged: a period far below the float
    // resolution of the step, or an infinite step (a script's huge timing factor). Without a guard the
    // update never ends; the listener gives up after 1000 calls so that the test fails instead of hanging.
    struct Case
    {
        const char* name;
        float period; // seconds
        float step;   // milliseconds
    };
    // 1e-10 s is 1e-7 ms, less than half the gap between floats next to 16, so the subtraction
    // rounds back to 16. Infinity minus 100 is still infinity.
    const Case cases[] = {
        {"a period of 1e-10 s with a 16 ms step", 1e-10f, 16.f},
        {"a 100 ms period with an infinite step", 0.1f, std::numeric_limits<float>::infinity()},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Listener* stuck = listener("stuck");
        int calls = 0;
        unsigned id = m_manager->timing(true, false, test.period, stuck);
        stuck->onUpdate = [&]
        {
            if (++calls == 1000)
            {
                m_manager->remove(id);
            }
        };
        m_manager->update(0.f, test.step);
        EXPECT_EQ(calls, 1) << "what cannot be counted down is delivered as one period";
        // The next frame starts afresh: one period of a normal step is delivered again.
        m_manager->update(0.f, test.step);
        EXPECT_EQ(calls, 2);
        m_manager->remove(id);
        // remove() only marks the timing; this update destroys the listener while the locals its
        // hook captured still exist.
        m_manager->update(0.f, 0.f);
        take();
    }
}

TEST_F(TimingManagerTest, ADoneAnswerEndsTheTimingWithOnlyADestroy)
{
    timing("frame", false, 0.f, false, 2);
    timing("portion", true, 0.1f, false, 2);
    m_manager->update(0.f, 50.f);
    EXPECT_EQ(take(), (Journal{"frame update 1 50"}));
    // The portion timing is done after its second period: the third is not delivered.
    m_manager->update(0.f, 400.f);
    // 50 carried plus 400 would hold four periods, but the listener is done after two.
    EXPECT_EQ(take(), (Journal{"frame update 1 400", "portion update 2 100", "portion update 2 100",
                               "frame destroy", "portion destroy"}));
    m_manager->update(0.f, 400.f);
    EXPECT_TRUE(take().empty());
}

TEST_F(TimingManagerTest, ARemovedTimingIsStoppedThenDestroyedAtTheNextUpdate)
{
    unsigned a = timing("a");
    timing("b");
    m_manager->remove(a);
    m_manager->remove(a);
    m_manager->remove(99); // unknown: nothing
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(m_manager->isFreeze(99));
    m_manager->update(0.f, 10.f);
    // Although a was added first and removed twice, it gets no update and just one stop.
    EXPECT_EQ(take(), (Journal{"b update 2 10", "a stop 1", "a destroy"}));
    EXPECT_TRUE(m_kernel.logger().lines().empty());

    // A listener that removes itself from its own update and answers "not done" stays removed.
    Listener* c = listener("c");
    unsigned cid = m_manager->timing(false, false, 0.f, c);
    c->onUpdate = [&] { m_manager->remove(cid); };
    m_manager->update(0.f, 10.f);
    EXPECT_EQ(take(), (Journal{"b update 2 10", "c update 3 10", "c stop 3", "c destroy"}));
    // Same for a portion timing: its remaining periods are not delivered.
    Listener* d = listener("d");
    unsigned did = m_manager->timing(true, false, 0.01f, d);
    d->onUpdate = [&] { m_manager->remove(did); };
    // 35 ms holds three periods of 10 ms, of which only the first is delivered.
    m_manager->update(0.f, 35.f);
    EXPECT_EQ(take(), (Journal{"b update 2 35", "d update 4 10", "d stop 4", "d destroy"}));
}

TEST_F(TimingManagerTest, RemoveAllWithFalseKeepsTheGlobalTimings)
{
    timing("scene");
    timing("global", false, 0.f, true);
    m_manager->removeAll(false);
    m_manager->update(0.f, 5.f);
    EXPECT_EQ(take(), (Journal{"global update 2 5", "scene stop 1", "scene destroy"}));
    m_manager->removeAll(true);
    m_manager->update(0.f, 5.f);
    EXPECT_EQ(take(), (Journal{"global stop 2", "global destroy"}));
}

TEST_F(TimingManagerTest, FrozenTimingsKeepTheirTime)
{
    unsigned a = timing("a", true, 0.1f);
    m_manager->update(0.f, 60.f);
    m_manager->freeze(a, true);
    EXPECT_TRUE(m_manager->isFreeze(a));
    m_manager->update(0.f, 1000.f);
    EXPECT_TRUE(take().empty());
    m_manager->freeze(a, false);
    m_manager->update(0.f, 60.f); // 60 + 60 carried
    EXPECT_EQ(take(), (Journal{"a update 1 100"}));

    m_manager->freezeAll(true);
    // Added while everything is frozen, b must start out frozen too.
    unsigned b = timing("b");
    EXPECT_TRUE(m_manager->isFreeze(a));
    EXPECT_TRUE(m_manager->isFreeze(b));
    m_manager->update(0.f, 500.f);
    EXPECT_TRUE(take().empty());
    m_manager->freezeAll(false);
    m_manager->update(0.f, 100.f); // 20 carried + 100
    EXPECT_EQ(take(), (Journal{"a update 1 100", "b update 2 100"}));
}

TEST_F(TimingManagerTest, ListenersAddAndRemoveTimingsFromTheirCallbacks)
{
    // Timings added from a callback wait for the next update, however far the list grows.
    Listener* a = listener("a", 1);
    a->onUpdate = [&]
    {
        for (int index = 0; index != 20; ++index)
        {
            std::string name = "n";
            name += std::to_string(index);
            timing(name, false, 0.f, false, 1);
        }
    };
    m_manager->timing(false, false, 0.f, a);
    unsigned b = timing("b");
    // c removes b, whose turn has passed, and d, whose turn is still to come in this update.
    Listener* c = listener("c", 1);
    // Captured by reference because d is added after c; it holds the real id before the update
    // runs.
    unsigned did = 0;
    c->onUpdate = [&]
    {
        m_manager->remove(b);
        m_manager->remove(did);
    };
    m_manager->timing(false, false, 0.f, c);
    did = timing("d");
    // The stop notice of a removed timing adds a new one.
    Listener* e = listener("e");
    e->onStop = [&] { timing("f", false, 0.f, false, 1); };
    unsigned eid = m_manager->timing(false, false, 0.f, e);
    m_manager->remove(eid);

    m_manager->update(0.f, 16.f);
    EXPECT_EQ(take(), (Journal{"a update 1 16", "b update 2 16", "c update 3 16", "a destroy", "b stop 2",
                               "b destroy", "c destroy", "d stop 4", "d destroy", "e stop 5", "e destroy"}));
    m_manager->update(0.f, 16.f);
    Journal second = take();
    // The 20 n timings and f each give one update and one destroy: 2 * 21 = 42. Ids 1 to 5 were
    // taken, so n0 gets 6, n19 gets 25 and f gets 26.
    ASSERT_EQ(second.size(), 42u);
    EXPECT_EQ(second.front(), "n0 update 6 16");
    EXPECT_EQ(second[19], "n19 update 25 16");
    EXPECT_EQ(second[20], "f update 26 16");
    EXPECT_EQ(second[21], "n0 destroy");
    EXPECT_EQ(second.back(), "f destroy");
}

TEST_F(TimingManagerTest, DestroyingTheManagerDestroysItsListenersWithoutStops)
{
    timing("a");
    unsigned b = timing("b");
    // The removal is still pending when the manager goes, so b gets no stop either.
    m_manager->remove(b);
    m_manager->destroy();
    // Keeps the fixture's destructor from destroying the manager a second time.
    m_manager = nullptr;
    EXPECT_EQ(take(), (Journal{"a destroy", "b destroy"}));
    EXPECT_EQ(m_factory->getCountObject(), 0u);
}
