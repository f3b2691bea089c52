// The module functions over nodes, scenes, the arrow, the render camera and joins, called by real scripts
// on the real game service and its scene player, with scenes, entities and arrows of script prototypes.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/GameTestKernel.h"
#include "Nodes/Camera2D.h"
#include "Nodes/NodeWeak.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
// Fixture that runs Python source through the kernel against a started game, then looks at the
// same nodes from C++. Scripts report in two ways: `check(...)` inside the script, and the list
// `heard`, which handlers and `cb` append to and C++ compares as text through heard(). A scene
// change asked for by a script takes effect in a later game->update(), so tests run the script,
// update, and then look. Tests that need a scene on show call showMain() first.
class SceneFunctions : public ::testing::Test, public GameKernel
{
protected:
    // The script prototypes are registered before the game starts, and the player and its arrow
    // are read after it. `cb` keeps None and booleans as they are and turns any other argument
    // into its type name, so a call with a MainScene and False is recorded as ('MainScene',
    // False).
    void SetUp() override
    {
        ASSERT_TRUE(
            kernel.run("class MainScene(Scene):\n"
                       "    def onCreate(self):\n"
                       "        heard.append('create')\n"
                       "    def onActivate(self):\n"
                       "        heard.append('activate')\n"
                       "class Pointer(Arrow):\n"
                       "    pass\n"
                       "def cb(*args):\n"
                       "    heard.append(tuple(a if a is None or type(a) is bool else type(a).__name__\n"
                       "        for a in args))\n"
                       "check(addScenePrototype('Main', MainScene))\n"
                       "check(addArrowPrototype('Pointer', Pointer))\n"))
            << kernel.errors();
        // A fatal assertion inside a helper returns from that helper alone. The wrapper makes
        // SetUp stop too, before `game` is used on the next line.
        ASSERT_NO_FATAL_FAILURE(start(""));
        player = game->getPlayer();
        // The arrow in place once the game has started, kept so that a test which replaces it can
        // put it back.
        defaultArrow = player->getArrow();
    }

    // The current scene, switched to "Main" and shown, under `scene` in `__main__`.
    void showMain()
    {
        // The script call just files the request; the update on the next line carries out the
        // switch. This helper asserts fatally, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(kernel.run("setCurrentScene('Main', False, False, None)\n"));
        ASSERT_TRUE(game->update());
        ASSERT_NE(player->getCurrentScene(), nullptr) << kernel.errors();
        kernel.give("scene", player->getCurrentScene());
        // Drops the 'create' and 'activate' entries the switch has just recorded, so a test that
        // follows can expect `heard` to start as [].
        forget();
    }

    // Gives the C++ node behind a script global. The pointer does not keep the node alive, so
    // tests that go on to destroy the node wrap it in a NodeWeak first.
    Node* node(const char* name) const { return Sapline::extract<Node*>(kernel.object(name)); }

    // Borrowed from the game, and set to null by a test that ends the game itself.
    PlayerServiceInterface* player = nullptr;
    // Cleared by the test in which a script destroys this arrow, since the pointer would dangle
    // from then on.
    Arrow* defaultArrow = nullptr;
};
} // namespace

