// Script affectors, timings and schedules from real scripts on the real player: what the callables are
// told at which frame, what a scene switch keeps, the managers' lines for unknown ids, raising callbacks,
// who owns a script affector before and after it reaches a node, and the affector pools outliving the
// node API while affectors are out.

#include "Kernel/Core/Factory.h"
#include "Nodes/NodeWeak.h"
#include "ScriptAPI/NodeScriptTweens.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "TweenTestKernel.h"

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
uint32_t scriptAffectorsOut()
{
    return getNodeScriptMethod()->getAffectorPools().scripts.getCountObject();
}

// A script affector is told each update's step once a node runs it; 1 keeps it, only True ends it, and
// its callable never hears an end flag.
TEST_F(TweenTest, AScriptAffectorRunsUntilItAnswersTrue)
{
    ASSERT_TRUE(run("answers = [1, None, 'yes', True]\n"
                    "def step(timing):\n"
                    "    heard.append(timing)\n"
                    "    return answers.pop(0)\n"
                    "a = Ostrel.createAffector(step)\n"
                    "id = node.addAffector(a)\n"));
    EXPECT_EQ(eval("id"), "1");
    EXPECT_EQ(eval("type(a).__name__"), "'Affector'");
    frame(16.f);
    frame(20.f);
    frame(0.f);
    EXPECT_TRUE(node->hasAffectors());
    frame(5.f);
    EXPECT_FALSE(node->hasAffectors());
    frame();
    EXPECT_EQ(heard(), "[16.0, 20.0, 0.0, 5.0]");

    // It ended on the node: the script object the script kept is empty.
    kernel.logger().clear();
    EXPECT_FALSE(kernel.run("a.stop()"));
    EXPECT_TRUE(NodeScriptKernel::contains(kernel.errors(), "unbind object")) << kernel.errors();
    ASSERT_TRUE(run("a = None"));
    EXPECT_EQ(scriptAffectorsOut(), 0u);
}

// stop ends it at the next update without calling it again; a raising callable keeps it running.
TEST_F(TweenTest, AScriptAffectorStopsAtTheNextUpdateAndSurvivesAnError)
{
    ASSERT_TRUE(run("def step(timing):\n"
                    "    heard.append(timing)\n"
                    "    if timing == 7:\n"
                    "        raise ValueError('seven')\n"
                    "a = Ostrel.createAffector(step)\n"
                    "node.addAffector(a)\n"));
    kernel.logger().clear();
    frame(7.f);
    EXPECT_TRUE(NodeScriptKernel::contains(kernel.errors(), "seven")) << kernel.errors();
    frame(8.f);
    ASSERT_TRUE(run("a.stop()"));
    EXPECT_TRUE(node->hasAffectors());
    frame(9.f);
    EXPECT_FALSE(node->hasAffectors());
    EXPECT_EQ(heard(), "[7.0, 8.0]");
}

// Before it reaches a node the script object createAffector answered owns it: the affector goes when
// that object dies. Once on a node, the node's list owns it and the object may go first. A second
// addAffector is refused with a line, and both nodes' lists stay sound.
TEST_F(TweenTest, WhoOwnsAScriptAffector)
{
    ASSERT_TRUE(run("a = Ostrel.createAffector(tell)"));
    EXPECT_EQ(scriptAffectorsOut(), 1u);
    ASSERT_TRUE(run("a = None"));
    EXPECT_EQ(scriptAffectorsOut(), 0u);

    Node* second = kernel.make("Node", "second");
    ASSERT_TRUE(scene->addChildren(second));
    kernel.give("second", second);
    ASSERT_TRUE(run("a = Ostrel.createAffector(tell)\n"
                    "first = node.addAffector(a)\n"));
    kernel.logger().clear();
    ASSERT_TRUE(run("again = second.addAffector(a)"));
    EXPECT_EQ(eval("(first, again)"), "(1, 0)");
    EXPECT_EQ(kernel.linesAt(LM_ERROR).size(), 1u) << kernel.errors();
    EXPECT_TRUE(NodeScriptKernel::contains(kernel.errors(), "Affectorable::addAffector affector 1 of type 5"))
        << kernel.errors();
    EXPECT_FALSE(second->hasAffectors());

    ASSERT_TRUE(run("a = None"));
    EXPECT_EQ(scriptAffectorsOut(), 1u);
    frame(3.f);
    EXPECT_EQ(heard(), "[(3.0,)]");
    node->stopAllAffectors();
    EXPECT_EQ(scriptAffectorsOut(), 0u);
    frame();
    EXPECT_EQ(heard(), "[]");
}

