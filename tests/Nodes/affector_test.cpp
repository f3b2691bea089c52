// Tweens on a real node, stepped by its update in frames of 16 ms, with real script callbacks: the value
// each kind of curve gives and where it ends, what a second start, a stop and a deactivation tell the
// callback, and the pools the affectors come from.

#include "Nodes/NodeAffectors.h"
#include "Script/Sapline/Sapline.h"
#include "Script/Sapline/SaplineKernel.h"
#include "ScriptAPI/NodeScriptKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr float Frame = 16.f;

// A step of script code each frame, as the script affectors run one: the callable hears the time step and
// the affector finishes when it answers True. Its stop and its completion go into a journal.
class ScriptStep final : public Affector
{
public:
    PyObject* step = nullptr;
    std::string name;
    std::vector<std::string>* journal = nullptr;

    bool affect(float timing) override
    {
        // The step may end this affector: nothing of it is touched after the call.
        PyObject* answer = Sapline::ask(step, "(f)", static_cast<double>(timing));
        const bool finished = answer != nullptr && Sapline::is_bool(answer) && Sapline::is_true(answer);
        if (answer != nullptr)
        {
            Sapline::decref(answer);
        }
        return finished;
    }
    void complete() override { journal->push_back(name + ":complete"); }
    void stop() override { journal->push_back(name + ":stop"); }
};

class AffectorRuns : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.registerClasses());
        hero = kernel.node("hero");
        hero->setType(kernel.str("Node"));
        ASSERT_TRUE(hero->enable());
        ASSERT_TRUE(Sapline::dict_setstring(kernel.mainDict(), "hero", hero->getEmbed()));
        ASSERT_TRUE(kernel.run("heard = []\ndef told(*args):\n    heard.append(args)\n"));
        told = Sapline::dict_getstring(kernel.mainDict(), "told");
    }

    // What a tween's start does: stops the running affectors of the type, then adds the new one.
    template <class A, class M, class... Args>
    uint32_t tween(AffectorPool<A>& pool, uint32_t type, M setter, Args... args)
    {
        return tweenOn(hero, pool, type, setter, args...);
    }
    template <class A, class M, class... Args>
    uint32_t tweenOn(Node* node, AffectorPool<A>& pool, uint32_t type, M setter, Args... args)
    {
        node->stopAffectors(type);
        auto* affector = static_cast<A*>(pool.createObject());
        affector->initialize(kernel.provider(), told, type);
        affector->start(node, setter, args...);
        return node->addAffector(affector);
    }

    // A script step named `name` running the script function of that name on the node.
    uint32_t scriptStep(Node* node, const char* name, std::vector<std::string>& journal,
                        uint32_t type = ETA_SCRIPT)
    {
        auto* affector = static_cast<ScriptStep*>(steps.createObject());
        affector->initialize(kernel.provider(), nullptr, type);
        affector->step = Sapline::dict_getstring(kernel.mainDict(), name);
        affector->name = name;
        affector->journal = &journal;
        return node->addAffector(affector);
    }

    void frames(int count)
    {
        for (int frame = 0; frame != count; ++frame)
        {
            hero->update(0.f, Frame);
        }
    }

    std::string heard() const { return kernel.eval("[(n is hero,) + tuple(a) for n, *a in heard]"); }

    // Declared before the kernel: its nodes, and the affectors still on them, go first.
    AffectorPool<NodeAffectorLinearVec3> linear;
    AffectorPool<NodeAffectorQuadraticVec3> quadratic;
    AffectorPool<NodeAffectorQuadraticBezierVec3> bezier2;
    AffectorPool<NodeAffectorCubicBezierVec3> bezier3;
    AffectorPool<NodeAffectorAccumulateVec3> accumulate;
    AffectorPool<NodeAffectorLinearFloat> linearAngle;
    AffectorPool<NodeAffectorQuadraticFloat> quadraticAngle;
    AffectorPool<NodeAffectorLinearColour> colours;
    AffectorPool<ScriptStep> steps;
    NodeScriptKernel kernel;
    RecordingNode* hero = nullptr;
    PyObject* told = nullptr;
};

