// The tween and stop proxies of nodes and shapes from real scripts, on real nodes in the scene of the
// real player, stepped by its frames: where the values go, what the callbacks hear and when, the speeds
// the tweens leave, and the callbacks that destroy their node or start a new tween on it.

#include "Kernel/Core/FactoryPool.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/Sprite.h"
#include "Resources/ResourceImageSolid.h"
#include "TweenTestKernel.h"

namespace Ostrel::Tests
{
namespace
{
// moveTo over a second in 16 ms frames runs 62 frames and ends at the 63rd exactly at its target, telling
// the node's own script object, the id and True; the ids on a node rise. A moveTo of no time is at its
// target after the next update; one to where the node is does not start, completes at the first update
// and leaves no speed; a second moveTo stops the first, whose callback hears False before the new one
// is made.
TEST_F(TweenTest, MoveToReachesItsTargetAndTellsTheOutcome)
{
    ASSERT_TRUE(run("first = node.moveTo(1, vec3f(100, 50, 0), cb)"));
    EXPECT_EQ(eval("first"), "1");
    frames(62);
    EXPECT_VEC3_NEAR(node->getLocalPosition(), 99.2f, 49.6f, 0.f);
    EXPECT_EQ(heard(), "[]");
    frame();
    EXPECT_EQ(node->getLocalPosition(), gx::vec3f(100.f, 50.f, 0.f));
    EXPECT_EQ(heard(), "[(True, 1, True)]");
    EXPECT_FALSE(node->hasAffectors());

    ASSERT_TRUE(run("second = node.moveTo(0, vec3f(-5, 7, 1), cb)"));
    EXPECT_EQ(eval("second"), "2");
    frame();
    EXPECT_EQ(node->getLocalPosition(), gx::vec3f(-5.f, 7.f, 1.f));
    EXPECT_EQ(heard(), "[(True, 2, True)]");

    node->setLinearSpeed(gx::vec3f(1.f, 1.f, 1.f));
    ASSERT_TRUE(run("third = node.moveTo(1, vec3f(-5, 7, 1), cb)"));
    EXPECT_EQ(eval("third"), "3");
    EXPECT_EQ(node->getLinearSpeed(), gx::vec3f(0.f, 0.f, 0.f));
    frame();
    EXPECT_EQ(heard(), "[(True, 3, True)]");
    EXPECT_EQ(node->getLinearSpeed(), gx::vec3f(0.f, 0.f, 0.f));

    ASSERT_TRUE(run("node.moveTo(1, vec3f(100, 0, 0), cb)\n"
                    "heard.append('made')\n"
                    "node.moveTo(1, vec3f(0, 100, 0), cb)\n"));
    EXPECT_EQ(heard(), "['made', (True, 4, False)]");
    frames(63);
    EXPECT_EQ(node->getLocalPosition(), gx::vec3f(0.f, 100.f, 0.f));
    EXPECT_EQ(heard(), "[(True, 5, True)]");
}

// moveTo and angleTo leave the speed per millisecond that accMoveTo and accAngleTo start from, in the
// direction of the change, and no speed for a time of 0 (where the change is made at once).
TEST_F(TweenTest, TheSpeedsOfMoveAndAngleAreWhatTheAcceleratedTweensContinue)
{
    ASSERT_TRUE(run("node.moveTo(2, vec3f(-200, 100, 0), None)"));
    EXPECT_VEC3_NEAR(node->getLinearSpeed(), -0.1f, 0.05f, 0.f);
    node->setAngle(2.f);
    ASSERT_TRUE(run("node.angleTo(0.5, 1, None)"));
    EXPECT_NEAR(node->getAngularSpeed(), -0.002f, 1e-7);

    // Half way, the accelerated tweens take over at those speeds: their first step moves on as far as
    // the speed carries, less the small braking that brings them to their targets on time.
    frames(1, 250.f);
    EXPECT_VEC3_NEAR(node->getLocalPosition(), -25.f, 12.5f, 0.f);
    ASSERT_TRUE(run("node.accMoveTo(1, vec3f(-100, 50, 0), None)"));
    ASSERT_TRUE(run("node.accAngleTo(1, 0.5, None)"));
    frame(16.f);
    // a = 2 / D² · (end − start − D · V) per axis, D = 1000.
    const float ax = 2.f / 1e6f * (-75.f + 100.f);
    EXPECT_NEAR(node->getLocalPosition().x, -25.f - 0.1f * 16.f + ax * 128.f, 1e-3);
    const float aa = 2.f / 1e6f * (0.5f - 1.5f + 2.f);
    EXPECT_NEAR(node->getAngle(), 1.5f - 0.002f * 16.f + aa * 128.f, 1e-5);

    for (const char* call : {"node.moveTo(0, vec3f(1, 2, 3), None)", "node.angleTo(0, 3, None)"})
    {
        SCOPED_TRACE(call);
        node->setLinearSpeed(gx::vec3f(5.f, 5.f, 5.f));
        node->setAngularSpeed(5.f);
        ASSERT_TRUE(run(call));
        const bool move = std::string(call).find("moveTo") != std::string::npos;
        EXPECT_EQ(move ? node->getLinearSpeed().x : node->getAngularSpeed(), 0.f);
        EXPECT_EQ(eval("node.isActivate()"), "True");
    }
}

// velocityTo of no speed completes at the first update where the node is; with a speed it runs on at
// speed × dir per millisecond until stopped, and accMoveTo started after it leaves at that speed and
// arrives at its target at its time.
TEST_F(TweenTest, VelocityToAndTheAcceleratedMoveAfterIt)
{
    node->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    ASSERT_TRUE(run("node.velocityTo(0, vec3f(1, 0, 0), cb)"));
    frame();
    EXPECT_EQ(node->getLocalPosition(), gx::vec3f(10.f, 20.f, 0.f));
    EXPECT_EQ(heard(), "[(True, 1, True)]");

    ASSERT_TRUE(run("node.velocityTo(0.5, vec3f(0, 1, 0), cb)"));
    EXPECT_EQ(node->getLinearSpeed(), gx::vec3f(0.f, 0.5f, 0.f));
    frames(10, 100.f);
    EXPECT_VEC3_NEAR(node->getLocalPosition(), 10.f, 520.f, 0.f);
    EXPECT_EQ(heard(), "[]");

    ASSERT_TRUE(run("node.accMoveTo(1, vec3f(10, 1000, 0), cb)"));
    EXPECT_EQ(heard(), "[(True, 2, False)]");
    EXPECT_EQ(node->getLinearSpeed(), gx::vec3f(0.f, 0.f, 0.f));
    // start + V · t + a · t² / 2 with V = 0.5 and a = 2 / D² · (480 − D · 0.5).
    frame(100.f);
    const float a = 2.f / 1e6f * (480.f - 500.f);
    EXPECT_NEAR(node->getLocalPosition().y, 520.f + 50.f + a * 5000.f, 1e-3);
    frames(9, 100.f);
    EXPECT_NEAR(node->getLocalPosition().y, 1000.f, 1e-2);
    EXPECT_EQ(heard(), "[]");
    frame(1.f);
    EXPECT_EQ(node->getLocalPosition(), gx::vec3f(10.f, 1000.f, 0.f));
    EXPECT_EQ(heard(), "[(True, 3, True)]");
}

// At half time the curves are where their formulas put them: the Bézier curves of the start, the
// control points and the end, the line of angleTo and the parabola of accAngleTo.
TEST_F(TweenTest, TheCurvesAtHalfTime)
{
    node->setLocalPosition(gx::vec3f(0.f, 0.f, 0.f));
    ASSERT_TRUE(run("node.bezier2To(1, vec3f(100, 0, 0), vec3f(50, 100, 0), None)"));
    frames(2, 250.f);
    // u² · S + 2 s u · C + s² · E with s = u = 0.5.
    EXPECT_VEC3_NEAR(node->getLocalPosition(), 50.f, 50.f, 0.f);

    node->setLocalPosition(gx::vec3f(0.f, 0.f, 0.f));
    ASSERT_TRUE(run("node.bezier3To(1, vec3f(80, 0, 0), vec3f(0, 40, 0), vec3f(80, 40, 8), None)"));
    // A quarter of the way the weights are 27/64, 27/64, 9/64 and 1/64: the control points count in order.
    frame(250.f);
    EXPECT_VEC3_NEAR(node->getLocalPosition(), 12.5f, 22.5f, 1.125f);
    frame(250.f);
    // S/8 + 3/8 · C1 + 3/8 · C2 + E/8.
    EXPECT_VEC3_NEAR(node->getLocalPosition(), 40.f, 30.f, 3.f);

    node->setAngle(1.f);
    ASSERT_TRUE(run("node.angleTo(1, 3, None)"));
    frames(2, 250.f);
    EXPECT_NEAR(node->getAngle(), 2.f, 1e-5);

    node->setAngularSpeed(0.f);
    node->stopAllAffectors();
    ASSERT_TRUE(run("node.accAngleTo(1, 4, None)"));
    frames(2, 250.f);
    // From 2 at no speed: a = 2 / D² · 2, so a · t² / 2 at t = D / 2 is a quarter of the way.
    EXPECT_NEAR(node->getAngle(), 2.5f, 1e-5);
}

// colorTo to the colour the node has runs its whole second; alphaTo keeps red, green and blue; scaleTo
// goes to its scale; the stop of each kind tells the running callback False, and the stops of movement
// and rotation leave no speed.
TEST_F(TweenTest, ColourScaleAndTheStops)
{
    node->setLocalColor(ColourValue(0.2f, 0.4f, 0.6f, 1.f));
    ASSERT_TRUE(run("node.colorTo(1, Color(0.2, 0.4, 0.6, 1), cb)"));
    frames(62);
    EXPECT_EQ(heard(), "[]");
    frame();
    EXPECT_EQ(heard(), "[(True, 1, True)]");

    ASSERT_TRUE(run("node.alphaTo(1, 0.5, cb)"));
    frames(2, 250.f);
    const ColourValue& colour = node->getLocalColor();
    EXPECT_NEAR(colour.getR(), 0.2f, 1e-6);
    EXPECT_NEAR(colour.getG(), 0.4f, 1e-6);
    EXPECT_NEAR(colour.getB(), 0.6f, 1e-6);
    EXPECT_NEAR(colour.getA(), 0.75f, 1e-6);

    ASSERT_TRUE(run("node.scaleTo(1, vec3f(3, 3, 1), cb)"));
    frames(2, 250.f);
    EXPECT_VEC3_NEAR(node->getScale(), 2.f, 2.f, 1.f);

    ASSERT_TRUE(run("node.moveTo(1, vec3f(100, 0, 0), cb)\n"
                    "node.angleTo(1, 2, cb)\n"));
    EXPECT_NE(node->getLinearSpeed(), gx::vec3f(0.f, 0.f, 0.f));
    EXPECT_NE(node->getAngularSpeed(), 0.f);
    const struct
    {
        const char* stop;
        const char* said;
    } stops[] = {
        {"node.colorStop()", "[(True, 2, False)]"},
        {"node.scaleStop()", "[(True, 3, False)]"},
        {"node.moveStop()", "[(True, 4, False)]"},
        {"node.angleStop()", "[(True, 5, False)]"},
    };
    for (const auto& row : stops)
    {
        SCOPED_TRACE(row.stop);
        ASSERT_TRUE(run(row.stop));
        EXPECT_EQ(heard(), row.said);
    }
    EXPECT_EQ(node->getLinearSpeed(), gx::vec3f(0.f, 0.f, 0.f));
    EXPECT_EQ(node->getAngularSpeed(), 0.f);
    EXPECT_FALSE(node->hasAffectors());
    frame();
    EXPECT_EQ(heard(), "[]");
}

// A shape's percent visibility follows setPercentVisibilityTo, and its stop tells False.
TEST_F(TweenTest, PercentVisibilityOfAShape)
{
    FactoryDefault<ResourceImageSolid> images;
    auto* image = static_cast<ResourceImageSolid*>(images.createObject());
    image->setServiceProvider(kernel.provider());
    auto* sprite = kernel.make<Sprite>("Sprite", "sprite");
    ASSERT_NE(sprite, nullptr);
    sprite->setImageResource(image);
    ASSERT_TRUE(scene->addChildren(sprite));
    ASSERT_TRUE(sprite->isActivate()) << kernel.errors();
    kernel.give("sprite", sprite);

    ASSERT_TRUE(run("def scb(n, id, end):\n"
                    "    heard.append((n is sprite, id, end))\n"
                    "sprite.setPercentVisibilityTo(1, vec4f(0.5, 0, 1, 0.25), scb)"));
    frames(2, 250.f);
    const gx::vec4f& half = sprite->getPercentVisibility();
    EXPECT_NEAR(half.x, 0.25f, 1e-6);
    EXPECT_NEAR(half.z, 0.5f, 1e-6);
    EXPECT_NEAR(half.w, 0.125f, 1e-6);
    ASSERT_TRUE(run("sprite.setPercentVisibilityStop()"));
    EXPECT_EQ(heard(), "[(True, 1, False)]");
    EXPECT_EQ(sprite->getPercentVisibility().x, half.x);

    ASSERT_TRUE(run("sprite.setPercentVisibilityTo(0.5, vec4f(1, 1, 1, 1), None)"));
    frames(3, 250.f);
    EXPECT_EQ(sprite->getPercentVisibility().y, 1.f);
    sprite->destroy();
    image->destroy();
}

// scaleTo with a zero component logs its line and answers 0, the running scale tween going on; any
// tween on an inactive node answers 0 and stops nothing, nor resets a speed.
TEST_F(TweenTest, RefusedTweensChangeNothing)
{
    ASSERT_TRUE(run("node.scaleTo(1, vec3f(2, 2, 2), cb)"));
    kernel.logger().clear();
    ASSERT_TRUE(run("refused = node.scaleTo(1, vec3f(1, 0, 1), cb)"));
    EXPECT_EQ(eval("refused"), "0");
    EXPECT_TRUE(NodeScriptKernel::contains(kernel.errors(), "Node::scaleTo node scale xyz not zero! (1.000000 0.000000 1.000000)"))
        << kernel.errors();
    EXPECT_EQ(heard(), "[]");
    frames(63);
    EXPECT_EQ(heard(), "[(True, 1, True)]");
    EXPECT_EQ(node->getScale(), gx::vec3f(2.f, 2.f, 2.f));

    // One running affector of each tween kind on a node that is not active.
    Node* idle = kernel.make("Node", "idle");
    ASSERT_NE(idle, nullptr);
    ASSERT_FALSE(idle->isActivate());
    kernel.give("idle", idle);
    for (uint32_t type = 0; type != 5; ++type)
    {
        ListAffector* affector = kernel.affector();
        affector->initialize(kernel.provider(), nullptr, type);
        ASSERT_NE(idle->addAffector(affector), 0u);
    }
    idle->setLinearSpeed(gx::vec3f(1.f, 2.f, 3.f));
    idle->setAngularSpeed(4.f);
    ASSERT_TRUE(run("answers = [idle.moveTo(1, vec3f(1, 1, 1), cb), idle.velocityTo(1, vec3f(1, 0, 0), cb),\n"
                    "    idle.accMoveTo(1, vec3f(1, 1, 1), cb), idle.bezier2To(1, vec3f(1, 1, 1), vec3f(0, 0, 0), cb),\n"
                    "    idle.bezier3To(1, vec3f(1, 1, 1), vec3f(0, 0, 0), vec3f(0, 0, 0), cb), idle.angleTo(1, 1, cb),\n"
                    "    idle.accAngleTo(1, 1, cb), idle.scaleTo(1, vec3f(2, 2, 2), cb),\n"
                    "    idle.colorTo(1, Color(0, 0, 0, 0), cb), idle.alphaTo(1, 0.5, cb)]\n"));
    EXPECT_EQ(eval("answers"), "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
    EXPECT_EQ(heard(), "[]");
    EXPECT_EQ(idle->getLinearSpeed(), gx::vec3f(1.f, 2.f, 3.f));
    EXPECT_EQ(idle->getAngularSpeed(), 4.f);
    size_t running = 0;
    idle->getAffectors().foreach ([&running](Affector*) { ++running; });
    EXPECT_EQ(running, 5u);
    idle->stopAllAffectors();
}

// A completion callback that destroys its own node, one that starts a new tween on it, and a stop
// callback that destroys the node under the tween that stops it, all run clean: the new tween runs, the
// destroyed node is gone, and the tween whose stop destroyed its node answers 0.
TEST_F(TweenTest, CallbacksThatDestroyTheNodeOrStartANewTween)
{
    ASSERT_TRUE(run("def again(n, id, end):\n"
                    "    heard.append(('again', id, end))\n"
                    "    if id == 1:\n"
                    "        heard.append(n.moveTo(1, vec3f(0, 0, 0), again))\n"
                    "def destroying(n, id, end):\n"
                    "    heard.append(('destroying', id, end))\n"
                    "    Ostrel.destroyNode(n)\n"));
    ASSERT_TRUE(run("node.moveTo(0.016, vec3f(10, 0, 0), again)"));
    frame(32.f);
    EXPECT_EQ(heard(), "[('again', 1, True), 2]");
    EXPECT_TRUE(node->hasAffectors());
    frames(63);
    EXPECT_EQ(heard(), "[('again', 2, True)]");
    EXPECT_EQ(node->getLocalPosition(), gx::vec3f(0.f, 0.f, 0.f));

    Node* mortal = kernel.make("Node", "mortal");
    ASSERT_TRUE(scene->addChildren(mortal));
    kernel.give("mortal", mortal);
    NodeWeak kept(mortal);
    ASSERT_TRUE(run("mortal.moveTo(0.016, vec3f(10, 0, 0), destroying)\nmortal = None"));
    frame(32.f);
    EXPECT_EQ(heard(), "[('destroying', 1, True)]");
    // Destroyed in its own update: released where it is, as the node core parks such nodes.
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isActivate());
    frame();

    // The nodes whose stop destroys them are layers, allocated one by one, so that a node freed under the
    // stop's walk or the speed reset after it is memory the sanitizer sees freed.
    const struct
    {
        const char* calls;
        const char* said;
    } stops[] = {
        {"other.moveTo(1, vec3f(10, 0, 0), destroying)\nanswer = other.moveTo(1, vec3f(0, 10, 0), cb)\n",
         "[('destroying', 1, False)]"},
        {"other.moveTo(1, vec3f(10, 0, 0), destroying)\nother.moveStop()\nanswer = 0\n",
         "[('destroying', 1, False)]"},
        {"other.angleTo(1, 2, destroying)\nother.angleStop()\nanswer = 0\n", "[('destroying', 1, False)]"},
    };
    for (const auto& row : stops)
    {
        SCOPED_TRACE(row.calls);
        Node* other = kernel.layer("other");
        ASSERT_TRUE(scene->addChildren(other));
        ASSERT_TRUE(other->isActivate());
        kernel.give("other", other);
        ASSERT_TRUE(run(row.calls));
        EXPECT_EQ(eval("answer"), "0");
        EXPECT_EQ(heard(), row.said);
        EXPECT_FALSE(other->hasAffectors());
        ASSERT_TRUE(run("other = None"));
        frame();
        EXPECT_EQ(heard(), "[]");
    }
}
} // namespace
} // namespace Ostrel::Tests