// A timing without portion is told every update's step whatever its period; one with a period of 0.1 s
// is told three times with 100 in one step of 350 ms; a period of 0 with portion does not hang but
// runs every update. timingRemove stops it at the next update with True, and nothing comes after.
TEST_F(TweenTest, TimingsAreToldTheirStepsUntilRemoved)
{
    ASSERT_TRUE(run("every = Ostrel.timing(False, False, 5, tell)\n"
                    "period = Ostrel.timing(True, False, 0.1, tell)\n"
                    "zero = Ostrel.timing(True, False, 0, tell)\n"));
    EXPECT_EQ(eval("(every, period, zero)"), "(1, 2, 3)");
    frame(16.f);
    EXPECT_EQ(heard(), "[(1, 16.0), (3, 16.0)]");
    frame(350.f);
    EXPECT_EQ(heard(), "[(1, 350.0), (2, 100.0), (2, 100.0), (2, 100.0), (3, 350.0)]");
    ASSERT_TRUE(run("Ostrel.timingRemove(every)\nOstrel.timingRemove(zero)\nOstrel.timingRemove(99)"));
    EXPECT_EQ(heard(), "[]");
    frame(40.f);
    EXPECT_EQ(heard(), "[(2, 100.0), (1, True), (3, True)]");
    frame(16.f);
    EXPECT_EQ(heard(), "[]");
}

// Schedules: a delay of 0 completes at the first step above 0 with False; a removal before the delay
// tells True and nothing later; frozen schedules do not count down; the time left is in seconds.
TEST_F(TweenTest, SchedulesCompleteOnceAndFreeze)
{
    ASSERT_TRUE(run("now = Ostrel.schedule(0, tell)\n"
                    "gone = Ostrel.schedule(0.5, tell)\n"
                    "later = Ostrel.schedule(2, tell)\n"));
    frame(0.f);
    EXPECT_EQ(heard(), "[]");
    frame(16.f);
    EXPECT_EQ(heard(), "[(1, False)]");
    ASSERT_TRUE(run("Ostrel.scheduleRemove(gone)"));
    EXPECT_EQ(heard(), "[(2, True)]");
    frame(1000.f);
    EXPECT_EQ(heard(), "[]");
    EXPECT_NEAR(std::stof(eval("Ostrel.scheduleTime(later)")), 0.984f, 1e-5);

    ASSERT_TRUE(run("Ostrel.scheduleFreeze(later, True)"));
    EXPECT_EQ(eval("Ostrel.scheduleIsFreeze(later)"), "True");
    frame(5000.f);
    EXPECT_EQ(heard(), "[]");
    ASSERT_TRUE(run("Ostrel.scheduleFreeze(later, False)\n"
                    "Ostrel.scheduleFreezeAll()\n"
                    "added = Ostrel.schedule(0, tell)\n"));
    EXPECT_EQ(eval("(Ostrel.scheduleIsFreeze(later), Ostrel.scheduleIsFreeze(added))"), "(True, True)");
    frame(5000.f);
    EXPECT_EQ(heard(), "[]");
    ASSERT_TRUE(run("Ostrel.scheduleResumeAll()"));
    EXPECT_EQ(eval("Ostrel.scheduleIsFreeze(later)"), "False");
    frame(984.5f);
    EXPECT_EQ(heard(), "[(3, False), (4, False)]");

    // The global twins work on the global manager, whose ids count on their own.
    ASSERT_TRUE(run("g = Ostrel.scheduleGlobal(1, tell)\n"
                    "Ostrel.scheduleGlobalFreezeAll()\n"
                    "frozen = Ostrel.scheduleGlobalIsFreeze(g)\n"
                    "Ostrel.scheduleGlobalResumeAll()\n"
                    "Ostrel.scheduleGlobalFreeze(g, True)\n"
                    "Ostrel.scheduleGlobalFreeze(g, False)\n"
                    "left = Ostrel.scheduleGlobalTime(g)\n"
                    "h = Ostrel.scheduleGlobal(1, tell)\n"
                    "Ostrel.scheduleGlobalRemove(g)\n"
                    "Ostrel.scheduleGlobalRemoveAll()\n"));
    EXPECT_EQ(eval("(g, frozen, left, h)"), "(1, True, 1.0, 2)");
    EXPECT_EQ(heard(), "[(1, True), (2, True)]");
}