// What a script step does to its own node, through a module function of the same name.
struct StepProbe
{
    std::function<void()> act;
    void during() { act(); }
};

void expectNear(const gx::vec3f& value, const gx::vec3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(value.x, expected.x, tolerance);
    EXPECT_NEAR(value.y, expected.y, tolerance);
    EXPECT_NEAR(value.z, expected.z, tolerance);
}
} // namespace

TEST_F(AffectorRuns, ALinearMoveEndsExactlyOnTheStepThatPassesItsTime)
{
    struct Case
    {
        float seconds;
        // Steps that stay within the time.
        int within;
    };
    const Case cases[] = {
        {0.1f, 6},    // 96 ms of 100, then 12 ms over
        {0.1119f, 6}, // 111.9 ms: the seventh step passes it by 0.1 ms
        {0.0161f, 1}, // 15.9 ms over at the second step
        {0.032f, 2},  // the second step reaches the time without passing it
        {0.000009f, 0}, {0.f, 0}, {std::nanf(""), 0},
    };
    const gx::vec3f from(1.f, 2.f, 3.f);
    const gx::vec3f to(10.3f, -7.7f, 2.9f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        ASSERT_TRUE(kernel.run("heard[:] = []"));
        hero->setLocalPosition(from);
        const uint32_t id = tween(linear, ETA_POSITION, &Node::setLocalPosition, from, to, c.seconds);
        frames(c.within);
        const float part = static_cast<float>(c.within) * Frame / (c.seconds * 1000.f);
        if (c.within != 0)
        {
            expectNear(hero->getLocalPosition(), from + (to - from) * part);
        }
        EXPECT_EQ(heard(), "[]");
        frames(1);
        EXPECT_EQ(hero->getLocalPosition(), to);
        EXPECT_EQ(heard(), "[(True, " + std::to_string(id) + ", True)]");
        EXPECT_FALSE(hero->hasAffectors());
        EXPECT_EQ(linear.getCountObject(), 0u);
    }
}

