// Entities driven by real script classes made through the real script service: the order in which their
// life-cycle handlers run, an entity without handlers, one destroyed from its own handler, instances
// scripts make by calling their class, and the objects that cannot become entities.

#include "Nodes/EntityTestKernel.h"
#include "Nodes/GlobalHandleSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
// Every handler adds its name to `heard`.
const char* const s_heroClass =
    "class Hero(Ostrel.Entity):\n"
    "    def onCreate(self): heard.append('onCreate')\n"
    "    def onCompile(self): heard.append('onCompile')\n"
    "    def onPreparation(self): heard.append('onPreparation')\n"
    "    def onActivate(self): heard.append('onActivate')\n"
    "    def onPreparationDeactivate(self): heard.append('onPreparationDeactivate')\n"
    "    def onDeactivate(self): heard.append('onDeactivate')\n"
    "    def onRelease(self): heard.append('onRelease')\n"
    "    def onDestroy(self): heard.append('onDestroy')\n"
    "class Plain(Ostrel.Entity):\n"
    "    pass\n";

// Each test gets its own kernel, with the Hero and Plain classes already defined in it. Hero's
// handlers append their names to the script list `heard`, which the tests compare as printed text.
// Clearing the list before a step leaves just what that step raised.
class Entities : public testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its script
    // classes.
    void SetUp() override { ASSERT_TRUE(kernel.run(s_heroClass)) << kernel.errors(); }

    // An active parent for entities to join.
    RecordingNode* activeParent()
    {
        RecordingNode* parent = kernel.node("parent");
        // EXPECT and not ASSERT: the fatal macros return without a value, which a function
        // returning a pointer can't do.
        EXPECT_TRUE(parent->enable());
        return parent;
    }

    EntityTestKernel kernel;
};
} // namespace

// One Hero goes through creation, activation by joining an active parent, deactivation by removal,
// release and destruction, with `heard` checked after each step.
TEST_F(Entities, LifeCycleHandlersRunInTheirOrder)
{
    // The count is shared by the whole process, so tests compare against its value at their start
    // and not against zero.
    const uint32_t alive = Entity::getLiveCount();
    Entity* hero = kernel.create("Hero", "HeroProto");
    ASSERT_NE(hero, nullptr) << kernel.errors();
    EXPECT_EQ(Entity::getLiveCount(), alive + 1);
    EXPECT_EQ(kernel.heard(), "['onCreate']");
    EXPECT_EQ(hero->getType(), "Entity");
    EXPECT_EQ(hero->getPrototype(), "HeroProto");
    EXPECT_EQ(hero->getServiceProvider(), kernel.provider());
    // Made for its caller: not left with the homeless nodes.
    EXPECT_EQ(hero->getParent(), nullptr);
    kernel.give("hero", hero);
    // The script must see an instance of Hero itself, not a plain wrapper of the base class.
    EXPECT_TRUE(kernel.run("check(type(hero) is Hero and hero.getPrototype() == 'HeroProto')"))
        << kernel.errors();

    // Its child activates between its "onPreparation" and its "onActivate".
    RecordingNode* child = kernel.node("child");
    // The native child reports through the same script list as the hero's handlers, so a single
    // comparison fixes the order between the two.
    child->onActivate = [this](RecordingNode*) { kernel.run("heard.append('child activates')"); };
    child->onDeactivate = [this](RecordingNode*) { kernel.run("heard.append('child deactivates')"); };
    hero->addChildren(child);
    kernel.clearHeard();
    RecordingNode* parent = activeParent();
    ASSERT_TRUE(parent->addChildren(hero));
    EXPECT_TRUE(hero->isActivate());
    // The hero had not been compiled before, so joining the active parent compiles it first. On
    // the way up the parent's "onPreparation" precedes the child, and its "onActivate" follows.
    EXPECT_EQ(kernel.heard(), "['onCompile', 'onPreparation', 'child activates', 'onActivate']");

    // Its affectors stop before "onPreparationDeactivate", its children deactivate before "onDeactivate".
    hero->addAffector(kernel.affector());
    kernel.clearHeard();
    parent->removeChildren(hero);
    EXPECT_FALSE(hero->isActivate());
    EXPECT_EQ(kernel.heard(),
              "['affector stop', 'onPreparationDeactivate', 'child deactivates', 'onDeactivate']");

    kernel.clearHeard();
    // Removal deactivated the hero but left it compiled, so the release still has something to
    // undo and is heard. The destruction below then raises "onDestroy" alone, with no second
    // "onRelease".
    hero->release();
    EXPECT_EQ(kernel.heard(), "['onRelease']");
    kernel.clearHeard();
    hero->destroy();
    EXPECT_EQ(kernel.heard(), "['onDestroy']");
    EXPECT_EQ(Entity::getLiveCount(), alive);
    // The script object outlives the entity unbound.
    EXPECT_TRUE(
        kernel.run("try:\n    hero.getName()\n    bound = True\nexcept RuntimeError:\n    bound = False\n"));
    EXPECT_EQ(kernel.eval("bound"), "False");
    // Hero's handlers return None, since list.append does. No complaint about a handler's result
    // may have been collected on the way.
    EXPECT_EQ(kernel.errors().find("must return"), std::string::npos) << kernel.errors();
}

