// The entity API's module functions over the real prototype, node and script services and the real scene
// player: script classes registered as entity, scene and arrow prototypes, entities made and imported by
// prototype name, and classes refused for their category.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/PlayerTestKernel.h"
#include "ScriptAPI/EntityPrototypeGenerator.h"
#include "ScriptAPI/ScriptEntityApi.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
// The kernel is a member, so each test works with its own, unlike a suite that shares one. The
// prototypes a test registers go into that kernel's prototype service.
class EntityApi : public ::testing::Test
{
protected:
    // Defines the script classes the tests register. Their callbacks append to heard, so comparing
    // that list checks both which callbacks ran and in what order. Plain and function exist to be
    // refused: one is a class outside the engine's hierarchy, the other is no class at all.
    void SetUp() override
    {
        ASSERT_TRUE(kernel.run("class Hero(Entity):\n"
                               "    def onCreate(self):\n"
                               "        heard.append('create ' + str(self.getPrototype()))\n"
                               "class MainScene(Scene):\n"
                               "    def onCreate(self):\n"
                               "        heard.append('create scene')\n"
                               "    def onActivate(self):\n"
                               "        heard.append('activate scene')\n"
                               "class Pointer(Arrow):\n"
                               "    pass\n"
                               "class Plain(object):\n"
                               "    pass\n"
                               "def function():\n"
                               "    pass\n"))
            << kernel.errors();
    }

    // A script class is registered under the name (a category may have a generator of its own for
    // every name).
    bool registered(const char* category, const char* name)
    {
        // Stays null unless the lookup fills it in. The cast of a null pointer gives null, so a
        // lookup that reports success without a generator still counts as not registered.
        PrototypeGeneratorInterface* generator = nullptr;
        return kernel.prototypes()->hasPrototype(kernel.str(category), kernel.str(name), &generator) &&
               dynamic_cast<PythonPrototypeGenerator*>(generator) != nullptr;
    }

    PlayerTestKernel kernel;
};
} // namespace

// Follows a script class from registration to the running scene: the player is given the name
// 'Main', and the resulting scene must be an instance of MainScene. Its type reads 'Entity'
// although it was registered as a scene, while its prototype keeps the registered name. The heard
// list shows creation before activation.
TEST_F(EntityApi, AScriptScenePrototypeMakesThePlayersScene)
{
    ASSERT_TRUE(kernel.run("check(addScenePrototype('Main', MainScene) is True)\n")) << kernel.errors();
    Arrow* arrow = kernel.arrow("arrow");
    ASSERT_NE(arrow, nullptr);
    Player* player = kernel.scenePlayer();
    ASSERT_TRUE(player->init(arrow, Resolution(1024, 768), Resolution(1024, 768)));
    ASSERT_TRUE(player->setCurrentScene(kernel.str("Main"), false, false, nullptr));
    ASSERT_TRUE(player->update());
    Scene* scene = player->getCurrentScene();
    ASSERT_NE(scene, nullptr) << kernel.errors();
    kernel.give("current", scene);
    EXPECT_TRUE(kernel.run("check(type(current) is MainScene)\n"
                           "check(current.getType() == 'Entity')\n"
                           "check(current.getPrototype() == 'Main')\n"
                           "check(heard == ['create scene', 'activate scene'])\n"))
        << kernel.heard() << kernel.errors();
}

TEST_F(EntityApi, ImportAnswersTheRegisteredClassOrNoneWithOneLine)
{
    ASSERT_TRUE(kernel.run("check(addEntityPrototype('Hero', Hero))\n"
                           "check(importEntity('Hero') is Hero)\n"))
        << kernel.errors();
    // Drops the lines of the successful calls, so the two counts below cover just the failing
    // import. The second count, on the bare "Error:", rules out a further error line with
    // different wording.
    kernel.logger().clear();
    EXPECT_TRUE(kernel.run("check(importEntity('Nobody') is None)\n")) << kernel.errors();
    EXPECT_EQ(kernel.logger().countContaining("Error: can't import Entity 'Nobody'"), 1u) << kernel.errors();
    EXPECT_EQ(kernel.logger().countContaining("Error:"), 1u) << kernel.errors();
}

