/*
 * Checks how the schedule manager counts delays down, completes, stops, freezes and frees its
 * entries. Listeners write each call into a journal that the tests compare in order, so the
 * sequence of calls counts as much as the calls. An entry completes, or is stopped by a removal,
 * and is destroyed in an update after that update's completions; until then its id is still known.
 * The manager owns the listeners it is given and frees them through destroy(), also when it is
 * itself destroyed.
 */
#include "Kernel/Core/Factory.h"
#include "Services/ScheduleManagerInterface.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
// Writes every call it gets into a shared journal as "<name> complete|stop|destroy".
class Listener final : public ScheduleListener
{
public:
    Listener(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal)
    {
    }

    // The line goes in before the hook runs, so whatever the hook causes is journaled after it.
    void onScheduleComplete(unsigned id) override
    {
        m_journal.push_back(m_name + " complete " + std::to_string(id));
        if (onComplete)
        {
            onComplete();
        }
    }
    void onScheduleStop(unsigned id) override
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
        delete this;
    }

    std::function<void()> onComplete;
    std::function<void()> onStop;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

class ScheduleManagerTest : public ::testing::Test
{
protected:
    ScheduleManagerTest()
        : m_factory(createScheduleManagerFactory()),
          m_manager(createScheduleManager(m_factory.get(), m_kernel.provider()))
    {
    }

    // Runs while the members are still alive, because the manager's destroy calls the listeners
    // and they write into m_journal. A test that destroyed the manager itself sets the pointer to
    // null to skip this.
    ~ScheduleManagerTest() override
    {
        if (m_manager != nullptr)
        {
            m_manager->destroy();
        }
    }

    Listener* listener(const std::string& name) { return new Listener(name, m_journal); }

    unsigned schedule(float delay, const std::string& name)
    {
        return m_manager->schedule(delay, listener(name));
    }

    // The journal since the previous call.
    std::vector<std::string> take()
    {
        std::vector<std::string> journal;
        journal.swap(m_journal);
        return journal;
    }

    using Journal = std::vector<std::string>;

    Tests::TestKernel m_kernel;
    std::unique_ptr<Factory> m_factory;
    ScheduleManagerInterface* m_manager;
    std::vector<std::string> m_journal;
};
} // namespace