TEST_F(Entities, OnPreparationRunsBeforeTheNodesOwnActivation)
{
    // What "onPreparation" asks for, the node's activation sets up: global key events enabled there reach
    // the listener's handler.
    GlobalHandleSystem system(kernel.provider());
    kernel.player().setGlobalHandleSystem(&system);
    // Only "onPreparation" is replaced; the other handlers come from Hero and keep reporting. The
    // request is made while the node is not yet active, which is the case under test.
    ASSERT_TRUE(kernel.run("class Listening(Hero):\n"
                           "    def onPreparation(self):\n"
                           "        heard.append('onPreparation')\n"
                           "        self.enableGlobalKeyEvent(True)\n"));
    Entity* listening = kernel.create("Listening", "ListeningProto");
    ASSERT_NE(listening, nullptr) << kernel.errors();
    kernel.give("listening", listening);
    ASSERT_TRUE(kernel.run("listening.setEventListener(onGlobalHandleKeyEvent=lambda *args: "
                           "heard.append('key %d' % args[1]))"));
    kernel.clearHeard();
    ASSERT_TRUE(listening->enable());
    // The 65 passed here arrives as args[1] and is written as 'key 65'. If activation lost the
    // request made in "onPreparation", the list would end at 'onActivate'.
    system.handleGlobalKeyEvent(gx::vec2f(0.f, 0.f), 65, 97, true);
    EXPECT_EQ(kernel.heard(), "['onCompile', 'onPreparation', 'onActivate', 'key 65']") << kernel.errors();
    // The entity is deactivated while the system it enabled its key events with is still in place.
    listening->disable();
    // The system is a local and dies before the fixture's kernel, so the player must not keep a
    // pointer to it.
    kernel.player().setGlobalHandleSystem(nullptr);
}

TEST_F(Entities, WithoutHandlersAnEntityIsAPlainNode)
{
    Entity* plain = kernel.create("Plain", "PlainProto");
    ASSERT_NE(plain, nullptr) << kernel.errors();
    // The parent writes this name into the journal compared below.
    plain->setName(kernel.str("plain"));
    // The script service's call and the entity share one reference: the entity's.
    EXPECT_EQ(Py_REFCNT(plain->getEmbed()), 1);
    for (int32_t event : {EVENT_CREATE, EVENT_COMPILE, EVENT_PREPARATION, EVENT_ACTIVATE,
                          EVENT_PREPARATION_DEACTIVATE, EVENT_DEACTIVATE, EVENT_RELEASE, EVENT_DESTROY})
    {
        EXPECT_FALSE(plain->hasEvent(event)) << getEventName(event);
    }
    RecordingNode* child = kernel.node("child");
    plain->addChildren(child);
    RecordingNode* parent = activeParent();
    // Cleared after the parent has been enabled, so the parent's own compile and activation don't
    // show in the expected lines.
    kernel.journal.clear();
    ASSERT_TRUE(parent->addChildren(plain));
    EXPECT_TRUE(plain->isActivate() && child->isActivate());
    parent->removeChildren(plain);
    EXPECT_FALSE(plain->isActivate() || child->isActivate());
    // The entity writes no lines of its own; its passing through the states shows in the child's.
    // The parent's hook comes before the activation when adding, but after the deactivation when
    // removing.
    EXPECT_EQ(kernel.journal,
              (std::vector<std::string>{"parent:addChildren plain", "child:compile", "child:activate",
                                        "child:afterActivate", "child:deactivate", "child:afterDeactivate",
                                        "parent:removeChildren plain"}));
    EXPECT_EQ(kernel.heard(), "[]");
    EXPECT_EQ(kernel.errors(), "");
}

