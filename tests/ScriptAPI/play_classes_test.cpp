// The script classes of joins, affectors and the play state over real nodes, a real tween and real
// scripts: what their methods reach, that every conversion makes a new object, and that the objects a
// script keeps are unbound once the join or the affector is freed.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/Join.h"
#include "Nodes/NodeAffectors.h"
#include "Nodes/RecordingAnimatable.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/NodeScriptKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Module functions that hand the objects to scripts and take them back.
struct PlayProbe
{
    // Counts the take calls that got as far as C++. Tests set it to zero before passing an unbound
    // object, and it must stay there.
    int calls = 0;
    // Kept as a bare address so that joins and affectors both fit; it is compared and not
    // dereferenced.
    const void* got = nullptr;
    // This pointer and the three below are borrowed. A test sets one before the script calls the
    // matching give function and clears it once the object is gone; a null join reaches the script
    // as None.
    Node* node = nullptr;
    Join* join = nullptr;
    Affector* affector = nullptr;
    Animatable* animatable = nullptr;

    Node* giveNode() { return node; }
    Join* giveJoin() { return join; }
    Affector* giveAffector() { return affector; }
    Animatable* giveAnimatable() { return animatable; }
    void takeJoin(Join* object) { took(object); }
    void takeAffector(Affector* object) { took(object); }

private:
    // Runs only after the script's argument was converted to a C++ pointer, so an unchanged count
    // shows that the conversion refused it.
    void took(const void* object)
    {
        ++calls;
        got = object;
    }
};

// Scripts get their objects from the probe: a test points one of its fields at a C++ object, the
// script calls the give function, and the take functions bring the pointer back for comparison.
// The tests then free or end the object from C++ and look at what the script's objects still do.
class PlayClasses : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.registerClasses());
        // The functions keep this address and read the probe's fields at each call, so changing a
        // field later changes what the script gets.
        PlayProbe* p = &probe;
        Sapline::def_functor("giveNode", p, &PlayProbe::giveNode, nullptr);
        Sapline::def_functor("giveJoin", p, &PlayProbe::giveJoin, nullptr);
        Sapline::def_functor("giveAffector", p, &PlayProbe::giveAffector, nullptr);
        Sapline::def_functor("giveAnimatable", p, &PlayProbe::giveAnimatable, nullptr);
        Sapline::def_functor("takeJoin", p, &PlayProbe::takeJoin, nullptr);
        Sapline::def_functor("takeAffector", p, &PlayProbe::takeAffector, nullptr);
        // A star import binds only the names the module has at that moment, so it comes after the
        // registrations.
        ASSERT_TRUE(kernel.run("from Ostrel import *\n"));
    }

    // An active node of the type "Node", handed to the script as `name`.
    RecordingNode* scripted(const char* name)
    {
        RecordingNode* made = kernel.node(name);
        // The type name is set before giveNode hands the node over, so the script meets it as a
        // plain Node.
        made->setType(kernel.str("Node"));
        // The next call overwrites this field, but the script keeps the earlier node under its own
        // name.
        probe.node = made;
        // A fatal assertion needs a function that returns void, so this helper uses the kind that
        // goes on.
        EXPECT_TRUE(made->enable());
        EXPECT_TRUE(run(std::string(name) + " = giveNode()")) << errors();
        return made;
    }

    bool run(const std::string& code) const { return kernel.run(code); }
    std::string errors() const { return kernel.errors(); }
    std::string failing(const std::string& code) { return kernel.failing(code); }
    static bool contains(const std::string& text, const std::string& part)
    {
        return NodeScriptKernel::contains(text, part);
    }

    // Declared before the kernel: the affectors still on its nodes go back first.
    AffectorPool<NodeAffectorLinearVec3> moves;
    NodeScriptKernel kernel;
    PlayProbe probe;
};
} // namespace

