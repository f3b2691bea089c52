// Scene switches and removals of the scene player over real scenes made from script classes: what the
// callbacks hear and when, which scene is current, the order of an old scene's destruction and the
// clean-up, what a switch takes from the scene's managers and joins, and nothing drawn while a switch
// waits.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/PlayerTestKernel.h"
#include "Nodes/Join.h"
#include "Services/ScheduleManagerInterface.h"
#include "Services/TimingManagerInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Drives the player through requested scene switches and removals and checks what scripts,
// managers and nodes notice. Each test follows the same path: a request through `switchTo` or
// `remove` only records what is wanted, `frame` carries it out, and the outcome is read from the
// current scene and from the script list `heard`, which the callbacks and the scenes' own handlers
// fill. Scenes the player lets go of without destroying stay alive, so `dropped` keeps weak
// references to them for `TearDown`. The order of entries in `heard` is what proves the order of
// steps inside a switch.
class PlayerSwitch : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The callback stores a pair of scene name and end flag, so a complete switch to A reads
        // (None, False), ('A', False), ('A', True): old scene gone, new one made, new one active.
        // `Room` and `Junk` add plain strings between these pairs, which places each destruction
        // relative to the callbacks.
        ASSERT_TRUE(kernel.run("class Room(Scene):\n"
                               "    def onDestroy(self):\n"
                               "        heard.append('destroy ' + str(self.getName()))\n"
                               "class Junk(Entity):\n"
                               "    def onDestroy(self):\n"
                               "        heard.append('destroy junk')\n"
                               "def cb(scene, end):\n"
                               "    heard.append((None if scene is None else str(scene.getName()), end))\n"
                               "def removed():\n"
                               "    heard.append('removed')\n"))
            << kernel.errors();
        kernel.sceneClass("A", "Room");
        kernel.sceneClass("B", "Room");
        // A scene prototype whose generator makes nothing.
        kernel.sceneClass("Broken", "NoSuchClass");
        // The arrow has to exist before `init`, which answers false without one.
        arrow = kernel.make<Arrow>("Arrow", "arrow");
        ASSERT_NE(arrow, nullptr);
        ASSERT_TRUE(player()->init(arrow, Resolution(1024, 768), Resolution(1024, 768)));
    }

    void TearDown() override
    {
        for (NodeWeak& scene : dropped)
        {
            // The player still holds its current scene, so that one is left to it. A scene
            // recorded several times is destroyed once, because its other weak references are
            // empty by then.
            if (scene && scene.get() != player()->getCurrentScene())
            {
                scene->destroy();
            }
        }
    }

    Player* player() const { return kernel.scenePlayer(); }
    // A null name gives a null callback, which preparatory steps use to keep their own switches
    // out of `heard`.
    PyObject* object(const char* name) const { return name != nullptr ? kernel.object(name) : nullptr; }

    // Returns the player's own answer, false when a switch is already waiting. By default the old
    // scene is not destroyed.
    bool switchTo(const char* name, bool destroyOld = false, bool after = false, const char* cb = "cb")
    {
        return player()->setCurrentScene(kernel.str(name), destroyOld, after, object(cb));
    }
    bool remove(const char* cb = "removed") { return player()->removeCurrentScene(object(cb)); }
    void frame()
    {
        // The pending request is carried out in `update`; the tick then runs the managers and the
        // scene that resulted. Nothing is drawn here.
        player()->update();
        player()->tick(16.f);
    }
    // The current scene's name, "-" without one; the scene is kept so that one the player drops goes at
    // the end of the test.
    std::string current()
    {
        Scene* scene = player()->getCurrentScene();
        if (scene == nullptr)
        {
            return "-";
        }
        dropped.emplace_back(scene);
        return scene->getName().c_str();
    }
    // An entity waiting under the node service's holder, freed by the next clean-up.
    void parkJunk()
    {
        // The junk's "onDestroy" writes 'destroy junk', so its place in `heard` marks the moment
        // of the clean-up.
        Entity* junk = kernel.create("Junk", "Junk");
        ASSERT_NE(junk, nullptr) << kernel.errors();
        kernel.nodes()->addHomeless(junk);
    }

    PlayerTestKernel kernel;
    Arrow* arrow = nullptr;
    std::vector<NodeWeak> dropped;
};