// Unknown ids get the schedule manager's lines and the failure answers.
TEST_F(TweenTest, UnknownScheduleIdsGetTheManagersLines)
{
    const struct
    {
        const char* call;
        const char* line;
        const char* answer;
    } rows[] = {
        {"Ostrel.scheduleRemove(9)", "ScheduleManager::remove not found shedule '9'", "None"},
        {"Ostrel.scheduleFreeze(9, True)", "ScheduleManager::freeze not found shedule '9'", "None"},
        {"Ostrel.scheduleIsFreeze(9)", "ScheduleManager::isFreeze not found shedule '9'", "False"},
        {"Ostrel.scheduleTime(9)", "ScheduleManager::time not found shedule '9'", "0.0"},
        {"Ostrel.scheduleGlobalRemove(9)", "ScheduleManager::remove not found shedule '9'", "None"},
        {"Ostrel.scheduleGlobalFreeze(9, True)", "ScheduleManager::freeze not found shedule '9'", "None"},
        {"Ostrel.scheduleGlobalIsFreeze(9)", "ScheduleManager::isFreeze not found shedule '9'", "False"},
        {"Ostrel.scheduleGlobalTime(9)", "ScheduleManager::time not found shedule '9'", "0.0"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.call);
        kernel.logger().clear();
        EXPECT_EQ(eval(row.call), row.answer);
        EXPECT_EQ(kernel.linesAt(LM_ERROR), std::vector<std::string>{std::string(row.line) + "\n"});
    }
}

// A scene switch ends the scene's schedules and timings (telling True) and keeps the global schedules
// and the timings made global.
TEST_F(TweenTest, ASceneSwitchKeepsOnlyTheGlobalOnes)
{
    ASSERT_TRUE(run("s = Ostrel.schedule(10, tell)\n"
                    "g = Ostrel.scheduleGlobal(10, tell)\n"
                    "t = Ostrel.timing(False, False, 0, tell)\n"
                    "k = Ostrel.timing(False, True, 0, tell)\n"));
    EXPECT_EQ(eval("(s, g, t, k)"), "(1, 1, 1, 2)");
    const NodeWeak old(scene);
    ASSERT_TRUE(run("Ostrel.setCurrentScene('Main', True, False, None)"));
    frame(16.f);
    EXPECT_FALSE(old);
    EXPECT_NE(player()->getCurrentScene(), nullptr);
    // The scene's schedule is told at the switch, its timing when the timings are next updated.
    EXPECT_EQ(heard(), "[(1, True), (2, 16.0), (1, True)]");
    frame(16.f);
    EXPECT_EQ(heard(), "[(2, 16.0)]");
    EXPECT_NEAR(std::stof(eval("Ostrel.scheduleGlobalTime(g)")), 9.968f, 1e-5);
}