TEST_F(PlayClasses, AJoinAnswersItsNodesAndOffsetUntilItIsFreed)
{
    RecordingNode* left = scripted("left");
    RecordingNode* right = scripted("right");
    // The test owns the join and the probe only borrows it, so the reset below decides exactly
    // when it is freed.
    auto join = std::make_unique<Join>(left, right, gx::vec2f(10.f, 0.f));
    probe.join = join.get();
    // Two conversions of one join give two script objects, while the nodes come back as the very
    // objects the script holds. The offset is a copy: setting its x to 3 leaves the join's 10.
    EXPECT_TRUE(run("j = giveJoin()\n"
                    "check(type(j) is Join and giveJoin() is not j)\n"
                    "check(j.getLeft() is left and j.getRight() is right)\n"
                    "o = j.getOffset()\n"
                    "check((o.x, o.y) == (10, 0))\n"
                    "o.x = 3\n"
                    "check(j.getOffset().x == 10)\n"
                    "takeJoin(j)\n"))
        << errors();
    EXPECT_EQ(probe.got, join.get());
    // Conversions that no script keeps do not pile up on the join.
    EXPECT_TRUE(
        run("for i in range(200):\n    giveJoin().getOffset()\nkept = [giveJoin() for i in range(5)]\n"));
    // The script still holds j and the five kept objects, six in all. The bound leaves room for
    // one more and lies far below the 200 temporary conversions.
    EXPECT_LE(join->getScriptHolders().size(), 7u);

    // A dead node: None, and the other node as before.
    right->destroy();
    EXPECT_TRUE(run("check(j.getRight() is None and j.getLeft() is left)\n")) << errors();

    // The freed join: every object a script kept is unbound, and none reaches the engine.
    join.reset();
    // Cleared so that giveJoin does not hand out the freed address; the next script also relies on
    // it answering None.
    probe.join = nullptr;
    std::string log = failing("j.getOffset()");
    EXPECT_TRUE(contains(log, "unbind object")) << log;
    // Each of the five kept objects must raise on its own, which shows that freeing the join
    // unbound them all and not just the latest one.
    EXPECT_TRUE(run("check(giveJoin() is None)\n"
                    "dead = 0\n"
                    "for k in kept:\n"
                    "    try:\n"
                    "        k.getLeft()\n"
                    "    except RuntimeError:\n"
                    "        dead += 1\n"
                    "check(dead == 5, dead)\n"))
        << errors();
    probe.calls = 0;
    // Here the unbound object is an argument and not the receiver, so the conversion reports it
    // and takeJoin does not run.
    log = failing("takeJoin(j)");
    EXPECT_TRUE(contains(log, "type_info_cast: unbind object")) << log;
    EXPECT_EQ(probe.calls, 0);
}

TEST_F(PlayClasses, AnAffectorAScriptKeepsIsUnboundOnceItIsFreed)
{
    RecordingNode* hero = scripted("hero");
    auto* move = static_cast<NodeAffectorLinearVec3*>(moves.createObject());
    move->initialize(kernel.provider(), nullptr, ETA_POSITION);
    // The last argument acts as a duration in seconds against updates in milliseconds: 0.016 is
    // one step of 16.
    move->start(hero, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f), gx::vec3f(1.f, 0.f, 0.f), 0.016f);
    probe.affector = move;
    EXPECT_TRUE(run("a = giveAffector()\nb = giveAffector()\n"
                    "check(a is not b and type(a) is Affector)\n"
                    "check(hero.addAffector(a) == 1)\n"))
        << errors();
    // The tween finishes and goes back to its pool.
    hero->update(0.f, 16.f);
    // After this second step the tween must be back in its pool, which the count of zero confirms.
    hero->update(0.f, 16.f);
    EXPECT_EQ(moves.getCountObject(), 0u);
    probe.affector = nullptr;
    // An unbound affector is tried as the receiver through both script objects, then as an
    // argument to a node that is still alive.
    for (const char* call : {"a.stop()", "b.stop()", "hero.addAffector(a)"})
    {
        SCOPED_TRACE(call);
        const std::string log = failing(call);
        EXPECT_TRUE(contains(log, "unbind object")) << log;
    }
    probe.calls = 0;
    failing("takeAffector(b)");
    EXPECT_EQ(probe.calls, 0);
    // The refused addAffector left nothing on the node.
    EXPECT_FALSE(hero->hasAffectors());
}