TEST_F(Entities, DestroyedFromItsOwnOnActivateItIsParkedUntilTheHomelessNodesGo)
{
    Destroyer destroyer;
    // The script function takes no argument and works on this local object, so the node to destroy
    // has to be set in `destroyer` before a handler calls it.
    Sapline::def_functor("destroyIt", &destroyer, &Destroyer::destroy, nullptr);
    ASSERT_TRUE(kernel.run("class Doomed(Hero):\n"
                           "    def onActivate(self):\n"
                           "        heard.append('onActivate')\n"
                           "        Ostrel.destroyIt()\n"));
    const uint32_t alive = Entity::getLiveCount();
    Entity* doomed = kernel.create("Doomed", "DoomedProto");
    ASSERT_NE(doomed, nullptr);
    // Set before enable(), because the handler runs inside that call.
    destroyer.node = doomed;
    kernel.clearHeard();
    // The handler's destroy parks the entity and deactivates it before enable() returns, so
    // enable() answers false although "onActivate" was reached.
    EXPECT_FALSE(doomed->enable()) << kernel.errors();
    // Parked inactive, and not yet destroyed.
    EXPECT_EQ(kernel.heard(),
              "['onCompile', 'onPreparation', 'onActivate', 'onPreparationDeactivate', 'onDeactivate']");
    EXPECT_EQ(Entity::getLiveCount(), alive + 1);
    EXPECT_FALSE(doomed->isActivate());
    ASSERT_NE(doomed->getParent(), nullptr);
    EXPECT_EQ(doomed->getParent()->getName(), "Homeless");

    kernel.clearHeard();
    kernel.nodes()->clearHomeless();
    // Parking deactivated it but left it compiled: its destruction releases it.
    EXPECT_EQ(kernel.heard(), "['onDestroy', 'onRelease']");
    EXPECT_EQ(Entity::getLiveCount(), alive);
}