// One row of the table: `heard` is the script list exactly as Python prints it, and `scene` is the
// expected answer of `current`, "-" for none.
struct SwitchCase
{
    const char* what;
    // The steps reach the fixture through a `PlayerSwitch&`, so its members must be public:
    // protected ones could not be used through a base reference, even inside a test derived from
    // it.
    std::function<void(PlayerSwitch&)> steps;
    const char* heard;
    const char* scene;
};

class SwitchCases : public PlayerSwitch
{
};

TEST_F(SwitchCases, WhatTheCallbacksHearAndWhichSceneStays)
{
    const std::vector<SwitchCase> cases = {
        {"a second switch within a frame is refused and the first wins",
         [](PlayerSwitch& t) {
             EXPECT_TRUE(t.switchTo("A"));
             EXPECT_FALSE(t.switchTo("B"));
             t.frame();
         },
         "[(None, False), ('A', False), ('A', True)]", "A"},
        {"the current name makes a fresh scene; destroyOld destroys the old one before the clean-up",
         [](PlayerSwitch& t) {
             t.switchTo("A", false, false, nullptr);
             t.frame();
             // Compared by id and not by address, since a new scene may be allocated where the
             // destroyed one was.
             const uint32_t old = t.player()->getCurrentScene()->getUniqueId();
             t.parkJunk();
             EXPECT_TRUE(t.switchTo("A", true, false));
             t.frame();
             ASSERT_NE(t.player()->getCurrentScene(), nullptr);
             EXPECT_NE(t.player()->getCurrentScene()->getUniqueId(), old);
         },
         "['destroy A', 'destroy junk', (None, False), ('A', False), ('A', True)]", "A"},
        {"destroyAfterSwitch destroys the old scene after the clean-up",
         [](PlayerSwitch& t) {
             t.switchTo("A", false, false, nullptr);
             t.frame();
             t.parkJunk();
             t.switchTo("B", true, true);
             t.frame();
         },
         "['destroy junk', 'destroy A', (None, False), ('B', False), ('B', True)]", "B"},
        {"without destroyOld the old scene is only dropped",
         [](PlayerSwitch& t) {
             t.switchTo("A", false, false, nullptr);
             t.frame();
             // The player gives up this scene without destroying it, so the test must record it or
             // nothing would free it.
             NodeWeak old(t.player()->getCurrentScene());
             t.dropped.push_back(old);
             t.switchTo("B");
             t.frame();
             EXPECT_TRUE(old);
         },
         "[(None, False), ('B', False), ('B', True)]", "B"},
        {"a missing prototype leaves no scene and calls back (None, False) twice",
         [](PlayerSwitch& t) {
             // Emptied first so that the error found below comes from this switch. The request
             // itself is accepted; the failure shows only when the frame tries to make the scene.
             t.kernel.logger().clear();
             EXPECT_TRUE(t.switchTo("Broken"));
             t.frame();
             EXPECT_NE(t.kernel.errors().find("Player::updateChangeScene scene not found Broken"),
                       std::string::npos)
                 << t.kernel.errors();
         },
         "[(None, False), (None, False)]", "-"},
        {"a removal without a scene still calls back; a second removal in the frame is refused",
         [](PlayerSwitch& t) {
             EXPECT_TRUE(t.remove());
             EXPECT_FALSE(t.remove(nullptr));
             t.frame();
             // A second frame shows that the callback is told once and not again.
             t.frame();
         },
         "['removed']", "-"},
        {"a switch cancels a pending removal, whose callback waits for the next removal",
         [](PlayerSwitch& t) {
             t.switchTo("A", false, false, nullptr);
             t.frame();
             EXPECT_TRUE(t.remove());
             EXPECT_TRUE(t.switchTo("B", true));
             t.frame();
             // Besides the check, this call records B in `dropped`; the removal below only lets B
             // go, and `TearDown` then destroys it.
             EXPECT_EQ(t.current(), "B");
             // Passing no callback does not erase the one kept from the cancelled removal, so
             // 'removed' is still heard.
             EXPECT_TRUE(t.remove(nullptr));
             t.frame();
         },
         "['destroy A', (None, False), ('B', False), ('B', True), 'removed']", "-"},
        {"a removal cancels a pending switch, whose callback waits for the next switch",
         [](PlayerSwitch& t) {
             EXPECT_TRUE(t.switchTo("A"));
             EXPECT_TRUE(t.remove());
             t.frame();
             EXPECT_EQ(t.current(), "-");
             // This switch brings no callback of its own, so the three pairs heard come from the
             // `cb` left by the cancelled switch to A.
             EXPECT_TRUE(t.switchTo("B", false, false, nullptr));
             t.frame();
         },
         "['removed', (None, False), ('B', False), ('B', True)]", "B"},
        {"a restart cancelled by a removal does not turn the next switch into a restart",
         [](PlayerSwitch& t) {
             t.switchTo("A", false, false, nullptr);
             t.frame();
             EXPECT_TRUE(t.switchTo("A", false, false, nullptr));
             EXPECT_TRUE(t.remove(nullptr));
             EXPECT_TRUE(t.switchTo("B", true));
             t.frame();
         },
         "['destroy A', (None, False), ('B', False), ('B', True)]", "B"},
    };
    // The cases share one player, so each must leave no scene, request or kept callback behind for
    // the next.
    for (const SwitchCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlayerSwitch& fixture = *this;
        c.steps(fixture);
        EXPECT_EQ(kernel.heard(), c.heard);
        EXPECT_EQ(current(), c.scene);
        // Back to no scene for the next case.
        if (Scene* scene = player()->getCurrentScene())
        {
            // The pointer was taken before the removal because the player forgets the scene in
            // `update`, and the scene must be destroyed by hand afterwards. That writes another
            // 'destroy' entry, hence the clearing below.
            player()->removeCurrentScene(nullptr);
            player()->update();
            scene->destroy();
        }
        kernel.clearHeard();
    }
}