TEST_F(ScheduleManagerTest, ASchedulesCompletesOnceTheStepPassesItsDelay)
{
    struct Case
    {
        const char* name;
        float delay;              // seconds
        std::vector<float> steps; // milliseconds, one update each
        size_t completesAtUpdate; // 0: never within the steps
    };
    // Completion needs the time left to fall below 0, not just to reach it: 0.25 s less a 250 ms
    // step leaves 0, and the 1 ms step after it completes. Likewise 100 + 100 + 50 uses up 250 ms
    // exactly and the 0.5 ms step completes at update 4.
    const Case cases[] = {
        {"delay 0 waits for a positive step", 0.f, {0.f, 0.f, 16.f}, 3},
        {"delay 0 completes at the first positive step", 0.f, {16.f}, 1},
        {"a step of exactly the delay leaves 0, completed by the next step", 0.25f, {250.f, 1.f}, 2},
        {"steps add up", 0.25f, {100.f, 100.f, 50.f, 0.5f}, 4},
        {"a step just over the delay completes at once", 0.25f, {250.5f}, 1},
        {"an unfinished delay never completes", 1.f, {16.f, 16.f, 16.f}, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // One manager serves all cases, so ids go on counting and the expected lines are built
        // from the id returned.
        unsigned id = schedule(test.delay, "a");
        for (size_t update = 1; update <= test.steps.size(); ++update)
        {
            m_manager->update(0.f, test.steps[update - 1]);
            Journal expected;
            if (update == test.completesAtUpdate)
            {
                expected = {"a complete " + std::to_string(id), "a destroy"};
            }
            EXPECT_EQ(take(), expected) << "update " << update;
        }
        // Clears the 1 s entry, of which 48 ms have passed, and shows that a step of 0 is enough
        // to destroy a removed entry.
        if (test.completesAtUpdate == 0)
        {
            m_manager->remove(id);
            m_manager->update(0.f, 0.f);
            EXPECT_EQ(take(), (Journal{"a stop " + std::to_string(id), "a destroy"}));
        }
    }
    EXPECT_TRUE(m_kernel.logger().lines().empty());
}

TEST_F(ScheduleManagerTest, IdsStartAtOneAndTimeLeftIsInSeconds)
{
    unsigned first = schedule(1.f, "a");
    unsigned second = schedule(2.f, "b");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // The first argument has no effect on the time left: only the 250 ms are taken off, giving
    // 0.75 and 1.75.
    m_manager->update(12345.f, 250.f);
    EXPECT_FLOAT_EQ(m_manager->time(first), 0.75f);
    EXPECT_FLOAT_EQ(m_manager->time(second), 1.75f);
}

TEST_F(ScheduleManagerTest, RemovalsStopOnceAndAreDestroyedAtTheNextUpdate)
{
    unsigned a = schedule(1.f, "a");
    unsigned b = schedule(1.f, "b");
    m_manager->remove(a);
    // The entry stays known until the next update, so a second removal finds it and neither stops
    // it again nor reports it.
    m_manager->remove(a);
    EXPECT_EQ(take(), (Journal{"a stop 1"}));
    // 5000 ms is past both delays, yet a only gets its destroy. Destroys follow the completions,
    // in the order of scheduling.
    m_manager->update(0.f, 5000.f);
    EXPECT_EQ(take(), (Journal{"b complete 2", "a destroy", "b destroy"}));
    EXPECT_TRUE(m_kernel.logger().lines().empty());

    // Dropped: every operation on the id now reports it.
    m_manager->remove(a);
    m_manager->freeze(b, true);
    EXPECT_FALSE(m_manager->isFreeze(b));
    EXPECT_EQ(m_manager->time(b), 0.f);
    // Compared as a whole text, so the spelling and the order of the messages are fixed here; a
    // missing id answers false and 0.
    EXPECT_EQ(m_kernel.logger().text(), "ScheduleManager::remove not found shedule '1'\n"
                                        "ScheduleManager::freeze not found shedule '2'\n"
                                        "ScheduleManager::isFreeze not found shedule '2'\n"
                                        "ScheduleManager::time not found shedule '2'\n");
    for (const Tests::LogLine& line : m_kernel.logger().lines())
    {
        EXPECT_EQ(line.level, LM_ERROR);
    }
    EXPECT_TRUE(take().empty());
}

TEST_F(ScheduleManagerTest, RemovingAnEntryThatCompletedInTheSameUpdateDoesNothing)
{
    unsigned a = schedule(0.f, "a");
    Listener* b = listener("b");
    // a has completed by then but is not destroyed yet, so its id is found: no stop and no error.
    b->onComplete = [&] { m_manager->remove(a); };
    m_manager->schedule(0.f, b);
    m_manager->update(0.f, 16.f);
    EXPECT_EQ(take(), (Journal{"a complete 1", "b complete 2", "a destroy", "b destroy"}));
    EXPECT_TRUE(m_kernel.logger().lines().empty());
}

TEST_F(ScheduleManagerTest, RemoveAllStopsEveryEntryAndTheNextUpdateDestroysThem)
{
    schedule(0.f, "a");
    schedule(0.f, "b");
    unsigned c = schedule(0.f, "c");
    m_manager->remove(c);
    take();
    m_manager->removeAll();
    EXPECT_EQ(take(), (Journal{"a stop 1", "b stop 2"}));
    m_manager->update(0.f, 100.f);
    EXPECT_EQ(take(), (Journal{"a destroy", "b destroy", "c destroy"}));
    m_manager->update(0.f, 100.f);
    EXPECT_TRUE(take().empty());
}

TEST_F(ScheduleManagerTest, FreezingKeepsTheTimeLeft)
{
    unsigned a = schedule(0.5f, "a");
    m_manager->freeze(a, true);
    EXPECT_TRUE(m_manager->isFreeze(a));
    m_manager->update(0.f, 1000.f);
    EXPECT_FLOAT_EQ(m_manager->time(a), 0.5f);
    m_manager->freeze(a, false);
    m_manager->update(0.f, 400.f);
    EXPECT_NEAR(m_manager->time(a), 0.1f, 1e-6f);

    // A schedule made while everything is frozen starts frozen.
    m_manager->freezeAll(true);
    EXPECT_TRUE(m_manager->isFreeze(a));
    unsigned b = schedule(0.f, "b");
    EXPECT_TRUE(m_manager->isFreeze(b));
    m_manager->update(0.f, 1000.f);
    EXPECT_TRUE(take().empty());
    m_manager->freezeAll(false);
    EXPECT_FALSE(m_manager->isFreeze(b));
    unsigned c = schedule(0.f, "c");
    EXPECT_FALSE(m_manager->isFreeze(c));
    // Covers the 0.1 s left of a, and the zero delays of b and c, in one step.
    m_manager->update(0.f, 1000.f);
    EXPECT_EQ(take(), (Journal{"a complete 1", "b complete 2", "c complete 3", "a destroy", "b destroy",
                               "c destroy"}));
}

TEST_F(ScheduleManagerTest, ListenersScheduleAndRemoveFromTheirCallbacks)
{
    // Entries made from callbacks wait for the next update, however many the list must grow by.
    Listener* a = listener("a");
    a->onComplete = [&]
    {
        // Twenty new entries arrive while the manager is still completing others, so a reference
        // into its list held across the callback could dangle when the list grows.
        for (int index = 0; index != 20; ++index)
        {
            std::string name = "n";
            name += std::to_string(index);
            schedule(0.f, name);
        }
    };
    m_manager->schedule(0.f, a);
    unsigned b = schedule(0.f, "b");
    Listener* c = listener("c");
    c->onComplete = [&] { m_manager->remove(b + 100); }; // not made yet: reported
    m_manager->schedule(0.f, c);
    m_manager->update(0.f, 16.f);
    Journal first = take();
    EXPECT_EQ(first, (Journal{"a complete 1", "b complete 2", "c complete 3", "a destroy", "b destroy",
                              "c destroy"}));
    EXPECT_TRUE(m_kernel.logger().contains("ScheduleManager::remove not found shedule '102'"));
    m_manager->update(0.f, 16.f);
    Journal second = take();
    // Twenty completions, then twenty destroys: the ids are 4 to 23, index 19 is the last
    // completion and index 20 the first destroy.
    ASSERT_EQ(second.size(), 40u);
    EXPECT_EQ(second.front(), "n0 complete 4");
    EXPECT_EQ(second[19], "n19 complete 23");
    EXPECT_EQ(second[20], "n0 destroy");

    // Stop notices that schedule anew: removeAll leaves the new entries alone.
    Listener* d = listener("d");
    d->onStop = [&] { schedule(0.f, "e"); };
    m_manager->schedule(0.f, d);
    // d has id 24 and its stop notice adds e as 25 during the call, so e survives to complete in
    // the update below.
    m_manager->removeAll();
    m_manager->update(0.f, 16.f);
    EXPECT_EQ(take(), (Journal{"d stop 24", "e complete 25", "d destroy", "e destroy"}));

    // A listener that removes itself from its own completion: already removed, nothing more.
    Listener* f = listener("f");
    unsigned fid = m_manager->schedule(0.f, f);
    // Set after scheduling, because the hook needs the id; nothing calls it before the update.
    f->onComplete = [&] { m_manager->remove(fid); };
    m_manager->update(0.f, 16.f);
    EXPECT_EQ(take(), (Journal{"f complete 26", "f destroy"}));
}

TEST_F(ScheduleManagerTest, DestroyingTheManagerDestroysItsListenersWithoutStops)
{
    schedule(1.f, "a");
    unsigned b = schedule(1.f, "b");
    m_manager->remove(b);
    take();
    m_manager->destroy();
    m_manager = nullptr;
    EXPECT_EQ(take(), (Journal{"a destroy", "b destroy"}));
    EXPECT_EQ(m_factory->getCountObject(), 0u);
}