TEST_F(PlayClasses, AScriptStopEndsATweenWhereItsLastStepLeftIt)
{
    RecordingNode* hero = scripted("hero");
    // The callback drops its first argument, the node, and stores the id and the end flag, so a
    // stop of the first tween is heard as (1, False).
    ASSERT_TRUE(run("heard = []\ndef told(*args):\n    heard.append(args[1:])\n"));
    PyObject* told = Sapline::dict_getstring(kernel.mainDict(), "told");
    // Starts a new tween on the same node each time. The node numbers its affectors on, so the
    // first gets the id 1 and the second 2.
    auto startMove = [&]
    {
        auto* move = static_cast<NodeAffectorLinearVec3*>(moves.createObject());
        move->initialize(kernel.provider(), told, ETA_POSITION);
        // From 0 to 10 in 0.1 seconds: a step of 16 milliseconds covers 16 of 100, which puts x at
        // 1.6.
        move->start(hero, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f), gx::vec3f(10.f, 0.f, 0.f), 0.1f);
        hero->addAffector(move);
        probe.affector = move;
    };
    // Stopped between two steps: the callback hears False once, and the node stays where the first step
    // put it.
    startMove();
    hero->update(0.f, 16.f);
    // Saved so that the position after the stop can be compared exactly, where the check against
    // 1.6 needs a tolerance.
    const gx::vec3f stoppedAt = hero->getLocalPosition();
    EXPECT_NEAR(stoppedAt.x, 1.6f, 1e-5f);
    // The callback has been heard by the time stop returns, with no update in between.
    EXPECT_TRUE(run("giveAffector().stop()\ncheck(heard == [(1, False)], heard)\n")) << errors();
    // The step after the stop must neither move the node nor call the callback a second time; the
    // tween is then back in its pool.
    hero->update(0.f, 16.f);
    EXPECT_EQ(hero->getLocalPosition(), stoppedAt);
    EXPECT_FALSE(hero->hasAffectors());
    EXPECT_EQ(moves.getCountObject(), 0u);
    EXPECT_TRUE(run("check(heard == [(1, False)], heard)\n")) << errors();

    // Stopped twice, then stopped again by the deactivation before its next step: one False all the same.
    startMove();
    EXPECT_TRUE(run("a = giveAffector()\na.stop()\na.stop()\n")) << errors();
    // Deactivating the node ends the affector without another update. Three endings in a row still
    // add only one entry, (2, False).
    hero->disable();
    EXPECT_EQ(moves.getCountObject(), 0u);
    EXPECT_TRUE(run("check(heard == [(1, False), (2, False)], heard)\n")) << errors();
    probe.affector = nullptr;
}

TEST_F(PlayClasses, AddAffectorRefusesNoneAndAnAffectorAlreadyRunning)
{
    RecordingNode* hero = scripted("hero");
    RecordingNode* other = scripted("other");
    auto* move = static_cast<NodeAffectorLinearVec3*>(moves.createObject());
    move->initialize(kernel.provider(), nullptr, ETA_POSITION);
    move->start(hero, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f), gx::vec3f(1.f, 0.f, 0.f), 0.016f);
    probe.affector = move;
    // Cleared so that the line found below comes from the refused calls in this script.
    kernel.logger().clear();
    // Zero is the answer to a refusal, and no call raises. The first real add gets the id 1;
    // adding the running affector again is refused on its own node and on another alike.
    EXPECT_TRUE(run("a = giveAffector()\n"
                    "check(hero.addAffector(None) == 0)\n"
                    "check(hero.addAffector(a) == 1)\n"
                    "check(hero.addAffector(a) == 0 and other.addAffector(a) == 0)\n"))
        << errors();
    EXPECT_TRUE(contains(errors(), "Affectorable::addAffector")) << errors();
    EXPECT_EQ(hero->getAffectors().size(), 1u);
    EXPECT_FALSE(other->hasAffectors());
    // The refused adds must not have disturbed the running tween: its two steps still bring the
    // node exactly to its end value and free the affector.
    hero->update(0.f, 16.f);
    hero->update(0.f, 16.f);
    EXPECT_EQ(hero->getLocalPosition(), gx::vec3f(1.f, 0.f, 0.f));
    EXPECT_FALSE(hero->hasAffectors());
    EXPECT_EQ(moves.getCountObject(), 0u);
    probe.affector = nullptr;
}