TEST_F(SceneFunctions, SetCurrentSceneSwitchesAtThePlayersNextUpdate)
{
    kernel.logger().clear();
    // getCurrentScene() is still None straight after the call, which shows that the request is
    // held and not carried out on the spot.
    ASSERT_TRUE(kernel.run("setCurrentScene('Main', True, False, cb)\n"
                           "check(getCurrentScene() is None)\n"))
        << kernel.errors();
    const std::vector<LogLine> lines = kernel.logger().lines();
    // Comparing find() with 0 ties the text to the start of the line; a line that merely mentions
    // it further on does not count. The level has to be info as well.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const LogLine& line) {
                                return line.level == LM_INFO &&
                                       line.text.find("set current scene 'Main'") == 0;
                            }))
        << kernel.logger().text();
    // Neither the callback nor onCreate may run before the player's update.
    EXPECT_EQ(heard(), "[]");
    ASSERT_TRUE(game->update());
    ASSERT_TRUE(kernel.run("current = getCurrentScene()\n"
                           "check(type(current) is MainScene)\n"
                           "check(current.getType() == 'Entity' and current.getPrototype() == 'Main')\n"))
        << kernel.errors();
    // Compares object identity: the script must receive the very Python object embedded in the
    // player's scene, not a second wrapper for the same node.
    EXPECT_EQ(kernel.object("current"), player->getCurrentScene()->getEmbed());
    // Created before the player saw it; the callback hears what the player gives.
    EXPECT_EQ(heard(), "[(None, False), 'create', ('MainScene', False), 'activate', ('MainScene', True)]");

    forget();
    // The player lets a removed scene go without destroying it.
    NodeWeak removed(player->getCurrentScene());
    // Removal is deferred in the same way, so the scene is still current right after the call.
    // `del current` then drops the script's own name for it before the update.
    ASSERT_TRUE(kernel.run("removeCurrentScene(cb)\n"
                           "check(getCurrentScene() is current)\n"
                           "del current\n"))
        << kernel.errors();
    ASSERT_TRUE(game->update());
    EXPECT_EQ(player->getCurrentScene(), nullptr);
    // The removal callback is called with no arguments, which `cb` records as an empty tuple.
    EXPECT_EQ(heard(), "[()]");
    // Fatal because the next line goes through the weak pointer. The scene outlives its removal,
    // so the test has to destroy it.
    ASSERT_TRUE(removed);
    removed->destroy();
}

TEST_F(SceneFunctions, ASceneBeingCreatedAsksForTheNextSwitchAndMakesEntities)
{
    // Hop asks for another scene from inside its own onCreate, while the switch to Hop is still in
    // progress. The request must neither be lost nor replace Hop within the same update.
    ASSERT_TRUE(kernel.run("class Hero(Entity):\n"
                           "    pass\n"
                           "class Hop(Scene):\n"
                           "    def onCreate(self):\n"
                           "        self.hero = createEntity('Hero')\n"
                           "        setCurrentScene('Main', True, False, None)\n"
                           "check(addEntityPrototype('Hero', Hero))\n"
                           "check(addScenePrototype('Hop', Hop))\n"
                           "setCurrentScene('Hop', True, False, None)\n"))
        << kernel.errors();
    ASSERT_TRUE(game->update());
    // The switch under way made the hop; the one its creation asked for waits for the next update.
    ASSERT_TRUE(kernel.run("hop = getCurrentScene()\n"
                           "check(type(hop) is Hop)\n"
                           "check(hop.hero.getParent().getName() == 'Homeless')\n"))
        << kernel.errors();
    // node() looks names up among the script's globals, so the hero needs a name of its own before
    // it can be fetched.
    ASSERT_TRUE(kernel.run("hero = hop.hero\n")) << kernel.errors();
    NodeWeak hop(node("hop"));
    NodeWeak hero(node("hero"));
    // With both names gone, no script global still refers to the scene or its hero when the second
    // update makes the switch.
    ASSERT_TRUE(kernel.run("del hop, hero\n")) << kernel.errors();
    ASSERT_TRUE(game->update());
    EXPECT_TRUE(kernel.run("check(type(getCurrentScene()) is MainScene)\n")) << kernel.errors();
    // Unlike removeCurrentScene, which leaves the scene alive, this switch ends the scene it
    // replaces. The hero goes as well, although its parent was the 'Homeless' holder and not the
    // scene.
    EXPECT_FALSE(hop);
    EXPECT_FALSE(hero);
}

