// Scene switches and removals whose callbacks and scene handlers call the player back: another switch or
// a removal, the destruction of the new or the old scene, a new arrow or the player's finalisation, in the
// middle of the switch. The player neither uses a freed scene nor keeps one that nobody frees, and the
// switch under way keeps its own name and callback.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/PlayerTestKernel.h"
#include "Script/Sapline/SaplineFunctorAdapter.h"
#include "Services/ScheduleManagerInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
class PlayerReentry : public ::testing::Test
{
public:
    // Script functions of the module "Ostrel" that reach the player, as the game's scene functions will.
    struct Calls
    {
        PlayerReentry* test;
        void switchToB()
        {
            test->player()->setCurrentScene(test->kernel.str("B"), true, false, test->object("cb2"));
        }
        void removeScene() { test->player()->removeCurrentScene(test->object("removed")); }
        void destroyCurrent()
        {
            if (Scene* scene = test->player()->getCurrentScene())
            {
                scene->destroy();
            }
        }
        void newArrow() { test->player()->setArrow(test->other); }
        void noArrow() { test->player()->setArrow(nullptr); }
        void finalizePlayer() { test->player()->finalize(); }
    };

    void SetUp() override
    {
        Sapline::def_functor("switchToB", &calls, &Calls::switchToB, nullptr);
        Sapline::def_functor("removeScene", &calls, &Calls::removeScene, nullptr);
        Sapline::def_functor("destroyCurrent", &calls, &Calls::destroyCurrent, nullptr);
        Sapline::def_functor("newArrow", &calls, &Calls::newArrow, nullptr);
        Sapline::def_functor("noArrow", &calls, &Calls::noArrow, nullptr);
        Sapline::def_functor("finalizePlayer", &calls, &Calls::finalizePlayer, nullptr);
        // `plan` maps a moment ("destroy A", "activate B", "cb A False", ...) to the calls made there.
        ASSERT_TRUE(
            kernel.run("from Ostrel import switchToB, removeScene, destroyCurrent, newArrow, noArrow, "
                       "finalizePlayer\n"
                       "plan = {}\n"
                       "def at(moment):\n"
                       "    heard.append(moment)\n"
                       "    for call in plan.pop(moment, []): call()\n"
                       "class Room(Scene):\n"
                       "    def onActivate(self): at('activate ' + str(self.getName()))\n"
                       "    def onDeactivate(self): at('deactivate ' + str(self.getName()))\n"
                       "    def onDestroy(self): at('destroy ' + str(self.getName()))\n"
                       "def cb(scene, end):\n"
                       "    at('cb ' + ('-' if scene is None else str(scene.getName())) + ' ' + str(end))\n"
                       "def cb2(scene, end):\n"
                       "    at('cb2 ' + ('-' if scene is None else str(scene.getName())) + ' ' + str(end))\n"
                       "def removed():\n"
                       "    at('removed')\n"))
            << kernel.errors();
        kernel.sceneClass("A", "Room");
        kernel.sceneClass("B", "Room");
        arrow = kernel.arrow("arrow");
        other = kernel.arrow("other");
        ASSERT_NE(arrow, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(player()->init(arrow, Resolution(1024, 768), Resolution(1024, 768)));
    }

    void TearDown() override
    {
        Sapline::detach_functor_holder(nullptr, "switchToB");
        for (NodeWeak& scene : seen)
        {
            if (scene && scene.get() != player()->getCurrentScene())
            {
                scene->destroy();
            }
        }
    }

    Player* player() const { return kernel.scenePlayer(); }
    PyObject* object(const char* name) const { return kernel.object(name); }
    void frame()
    {
        player()->update();
        player()->tick(16.f);
        kernel.drawFrame();
        if (Scene* scene = player()->getCurrentScene())
        {
            seen.emplace_back(scene);
        }
    }
    // Starts on scene A with nothing heard.
    void startOnA()
    {
        ASSERT_TRUE(player()->setCurrentScene(kernel.str("A"), false, false, nullptr));
        frame();
        ASSERT_NE(player()->getCurrentScene(), nullptr);
        kernel.clearHeard();
    }
    void plan(const char* moment, const char* calls)
    {
        ASSERT_TRUE(kernel.run(std::string("plan['") + moment + "'] = [" + calls + "]\n")) << kernel.errors();
    }
    std::string current() const
    {
        Scene* scene = player()->getCurrentScene();
        return scene != nullptr ? scene->getName().c_str() : "-";
    }

    PlayerTestKernel kernel;
    Calls calls{this};
    Arrow* arrow = nullptr;
    Arrow* other = nullptr;
    std::vector<NodeWeak> seen;
};

// The old scene's "onDestroy" asks for the next switch: the switch under way still makes the scene it was
// asked for and tells its own callback; the new request waits for the next update with its callback.
TEST_F(PlayerReentry, ASwitchAskedWhileTheOldSceneGoesWaitsForTheNextUpdate)
{
    for (const bool after : {false, true})
    {
        SCOPED_TRACE(after ? "destroyed after the clean-up" : "destroyed before the clean-up");
        startOnA();
        plan("destroy A", "switchToB");
        ASSERT_TRUE(player()->setCurrentScene(kernel.str("A"), true, after, object("cb")));
        frame();
        EXPECT_EQ(current(), "A");
        EXPECT_EQ(kernel.heard(), "['destroy A', 'deactivate A', 'cb - False', 'cb A False', 'activate A', "
                                  "'cb A True']");
        kernel.clearHeard();
        frame();
        EXPECT_EQ(current(), "B");
        EXPECT_EQ(kernel.heard(), "['destroy A', 'deactivate A', 'cb2 - False', 'cb2 B False', 'activate B', "
                                  "'cb2 B True']");
        kernel.clearHeard();
        player()->removeCurrentScene(nullptr);
        frame();
        kernel.clearHeard();
    }
}

// A removal asked while the scene goes waits for the next update and its callback is told then.
TEST_F(PlayerReentry, ARemovalAskedWhileTheSceneIsReleasedKeepsItsCallback)
{
    startOnA();
    plan("deactivate A", "removeScene");
    ASSERT_TRUE(player()->removeCurrentScene(nullptr));
    frame();
    EXPECT_EQ(current(), "-");
    EXPECT_EQ(kernel.heard(), "['deactivate A']");
    kernel.clearHeard();
    frame();
    EXPECT_EQ(kernel.heard(), "['removed']");
}

// The new scene destroyed by the switch's callback or its own "onActivate" (there it is parked with the
// node service until the next clean-up): it is destroyed once, and nothing touches it once it is freed.
TEST_F(PlayerReentry, TheNewSceneDestroyedDuringTheSwitchIsLetGo)
{
    for (const char* moment : {"cb B False", "activate B", "cb B True"})
    {
        SCOPED_TRACE(moment);
        startOnA();
        plan(moment, "destroyCurrent");
        ASSERT_TRUE(player()->setCurrentScene(kernel.str("B"), true, false, object("cb")));
        frame();
        frame();
        ASSERT_TRUE(player()->setCurrentScene(kernel.str("A"), true, false, nullptr));
        frame();
        EXPECT_EQ(current(), "A");
        const std::string heard = kernel.heard();
        EXPECT_NE(heard.find("destroy B"), std::string::npos) << heard;
        EXPECT_EQ(heard.find("destroy B"), heard.rfind("destroy B")) << heard;
        kernel.clearHeard();
    }
}

// Destroys the player's current scene when its schedule completes, as a script's schedule may.
class SceneDestroyingSchedule final : public ScheduleListener
{
public:
    explicit SceneDestroyingSchedule(Player* player) : m_player(player) {}
    void onScheduleComplete(unsigned) override
    {
        if (Scene* scene = m_player->getCurrentScene())
        {
            scene->destroy();
        }
    }
    void onScheduleStop(unsigned) override {}
    void destroy() override { delete this; }

private:
    Player* m_player;
};

// The current scene destroyed outside a switch, by a script directly or by a schedule in the middle of the
// tick: the player drops it before it renders, updates or passes a notification to it again.
TEST_F(PlayerReentry, TheCurrentSceneDestroyedByAScriptIsDropped)
{
    for (const bool bySchedule : {false, true})
    {
        SCOPED_TRACE(bySchedule ? "by a global schedule during the tick" : "by a script");
        startOnA();
        if (bySchedule)
        {
            player()->getScheduleManagerGlobal()->schedule(0.01f, new SceneDestroyingSchedule(player()));
        }
        else
        {
            ASSERT_TRUE(kernel.run("destroyCurrent()")) << kernel.errors();
            EXPECT_EQ(current(), "-");
        }
        frame();
        EXPECT_EQ(current(), "-");
        player()->onFocus(true);
        player()->onAppMouseLeave();
        frame();
        EXPECT_EQ(kernel.heard(), "['destroy A', 'deactivate A']");
        ASSERT_TRUE(player()->setCurrentScene(kernel.str("B"), true, false, nullptr));
        frame();
        EXPECT_EQ(current(), "B");
        player()->removeCurrentScene(nullptr);
        frame();
        kernel.clearHeard();
    }
}

// The arrow replaced or taken away by a callback: the switch enables the arrow the player has then.
TEST_F(PlayerReentry, AnArrowReplacedByTheCallbackIsTheOneEnabled)
{
    for (const char* calls : {"newArrow", "noArrow"})
    {
        SCOPED_TRACE(calls);
        startOnA();
        plan("cb - False", calls);
        ASSERT_TRUE(player()->setCurrentScene(kernel.str("B"), true, false, object("cb")));
        frame();
        EXPECT_EQ(current(), "B");
        EXPECT_FALSE(arrow->isActivate());
        EXPECT_EQ(other->isActivate(), std::string(calls) == "newArrow");
        player()->setArrow(arrow);
        kernel.clearHeard();
    }
}

// The player finalised by a callback or the old scene's "onDestroy" in the middle of a switch keeps no
// scene (nothing would free it) and calls nothing more.
TEST_F(PlayerReentry, APlayerFinalisedDuringTheSwitchKeepsNoScene)
{
    for (const char* moment : {"destroy A", "cb - False", "cb B False", "activate B"})
    {
        SCOPED_TRACE(moment);
        if (player()->getScheduleManager() == nullptr)
        {
            ASSERT_TRUE(player()->init(arrow, Resolution(1024, 768), Resolution(1024, 768)));
        }
        startOnA();
        plan(moment, "finalizePlayer");
        ASSERT_TRUE(player()->setCurrentScene(kernel.str("B"), true, false, object("cb")));
        frame();
        EXPECT_EQ(current(), "-");
        EXPECT_EQ(player()->getScheduleManager(), nullptr);
        frame();
        kernel.clearHeard();
    }
}
} // namespace
} // namespace Ostrel::Tests