// An affector ends for good once it is stopped or completed: its callback, which a script may give the
// affector it keeps, cannot start it again on this node or another.
TEST_F(PlayClasses, AnEndingAffectorIsNotAddedAgainFromItsCallback)
{
    RecordingNode* hero = scripted("hero");
    RecordingNode* other = scripted("other");
    // The callback looks up the name a when it runs, so it tries to add the very affector that is
    // ending, first to its own node and then to the other. Each ending appends one entry: the id,
    // the end flag and the two answers.
    ASSERT_TRUE(run("answers = []\n"
                    "def again(node, id, end):\n"
                    "    answers.append((id, end, node.addAffector(a), other.addAffector(a)))\n"));
    PyObject* again = Sapline::dict_getstring(kernel.mainDict(), "again");
    // Each case carries its own way of ending the affector and the text of the answers expected
    // from it.
    struct Case
    {
        const char* name;
        std::function<void()> end;
        const char* told;
    };
    // The rows share one node, so the ids run 1, 2, 3 and their order matters. Only the completed
    // tween reports True; both stops report False. The two zeros are the refused adds.
    const Case cases[] = {
        {"its type stopped", [&] { hero->stopAffectors(ETA_POSITION); }, "[(1, False, 0, 0)]"},
        {"every affector stopped", [&] { hero->disable(); }, "[(2, False, 0, 0)]"},
        {"completed", [&] { hero->update(0.f, 16.f); }, "[(3, True, 0, 0)]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The second case leaves the node disabled, so it is made active again before each pass.
        ASSERT_TRUE(hero->enable());
        auto* move = static_cast<NodeAffectorLinearVec3*>(moves.createObject());
        move->initialize(kernel.provider(), again, ETA_POSITION);
        // With a duration of zero, the single update of the last case is enough to complete it.
        move->start(hero, &Node::setLocalPosition, gx::vec3f(0.f, 0.f, 0.f), gx::vec3f(1.f, 0.f, 0.f), 0.f);
        probe.affector = move;
        // The name a has to be bound before the affector ends, because the callback reads it.
        // Emptying the list here leaves only this case's entry to compare.
        ASSERT_TRUE(run("answers[:] = []\na = giveAffector()\nhero.addAffector(a)\n")) << errors();
        // Nothing before this point may account for the refusal line; it has to come from the
        // callback.
        kernel.logger().clear();
        c.end();
        EXPECT_EQ(kernel.eval("answers"), c.told);
        EXPECT_TRUE(contains(errors(), "Affectorable::addAffector")) << errors();
        EXPECT_FALSE(hero->hasAffectors());
        EXPECT_FALSE(other->hasAffectors());
        EXPECT_EQ(moves.getCountObject(), 0u);
        // The affector is back in its pool, so the probe must not keep its address into the next
        // pass.
        probe.affector = nullptr;
    }
}

TEST_F(PlayClasses, ThePlayStateMethodsReachTheClass)
{
    RecordingAnimatable animatable;
    probe.animatable = &animatable;
    // Before the first play the state is at rest: stop answers False, nothing plays and the id is
    // 0.
    EXPECT_TRUE(run("an = giveAnimatable()\n"
                    "check(type(an) is Animatable and giveAnimatable() is not an)\n"
                    "check(hasattr(an, 'play'))\n"
                    "check(an.stop() is False and not an.isPlay() and an.getPlayId() == 0)\n"))
        << errors();
    // Played from C++ with the time 0, so this test needs no player.
    ASSERT_EQ(animatable.play(0.f), 1u);
    // The interval begins at 50, so setTiming(5.0) arrives in the journal as 55. Reading the
    // timing gives 42 and not the value just set, which shows that the answer comes from the
    // recording class.
    EXPECT_TRUE(run("check(an.isPlay() and an.getPlayId() == 1)\n"
                    "an.setSpeedFactor(2.0)\n"
                    "check(an.getSpeedFactor() == 2.0)\n"
                    "an.setInterval(50.0, 300.0)\n"
                    "check(an.getIntervalBegin() == 50 and an.getIntervalEnd() == 300)\n"
                    "an.setTiming(5.0)\n"
                    "check(an.getTiming() == 42)\n"
                    "an.setFirstFrame()\nan.setLastFrame()\n"
                    "an.setLoop(True)\n"
                    "check(an.getLoop())\n"
                    "check(an.interrupt())\n"
                    "check(an.stop() and not an.isPlay())\n"))
        << errors();
    // The journal holds just the calls that took effect on the recorder, in script order: the
    // early stop that answered False left no entry, and neither did setInterval.
    EXPECT_EQ(animatable.journal,
              (std::vector<std::string>{"play 0", "setSpeedFactor 2", "setTiming 55", "setFirstFrame",
                                        "setLastFrame", "setLoop 1", "interrupt 1", "stop 1"}));
}
} // namespace Ostrel::Tests
