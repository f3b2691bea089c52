// The script classes of the node and its mixins over real nodes of the scene graph, the real script
// service and real scripts (the class tree is the golden list's): one script object per node, upcasts to every base, the plain
// methods, the native event-listener registration with the global handlers it binds, affector callbacks
// and the object of a destroyed node; the relations and affectors that scripts must not be able to give.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/NodeTestKernel.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptClassWrapper.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptAPI/ScriptResourceApi.h"
#include "Nodes/Window.h"
#include "ScriptTestKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Module functions that hand nodes and affectors to scripts and take each class of the tree back.
struct Probe
{
    // Tells a refused argument, which leaves the count alone, from a None that arrives as a null
    // pointer.
    int calls = 0;
    // Kept untyped so that the bare address of any base can be compared, whatever class it was
    // taken as.
    const void* got = nullptr;
    Node* node = nullptr;
    Affector* affector = nullptr;

    // The parameter type of each wrapper below decides which conversion the script's argument goes
    // through. Storing the result as a plain pointer keeps the address of that very base, with no
    // cast back to the node.
    template <class T> void take(T* object)
    {
        ++calls;
        got = object;
    }
    void takeNode(Node* object) { take(object); }
    void takeScriptable(Scriptable* object) { take(object); }
    void takeIdentity(Identity* object) { take(object); }
    void takeTransformation(Transformation3D* object) { take(object); }
    void takeColorable(Colorable* object) { take(object); }
    void takeResource(Resource* object) { take(object); }
    void takeRenderable(Renderable* object) { take(object); }
    void takeGlobalHandleAdapter(GlobalHandleAdapter* object) { take(object); }
    void takeAffectorable(Affectorable* object) { take(object); }
    void takeAffector(Affector* object) { take(object); }
    // Answers whatever the test last put in the field, so the field has to be set before the
    // script calls this.
    Node* giveNode() { return node; }
    Window* window = nullptr;
    Window* giveWindow() { return window; }
    // The same node handed out as one of its bases, which takes the mixin's own conversion instead
    // of the node's.
    Transformation3D* giveTransformation() { return node; }
    Affector* giveAffector() { return affector; }
};

// An affector that finishes at its first step when told to, and tells its callback about its target.
class TellingAffector final : public Affector
{
public:
    // Must be set before the affector completes or is stopped, since both dereference it.
    Node* target = nullptr;
    bool finishes = false;

    // True ends the affector at its first step, false keeps it running until something stops it.
    bool affect(float) override { return finishes; }
    // The callback hears the target's script object, the affector's id and whether it ran to its
    // end: (hero, 1, True) here, and False as the last value from stop.
    void complete() override { call_(target->getEmbed(), true); }
    void stop() override { call_(target->getEmbed(), false); }
};

// Tests make a node with scripted(), act on it through run() or eval(), and then compare the C++
// node or what the probe caught. Script code shares one main dictionary within a test, so names
// such as hero and heard carry over from one run to the next.
class NodeClasses : public testing::Test
{
protected:
    void SetUp() override
    {
        ServiceProviderInterface* provider = kernel.provider();
        // The classes are registered first, as the probe functions below take and return them.
        ASSERT_TRUE(registerNodeApi(provider));
        Probe* p = &probe;
        // The functions are bound to the fixture's own probe by pointer, so what a script passes
        // can be read from the test body right after the call.
        Sapline::def_functor("takeNode", p, &Probe::takeNode, nullptr);
        Sapline::def_functor("takeScriptable", p, &Probe::takeScriptable, nullptr);
        Sapline::def_functor("takeIdentity", p, &Probe::takeIdentity, nullptr);
        Sapline::def_functor("takeTransformation", p, &Probe::takeTransformation, nullptr);
        Sapline::def_functor("takeColorable", p, &Probe::takeColorable, nullptr);
        Sapline::def_functor("takeResource", p, &Probe::takeResource, nullptr);
        Sapline::def_functor("takeRenderable", p, &Probe::takeRenderable, nullptr);
        Sapline::def_functor("takeGlobalHandleAdapter", p, &Probe::takeGlobalHandleAdapter, nullptr);
        Sapline::def_functor("takeAffectorable", p, &Probe::takeAffectorable, nullptr);
        Sapline::def_functor("takeAffector", p, &Probe::takeAffector, nullptr);
        Sapline::def_functor("giveNode", p, &Probe::giveNode, nullptr);
        Sapline::def_functor("giveWindow", p, &Probe::giveWindow, nullptr);
        Sapline::def_functor("giveTransformation", p, &Probe::giveTransformation, nullptr);
        Sapline::def_functor("giveAffector", p, &Probe::giveAffector, nullptr);
        ASSERT_TRUE(kernel.defineCheck());
        // A star import copies the names the module holds at that moment, so it comes after the
        // registrations. The list collects what handlers and callbacks hear.
        ASSERT_TRUE(run("from Ostrel import *\nheard = []\n"));
    }