TEST_F(SceneFunctions, NodesAreMadeParkedAndDestroyed)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    // A node from createNode starts out under the 'Homeless' holder, while one from createScene
    // has no parent at all. An unknown type gives None instead of raising, and two scenes of one
    // prototype are separate objects.
    ASSERT_TRUE(kernel.run("sprite = createNode('Sprite')\n"
                           "check(type(sprite) is Sprite and sprite.getType() == 'Sprite')\n"
                           "check(sprite.getParent().getName() == 'Homeless')\n"
                           "check(createNode('NoSuchType') is None)\n"
                           "layer = createNode('Layer2D')\n"
                           "check(scene.addChildren(layer) and layer.addChildren(sprite))\n"
                           // A node with a parent stays where it is; one without goes to the holder.
                           "addHomeless(sprite)\n"
                           "check(sprite.getParent() is layer)\n"
                           "sprite.removeFromParent()\n"
                           "addHomeless(sprite)\n"
                           "check(sprite.getParent().getName() == 'Homeless')\n"
                           "room = createScene('Main')\n"
                           "check(type(room) is MainScene and room.getParent() is None)\n"
                           "other = createScene('Main')\n"
                           "check(other is not room)\n"
                           "destroyNode(other)\n"))
        << kernel.errors();
    // The weak pointers are taken while both nodes are alive; after the destroy calls they are the
    // one means used here to ask whether the nodes still exist.
    NodeWeak sprite(node("sprite"));
    NodeWeak room(node("room"));
    // Covers both situations: the sprite sits under the holder and the room has no parent. Both
    // must be gone when the script returns, with no update in between.
    ASSERT_TRUE(kernel.run("destroyNode(sprite)\ndestroyNode(room)\n")) << kernel.errors();
    EXPECT_FALSE(sprite);
    EXPECT_FALSE(room);
}

TEST_F(SceneFunctions, ANodeDestroyedInsideItsOwnActivationIsParkedAndFreedLater)
{
    // The handler reads its own name after destroyNode(self), so the entity must still be usable
    // until the handler returns. removeFromParent() takes it out of the holder that createEntity
    // put it in.
    ASSERT_TRUE(kernel.run("class Selfish(Entity):\n"
                           "    def onActivate(self):\n"
                           "        destroyNode(self)\n"
                           "        heard.append(str(self.getName()))\n"
                           "check(addEntityPrototype('Selfish', Selfish))\n"
                           "selfish = createEntity('Selfish')\n"
                           "selfish.setName('selfish')\n"
                           "selfish.removeFromParent()\n"))
        << kernel.errors();
    NodeWeak selfish(node("selfish"));
    // Enabled without a parent, it activates at once: its handler runs inside the activation.
    ASSERT_TRUE(kernel.run("selfish.enable()\n")) << kernel.errors();
    EXPECT_EQ(heard(), "['selfish']");
    // Still alive after its own destroyNode, and now back under the holder. Clearing the holder is
    // what finally frees it.
    ASSERT_TRUE(selfish);
    ASSERT_NE(selfish->getParent(), nullptr);
    EXPECT_EQ(selfish->getParent()->getName(), kernel.str("Homeless"));
    kernel.nodes()->clearHomeless();
    EXPECT_FALSE(selfish);
}

TEST_F(SceneFunctions, SetArrowTakesAnArrowPrototypeAndKeepsTheArrowOtherwise)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    ASSERT_TRUE(kernel.run("setArrow('Pointer')\n"
                           "pointer = getArrow()\n"
                           "check(type(pointer) is Pointer)\n"))
        << kernel.errors();
    kernel.logger().clear();
    // An unknown prototype name logs an error and leaves the present arrow in place. setArrowLayer
    // then moves that same arrow under the layer.
    ASSERT_TRUE(kernel.run("setArrow('Nobody')\n"
                           "check(getArrow() is pointer)\n"
                           "layer = createNode('Layer2D')\n"
                           "check(scene.addChildren(layer))\n"
                           "setArrowLayer(layer)\n"
                           "check(pointer.getParent() is layer)\n"))
        << kernel.errors();
    EXPECT_EQ(kernel.logger().countContaining("Error: can't setup arrow 'Nobody'"), 1u) << kernel.errors();
}