TEST_F(EntityApi, AClassOutsideItsCategoryIsRefusedAndNothingIsRegistered)
{
    // The type column is pasted into the script as an expression, not as a string: the fourth row
    // runs addScenePrototype('Refused', Hero) and expects False. "5" therefore passes a number.
    // Hero is refused as a scene, yet MainScene is accepted as an entity further down, so the
    // check follows inheritance in one direction.
    const struct
    {
        const char* function;
        const char* type;
        const char* category;
    } cases[] = {
        {"addEntityPrototype", "function", "Entity"}, {"addEntityPrototype", "Plain", "Entity"},
        {"addEntityPrototype", "5", "Entity"},        {"addScenePrototype", "Hero", "Scene"},
        {"addScenePrototype", "Pointer", "Scene"},    {"addArrowPrototype", "MainScene", "Arrow"},
        {"addArrowPrototype", "Hero", "Arrow"},       {"addEntityPrototype", "Node", "Entity"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(std::string(row.function) + " " + row.type);
        // Cleared for each row because the refusal must be logged exactly once per call. Without
        // this, the three "Entity" rows at the start would count 1, 2 and 3.
        kernel.logger().clear();
        EXPECT_TRUE(
            kernel.run(std::string("check(") + row.function + "('Refused', " + row.type + ") is False)\n"))
            << kernel.errors();
        EXPECT_EQ(kernel.logger().countContaining(std::string("PythonPrototypeGenerator prototype ") +
                                                  row.category + " invalid type initialize"),
                  1u)
            << kernel.errors();
        EXPECT_FALSE(registered(row.category, "Refused"));
    }
    // Derived classes of the category's own class (and the class itself) are taken.
    EXPECT_TRUE(kernel.run("check(addEntityPrototype('Scenic', MainScene))\n"
                           "check(addArrowPrototype('Pointer', Pointer))\n"
                           "check(addScenePrototype('Bare', Scene))\n"))
        << kernel.errors();
    EXPECT_TRUE(registered("Arrow", "Pointer"));
}

// Covers both outcomes of createEntity. A new entity has the node 'Homeless' as its parent, with
// its onCreate already run. An unknown name raises RuntimeError in the script, after the prototype
// service and then the entity API have each logged a line.
TEST_F(EntityApi, CreateEntityParksTheEntityOrFailsWithTwoLines)
{
    ASSERT_TRUE(kernel.run("check(addEntityPrototype('Hero', Hero))\n"
                           "hero = createEntity('Hero')\n"
                           "check(type(hero) is Hero)\n"
                           "check(hero.getPrototype() == 'Hero' and hero.getType() == 'Entity')\n"
                           "check(hero.getParent().getName() == 'Homeless')\n"
                           "check(heard == ['create Hero'])\n"))
        << kernel.errors();
    kernel.logger().clear();
    // The exception is caught inside the script, so run still succeeds and check(failed) decides
    // the result. An exception of another type would escape and fail the run.
    ASSERT_TRUE(kernel.run("try:\n"
                           "    createEntity('Nobody')\n"
                           "    failed = False\n"
                           "except RuntimeError:\n"
                           "    failed = True\n"
                           "check(failed)\n"))
        << kernel.errors();
    const std::string log = kernel.errors();
    const size_t notFound = log.find("PrototypeManager::generatePrototype prototype Entity:Nobody not found");
    const size_t cannot = log.find("Error: can't create Entity 'Nobody'");
    // Both searches must succeed before the positions are compared. npos is the largest size_t, so
    // a missing second line would otherwise pass the "less than" test below.
    ASSERT_NE(notFound, std::string::npos) << log;
    ASSERT_NE(cannot, std::string::npos) << log;
    EXPECT_LT(notFound, cannot);
    // A scene or an arrow prototype is no entity prototype.
    ASSERT_TRUE(kernel.run("check(addScenePrototype('Room', MainScene))\n"
                           "try:\n"
                           "    createEntity('Room')\n"
                           "    failed = False\n"
                           "except RuntimeError:\n"
                           "    failed = True\n"
                           "check(failed)\n"))
        << kernel.errors();
}

// Tracks the Python reference count of the class through the life of a generator, used directly
// without the module functions. The constructor adds one reference and destroying the generator
// gives it back, so the class can't vanish while a generator may still call it.
TEST_F(EntityApi, AGeneratorKeepsOneReferenceToItsClassUntilItIsDisposedOf)
{
    PyObject* hero = kernel.object("Hero");
    // Read after the object is fetched, so whatever references exist at that point are part of the
    // baseline and only later changes show.
    const Py_ssize_t before = Py_REFCNT(hero);
    auto* generator =
        new EntityPrototypeGenerator(kernel.provider(), kernel.str("Entity"), kernel.str("Hero"), hero);
    EXPECT_EQ(Py_REFCNT(hero), before + 1);
    EXPECT_EQ(generator->count(), 0u);
    // Both arguments are empty names; the category and prototype that reach the entity, seen in
    // 'create Hero', come from the generator's constructor.
    Factorable* made = generator->generate(const_string::none(), const_string::none());
    ASSERT_NE(made, nullptr) << kernel.errors();
    EXPECT_EQ(kernel.heard(), "['create Hero']");
    // Still zero while the entity made above is alive: this generator doesn't count what it hands
    // out.
    EXPECT_EQ(generator->count(), 0u);
    // The entity goes before the final count is taken, since an instance of a Python class holds a
    // reference to that class and would keep the number above the baseline.
    made->destroy();
    generator->destroy();
    EXPECT_EQ(Py_REFCNT(hero), before);
    // A class whose call fails: the script service's line, then the generator's.
    ASSERT_TRUE(kernel.run("class Broken(Entity):\n"
                           "    def __init__(self):\n"
                           "        raise ValueError('no')\n"))
        << kernel.errors();
    // Constructing the generator doesn't call the class, so a class that can't be instantiated is
    // accepted here and the failure appears in generate, as a null result.
    generator = new EntityPrototypeGenerator(kernel.provider(), kernel.str("Entity"), kernel.str("Broken"),
                                             kernel.object("Broken"));
    kernel.logger().clear();
    EXPECT_EQ(generator->generate(const_string::none(), const_string::none()), nullptr);
    generator->destroy();
    EXPECT_TRUE(
        kernel.logger().contains("ScriptEngine.createEntity: can't create object 'Entity' (invalid create)"))
        << kernel.errors();
    EXPECT_TRUE(kernel.logger().contains("EntityPrototypeGenerator can't generate Entity Broken"))
        << kernel.errors();
}

TEST_F(EntityApi, AfterUnregisteringTheFunctionsFailWithoutReachingTheHolder)
{
    ASSERT_TRUE(kernel.run("check(addEntityPrototype('Hero', Hero))\n")) << kernel.errors();
    // The API is already registered in this kernel. The second attempt returns false and logs a
    // line, and a single unregister is then enough to take the API down.
    EXPECT_FALSE(registerEntityApi(kernel.provider()));
    EXPECT_TRUE(kernel.logger().contains("registerEntityApi the entity API is registered already"));
    unregisterEntityApi();
    // The script still has createEntity in its namespace, so the name resolves and the call itself
    // must raise RuntimeError; a NameError would not be caught. The empty heard list shows that no
    // Hero was made on the way.
    ASSERT_TRUE(kernel.run("try:\n"
                           "    createEntity('Hero')\n"
                           "    failed = False\n"
                           "except RuntimeError:\n"
                           "    failed = True\n"
                           "check(failed and heard == [])\n"))
        << kernel.errors();
    // The generator stays with the prototype service and still makes heroes.
    Factorable* made = kernel.prototypes()->generatePrototype(kernel.str("Entity"), kernel.str("Hero"));
    // This entity was requested from the prototype service directly, bypassing the dead module
    // function. The list was empty before, so the single entry checked below can come only from
    // this call.
    ASSERT_NE(made, nullptr);
    made->destroy();
    EXPECT_EQ(kernel.heard(), "['create Hero']");
}
} // namespace Ostrel::Tests