TEST_F(Entities, AnOnDestroyHandlerThatDestroysAgainChangesNothing)
{
    // The "onDestroy" of `caller` destroys again a node whose destruction is under way: the entity itself,
    // or the parent (an entity or a plain node) whose destruction of its children raised it. Each node
    // is destroyed once, each "onDestroy" heard once.
    Destroyer destroyer;
    Sapline::def_functor("destroyIt", &destroyer, &Destroyer::destroy, nullptr);
    ASSERT_TRUE(kernel.run("class Stubborn(Hero):\n"
                           "    def onDestroy(self):\n"
                           "        heard.append('onDestroy %s' % self.getName())\n"
                           "        if self.getName() == caller:\n"
                           "            Ostrel.destroyIt()\n"));
    // `caller` is the name of the node whose handler destroys again, `plainParent` picks a parent
    // without script handlers, and `heard` is the full expected list.
    struct Case
    {
        const char* what;
        const char* caller;
        bool plainParent;
        const char* heard;
    };
    // In the second case the parent's "onDestroy" is heard, then the child's, which destroys the
    // parent again; a repeated destruction would add a third entry. In the last case the parent
    // has no handler, so just the child is heard.
    const Case cases[] = {
        {"the entity itself", "parent", false, "['onDestroy parent', 'onDestroy child']"},
        {"the parent entity", "child", false, "['onDestroy parent', 'onDestroy child']"},
        {"the plain parent", "child", true, "['onDestroy child']"},
    };
    const uint32_t alive = Entity::getLiveCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Node* parent = c.plainParent ? kernel.make("Node", "parent")
                                     : static_cast<Node*>(kernel.create("Stubborn", "StubbornProto"));
        Entity* child = kernel.create("Stubborn", "StubbornProto");
        ASSERT_TRUE(parent != nullptr && child != nullptr);
        // The handler reports getName() and compares it with `caller`, so both names must be set
        // before the destruction starts.
        parent->setName(kernel.str("parent"));
        child->setName(kernel.str("child"));
        ASSERT_TRUE(parent->addChildren(child));
        ASSERT_TRUE(kernel.run(std::string("caller = '") + c.caller + "'"));
        destroyer.node = parent;
        // The raw pointer can't be examined once the node is gone; the weak one turns false
        // instead.
        NodeWeak parentAlive(parent);
        kernel.clearHeard();
        kernel.logger().clear();
        parent->destroy();
        EXPECT_FALSE(parentAlive);
        EXPECT_EQ(kernel.heard(), c.heard);
        EXPECT_EQ(Entity::getLiveCount(), alive);
        // The repeated call must not try to park a node that is already being destroyed.
        EXPECT_FALSE(kernel.logger().contains("NodeManager::addHomeless")) << kernel.errors();
        // If a node had been parked after all, this would destroy it and the count would no longer
        // match.
        kernel.nodes()->clearHomeless();
        EXPECT_EQ(Entity::getLiveCount(), alive);
    }
    // The nested destroy calls must leave no Python exception pending for later script calls.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(Entities, OneDestroyedFromItsOwnOnCreateWaitsWithTheHomelessNodes)
{
    Destroyer destroyer;
    Sapline::def_functor("destroyIt", &destroyer, &Destroyer::destroy, nullptr);
    // The handler destroys the entity it is given by the test: the one being made.
    ASSERT_TRUE(kernel.run("class Fleeting(Hero):\n"
                           "    def onCreate(self):\n"
                           "        heard.append('onCreate')\n"
                           "        Ostrel.destroyIt()\n"
                           "    def __init__(self):\n"
                           "        Ostrel.pointAt(self)\n"));
    // The entity exists only inside kernel.create(), so the test can't set it from outside. The
    // class's __init__ passes itself here, which happens before "onCreate" calls destroyIt.
    struct Pointer
    {
        Destroyer* destroyer;
        Entity* entity = nullptr;
        void point(PyObject* object)
        {
            entity = extractScriptEntity(object);
            destroyer->node = entity;
        }
    } pointer{&destroyer};
    Sapline::def_functor("pointAt", &pointer, &Pointer::point, nullptr);
    const uint32_t alive = Entity::getLiveCount();
    Entity* fleeting = kernel.create("Fleeting", "FleetingProto");
    ASSERT_NE(fleeting, nullptr) << kernel.errors();
    // The creation still hands back the entity, although its own handler has asked for its
    // destruction: it is parked, not freed.
    EXPECT_EQ(fleeting, pointer.entity);
    EXPECT_EQ(kernel.heard(), "['onCreate']");
    ASSERT_NE(fleeting->getParent(), nullptr);
    EXPECT_EQ(fleeting->getParent()->getName(), "Homeless");
    EXPECT_EQ(Entity::getLiveCount(), alive + 1);
    kernel.clearHeard();
    kernel.nodes()->clearHomeless();
    // No "onRelease" this time: the entity was never compiled, unlike one destroyed from
    // "onActivate".
    EXPECT_EQ(kernel.heard(), "['onDestroy']");
    EXPECT_EQ(Entity::getLiveCount(), alive);
}