// Callbacks that come back into their manager: a timing that removes itself hears True once at the end of
// that update; a schedule that removes itself as it completes is not told again and makes a new one, told
// at the next step; a timing that switches the scene is ended by the switch.
TEST_F(TweenTest, CallbacksThatRemoveThemselvesOrSwitchTheScene)
{
    ASSERT_TRUE(run("def selfish(id, value):\n"
                    "    heard.append(('timing', id, value))\n"
                    "    if value is not True:\n"
                    "        Ostrel.timingRemove(id)\n"
                    "def once(id, removed):\n"
                    "    heard.append(('schedule', id, removed))\n"
                    "    if id == 1:\n"
                    "        Ostrel.scheduleRemove(id)\n"
                    "        Ostrel.schedule(0, once)\n"
                    "def switching(id, value):\n"
                    "    heard.append(('switching', id, value))\n"
                    "    if value is not True:\n"
                    "        Ostrel.setCurrentScene('Main', True, False, None)\n"
                    "Ostrel.timing(False, False, 0, selfish)\n"
                    "Ostrel.schedule(0, once)\n"));
    kernel.logger().clear();
    frame(16.f);
    EXPECT_EQ(heard(), "[('schedule', 1, False), ('timing', 1, 16.0), ('timing', 1, True)]");
    frame(16.f);
    EXPECT_EQ(heard(), "[('schedule', 2, False)]");
    EXPECT_EQ(kernel.errors(), "");

    ASSERT_TRUE(run("Ostrel.timing(False, False, 0, switching)"));
    frame(16.f);
    EXPECT_EQ(heard(), "[('switching', 2, 16.0)]");
    frame(16.f);
    EXPECT_EQ(heard(), "[('switching', 2, True)]");
    frames(2);
    EXPECT_EQ(heard(), "[]");
    EXPECT_EQ(kernel.errors(), "");
}