TEST_F(AffectorRuns, CurvesPassThroughTheirPointsAndEndAtTheEnd)
{
    const gx::vec3f from(0.f, 0.f, 0.f);
    const gx::vec3f to(5.f, 0.f, 0.f);
    // Quadratic: leaves at 0.1 per ms and arrives at 96 ms: a = 2 (5 − 9.6) / 96².
    const float a = 2.f * (5.f - 9.6f) / (96.f * 96.f);
    auto quadraticAt = [a](float t) { return 0.1f * t + a * t * t / 2.f; };
    struct Case
    {
        const char* name;
        std::function<void()> start;
        std::function<gx::vec3f()> read;
        // (frames run so far, value expected)
        std::vector<std::pair<int, gx::vec3f>> points;
        gx::vec3f end;
    };
    const Case cases[] = {
        {"quadratic move",
         [&] {
             tween(quadratic, ETA_POSITION, &Node::setLocalPosition, from, to, gx::vec3f(0.1f, 0.f, 0.f),
                   0.096f);
         },
         [&] { return hero->getLocalPosition(); },
         {{1, {quadraticAt(16.f), 0.f, 0.f}}, {3, {quadraticAt(48.f), 0.f, 0.f}}, {6, to}},
         to},
        {"quadratic angle",
         [&] { tween(quadraticAngle, ETA_ANGLE, &Node::setRotateX, 0.f, 5.f, 0.1f, 0.096f); },
         [&] { return gx::vec3f(hero->getRotateX(), 0.f, 0.f); },
         {{1, {quadraticAt(16.f), 0.f, 0.f}}, {6, to}},
         to},
        // Halfway: u² · start + 2 s u · P1 + s² · end with s = u = 1/2.
        {"quadratic Bezier",
         [&]
         {
             tween(bezier2, ETA_POSITION, &Node::setLocalPosition, from, gx::vec3f(10.f, 0.f, 0.f),
                   gx::vec3f(5.f, 10.f, 0.f), 0.096f);
         },
         [&] { return hero->getLocalPosition(); },
         {{3, {5.f, 5.f, 0.f}}},
         {10.f, 0.f, 0.f}},
        {"cubic Bezier",
         [&]
         {
             tween(bezier3, ETA_POSITION, &Node::setLocalPosition, from, gx::vec3f(10.f, 0.f, 0.f),
                   gx::vec3f(0.f, 10.f, 0.f), gx::vec3f(10.f, 10.f, 0.f), 0.096f);
         },
         [&] { return hero->getLocalPosition(); },
         {{3, {5.f, 7.5f, 0.f}}},
         {10.f, 0.f, 0.f}},
        {"linear angle",
         [&] { tween(linearAngle, ETA_ANGLE, &Node::setRotateX, 1.f, 2.f, 0.064f); },
         [&] { return gx::vec3f(hero->getRotateX(), 0.f, 0.f); },
         {{2, {1.5f, 0.f, 0.f}}},
         {2.f, 0.f, 0.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kernel.run("heard[:] = []"));
        hero->resetTransformation();
        c.start();
        int run = 0;
        for (const auto& [at, expected] : c.points)
        {
            frames(at - run);
            run = at;
            expectNear(c.read(), expected);
        }
        EXPECT_EQ(heard(), "[]");
        // Past the 96 ms (64 for the angle) the curve ends at its end value.
        frames(7 - run);
        expectNear(c.read(), c.end, 1e-5f);
        EXPECT_EQ(kernel.eval("[a[2] for a in heard]"), "[True]");
        EXPECT_FALSE(hero->hasAffectors());
    }
}

TEST_F(AffectorRuns, ASecondStartOfATypeStopsTheFirstAndIdsKeepIncreasing)
{
    const gx::vec3f from(0.f, 0.f, 0.f);
    EXPECT_EQ(tween(linear, ETA_POSITION, &Node::setLocalPosition, from, gx::vec3f(10.f, 0.f, 0.f), 1.f), 1u);
    frames(1);
    EXPECT_EQ(tween(linear, ETA_POSITION, &Node::setLocalPosition, hero->getLocalPosition(),
                    gx::vec3f(0.f, 10.f, 0.f), 1.f),
              2u);
    EXPECT_EQ(heard(), "[(True, 1, False)]");
    EXPECT_EQ(tween(linear, ETA_POSITION, &Node::setLocalPosition, hero->getLocalPosition(),
                    gx::vec3f(0.f, 0.f, 0.f), 0.f),
              3u);
    EXPECT_EQ(heard(), "[(True, 1, False), (True, 2, False)]");
    EXPECT_EQ(linear.getCountObject(), 1u);
    frames(1);
    EXPECT_EQ(heard(), "[(True, 1, False), (True, 2, False), (True, 3, True)]");
    // A start of another type leaves the running ones alone.
    tween(linear, ETA_POSITION, &Node::setLocalPosition, from, gx::vec3f(10.f, 0.f, 0.f), 1.f);
    tween(linear, ETA_SCALE, &Node::setScale, gx::vec3f(1.f, 1.f, 1.f), gx::vec3f(2.f, 2.f, 2.f), 1.f);
    EXPECT_EQ(linear.getCountObject(), 2u);
    EXPECT_EQ(kernel.eval("len(heard)"), "3");
}

TEST_F(AffectorRuns, PositionAndColourRunSideBySide)
{
    hero->setLocalColor(ColourValue(1.f, 1.f, 1.f, 1.f));
    const uint32_t move = tween(linear, ETA_POSITION, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f),
                                gx::vec3f(50.f, 0.f, 0.f), 0.05f);
    // A fade to the colour the node has runs all the same; this one turns it red and clear.
    const uint32_t fade = tween(colours, ETA_COLOR, &Node::setLocalColor, hero->getLocalColor(),
                                ColourValue(1.f, 0.f, 0.f, 0.f), 0.05f);
    EXPECT_EQ(move, 1u);
    EXPECT_EQ(fade, 2u);
    frames(2);
    expectNear(hero->getLocalPosition(), gx::vec3f(32.f, 0.f, 0.f));
    EXPECT_NEAR(hero->getLocalColor().getG(), 1.f - 32.f / 50.f, 1e-5f);
    EXPECT_NEAR(hero->getLocalAlpha(), 1.f - 32.f / 50.f, 1e-5f);
    EXPECT_EQ(hero->getLocalColor().getR(), 1.f);
    frames(2);
    EXPECT_EQ(hero->getLocalPosition(), gx::vec3f(50.f, 0.f, 0.f));
    EXPECT_EQ(hero->getLocalColor(), ColourValue(1.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(heard(), "[(True, 1, True), (True, 2, True)]");

    // A fade to the colour the node has still takes its whole time.
    ASSERT_TRUE(kernel.run("heard[:] = []"));
    tween(colours, ETA_COLOR, &Node::setLocalColor, hero->getLocalColor(), hero->getLocalColor(), 0.05f);
    frames(3);
    EXPECT_EQ(heard(), "[]");
    frames(1);
    EXPECT_EQ(heard(), "[(True, 3, True)]");
}

TEST_F(AffectorRuns, TheAccumulatingMoveEndsOnlyWhenStopped)
{
    hero->setLocalPosition(gx::vec3f(1.f, 1.f, 0.f));
    tween(accumulate, ETA_POSITION, &Node::setLocalPosition, hero->getLocalPosition(), 0.5f,
          gx::vec3f(1.f, 2.f, 0.f));
    frames(100);
    expectNear(hero->getLocalPosition(), gx::vec3f(1.f + 800.f, 1.f + 1600.f, 0.f), 1e-2f);
    EXPECT_EQ(heard(), "[]");
    hero->stopAffectors(ETA_POSITION);
    EXPECT_EQ(heard(), "[(True, 1, False)]");
    expectNear(hero->getLocalPosition(), gx::vec3f(801.f, 1601.f, 0.f), 1e-2f);
    EXPECT_EQ(accumulate.getCountObject(), 0u);

    // No speed: the start position at the first step, and done.
    tween(accumulate, ETA_POSITION, &Node::setLocalPosition, gx::vec3f(7.f, 0.f, 0.f), 0.f,
          gx::vec3f(1.f, 0.f, 0.f));
    frames(1);
    EXPECT_EQ(hero->getLocalPosition(), gx::vec3f(7.f, 0.f, 0.f));
    EXPECT_EQ(heard(), "[(True, 1, False), (True, 2, True)]");
}

TEST_F(AffectorRuns, DeactivationStopsTheMoveWhereItsLastStepLeftTheNode)
{
    tween(linear, ETA_POSITION, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f), gx::vec3f(10.f, 0.f, 0.f),
          0.1f);
    tween(colours, ETA_COLOR, &Node::setLocalColor, hero->getLocalColor(), ColourValue(0.f, 0.f, 0.f, 1.f),
          0.1f);
    frames(3);
    hero->disable();
    EXPECT_EQ(heard(), "[(True, 1, False), (True, 2, False)]");
    expectNear(hero->getLocalPosition(), gx::vec3f(4.8f, 0.f, 0.f));
    EXPECT_NEAR(hero->getLocalColor().getR(), 1.f - 0.48f, 1e-5f);
    EXPECT_EQ(linear.getCountObject() + colours.getCountObject(), 0u);
}

TEST_F(AffectorRuns, AFifthAffectorOfAPoolTakesASecondBlock)
{
    std::vector<RecordingNode*> movers;
    for (int index = 0; index != 5; ++index)
    {
        RecordingNode* mover = kernel.node(("mover" + std::to_string(index)).c_str());
        hero->addChildren(mover);
        tweenOn(mover, linear, ETA_POSITION, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f),
                gx::vec3f(1.f, 0.f, 0.f), 0.016f);
        EXPECT_EQ(linear.getPool().countBlocks(), index < 4 ? 1u : 2u);
    }
    EXPECT_EQ(linear.getCountObject(), 5u);
    // The nodes have no script objects of their own: their callbacks hear None.
    frames(2);
    EXPECT_EQ(linear.getCountObject(), 0u);
    EXPECT_EQ(linear.getPool().countBlocks(), 2u);
    EXPECT_EQ(kernel.eval("[a for a in heard]"),
              "[(None, 1, True), (None, 1, True), (None, 1, True), (None, 1, True), (None, 1, True)]");
}