// The arrows setArrow makes are the script API's: the one a later setArrow replaces goes at once, the last
// one when the node API ends (a pool with one still out fails the run at the end).
TEST_F(SceneFunctions, TheArrowsSetArrowMakesGoWhenReplacedAndAtTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    // `gone` counts destroyed Counted arrows. The first setArrow replaces the game's arrow, so the
    // count stays 0; the second replaces the first Counted, giving 1; 'Pointer' replaces the
    // second Counted, giving 2. Each step is checked with no update between, so the old arrow has
    // to go within the call.
    ASSERT_TRUE(kernel.run("gone = []\n"
                           "class Counted(Arrow):\n"
                           "    def onDestroy(self):\n"
                           "        gone.append(1)\n"
                           "check(addArrowPrototype('Counted', Counted))\n"
                           "setArrow('Counted')\n"
                           "first = getArrow()\n"
                           "setArrow('Counted')\n"
                           "check(getArrow() is not first)\n"
                           "check(len(gone) == 1)\n"
                           "setArrow('Pointer')\n"
                           "check(len(gone) == 2)\n"))
        << kernel.errors();
    // The game's own arrow is the game's: a script arrow replacing it leaves it alive.
    EXPECT_NE(game->getDefaultArrow(), nullptr);
    // One update and one frame after the replacements, which would run into any pointer still held
    // to an arrow that has gone.
    ASSERT_TRUE(game->update());
    game->render();
}

TEST_F(SceneFunctions, AnArrowAScriptDestroysLeavesThePlayerAndTheGame)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    // Gone with the layer that holds it.
    ASSERT_TRUE(kernel.run("setArrow('Pointer')\n"
                           "layer = createNode('Layer2D')\n"
                           "check(scene.addChildren(layer))\n"
                           "setArrowLayer(layer)\n"
                           "destroyNode(layer)\n"
                           "check(getArrow() is None)\n"))
        << kernel.errors();
    // The player has no arrow at this point, and both the update and the render have to cope with
    // that.
    ASSERT_TRUE(game->update());
    game->render();
    // The game's own arrow, destroyed by a script, is not destroyed again when the game ends.
    player->setArrow(defaultArrow);
    // getArrow() now returns the game's own arrow, so the script destroys an object that the game
    // also keeps a pointer to. The game's pointer must become null along with the player's.
    ASSERT_TRUE(kernel.run("destroyNode(getArrow())\n"
                           "check(getArrow() is None)\n"))
        << kernel.errors();
    EXPECT_EQ(game->getDefaultArrow(), nullptr);
    defaultArrow = nullptr;
    ASSERT_TRUE(game->update());
    game->render();
    // Ends the game inside the test body, where a second destruction of the arrow would show.
    // `player` is cleared next because it came from that game.
    finalize();
    player = nullptr;
}

TEST_F(SceneFunctions, TheRenderCameraAndItsViewport)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    Camera2D* camera = player->getRenderCamera();
    ASSERT_NE(camera, nullptr);
    kernel.give("camera", camera);
    const Viewport& viewport = camera->getViewport();
    char begin[64];
    char end[64];
    // The text is pasted into the script as a Python tuple. %g keeps six significant digits, so
    // 1024 comes through exactly but 1234567 would become 1.23457e+06 and fail the equality check
    // on the position.
    std::snprintf(begin, sizeof(begin), "(%g, %g)", viewport.begin.x, viewport.begin.y);
    std::snprintf(end, sizeof(end), "(%g, %g)", viewport.end.x, viewport.end.y);
    const std::string b = begin;
    const std::string e = end;
    // The viewport includes its begin edges and excludes its end edges. With one from (0, 0) to
    // (100, 50), the points (0, 0) and (99.5, 49.5) are inside, while (100, 50), (-0.5, 0), (100,
    // 0) and (0, 50) are outside. The camera position is expected to equal the viewport's begin.
    EXPECT_TRUE(kernel.run(
        "check(getRenderCamera2D() is camera)\n"
        "position = getCamera2DPosition()\n"
        "check((position.x, position.y) == " +
        b +
        ")\n"
        "check(isInViewport(" +
        b +
        ") is True)\n"
        "check(isInViewport(" +
        e +
        ") is False)\n"
        "check(isInViewport((" +
        std::to_string(viewport.end.x - 0.5f) + ", " + std::to_string(viewport.end.y - 0.5f) +
        ")) is True)\n"
        "check(isInViewport((" +
        std::to_string(viewport.begin.x - 0.5f) + ", " + std::to_string(viewport.begin.y) + ")) is False)\n"
        // Each end edge on its own is outside.
        "check(isInViewport((" +
        std::to_string(viewport.end.x) + ", " + std::to_string(viewport.begin.y) + ")) is False)\n"
        "check(isInViewport((" +
        std::to_string(viewport.begin.x) + ", " + std::to_string(viewport.end.y) + ")) is False)\n"))
        << kernel.errors();
}