// A raising callback is printed, and its timing or schedule goes on as if it had answered nothing.
TEST_F(TweenTest, RaisingCallbacksArePrintedAndGoOn)
{
    ASSERT_TRUE(run("def bad(*args):\n"
                    "    heard.append(args)\n"
                    "    raise KeyError('bad callback')\n"
                    "t = Ostrel.timing(False, False, 0, bad)\n"
                    "s = Ostrel.schedule(0.01, bad)\n"));
    kernel.logger().clear();
    frame(16.f);
    EXPECT_TRUE(NodeScriptKernel::contains(kernel.errors(), "bad callback")) << kernel.errors();
    frame(16.f);
    ASSERT_TRUE(run("Ostrel.timingRemove(t)"));
    frame(16.f);
    EXPECT_EQ(heard(), "[(1, False), (1, 16.0), (1, 16.0), (1, True)]");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

// Each callable kept by a timing or a schedule holds one reference while kept, none after.
TEST_F(TweenTest, KeptCallablesHoldOneReference)
{
    ASSERT_TRUE(run("import sys\n"
                    "def kept(*args):\n"
                    "    pass\n"
                    "base = sys.getrefcount(kept)\n"
                    "t = Ostrel.timing(False, False, 0, kept)\n"
                    "s = Ostrel.schedule(1, kept)\n"
                    "g = Ostrel.scheduleGlobal(1, kept)\n"
                    "a = Ostrel.createAffector(kept)\n"
                    "held = sys.getrefcount(kept) - base\n"
                    "Ostrel.timingRemove(t)\n"
                    "Ostrel.scheduleRemove(s)\n"
                    "Ostrel.scheduleGlobalRemove(g)\n"
                    "a = None\n"));
    frame();
    EXPECT_EQ(eval("(held, sys.getrefcount(kept) - base)"), "(4, 0)");
}

// A callback that cannot be called is refused with a line and the failure answer, rather than kept to
// fail at every update; nothing is registered, so nothing more is said later.
TEST_F(TweenTest, CallbacksThatCannotBeCalledAreRefused)
{
    const struct
    {
        const char* call;
        const char* answer;
        const char* line;
    } rows[] = {
        {"Ostrel.timing(False, False, 0, None)", "0", "timing: None is not callable"},
        {"Ostrel.schedule(0, 5)", "0", "schedule: 5 is not callable"},
        {"Ostrel.scheduleGlobal(0, 'cb')", "0", "scheduleGlobal: 'cb' is not callable"},
        {"Ostrel.createAffector(None)", "None", "createAffector: None is not callable"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.call);
        kernel.logger().clear();
        EXPECT_EQ(eval(row.call), row.answer);
        EXPECT_EQ(kernel.linesAt(LM_ERROR), std::vector<std::string>{std::string(row.line) + "\n"});
    }
    kernel.logger().clear();
    frames(2);
    EXPECT_EQ(kernel.errors(), "");
    EXPECT_EQ(eval("(Ostrel.timing(False, False, 0, tell), Ostrel.schedule(0, tell))"), "(1, 1)");
}

// Without the player's managers, or without a player, the functions say so in a line and answer their
// failure values; no callable is kept.
TEST(TimingFunctionsWithoutManagers, SayWhatIsMissing)
{
    EntityTestKernel kernel;
    ASSERT_TRUE(kernel.run("import Ostrel, sys\n"
                           "def tell(*args):\n"
                           "    pass\n"
                           "base = sys.getrefcount(tell)\n"));
    const struct
    {
        const char* call;
        const char* answer;
        const char* line;
    } rows[] = {
        {"Ostrel.timing(False, False, 1, tell)", "0", "timing: the player has no scene timing manager"},
        {"Ostrel.timingRemove(1)", "None", "timingRemove: the player has no scene timing manager"},
        {"Ostrel.schedule(1, tell)", "0", "schedule: the player has no scene schedule manager"},
        {"Ostrel.scheduleIsFreeze(1)", "False", "scheduleIsFreeze: the player has no scene schedule manager"},
        {"Ostrel.scheduleGlobal(1, tell)", "0", "scheduleGlobal: the player has no global schedule manager"},
        {"Ostrel.scheduleGlobalTime(1)", "0.0", "scheduleGlobalTime: the player has no global schedule manager"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.call);
        kernel.logger().clear();
        EXPECT_EQ(kernel.eval(row.call), row.answer);
        EXPECT_EQ(kernel.linesAt(LM_ERROR), std::vector<std::string>{std::string(row.line) + "\n"});
    }
    kernel.provider()->unregisterService("PlayerService");
    kernel.logger().clear();
    EXPECT_EQ(kernel.eval("Ostrel.schedule(1, tell)"), "0");
    EXPECT_EQ(kernel.linesAt(LM_ERROR),
              std::vector<std::string>{"schedule: service 'PlayerService' is not registered\n"});
    kernel.provider()->registerService("PlayerService", &kernel.player());
    EXPECT_EQ(kernel.eval("sys.getrefcount(tell) - base"), "0");
}

// A tween left on a node when the node API goes keeps its pool: the pools go once it has come back,
// with no factory reporting objects still out.
std::vector<std::string> s_leaks;
void recordLeak(const char* typeName, uint32_t count)
{
    s_leaks.push_back(std::string(typeName) + " " + std::to_string(count));
}

TEST_F(TweenTest, ThePoolsOutliveTheNodeApiWhileTweensRun)
{
    ASSERT_TRUE(run("node.moveTo(1, vec3f(5, 5, 5), None)\n"
                    "node.angleTo(1, 1, None)\n"
                    "a = Ostrel.createAffector(tell)\n"
                    "node.addAffector(a)\n"
                    "a = None\n"));
    const FactoryLeakHandler previous = setFactoryLeakHandler(&recordLeak);
    unregisterNodeApi();
    EXPECT_EQ(getNodeScriptMethod(), nullptr);
    frame();
    EXPECT_EQ(heard(), "[(16.0,)]");
    node->stopAllAffectors();
    setFactoryLeakHandler(previous);
    EXPECT_TRUE(s_leaks.empty()) << s_leaks.front();
}
} // namespace
} // namespace Ostrel::Tests

namespace Ostrel::Tests
{
namespace
{
// A script affector that a script keeps, unattached, to the end goes at the node API's end, its script
// object emptied, even when its callable refers back to that object (a cycle no collector sees through
// the engine); one on a node stays with the node. Nothing is left out for the kernel's factory checks.
TEST_F(TweenTest, KeptScriptAffectorsGoAtTheNodeApisEnd)
{
    ASSERT_TRUE(run("class Holder:\n"
                    "    def step(self, timing):\n"
                    "        heard.append(timing)\n"
                    "holder = Holder()\n"
                    "holder.affector = Ostrel.createAffector(holder.step)\n"
                    "kept = Ostrel.createAffector(tell)\n"
                    "running = Ostrel.createAffector(tell)\n"
                    "node.addAffector(running)\n"));
    EXPECT_EQ(scriptAffectorsOut(), 3u);
    unregisterNodeApi();
    kernel.logger().clear();
    EXPECT_FALSE(kernel.run("kept.stop()"));
    EXPECT_TRUE(NodeScriptKernel::contains(kernel.errors(), "unbind object")) << kernel.errors();
    frame(4.f);
    EXPECT_EQ(heard(), "[(4.0,)]");
}
} // namespace
} // namespace Ostrel::Tests