// The arrow leaves the old scene's tree and is active again once the new scene is.
TEST_F(PlayerSwitch, TheArrowFollowsTheScene)
{
    EXPECT_FALSE(arrow->isActivate());
    switchTo("A", false, false, nullptr);
    frame();
    EXPECT_TRUE(arrow->isActivate());
    Scene* a = player()->getCurrentScene();
    // A is about to be destroyed together with its children, so the arrow survives only if the
    // switch detaches it first.
    ASSERT_TRUE(a->addChildren(arrow));
    switchTo("B", true, false, nullptr);
    frame();
    EXPECT_EQ(arrow->getParent(), nullptr);
    EXPECT_TRUE(arrow->isActivate());
    EXPECT_EQ(current(), "B");
    remove(nullptr);
    frame();
    EXPECT_FALSE(arrow->isActivate());
    EXPECT_EQ(current(), "-");
}

// Owned by the manager it is given to, which ends it through `destroy`. It writes into a journal
// it does not own, so it must be gone before that journal is.
class RecordingSchedule final : public ScheduleListener
{
public:
    RecordingSchedule(std::vector<std::string>& journal, std::string name) : m_journal(journal), m_name(name) {}
    void onScheduleComplete(unsigned) override { m_journal.push_back(m_name + " complete"); }
    void onScheduleStop(unsigned) override { m_journal.push_back(m_name + " stop"); }
    void destroy() override { delete this; }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

class RecordingTiming final : public TimingListener
{
public:
    RecordingTiming(std::vector<std::string>& journal, std::string name) : m_journal(journal), m_name(name) {}
    bool onTimingUpdate(unsigned, float) override
    {
        m_journal.push_back(m_name + " update");
        return false;
    }
    void onTimingStop(unsigned) override { m_journal.push_back(m_name + " stop"); }
    void destroy() override { delete this; }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

// A switch and a removal each stop the scene's schedules and its timings that are not global; the
// scene's global timings and everything of the global managers go on. Joins are freed.
TEST_F(PlayerSwitch, SceneSchedulesTimingsAndJoinsGoGlobalOnesStay)
{
    for (const bool removal : {false, true})
    {
        SCOPED_TRACE(removal ? "removal" : "switch");
        switchTo("A", false, false, nullptr);
        frame();
        std::vector<std::string> journal;
        // The delay of 10 outlasts the single 16 ms frame, so no schedule completes: the scene's
        // one can only report a stop, and the global one leaves no entry.
        player()->getScheduleManager()->schedule(10.f, new RecordingSchedule(journal, "scene schedule"));
        player()->getScheduleManagerGlobal()->schedule(10.f, new RecordingSchedule(journal, "global schedule"));
        player()->getTimingManager()->timing(false, false, 0.f, new RecordingTiming(journal, "scene timing"));
        // The second argument marks a timing as global within the scene's manager, which is the
        // only difference from the line above.
        player()->getTimingManager()->timing(false, true, 0.f, new RecordingTiming(journal, "scene global"));
        player()->getTimingManagerGlobal()->timing(false, false, 0.f, new RecordingTiming(journal, "global timing"));
        Node* left = kernel.make("Node", "left");
        Node* right = kernel.make("Node", "right");
        // The nodes belong to no scene, so the join vanishes because of the switch or removal and
        // not because a node died.
        ASSERT_NE(player()->addJoin(left, right, gx::vec2f(10.f, 0.f)), nullptr);
        ASSERT_TRUE(player()->isJoin(left, right));

        Scene* old = player()->getCurrentScene();
        if (removal)
        {
            remove(nullptr);
        }
        else
        {
            switchTo("B", false, false, nullptr);
        }
        frame();
        // The scene timing gets no update, yet its stop is reported after the global one's update.
        EXPECT_EQ(journal, (std::vector<std::string>{"scene schedule stop", "scene global update", "scene timing stop",
                                                     "global timing update"}));
        EXPECT_FALSE(player()->isJoin(left, right));
        std::vector<Node*> joined;
        player()->getJoins(left, joined);
        EXPECT_TRUE(joined.empty());

        // Clean up: no scene, no listeners left for the next round.
        old->destroy();
        // Only the switch round still has a scene here, namely B.
        if (Scene* scene = player()->getCurrentScene())
        {
            remove(nullptr);
            player()->update();
            scene->destroy();
        }
        // With true the global timings go too. All listeners refer to this round's `journal`, so
        // they must be stopped while it still exists; the frame below lets any stop that is
        // reported late arrive in time.
        player()->getTimingManager()->removeAll(true);
        player()->getTimingManagerGlobal()->removeAll(true);
        player()->getScheduleManagerGlobal()->removeAll();
        frame();
        kernel.clearHeard();
    }
}

// While a switch waits nothing is drawn, the scene that is still current included.
TEST_F(PlayerSwitch, NothingIsDrawnWhileASwitchIsPending)
{
    switchTo("A", false, false, nullptr);
    frame();
    RecordingNode* shown = kernel.node("shown");
    ASSERT_TRUE(player()->getCurrentScene()->addChildren(shown));
    kernel.drawFrame();
    EXPECT_EQ(std::count(kernel.journal.begin(), kernel.journal.end(), "shown:render"), 1);
    switchTo("B", true, false, nullptr);
    kernel.drawFrame();
    // The journal is not cleared between the draws, so a count still at 1 means the second draw
    // rendered nothing.
    EXPECT_EQ(std::count(kernel.journal.begin(), kernel.journal.end(), "shown:render"), 1);
    // Taken out before the frame, which destroys A and would take the node with it.
    player()->getCurrentScene()->removeChildren(shown);
    frame();
    EXPECT_EQ(current(), "B");
}
} // namespace
} // namespace Ostrel::Tests