TEST_F(SceneFunctions, VisitChildWalksTheChildrenInOrderWhileTheCallbackChangesThem)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    // family('abc') iterates over the string, so it builds a parent with three children named a, b
    // and c. names() is itself a visitChild walk, so calling it from a callback nests one walk in
    // another, and each of the three outer steps must still see the full list.
    ASSERT_TRUE(
        kernel.run("def family(names):\n"
                   "    parent = createNode('Node')\n"
                   "    for name in names:\n"
                   "        child = createNode('Node')\n"
                   "        child.setName(name)\n"
                   "        parent.addChildren(child)\n"
                   "    return parent\n"
                   "def names(node):\n"
                   "    seen = []\n"
                   "    visitChild(node, lambda child: seen.append(str(child.getName())))\n"
                   "    return seen\n"
                   "parent = family('abc')\n"
                   "check(names(parent) == ['a', 'b', 'c'])\n"
                   // A walk inside a walk passes over the outer walk's placeholder.
                   "pairs = []\n"
                   "visitChild(parent, lambda child: pairs.append((str(child.getName()), names(parent))))\n"
                   "check(pairs == [(n, ['a', 'b', 'c']) for n in 'abc'])\n"))
        << kernel.errors();
    struct Case
    {
        const char* what;
        // Python pasted into visit() after a four-space indent. Later lines of a body must
        // therefore carry their own indentation: four spaces at function level, eight inside an
        // `if`.
        const char* body;
        // Names in the order the walk gave them, written as a Python list literal because it is
        // pasted into the script.
        const char* seen;
        // Names of the children the parent still has after the walk, in the same form.
        const char* left;
    };
    // The rows fix what a change during the walk means. Destroying b while at a skips it, giving
    // a, c; a child d appended while at a is still reached. An exception in the callback neither
    // stops the walk nor reaches the caller, so all three names are seen and the script goes on.
    const Case cases[] = {
        {"destroys the child it is given", "destroyNode(child)", "['a', 'b', 'c']", "[]"},
        {"destroys the next child", "if name == 'a':\n        destroyNode(parent.findChildren('b', False))",
         "['a', 'c']", "['a', 'c']"},
        {"detaches the child", "child.removeFromParent()\n    addHomeless(child)", "['a', 'b', 'c']", "[]"},
        {"adds a child at the end",
         "if name == 'a':\n        extra = createNode('Node')\n        extra.setName('d')\n"
         "        parent.addChildren(extra)",
         "['a', 'b', 'c', 'd']", "['a', 'b', 'c', 'd']"},
        {"raises", "raise ValueError(name)", "['a', 'b', 'c']", "['a', 'b', 'c']"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        // Every row builds a new parent, so what one row destroys or adds cannot affect the next.
        ASSERT_TRUE(kernel.run(std::string("parent = family('abc')\n"
                                           "seen = []\n"
                                           "def visit(child):\n"
                                           "    name = str(child.getName())\n"
                                           "    seen.append(name)\n"
                                           "    ") +
                               row.body +
                               "\n"
                               "visitChild(parent, visit)\n"
                               "check(seen == " +
                               row.seen +
                               ")\n"
                               "check(names(parent) == " +
                               row.left + ")\n"))
            << kernel.errors();
    }
    // The callback destroys the node it walks: the walk ends there.
    ASSERT_TRUE(kernel.run("parent = family('abc')\n"
                           "seen = []\n"
                           "def visit(child):\n"
                           "    seen.append(str(child.getName()))\n"
                           "    destroyNode(parent)\n"
                           "visitChild(parent, visit)\n"
                           "check(seen == ['a'])\n"))
        << kernel.errors();
}