TEST_F(Entities, AnInstanceScriptsMakeIsTheEntitysOwnObjectAndWaitsWithTheHomelessNodes)
{
    const uint32_t alive = Entity::getLiveCount();
    // Counts script objects, where the live count covers the entities; it is compared at the end,
    // once the script names are deleted.
    const size_t objects = Sapline::get_class_type_scope(Sapline::class_id<Entity>())->get_object_count();
    ASSERT_TRUE(kernel.run("made = Hero()\nkept = Plain()\n")) << kernel.errors();
    EXPECT_EQ(Entity::getLiveCount(), alive + 2);
    Entity* made = kernel.entityOf("made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getEmbed(), kernel.object("made"));
    EXPECT_EQ(made->getType(), "Entity");
    // The handlers are found for an instance made by a plain class call too, though its "onCreate"
    // is not raised.
    EXPECT_TRUE(made->hasEvent(EVENT_ACTIVATE));
    ASSERT_NE(made->getParent(), nullptr);
    EXPECT_EQ(made->getParent()->getName(), "Homeless");
    // Handed out again, it is the same object.
    kernel.give("again", made);
    RecordingNode* parent = kernel.node("parent");
    parent->setType(kernel.str("Node"));
    kernel.give("parent", parent);
    EXPECT_TRUE(kernel.run("check(again is made)\n"
                           "parent.addChildren(kept)\n"
                           "check(kept.getParent() is parent)\n"))
        << kernel.errors();
    // Only the script service's creation raises "onCreate".
    EXPECT_EQ(kernel.heard(), "[]");

    // What no script attached goes with the homeless nodes; what was attached stays.
    ASSERT_TRUE(kernel.run("del made\ndel again\n"));
    // Of the two entities, `made` is still homeless and goes, while `kept` has a parent and stays:
    // the count falls from alive + 2 to alive + 1.
    kernel.nodes()->clearHomeless();
    EXPECT_EQ(kernel.heard(), "['onDestroy']");
    EXPECT_EQ(Entity::getLiveCount(), alive + 1);
    Entity* kept = kernel.entityOf("kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getParent(), parent);
    parent->removeChildren(kept);
    kept->destroy();
    EXPECT_EQ(Entity::getLiveCount(), alive);
    // No script object of the class is left over.
    ASSERT_TRUE(kernel.run("del kept\n"));
    // Both entities are destroyed and the last script name is gone, so a higher count would mean a
    // reference was left behind.
    EXPECT_EQ(Sapline::get_class_type_scope(Sapline::class_id<Entity>())->get_object_count(), objects);
}

TEST_F(Entities, AClassWhoseInitialisationRaisesMakesNoEntityAndLeavesNoNode)
{
    ASSERT_TRUE(kernel.run("class Broken(Hero):\n"
                           "    def __init__(self):\n"
                           "        raise RuntimeError('no hero today')\n"));
    const uint32_t alive = Entity::getLiveCount();
    kernel.logger().clear();
    // A non-null start value, so that the null checked below must come from create() and not from
    // the initialisation.
    Entity* made = reinterpret_cast<Entity*>(1);
    EXPECT_NO_THROW(made = kernel.create("Broken", "BrokenProto"));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_TRUE(
        kernel.logger().contains("ScriptEngine.createEntity: can't create object 'Entity' (invalid create)"));
    // The failure is reported twice: the logger gets the service's message, and the script errors
    // keep the text of the Python exception.
    EXPECT_NE(kernel.errors().find("no hero today"), std::string::npos) << kernel.errors();
    EXPECT_EQ(kernel.heard(), "[]");
    // The node its class made on the way waits with the homeless nodes, which free it.
    EXPECT_EQ(Entity::getLiveCount(), alive + 1);
    kernel.nodes()->clearHomeless();
    EXPECT_EQ(Entity::getLiveCount(), alive);
    // The half-made node is already tied to its class's handlers, so its destruction is heard
    // although its creation was not.
    EXPECT_EQ(kernel.heard(), "['onDestroy']");
}

TEST_F(Entities, CreateEntityRefusesWhatIsNoEntity)
{
    Node* node = kernel.make("Node", "plain");
    kernel.give("plainNode", node);
    // The creation calls the named script object, so a function will do as well as a class. The
    // four return a number, a real node that is no entity, None, and a number after making an
    // unrelated entity.
    ASSERT_TRUE(kernel.run("def number():\n    return 42\n"
                           "def node():\n    return plainNode\n"
                           "def nothing():\n    return None\n"
                           "def strayEntity():\n    Hero()\n    return 7\n"));
    const uint32_t alive = Entity::getLiveCount();
    for (const char* generator : {"number", "node", "nothing", "strayEntity"})
    {
        SCOPED_TRACE(generator);
        kernel.logger().clear();
        // The "node" generator returns a new reference to this node's script object; the refused
        // extraction must give it back, or the count would grow.
        const Py_ssize_t references = Py_REFCNT(node->getEmbed());
        Entity* made = reinterpret_cast<Entity*>(1);
        EXPECT_NO_THROW(made = kernel.create(generator, "P"));
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        EXPECT_TRUE(kernel.logger().contains(
            "ScriptEngine.createEntity: can't extract entity 'Entity' (invalid cast)"));
        EXPECT_EQ(Py_REFCNT(node->getEmbed()), references);
    }
    EXPECT_NE(kernel.errors().find("invalid extract "), std::string::npos) << kernel.errors();
    // The entity the last generator made on its way waits with the homeless nodes.
    EXPECT_EQ(Entity::getLiveCount(), alive + 1);
    kernel.nodes()->clearHomeless();
    EXPECT_EQ(Entity::getLiveCount(), alive);
}
} // namespace Ostrel::Tests