    // A node of the type "Node", handed to the script as `name`.
    RecordingNode* scripted(const char* name)
    {
        RecordingNode* made = kernel.node(name);
        // The type name selects the script class, so it has to be set before the node is converted
        // for the first time.
        made->setType(kernel.str("Node"));
        // The probe keeps the node made last; a test that wants an earlier one handed out again
        // must set it back.
        probe.node = made;
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(run(std::string(name) + " = giveNode()")) << errors();
        return made;
    }

    bool run(const std::string& code) const { return kernel.run(code); }
    std::string eval(const std::string& code) const { return kernel.eval(code); }
    std::string errors() const { return kernel.textAt(LM_ERROR); }
    // Runs a statement that must fail and answers the error log of it.
    std::string failing(const std::string& code)
    {
        // Clearing first means the text returned can only come from this statement.
        kernel.logger().clear();
        EXPECT_FALSE(run(code)) << code;
        return errors();
    }
    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    NodeTestKernelOn<ScriptTestKernel> kernel;
    Probe probe;
};

} // namespace

// No script object of a trap exists (the class has no cast and refuses construction), so calling "pick"
// of the class on anything else is the one call a script can make: the method refuses the object before
// any engine code runs.
TEST_F(NodeClasses, PickOfTheTrapClassRefusesObjectsThatAreNoTrap)
{
    scripted("hero");
    // One object of another engine class and one plain Python value. Both are spliced into the
    // source as text.
    for (const char* object : {"hero", "7"})
    {
        SCOPED_TRACE(object);
        const std::string log = failing(std::string("MousePickerTrap.pick(") + object + ", (1.0, 2.0), None)");
        EXPECT_TRUE(contains(log, "TypeError: descriptor 'pick' for 'MousePickerTrap' objects doesn't apply"))
            << log;
        // The failed run must leave no Python error pending, or it would surface in some later,
        // unrelated call.
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
    // Subclassing must not get round the refusal. Whether the class statement or the construction
    // raises, made ends up False; an exception other than RuntimeError would fail the run itself.
    EXPECT_TRUE(run("try:\n"
                    "    class Trap(MousePickerTrap):\n"
                    "        pass\n"
                    "    Trap()\n"
                    "    made = True\n"
                    "except RuntimeError:\n"
                    "    made = False\n"
                    "check(not made)\n"))
        << errors();
}

TEST_F(NodeClasses, ANodeIsOneObjectOfTheClassItsTypeNames)
{
    RecordingNode* hero = scripted("hero");
    probe.node = hero;
    // Identity is checked with "is": the second conversion has to find the object of the first.
    // The negative loop guards against a class tree so wide that every isinstance check would
    // pass.
    EXPECT_TRUE(run("again = giveNode()\n"
                    "check(again is hero)\n"
                    "check(type(hero) is Node)\n"
                    "for base in (Scriptable, Identity, Transformation3D, Colorable, Resource, Renderable,\n"
                    "             GlobalHandleAdapter, Affectorable):\n"
                    "    check(isinstance(hero, base), base)\n"
                    "for other in (Affector, Reference, ResourceReference, Task):\n"
                    "    check(not isinstance(hero, other), other)\n"
                    "check(hero.getName() == 'hero' and hero.getType() == 'Node')\n"))
        << errors();
    // The node's own record of its script object is the very object the script holds under that
    // name.
    EXPECT_EQ(hero->getEmbed(), Sapline::dict_getstring(kernel.mainDict(), "hero"));
    // Nodes that methods answer are the same objects; null is None.
    RecordingNode* child = scripted("child");
    EXPECT_TRUE(run("check(hero.addChildren(child))\n"
                    "check(child.getParent() is hero)\n"
                    "check(hero.findChildren('child', False) is child)\n"
                    "check(hero.getParent() is None)\n"
                    "check(hero.findChildren('nobody', True) is None)\n"))
        << errors();
    EXPECT_EQ(child->getParent(), hero);
    // The plain cast of a mixin makes a new object at every conversion.
    probe.node = hero;
    // Both wrappers reach the same node, so a position set through hero is read through t2.
    EXPECT_TRUE(run("t1 = giveTransformation()\nt2 = giveTransformation()\n"
                    "check(t1 is not t2 and t1 is not hero and type(t1) is Transformation3D)\n"
                    "hero.setLocalPosition((4, 5, 6))\n"
                    "check(tuple(t2.getLocalPosition()) == (4, 5, 6))\n"))
        << errors();
}

TEST_F(NodeClasses, UpcastsGiveTheEngineOwnPointerOfEachBase)
{
    RecordingNode* hero = scripted("hero");
    Node* node = hero;
    struct Case
    {
        const char* function;
        const void* expected;
    };
    // With several bases, each one can lie at its own offset inside the node. static_cast gives
    // the address the engine would use, which a reinterpreted node pointer would miss for any base
    // not at offset zero.
    const Case cases[] = {
        {"takeNode", node},
        {"takeScriptable", static_cast<Scriptable*>(node)},
        {"takeIdentity", static_cast<Identity*>(node)},
        {"takeTransformation", static_cast<Transformation3D*>(node)},
        {"takeColorable", static_cast<Colorable*>(node)},
        {"takeResource", static_cast<Resource*>(node)},
        {"takeRenderable", static_cast<Renderable*>(node)},
        {"takeGlobalHandleAdapter", static_cast<GlobalHandleAdapter*>(node)},
        {"takeAffectorable", static_cast<Affectorable*>(node)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        // A second pass catches a conversion that is right only the first time.
        for (int pass = 0; pass != 2; ++pass)
        {
            // Reset so that a call that never arrives cannot pass on the address left by the pass
            // before.
            probe.got = nullptr;
            EXPECT_TRUE(run(std::string(c.function) + "(hero)")) << errors();
            EXPECT_EQ(probe.got, c.expected);
        }
        // Starts from a non-null address, so the null found afterwards proves that None reached
        // the function.
        probe.got = node;
        EXPECT_TRUE(run(std::string(c.function) + "(None)"));
        EXPECT_EQ(probe.got, nullptr);
    }
    // A node is no affector: the converter's text, then the call's, and the function is not called.
    probe.calls = 0;
    const std::string log = failing("takeAffector(hero)");
    EXPECT_TRUE(contains(log, "invalid extract ")) << log;
    EXPECT_TRUE(contains(log, "invalid method call 'takeAffector'")) << log;
    EXPECT_EQ(probe.calls, 0);
}

TEST_F(NodeClasses, MethodsReachTheNodeAndValueResultsAreCopies)
{
    RecordingNode* hero = scripted("hero");
    EXPECT_TRUE(run("hero.setLocalPosition((1, 2, 3))\n"
                    "p = hero.getLocalPosition()\n"
                    "p.x = 9\n"
                    "check(hero.getLocalPosition().x == 1)\n"
                    "hero.setOrigin((1, 1, 0))\nhero.setCoordinate((2, 0, 0))\nhero.translate((1, 0, 0))\n"
                    "check(hero.getScale().x == 1)\n"
                    "hero.setAngle(1.5)\n"
                    "check(hero.getRotateX() == 1.5)\n"
                    "hero.setRotateX(7.0)\n"
                    "check(hero.getAngle() == hero.getRotateX())\n"
                    "hero.setRotateY(0.25)\nhero.setRotateZ(0.5)\n"
                    "hero.setLocalColor(Color(1, 0, 0, 1))\n"
                    "c = hero.getLocalColor()\n"
                    "c.g = 1.0\n"
                    "check(hero.getLocalColor().g == 0)\n"
                    "hero.setLocalAlpha(0.5)\nhero.setPersonalColor(Color(0, 0, 1, 1))\n"
                    "hero.setPersonalAlpha(0.25)\n"
                    "hero.hide(True)\nhero.localHide(True)\n"
                    "hero.enableGlobalMouseEvent(True)\nhero.enableGlobalKeyEvent(True)\n"))
        << errors();
    // The steps were (1, 2, 3), then a translation by (1, 0, 0). The 9 written into the copy p
    // never reached the node.
    EXPECT_EQ(hero->getLocalPosition(), gx::vec3f(2.f, 2.f, 3.f));
    EXPECT_EQ(hero->getOrigin(), gx::vec3f(1.f, 1.f, 0.f));
    EXPECT_EQ(hero->getCoordinate(), gx::vec3f(2.f, 0.f, 0.f));
    // 7.0 is more than a full turn in radians, so it is compared with its normalized form, while
    // the 1.5 set earlier read back unchanged.
    EXPECT_FLOAT_EQ(hero->getRotateX(), Transformation3D::normalizeAngle(7.f));
    EXPECT_FLOAT_EQ(hero->getRotateY(), 0.25f);
    EXPECT_FLOAT_EQ(hero->getRotateZ(), 0.5f);
    // Setting the alpha replaces only the fourth component: (1, 0, 0, 1) becomes (1, 0, 0, 0.5).
    // Green is still 0 because c was a copy.
    EXPECT_EQ(hero->getLocalColor(), ColourValue(1.f, 0.f, 0.f, 0.5f));
    EXPECT_EQ(hero->getPersonalColor(), ColourValue(0.f, 0.f, 1.f, 0.25f));
    EXPECT_TRUE(hero->isHide());
    EXPECT_TRUE(hero->isLocalHide());
    EXPECT_TRUE(hero->isEnableGlobalMouseEvent());
    EXPECT_TRUE(hero->isEnableGlobalKeyEvent());
    EXPECT_TRUE(run("check(hero.getLocalAlpha() == 0.5 and hero.getPersonalAlpha() == 0.25)\n"
                    "check(hero.getPersonalColor().b == 1)\n"
                    "check(hero.isHide() and hero.isLocalHide())\n"
                    "hero.hide(False)\nhero.localHide(False)\n"
                    "hero.resetTransformation()\n"
                    "check(hero.getLocalPosition().x == 0 and hero.getAngle() == 0)\n"))
        << errors();
    EXPECT_FALSE(hero->isHide());
    EXPECT_EQ(hero->getLocalPosition(), gx::vec3f(0.f, 0.f, 0.f));

    // Children and searches.
    RecordingNode* first = scripted("first");
    scripted("second");
    scripted("third");
    // The list grows as [second], then [first, second], then [first, third, second]:
    // addChildrenAfter(third, second) places third directly ahead of second. A node does not count
    // as its own child, even in a recursive search.
    EXPECT_TRUE(run("check(hero.emptyChild())\n"
                    "check(hero.addChildren(second))\n"
                    "check(hero.addChildrenFront(first))\n"
                    "check(hero.addChildrenAfter(third, second))\n"
                    "check(not hero.emptyChild())\n"
                    "check(hero.hasChildren('third', False) and not hero.hasChildren('hero', True))\n"
                    "second.setTag('gold')\n"
                    "check(hero.findTag('gold') is second)\n"))
        << errors();
    std::vector<std::string> order;
    hero->getChildren().foreach ([&order](Node* child) { order.push_back(child->getName().c_str()); });
    EXPECT_EQ(order, (std::vector<std::string>{"first", "third", "second"}));
    // The recursion flag has no default in scripts; the message gives the number of arguments
    // passed, then the number expected.
    const std::string log = failing("hero.findChildren('first')");
    EXPECT_TRUE(contains(log, "invalid method call args is not equal 1 != 2 in 'findChildren'")) << log;
    // Covers the three ways a child leaves: by itself, through its parent, and with all the rest.
    // Only first remains for the last call.
    EXPECT_TRUE(run("third.removeFromParent()\nhero.removeChildren(second)\n"
                    "check(third.getParent() is None and second.getParent() is None)\n"
                    "hero.removeAllChild()\ncheck(hero.emptyChild())\n"))
        << errors();
    // Removing all children must also clear the parent pointer on the child's side.
    EXPECT_EQ(first->getParent(), nullptr);

    // World position and colour through the parent; the colour is a copy.
    EXPECT_TRUE(run("hero.addChildren(first)\n"
                    "hero.setLocalPosition((10, 0, 0))\nfirst.setLocalPosition((1, 2, 0))\n"
                    "w = first.getWorldPosition()\n"
                    "check((w.x, w.y) == (11, 2), (w.x, w.y))\n"
                    "first.setWorldPosition((0, 0, 0))\n"
                    "check(first.getLocalPosition().x == -10)\n"
                    "hero.setLocalColor(Color(0.5, 0.5, 0.5, 1))\n"
                    "world = first.getWorldColor()\n"
                    "check(world.r == 0.5)\n"
                    "world.r = 1.0\n"
                    "check(first.getWorldColor().r == 0.5)\n"))
        << errors();

    // Life cycle: activation reaches the children, the update runs the node's own hook, freezing stops it.
    kernel.journal.clear();
    // Of the two updates only the one before the freeze may reach the hooks. The child is never
    // updated directly, so its journal entry shows that the parent passes the update on.
    EXPECT_TRUE(run("check(hero.enable() and hero.isEnable() and hero.isActivate())\n"
                    "check(first.isActivate() and hero.isCompile())\n"
                    "hero.update(0.0, 16.0)\n"
                    "hero.freeze(True)\ncheck(hero.isFreeze())\n"
                    "hero.update(16.0, 16.0)\n"
                    "hero.freeze(False)\n"
                    "hero.disable()\n"
                    "check(not hero.isEnable() and not hero.isActivate() and not first.isActivate())\n"))
        << errors();
    // One entry each for two calls: the frozen update reached neither the node nor its child.
    EXPECT_EQ(std::count(kernel.journal.begin(), kernel.journal.end(), "hero:update"), 1);
    EXPECT_EQ(std::count(kernel.journal.begin(), kernel.journal.end(), "first:update"), 1);
}

TEST_F(NodeClasses, SetEventListenerTakesTheKeywordsOfTheCall)
{
    RecordingNode* hero = scripted("hero");
    ASSERT_TRUE(run("def press(*args):\n    heard.append(args)\n"));
    // A keyword that names no event is passed over without failing the call, and the valid one
    // beside it is still bound.
    EXPECT_EQ(eval("hero.setEventListener(onGlobalHandleKeyEvent=press, onSomethingElse=press)"), "None");
    EXPECT_TRUE(hero->hasEvent(EVENT_GLOBAL_KEY));
    EXPECT_FALSE(hero->hasEvent(EVENT_GLOBAL_MOUSE_MOVE));
    // Without keywords: the line, and the bindings stay.
    for (const char* call : {"hero.setEventListener()", "hero.setEventListener(press, 2)"})
    {
        SCOPED_TRACE(call);
        // Cleared on each turn, so the second call has to log its own line.
        kernel.logger().clear();
        EXPECT_EQ(eval(call), "None");
        EXPECT_TRUE(contains(errors(), "Node hero setEventListener wait kwds")) << errors();
        EXPECT_TRUE(hero->hasEvent(EVENT_GLOBAL_KEY));
    }
    // None unbinds only the event it is given for; the mouse binding made just before stays.
    EXPECT_TRUE(run("hero.setEventListener(onGlobalHandleMouseMove=press)\n"
                    "hero.setEventListener(onGlobalHandleKeyEvent=None)\n"));
    EXPECT_FALSE(hero->hasEvent(EVENT_GLOBAL_KEY));
    EXPECT_TRUE(hero->hasEvent(EVENT_GLOBAL_MOUSE_MOVE));
    EXPECT_TRUE(run("hero.removeEventListener()\n"));
    EXPECT_FALSE(hero->hasEvent(EVENT_GLOBAL_MOUSE_MOVE));
}

TEST_F(NodeClasses, GlobalHandlersHearTheNodeAndTheEvent)
{
    RecordingNode* hero = scripted("hero");
    // One recorder for all handlers, with its name put first, so both the order and the routing
    // can be read from a single list.
    ASSERT_TRUE(run("def named(name):\n"
                    "    return lambda *args: heard.append((name,) + args)\n"
                    "hero.setEventListener(onGlobalHandleMouseButtonEvent=named('button'),\n"
                    "                      onGlobalHandleMouseButtonEventBegin=named('begin'),\n"
                    "                      onGlobalHandleMouseButtonEventEnd=named('end'),\n"
                    "                      onGlobalHandleMouseMove=named('move'),\n"
                    "                      onGlobalHandleKeyEvent=named('key'))\n"));
    const gx::vec2f point(5.f, 6.f);
    // The arguments vary between calls, so a handler that is given another event's values shows up
    // in the comparison below.
    hero->handleGlobalMouseButtonEventBegin(2, point, 1, true);
    hero->handleGlobalMouseButtonEvent(2, point, 1, true);
    hero->handleGlobalMouseButtonEventEnd(2, point, 0, false);
    hero->handleGlobalMouseMove(3, point, 1.5f, -2.f, 4);
    hero->handleGlobalKeyEvent(point, 65, 97, true);
    hero->handleGlobalKeyEvent(point, 65, 0, false);
    EXPECT_EQ(eval("[h[0] for h in heard if h[1] is hero]"),
              "['begin', 'button', 'end', 'move', 'key', 'key']");
    // Entries are cut after the name and the node. The point is not among the script arguments:
    // begin gets (2, 1, True) from button 2, the point, 1 and true.
    EXPECT_EQ(
        eval("[h[2:] for h in heard]"),
        "[(2, 1, True), (2, 1, True), (2, 0, False), (3, 1.5, -2.0, 4), (65, 97, True), (65, 0, False)]");
    EXPECT_EQ(errors(), "");

    // A handler that removes every binding of its node, and answers what it must not, finishes its call.
    ASSERT_TRUE(run("hero.setEventListener(onGlobalHandleKeyEvent=lambda node, *rest: "
                    "(node.removeEventListener(), 1)[1])\n"));
    // The function has to outlive its binding until the call is over, since its return value is
    // still checked and its name still goes into the log.
    hero->handleGlobalKeyEvent(point, 66, 98, true);
    EXPECT_FALSE(hero->hasEvent(EVENT_GLOBAL_KEY));
    EXPECT_TRUE(contains(errors(), "Eventable: 'onGlobalKey' '<function <lambda> at ")) << errors();
    EXPECT_TRUE(contains(errors(), "' must return 'None', but return '1'")) << errors();
    // Unbound: nothing more is heard.
    hero->handleGlobalMouseMove(3, point, 0.f, 0.f, 0);
    // The six entries from before. Removing the listener unbound the mouse move too, although the
    // key handler did it.
    EXPECT_EQ(eval("len(heard)"), "6");
}

TEST_F(NodeClasses, AffectorCallbacksHearTheNodeTheIdAndTheEnd)
{
    RecordingNode* hero = scripted("hero");
    // Counts the affectors still alive. It is local to the test, so each one must be gone before
    // the body ends.
    FactoryDefault<TellingAffector> factory;
    ASSERT_TRUE(run("def told(*args):\n    heard.append(args)\n"));
    PyObject* told = Sapline::dict_getstring(kernel.mainDict(), "told");
    // Builds an affector with the given callback and sets its target by hand, as the callback
    // reports that node.
    auto make = [&](PyObject* callback, bool finishes)
    {
        auto* made = static_cast<TellingAffector*>(factory.createObject());
        made->initialize(kernel.provider(), callback, 0);
        made->target = hero;
        made->finishes = finishes;
        return made;
    };
    ASSERT_TRUE(hero->enable());
    probe.affector = make(told, true);
    // Unlike nodes, affectors get a new script object at each conversion. The answer of
    // addAffector is the id, counting up from 1 on this node.
    EXPECT_TRUE(run("one = giveAffector()\ncheck(giveAffector() is not one and type(one) is Affector)\n"
                    "check(hero.addAffector(one) == 1)\n"))
        << errors();
    probe.affector = make(told, false);
    EXPECT_EQ(eval("hero.addAffector(giveAffector())"), "2");
    // A callback of None still goes through stop, but nothing may be called or recorded.
    probe.affector = make(Sapline::get_none(), false);
    EXPECT_EQ(eval("hero.addAffector(giveAffector())"), "3");
    // The script's wrapper is dropped before the update that finishes and releases the affector
    // behind it.
    ASSERT_TRUE(run("del one\n"));
    // The first finishes at the update, the others are stopped by the deactivation; None is not called.
    hero->update(0.f, 16.f);
    // Only the finishing affector has reported so far; the one with id 2 shares the callback but
    // is still running.
    EXPECT_EQ(eval("heard == [(hero, 1, True)]"), "True");
    hero->disable();
    EXPECT_EQ(eval("heard == [(hero, 1, True), (hero, 2, False)]"), "True");
    // Finished or stopped, all three were given back to the factory.
    EXPECT_EQ(factory.getCountObject(), 0u);

    // The affector's stop runs the object's own class.
    probe.affector = make(told, false);
    // The script class is plain Affector, yet the override of the real type runs. The id is 0
    // because no node has taken this affector.
    EXPECT_TRUE(run("giveAffector().stop()\n")) << errors();
    EXPECT_EQ(eval("heard[-1] == (hero, 0, False)"), "True");
    // No node owns it, so the test has to release it.
    probe.affector->destroy();
}

TEST_F(NodeClasses, ObjectOfADestroyedNodeIsUnbound)
{
    RecordingNode* hero = scripted("hero");
    // The script variable outlives the node. From here on its object has to fail cleanly instead
    // of following the old pointer.
    hero->destroy();
    std::string log = failing("hero.getName()");
    EXPECT_TRUE(contains(log, "unbind object")) << log;
    // Three ways in are tried: a plain method, the keyword method, and the object passed as an
    // argument.
    log = failing("hero.setEventListener(onGlobalHandleKeyEvent=None)");
    EXPECT_TRUE(contains(log, "unbind object")) << log;
    probe.calls = 0;
    log = failing("takeNode(hero)");
    EXPECT_TRUE(contains(log, "type_info_cast: unbind object")) << log;
    // The argument is refused during conversion, before the function could see a stale node.
    EXPECT_EQ(probe.calls, 0);
}

// What a script can hand the plain methods that would otherwise loop without end or reach freed memory.
TEST_F(NodeClasses, RelationsAndAffectorsThatWouldBreakTheNodesAreRefused)
{
    RecordingNode* hero = scripted("hero");
    RecordingNode* kid = scripted("kid");
    RecordingNode* other = scripted("other");
    // Adding kid as a child also makes hero the relation of kid, which is what turns the second
    // case below into a loop.
    ASSERT_TRUE(run("hero.addChildren(kid)\nhero.setLocalPosition((5, 0, 0))\n")) << errors();
    // A relation to itself or to what is related to it: refused, the relations stay.
    struct Case
    {
        const char* call;
        const char* logged;
    };
    // Accepting either would close a ring, hero to hero or hero to kid to hero, and working out a
    // world position would then follow it without end.
    const Case cases[] = {
        {"hero.setRelationTransformation(hero)",
         "Node::setRelationTransformation 'hero' invalid relation 'hero'"},
        {"hero.setRelationTransformation(kid)",
         "Node::setRelationTransformation 'hero' invalid relation 'kid'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        kernel.logger().clear();
        EXPECT_EQ(eval(c.call), "None");
        EXPECT_TRUE(contains(errors(), std::string(c.logged) + ": it is this node or relates to it"))
            << errors();
        EXPECT_EQ(hero->getRelationTransformation(), nullptr);
        EXPECT_EQ(kid->getRelationTransformation(), hero);
        // Still computed through the intact relation: kid's own 0 plus hero's 5.
        EXPECT_EQ(eval("kid.getWorldPosition().x"), "5.0");
    }
    // A relation to a node that is not the parent is dropped when that node goes.
    ASSERT_TRUE(run("other.setLocalPosition((7, 0, 0))\nhero.setRelationTransformation(other)\n"
                    "check(hero.getWorldPosition().x == 12)\n"))
        << errors();
    // Before this, hero stood at 5 + 7 = 12. Losing the relation takes it back to its local 5, and
    // kid follows.
    other->destroy();
    EXPECT_EQ(hero->getRelationTransformation(), nullptr);
    EXPECT_EQ(eval("(hero.getWorldPosition().x, kid.getWorldPosition().x)"), "(5.0, 5.0)");

    // No affector, or one that already runs on a node: answer 0, nothing is added.
    FactoryDefault<TellingAffector> factory;
    // Made without a callback, since only the answers and the lists matter here.
    auto* running = static_cast<TellingAffector*>(factory.createObject());
    running->initialize(kernel.provider(), nullptr, 0);
    running->target = hero;
    probe.affector = running;
    ASSERT_TRUE(hero->enable());
    EXPECT_EQ(eval("hero.addAffector(giveAffector())"), "1");
    kernel.logger().clear();
    // In order: no affector, one running on another node, and one running on this same node.
    // Accepting either of the last two would put one affector in two places, each of which would
    // later release it.
    EXPECT_EQ(
        eval("(hero.addAffector(None), kid.addAffector(giveAffector()), hero.addAffector(giveAffector()))"),
        "(0, 0, 0)");
    EXPECT_TRUE(contains(errors(), "Affectorable::addAffector invalid add NULL affector")) << errors();
    EXPECT_TRUE(contains(errors(), "Affectorable::addAffector affector 1 of type 0 is already running"))
        << errors();
    // The refusals changed neither list: the affector is still held once, by the node that took it
    // first.
    EXPECT_EQ(hero->getAffectors().size(), 1u);
    EXPECT_TRUE(kid->getAffectors().empty());
    // Deactivation releases the running affector, which has to happen before the local factory
    // goes.
    hero->disable();
    EXPECT_EQ(factory.getCountObject(), 0u);
}

// A window's plain methods from a script; without a resource it has no parts, so the measures log.
TEST_F(NodeClasses, AWindowTakesItsClientSizeFromScripts)
{
    FactoryDefault<Window> windows;
    // Made outside the kernel, so the provider, name and type are set by hand. The type picks the
    // script class, and the name appears in the log lines below.
    auto* window = static_cast<Window*>(windows.createObject());
    window->setServiceProvider(kernel.provider());
    window->setName(kernel.str("panel"));
    window->setType(kernel.str("Window"));
    probe.window = window;
    kernel.logger().clear();
    // The size goes from 100 by 100 to 120 by 40 and then stays: the clip and tile setters log and
    // change nothing without parts. The measures answer (0, 0) instead of failing the script.
    EXPECT_TRUE(run("panel = giveWindow()\n"
                    "check(type(panel) is Window and isinstance(panel, Node))\n"
                    "check(tuple(panel.getClientSize()) == (100, 100))\n"
                    "panel.setClientSize((120, 40))\n"
                    "check(tuple(panel.getClientSize()) == (120, 40))\n"
                    "panel.setClientSizeClip((30, 30))\n"
                    "panel.setClientSizeInTiles((2, 2))\n"
                    "check(tuple(panel.getClientSize()) == (120, 40))\n"
                    "check(tuple(panel.getWindowSize()) == (0, 0))\n"
                    "check(tuple(panel.getTileSize(9)) == (0, 0))\n"
                    "check(tuple(panel.getTileSize(0)) == (0, 0))\n"))
        << errors();
    EXPECT_EQ(window->getClientSize(), gx::vec2f(120.f, 40.f));
    const std::string log = errors();
    // These calls return normally, so the log is the only place where a script's author would
    // learn that they had no effect.
    for (const char* line : {"Window::setClientSizeClip: 'panel' background not exist",
                             "Window::setClientSizeInTiles: 'panel' not compiled.",
                             "Window::getWindowSize: 'panel' not compiled",
                             "Window::getTileSize: panel invalid tile argument '9'"})
    {
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
    }
    // Destroyed while its factory, a local of this test, still exists.
    window->destroy();
}
} // namespace Ostrel::Tests