TEST_F(SceneFunctions, JoinsAreOrderedAndListTheirPartners)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    // A join has a direction for isJoin, true for (a, b) and false for (b, a), yet getJoins finds
    // the partner from either end. It builds a new list on each call, and removing the join
    // empties the answer on both sides.
    ASSERT_TRUE(kernel.run("layer = createNode('Layer2D')\n"
                           "check(scene.addChildren(layer))\n"
                           "a = createNode('Node')\n"
                           "b = createNode('Node')\n"
                           "check(layer.addChildren(a) and layer.addChildren(b))\n"
                           "join = addJoin(a, b, (10, 0))\n"
                           "check(type(join) is Join)\n"
                           "check(isJoin(a, b) is True and isJoin(b, a) is False)\n"
                           "check(getJoins(b) == [a] and getJoins(a) == [b])\n"
                           "check(getJoins(a) is not getJoins(a))\n"
                           "removeJoin(join)\n"
                           "check(isJoin(a, b) is False and getJoins(a) == [] and getJoins(b) == [])\n"))
        << kernel.errors();
}

TEST_F(SceneFunctions, NoneWhereAnObjectIsNeededLogsAndDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(showMain());
    ASSERT_TRUE(kernel.run("node = createNode('Node')\n")) << kernel.errors();
    const struct
    {
        const char* call;
        // The result as text, in the form eval() returns it. Functions with a value to give still
        // answer with their usual type: False for isJoin and an empty list for getJoins.
        const char* answer;
        const char* line;
    } cases[] = {
        {"destroyNode(None)", "None", "destroyNode: the node is None"},
        {"addHomeless(None)", "None", "addHomeless: the node is None"},
        {"setArrowLayer(None)", "None", "setArrowLayer: the layer is None"},
        {"visitChild(None, cb)", "None", "visitChild: the node is None"},
        {"addJoin(None, node, (0, 0))", "None", "addJoin: the left node is None"},
        {"addJoin(node, None, (0, 0))", "None", "addJoin: the right node is None"},
        {"isJoin(None, node)", "False", "isJoin: the left node is None"},
        {"isJoin(node, None)", "False", "isJoin: the right node is None"},
        {"getJoins(None)", "[]", "getJoins: the node is None"},
        {"removeJoin(None)", "None", "removeJoin: the join is None"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.call);
        // Cleared for each row, so that the count of exactly one below belongs to this call alone.
        kernel.logger().clear();
        ASSERT_TRUE(kernel.run(std::string("said = ") + row.call + "\n")) << kernel.errors();
        EXPECT_EQ(kernel.eval("said"), row.answer);
        EXPECT_EQ(kernel.logger().countContaining(row.line), 1u) << kernel.errors();
        // Matters most for the visitChild row, where `cb` must not be called at all. It relies on
        // showMain() having emptied `heard`.
        EXPECT_EQ(heard(), "[]");
    }

    // Without an arrow or a render camera.
    Camera2D* camera = player->getRenderCamera();
    // With neither camera nor arrow, the functions must log and fall back: isInViewport answers
    // False and the position reads (0, 0).
    player->setRenderCamera(nullptr);
    player->setArrow(nullptr);
    kernel.logger().clear();
    ASSERT_TRUE(kernel.run("layer = createNode('Layer2D')\n"
                           "setArrowLayer(layer)\n"

                           "check(isInViewport((1, 1)) is False)\n"
                           "position = getCamera2DPosition()\n"
                           "check((position.x, position.y) == (0, 0))\n"))
        << kernel.errors();
    EXPECT_TRUE(kernel.logger().contains("setArrowLayer: the player's arrow is None"));
    EXPECT_TRUE(kernel.logger().contains("isInViewport: the player's render camera is None"));
    EXPECT_TRUE(kernel.logger().contains("getCamera2DPosition: the player's render camera is None"));
    // Puts back the camera and arrow the player had before, so the fixture ends the game in its
    // usual state.
    player->setRenderCamera(camera);
    player->setArrow(defaultArrow);
}
} // namespace Ostrel::Tests
