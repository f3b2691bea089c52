// The helper functions' timed interpolators on the real game's scene player: what the callbacks hear at
// each tick of the player's scene timing manager, the vector form, removal, and the global flag across a
// scene switch.

#include "ScriptAPI/HelperApiKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Ostrel::Tests
{
namespace
{
class HelperTimings : public testing::Test, public HelperApiKernel
{
protected:
    void SetUp() override
    {
        startGame();
        ASSERT_TRUE(run(
            "import Ostrel\n"
            "def cb(*args):\n"
            "    heard.append(args)\n"
            "def vcb(id, value, done):\n"
            "    heard.append((id, None if value is None else (type(value).__name__, xy(value)), done))\n"))
            << errors();
    }

    void tick(float milliseconds = 16.f) { game->tick(milliseconds); }

    // Two scenes of one script class, "A" shown.
    void showSceneA()
    {
        ASSERT_TRUE(run("class Room(Scene):\n    pass\n")) << errors();
        kernel.sceneClass("A", "Room");
        kernel.sceneClass("B", "Room");
        ASSERT_TRUE(game->getPlayer()->setCurrentScene(kernel.str("A"), true, false, nullptr));
        game->update();
    }
};
} // namespace

TEST_F(HelperTimings, AZeroTimeGivesTheEndValueOnceAtTheNextTick)
{
    ASSERT_TRUE(run("i = addInterpolatorLinearFloat(0, 1, 2, cb)\n")) << errors();
    EXPECT_EQ(heard(), "[]");
    tick();
    EXPECT_EQ(eval("heard == [(i, 2.0, True)]"), "True") << heard();
    tick();
    tick();
    EXPECT_EQ(eval("len(heard)"), "1");
    // No change is no run either: the end value at once.
    forget();
    ASSERT_TRUE(run("j = addInterpolatorLinearFloat(1.0, 3, 3, cb)\n")) << errors();
    tick();
    EXPECT_EQ(eval("heard == [(j, 3.0, True)]"), "True") << heard();
}

TEST_F(HelperTimings, OneSecondAtSixteenMillisecondTicksRunsToTheEndOnTheTickPastIt)
{
    ASSERT_TRUE(run("i = addInterpolatorLinearFloat(1.0, 0, 10, cb)\n")) << errors();
    for (int k = 0; k != 70; ++k)
    {
        tick();
    }
    // 62 ticks reach 992 ms; the 63rd passes 1000 ms and gives the end value.
    EXPECT_EQ(eval("len(heard)"), "63") << heard();
    ASSERT_TRUE(run("for k, (id, value, done) in enumerate(heard[:62]):\n"
                    "    check(id == i and not done, (k, id, done))\n"
                    "    check(abs(value - 0.16 * (k + 1)) < 1e-5, (k, value))\n"
                    "check(heard[62] == (i, 10.0, True), heard[62])\n"))
        << errors();
    EXPECT_EQ(eval("[round(v, 5) for (_, v, _) in heard[:3]]"), "[0.16, 0.32, 0.48]");
}

TEST_F(HelperTimings, TheVectorFormGivesVec2fValues)
{
    ASSERT_TRUE(run("i = addInterpolatorLinearVector(0.032, (0, 0), (2, 4), vcb)\n")) << errors();
    tick();
    tick();
    tick();
    tick();
    EXPECT_EQ(
        eval("[h[1:] for h in heard]"),
        "[(('vec2f', (1.0, 2.0)), False), (('vec2f', (2.0, 4.0)), False), (('vec2f', (2.0, 4.0)), True)]");
    EXPECT_EQ(eval("all(h[0] == i for h in heard)"), "True");
}

TEST_F(HelperTimings, RemovingATimingTellsItsCallbackOnceAndNeverAgain)
{
    ASSERT_TRUE(run("i = addInterpolatorLinearFloat(1.0, 0, 10, cb)\n"
                    "v = addInterpolatorLinearVector(1.0, (0, 0), (1, 1), vcb)\n"))
        << errors();
    tick();
    ASSERT_TRUE(run("del heard[:]\nremoveTiming(i)\nremoveTiming(v)\n")) << errors();
    tick();
    tick();
    tick();
    EXPECT_EQ(eval("heard == [(i, None, False), (v, None, False)]"), "True") << heard();
    // An id of no timing is nothing.
    EXPECT_TRUE(run("removeTiming(12345)")) << errors();
    EXPECT_EQ(errors(), "");
}

TEST_F(HelperTimings, AGlobalInterpolatorSurvivesASceneSwitchAndASceneOneDoesNot)
{
    PlayerServiceInterface* player = game->getPlayer();
    ASSERT_NO_FATAL_FAILURE(showSceneA());
    ASSERT_TRUE(run("s = addInterpolatorLinearFloat(1.0, 0, 10, cb)\n"
                    "g = addGlobalInterpolatorLinearFloat(1.0, 0, 10, cb)\n"))
        << errors();
    tick();
    ASSERT_TRUE(run("del heard[:]\n")) << errors();
    ASSERT_TRUE(player->setCurrentScene(kernel.str("B"), true, false, nullptr));
    game->update();
    tick();
    tick();
    // The scene's timing is told of its removal; the global one runs on.
    EXPECT_EQ(eval("[h for h in heard if h[0] == s]"), eval("[(s, None, False)]"));
    EXPECT_EQ(eval("[round(h[1], 5) for h in heard if h[0] == g]"), "[0.32, 0.48]");
}

// Callbacks that re-enter the timing manager: one removes its own timing at its first step (it is told of
// the removal once and never steps again), one removes its timing from the removal notice, one switches
// the scene from its step (the scene's interpolators are told of their end, the global one runs on).
TEST_F(HelperTimings, CallbacksThatRemoveTheirTimingOrSwitchTheSceneEndClean)
{
    ASSERT_NO_FATAL_FAILURE(showSceneA());
    ASSERT_TRUE(run("def selfRemoving(id, value, done):\n"
                    "    heard.append(('self', value, done))\n"
                    "    removeTiming(id)\n"
                    "    removeTiming(id)\n"
                    "def switching(id, value, done):\n"
                    "    heard.append(('switch', value is None, done))\n"
                    "    if value is not None and not switched:\n"
                    "        switched.append(id)\n"
                    "        setCurrentScene('B', True, False, None)\n"
                    "switched = []\n"
                    "r = addInterpolatorLinearFloat(1.0, 0, 10, selfRemoving)\n"
                    "s = addInterpolatorLinearFloat(1.0, 0, 10, switching)\n"
                    "g = addGlobalInterpolatorLinearFloat(1.0, 0, 10, cb)\n"))
        << errors();
    for (int k = 0; k != 4; ++k)
    {
        tick();
        game->update();
    }
    EXPECT_EQ(
        eval("[(h[0], h[1] if h[1] is None else round(h[1], 5), h[2]) for h in heard if h[0] == 'self']"),
        "[('self', 0.16, False), ('self', None, False)]");
    EXPECT_EQ(eval("[h for h in heard if h[0] == 'switch']"),
              "[('switch', False, False), ('switch', True, False)]");
    EXPECT_EQ(eval("[round(h[1], 5) for h in heard if h[0] == g]"), "[0.16, 0.32, 0.48, 0.64]");
    EXPECT_EQ(eval("str(getCurrentScene().getName())"), "'B'") << errors();
    EXPECT_EQ(errors(), "");
}

// Before the game's initialisation there is no player: 0 and a line naming the function and the service.
TEST(HelperTimingsWithoutPlayer, AnInterpolatorAnswersZeroWithALine)
{
    HelperApiKernel helper;
    EXPECT_EQ(helper.eval("addInterpolatorLinearFloat(1.0, 0, 1, None)"), "0");
    EXPECT_TRUE(helper.logged("addInterpolatorLinearFloat: service 'PlayerService' is not registered"))
        << helper.errors();
    EXPECT_EQ(helper.eval("removeTiming(1)"), "None");
}
} // namespace Ostrel::Tests