TEST_F(AffectorRuns, ACallbackOfNoneOrNoCallbackIsNotCalled)
{
    for (PyObject* callback : {Sapline::get_none(), static_cast<PyObject*>(nullptr)})
    {
        kernel.logger().clear();
        for (const bool stopped : {false, true})
        {
            hero->stopAffectors(ETA_POSITION);
            auto* move = static_cast<NodeAffectorLinearVec3*>(linear.createObject());
            move->initialize(kernel.provider(), callback, ETA_POSITION);
            move->start(hero, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f), gx::vec3f(1.f, 0.f, 0.f),
                        0.016f);
            hero->addAffector(move);
            if (stopped)
            {
                hero->stopAffectors(ETA_POSITION);
            }
            frames(2);
        }
        EXPECT_EQ(linear.getCountObject(), 0u);
        EXPECT_EQ(kernel.errors(), "");
    }
    EXPECT_EQ(heard(), "[]");
}

TEST_F(AffectorRuns, AStepThatEndsItsOwnAffectorLeavesItToTheWalk)
{
    StepProbe probe;
    Sapline::def_functor("during", &probe, &StepProbe::during, nullptr);
    ASSERT_TRUE(kernel.run("from Ostrel import during\nanswer = True\nsteps = []\n"
                           "def first(t):\n    steps.append('first')\n    during()\n    return answer\n"
                           "def second(t):\n    steps.append('second')\n    return False\n"
                           "def third(t):\n    steps.append('third')\n    return False\n"));
    std::vector<std::string> journal;
    int depth = 0;
    struct Case
    {
        const char* name;
        // What the first step does to its node (the walker).
        std::function<void(RecordingNode*)> during;
        const char* answer;
        std::vector<std::string> told;
        const char* stepped;
    };
    const Case cases[] = {
        {"the node is disabled", [](RecordingNode* node) { node->disable(); }, "True",
         {"first:stop", "second:stop"}, "['first']"},
        {"the node is disabled, and the step runs on", [](RecordingNode* node) { node->disable(); }, "False",
         {"first:stop", "second:stop"}, "['first']"},
        {"the affectors of its type are stopped",
         [](RecordingNode* node) { node->stopAffectors(ETA_SCRIPT); }, "True", {"first:stop"},
         "['first', 'second']"},
        // The new one must not take the place of the stopped one while the walk is still on it: the
        // affector behind would be passed over.
        {"the affectors of its type are stopped and a new one started",
         [&](RecordingNode* node)
         {
             node->stopAffectors(ETA_SCRIPT);
             scriptStep(node, "third", journal);
         },
         "False", {"first:stop"}, "['first', 'second', 'third']"},
        {"the node is disabled, and the stopped affector is added again",
         [](RecordingNode* node)
         {
             Affector* self = node->getAffectors().front();
             node->disable();
             EXPECT_EQ(node->addAffector(self), 0u);
         },
         "False", {"first:stop", "second:stop"}, "['first']"},
        {"the node is destroyed", [](RecordingNode* node) { node->destroy(); }, "True",
         {"first:stop", "second:stop"}, "['first']"},
        {"the node is stepped again, and disabled inside that step",
         [&depth](RecordingNode* node)
         {
             if (depth++ == 0)
             {
                 node->update(0.f, Frame);
             }
             else
             {
                 node->disable();
             }
             --depth;
         },
         "True", {"first:stop", "second:stop"}, "['first', 'first']"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        journal.clear();
        ASSERT_TRUE(kernel.run(std::string("steps[:] = []\nanswer = ") + c.answer));
        RecordingNode* walker = kernel.node("walker");
        const NodeWeak alive(walker);
        ASSERT_TRUE(walker->enable());
        scriptStep(walker, "first", journal);
        // Of another type: only the deactivation stops it.
        scriptStep(walker, "second", journal, ETA_POSITION);
        probe.act = [&] { c.during(walker); };
        walker->update(0.f, Frame);
        kernel.nodes()->clearHomeless();
        EXPECT_EQ(journal, c.told);
        EXPECT_EQ(kernel.eval("steps"), c.stepped);
        if (alive)
        {
            walker->destroy();
        }
        EXPECT_EQ(steps.getCountObject(), 0u);
    }
}

TEST_F(AffectorRuns, AffectorsOfANodeThatIsNotActiveGoBackWhenItIsDestroyed)
{
    std::vector<std::string> journal;
    ASSERT_TRUE(kernel.run("def idle(t):\n    return False\n"));
    for (const bool wasActive : {false, true})
    {
        SCOPED_TRACE(wasActive);
        ASSERT_TRUE(kernel.run("heard[:] = []"));
        journal.clear();
        RecordingNode* rest = kernel.node("rest");
        if (wasActive)
        {
            ASSERT_TRUE(rest->enable());
            rest->disable();
        }
        // Nothing starts the tweens of a node that is not active, but a script may add its own affectors.
        tweenOn(rest, linear, ETA_POSITION, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f),
                gx::vec3f(1.f, 0.f, 0.f), 1.f);
        scriptStep(rest, "idle", journal);
        rest->destroy();
        EXPECT_EQ(linear.getCountObject(), 0u);
        EXPECT_EQ(steps.getCountObject(), 0u);
        EXPECT_EQ(kernel.eval("[tuple(a) for n, *a in heard]"), "[(1, False)]");
        EXPECT_EQ(journal, std::vector<std::string>{"idle:stop"});
    }
}
TEST_F(AffectorRuns, ACallbackThatDestroysTheNodeAgainWhileItGoesDoesNotFreeItUnderTheStop)
{
    StepProbe probe;
    Sapline::def_functor("during", &probe, &StepProbe::during, nullptr);
    ASSERT_TRUE(kernel.run("from Ostrel import during\n"
                           "def again(*args):\n    heard.append(tuple(args[1:]))\n    during()\n"));
    PyObject* again = Sapline::dict_getstring(kernel.mainDict(), "again");
    for (const bool hasParent : {false, true})
    {
        SCOPED_TRACE(hasParent);
        ASSERT_TRUE(kernel.run("heard[:] = []"));
        RecordingNode* rest = kernel.node("rest");
        if (hasParent)
        {
            // A parent that is not active: the node stays inactive under it.
            kernel.node("holder")->addChildren(rest);
        }
        // A tween a script added to the node while it was not active; its stop tells the script, which
        // destroys the node once more.
        auto* move = static_cast<NodeAffectorLinearVec3*>(linear.createObject());
        move->initialize(kernel.provider(), again, ETA_POSITION);
        move->start(rest, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f), gx::vec3f(1.f, 0.f, 0.f), 1.f);
        ASSERT_EQ(rest->addAffector(move), 1u);
        const NodeWeak alive(rest);
        probe.act = [rest] { rest->destroy(); };
        rest->destroy();
        kernel.nodes()->clearHomeless();
        EXPECT_FALSE(alive);
        EXPECT_EQ(linear.getCountObject(), 0u);
        EXPECT_EQ(kernel.eval("heard"), "[(1, False)]");
    }
}
} // namespace Ostrel::Tests
