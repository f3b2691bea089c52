// The node script functions of transformations, playing nodes and nodes from real scripts, over nodes of
// the node and prototype services with the application's prototypes and the test player: the refused
// scale, the relation's removal, play at the player's time, children made by type, the tag filter, the
// camera position, the missing-service rule and the holder's end.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/Camera2D.h"
#include "Nodes/EntityTestKernel.h"
#include "Nodes/HotSpot.h"
#include "Nodes/RecordingAnimatable.h"
#include "Nodes/Sprite.h"
#include "Resources/ResourceServiceInterface.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/ScriptNodeApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Ostrel::Tests
{
namespace
{
// Runs Python snippets in the kernel's interpreter against real nodes, then checks both sides:
// what the script saw, through check calls and evaluated text, and what the C++ object holds
// afterwards. The fixture puts two names into the script's main dictionary, node and playing, and
// the tests add further nodes under their own names. Names persist between runs, so a later
// snippet may use what an earlier one bound. The log is part of the result, so tests clear it
// before a call whose lines they read. The script's name for playing has to go before the C++
// object does.
class NodeScriptFunctions : public testing::Test
{
protected:
    void SetUp() override
    {
        node = kernel.make("Node", "node");
        ASSERT_NE(node, nullptr);
        kernel.give("node", node);
        // The playing object is a member of the fixture and no node of the kernel, so it is
        // wrapped by hand where node goes through give.
        PyObject* animatable = Sapline::ptr_nothrow<Animatable*>(&playing);
        ASSERT_NE(animatable, nullptr);
        // The dictionary takes a reference of its own, so the one from the conversion is dropped
        // right after. From then on the script name alone keeps the wrapper alive.
        PyDict_SetItemString(kernel.mainDict(), "playing", animatable);
        Py_DECREF(animatable);
    }

    // Members die in reverse order, so playing goes before the kernel. Without this the main
    // dictionary would still hold a wrapper of a destroyed object while the kernel shuts down.
    void TearDown() override { kernel.run("del playing"); }

    std::string failing(const std::string& code) { return kernel.failing(code); }
    static bool contains(const std::string& text, const std::string& part)
    {
        return NodeScriptKernel::contains(text, part);
    }

    // Declared first and therefore destroyed last, after the object that scripts played.
    EntityTestKernel kernel;
    // Borrowed from the kernel that made it; the fixture does not delete it.
    Node* node = nullptr;
    // Fresh for each test, so its first play gets the id 1.
    RecordingAnimatable playing;
};
} // namespace

TEST_F(NodeScriptFunctions, AScaleWithAZeroComponentIsRefusedAndANaNIsTaken)
{
    // A known scale with three different components goes in first, so that a refused call which
    // had written even one component would show below.
    ASSERT_TRUE(kernel.run("node.setScale((2, 3, 4))")) << kernel.errors();
    // A zero at each position in turn, then in all three: a check of the vector's length would let
    // (1, 0, 1) through, so the components have to be tested one by one.
    for (const char* scale : {"(1, 0, 1)", "(0, 1, 1)", "(1, 1, 0)", "(0, 0, 0)"})
    {
        SCOPED_TRACE(scale);
        const std::string log = failing(std::string("node.setScale(") + scale + ")");
        EXPECT_TRUE(contains(log, "Transformation3D::setScale scale xyz not zero! (")) << log;
        // A refusal leaves two texts in the log: the transformation's reason and the script
        // layer's failed call.
        EXPECT_TRUE(contains(log, "invalid proxy method call 'setScale'")) << log;
        EXPECT_EQ(node->getScale(), gx::vec3f(2.f, 3.f, 4.f));
    }
    kernel.logger().clear();
    // A NaN compares unequal to zero, so a comparison with zero does not catch it; the call
    // succeeds and logs nothing.
    ASSERT_TRUE(kernel.run("node.setScale((1, float('nan'), 1))")) << kernel.errors();
    EXPECT_EQ(node->getScale().x, 1.f);
    // A NaN is unequal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(node->getScale().y));
    EXPECT_EQ(kernel.errors(), "");
    // The line carries the three components.
    const std::string log = failing("node.setScale((1.5, 0, -2))");
    EXPECT_TRUE(contains(log, "(1.500000 0.000000 -2.000000)")) << log;
}

TEST_F(NodeScriptFunctions, RemovingTheRelationTakesTheNodeOutOfItsChain)
{
    // The relation sits at (10, 20, 0) and the node at its own origin, so the node's world
    // position is (10, 20, 0) while they are linked and (0, 0, 0) after the removal. Reading the
    // world position before the removal matters: a value kept from that read would be caught by
    // the next check. Moving the former relation to (5, 5, 0) then shows that its changes no
    // longer reach the node.
    Node* relation = kernel.make("Node", "relation");
    kernel.give("relation", relation);
    ASSERT_TRUE(kernel.run("relation.setLocalPosition((10, 20, 0))\n"
                           "node.setRelationTransformation(relation)\n"
                           "check(tuple(node.getWorldPosition()) == (10, 20, 0))\n"
                           "node.removeRelationTransformation()\n"
                           "check(tuple(node.getWorldPosition()) == (0, 0, 0))\n"
                           "relation.setLocalPosition((5, 5, 0))\n"
                           "check(tuple(node.getWorldPosition()) == (0, 0, 0))\n"))
        << kernel.errors();
    // The script saw only positions; this confirms that the pointer itself is cleared.
    EXPECT_EQ(node->getRelationTransformation(), nullptr);
    // Without a relation it does nothing.
    EXPECT_TRUE(kernel.run("node.removeRelationTransformation()")) << kernel.errors();
}

TEST_F(NodeScriptFunctions, PlayAnswersThePlayIdAtThePlayersTime)
{
    // The script passes no time to play, so the 250 in the journal can only come from the player.
    kernel.player().setTime(250.f);
    // The second play comes while the first still runs and is not refused: it takes the next id,
    // 2, which getPlayId then reports.
    ASSERT_TRUE(kernel.run("first = playing.play()\nsecond = playing.play()\n")) << kernel.errors();
    EXPECT_EQ(kernel.eval("(first, second, playing.getPlayId(), playing.isPlay())"), "(1, 2, 2, True)");
    // Stops the test here on an empty journal, since front on an empty vector is undefined.
    ASSERT_FALSE(playing.journal.empty());
    EXPECT_EQ(playing.journal.front(), "play 250");
}

// Every function meets a service that is not registered with one line naming it and its failure value.
TEST_F(NodeScriptFunctions, AMissingServiceGivesALineAndTheFailureValue)
{
    ServiceProviderInterface* services = kernel.provider();
    // One row for each call: the key the service is registered under and the error line names, the
    // service to put back, the script call, the repr of its failure value, and the function name
    // that opens the error line.
    struct Case
    {
        const char* key;
        // Null marks a service that is not registered in this test at all, so the loop neither
        // removes nor restores it.
        ServiceInterface* service;
        const char* call;
        const char* answer;
        const char* function;
    };
    Sprite* sprite = kernel.make<Sprite>("Sprite", "sprite");
    Node* field = kernel.make("TextField", "field");
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(field, nullptr);
    kernel.give("sprite", sprite);
    kernel.give("field", field);
    // The service pointers are looked up while the table is built, before the loop takes anything
    // out; a lookup inside the loop after the removal would have nothing to restore.
    const Case cases[] = {
        {"PlayerService", &kernel.player(), "playing.play()", "0", "Animatable.play"},
        {"NodeService", kernel.nodes(), "node.createChildren('Sprite')", "None", "Node.createChildren"},
        {"UnicodeService", services->getService("UnicodeService"), "field.getText()", "''",
         "TextField.getText"},
        {"UnicodeService", services->getService("UnicodeService"), "field.setText('x')", "None",
         "TextField.setText"},
        {"ResourceService", nullptr, "sprite.setImageResource('red')", "None", "Sprite.setImageResource"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        if (c.service != nullptr)
        {
            // Takes out the one service of this row, so the error line can only be about that one.
            services->unregisterService(c.key);
        }
        kernel.logger().clear();
        // These checks go on after a failure instead of leaving the test, so the service is put
        // back below even when a row fails and the later rows still run with the others in place.
        EXPECT_EQ(kernel.eval(c.call), c.answer);
        EXPECT_TRUE(contains(kernel.errors(),
                             std::string(c.function) + ": service '" + c.key + "' is not registered"))
            << kernel.errors();
        if (c.service != nullptr)
        {
            services->registerService(c.key, c.service);
        }
    }
    // The failed calls left no trace: nothing plays, no child was added and no image was set.
    EXPECT_FALSE(playing.isPlay());
    EXPECT_TRUE(node->emptyChild());
    EXPECT_EQ(sprite->getImageResource(), nullptr);
}

TEST_F(NodeScriptFunctions, CreateChildrenAppendsANodeOfAKnownType)
{
    // An unknown type is answered with None and raises nothing, so the run itself succeeds; the
    // node must stay without children.
    ASSERT_TRUE(kernel.run("child = node.createChildren('NoSuchType')\ncheck(child is None)\n"))
        << kernel.errors();
    EXPECT_TRUE(node->emptyChild());
    // The type is compared exactly, so a plain Node wrapper would fail. The identity checks show
    // that a node has one script object: getParent and findChildren give back the very objects the
    // script already holds.
    ASSERT_TRUE(kernel.run("child = node.createChildren('Sprite')\n"
                           "check(type(child) is Sprite)\n"
                           "check(child.getParent() is node)\n"
                           "check(node.findChildren(child.getName(), False) is child)\n"))
        << kernel.errors();
    // Guards the front call on the next line against an empty list.
    ASSERT_FALSE(node->emptyChild());
    Node* child = node->getChildren().front();
    EXPECT_NE(dynamic_cast<Sprite*>(child), nullptr);
    // Out of the homeless holder: this node is its parent.
    EXPECT_EQ(child->getParent(), node);
    // The name child is still bound from the run before. The second creation adds to the first and
    // does not replace it.
    ASSERT_TRUE(kernel.run("second = node.createChildren('Point')\n"
                           "check([c.getType() for c in (child, second)] == ['Sprite', 'Point'])\n"))
        << kernel.errors();
    EXPECT_EQ(node->getChildren().size(), 2u);
}

TEST_F(NodeScriptFunctions, FilterTagListsTheTaggedChildrenInChildOrder)
{
    // The tags go on as a, b, a, c, so the filter for a must give made[0] and made[2] in that
    // order. Two calls give equal lists that are separate objects, so a script may change one
    // without touching the other. No match gives an empty list, not None. The last check shows
    // that a node does not count itself: made[0] carries the tag a but has no children.
    ASSERT_TRUE(kernel.run("made = [node.createChildren('Point') for i in range(4)]\n"
                           "for c, tag in zip(made, ('a', 'b', 'a', 'c')):\n"
                           "    c.setTag(tag)\n"
                           "first = node.filterTag('a')\n"
                           "check(first == [made[0], made[2]])\n"
                           "check(first[0] is made[0])\n"
                           "second = node.filterTag('a')\n"
                           "check(second == first and second is not first)\n"
                           "check(node.filterTag('none') == [])\n"
                           "check(made[0].filterTag('a') == [])\n"))
        << kernel.errors();
}

TEST_F(NodeScriptFunctions, CameraPositionThroughThePlayersRenderCamera)
{
    auto* camera = kernel.make<Camera2D>("Camera2D", "camera");
    ASSERT_NE(camera, nullptr);
    // The player has to know the camera before the script asks for a position through it.
    kernel.player().setRenderCamera(camera);
    kernel.give("camera", camera);
    // The camera stays where it was made, so the node at (30, 40, 0) is seen at (30, 40); the
    // answer has two components.
    ASSERT_TRUE(kernel.run("node.setLocalPosition((30, 40, 0))\n"
                           "check(tuple(node.getCameraPosition(camera)) == (30, 40))\n"))
        << kernel.errors();
    kernel.logger().clear();
    // None for the camera raises nothing: the answer is the zero vector and the log line names the
    // node.
    EXPECT_EQ(kernel.eval("tuple(node.getCameraPosition(None))"), "(0.0, 0.0)");
    EXPECT_TRUE(contains(kernel.errors(), "Node.getCameraPosition 'node' camera is None")) << kernel.errors();
}

TEST_F(NodeScriptFunctions, AfterTheApiIsUnregisteredProxiesAndFunctionsFailWithoutReachingTheHolder)
{
    // The holder is fetched while the API is registered, since the same function answers null
    // afterwards.
    NodeScriptMethod* holder = getNodeScriptMethod();
    ASSERT_NE(holder, nullptr);
    // Adds a module function beside the class methods, so both ways into the holder are tried
    // after it is gone.
    ASSERT_TRUE(holder->defFunction("playNow", &NodeScriptMethod::s_play));
    kernel.player().setTime(5.f);
    // The first play gives the id 1. As another play would give 2, the id checked at the end tells
    // whether a later call got through.
    ASSERT_TRUE(kernel.run("import Ostrel\ncheck(Ostrel.playNow(playing) == 1)\n")) << kernel.errors();
    ASSERT_TRUE(kernel.run("node.setScale((2, 2, 2))")) << kernel.errors();

    unregisterNodeApi();
    EXPECT_EQ(getNodeScriptMethod(), nullptr);
    // The first two rows expect the same text although (1, 0, 1) is a scale the live function
    // refuses by itself: with the holder gone, the values no longer matter.
    const struct
    {
        const char* call;
        const char* text;
    } calls[] = {
        {"node.setScale((3, 3, 3))", "invalid proxy method call 'setScale'"},
        {"node.setScale((1, 0, 1))", "invalid proxy method call 'setScale'"},
        {"playing.play()", "invalid proxy method call 'play'"},
        {"node.createChildren('Point')", "invalid proxy method call 'createChildren'"},
        {"Ostrel.playNow(playing)", "invalid method call 'playNow'"},
    };
    for (const auto& c : calls)
    {
        SCOPED_TRACE(c.call);
        // The error is caught in the script and its text kept in said. A call that succeeds leaves
        // None there and fails the comparison, and an exception of another type makes the run
        // itself fail. As the text contains single quotes, its repr is put in double quotes, with
        // the closing line break written as an escape.
        ASSERT_TRUE(kernel.run(std::string("try:\n    ") + c.call +
                               "\n    said = None\nexcept RuntimeError as error:\n    said = str(error)\n"));
        // The repr of the error's text.
        EXPECT_EQ(kernel.eval("said"), std::string("\"") + c.text + "\\n\"");
    }
    // Nothing was touched.
    EXPECT_EQ(node->getScale(), gx::vec3f(2.f, 2.f, 2.f));
    // Still the id of the one play before the unregistration.
    EXPECT_EQ(playing.getPlayId(), 1u);
    EXPECT_TRUE(node->emptyChild());
    // The other methods still work, and a second unregistration does nothing.
    EXPECT_TRUE(kernel.run("node.setLocalPosition((1, 2, 3))")) << kernel.errors();
    unregisterNodeApi();
}

// The polygon functions read the outer ring through the hot spot's world matrix.
TEST_F(NodeScriptFunctions, HotSpotPolygonsFollowTheWorldMatrix)
{
    auto* spot = kernel.make<HotSpot>("HotSpot", "spot");
    Node* holder = kernel.make("Node", "holder");
    ASSERT_NE(spot, nullptr);
    ASSERT_NE(holder, nullptr);
    // As a child of the holder, the spot gets a world matrix that moves with the holder while its
    // own local polygon stays put.
    holder->addChildren(spot);
    kernel.give("spot", spot);
    kernel.give("holder", holder);
    // Without a polygon the centre is (0, 0) and there are no points. The square repeats its first
    // point to close the ring; a plain average of the five points would give 0.8, not the expected
    // 1. With the holder at (10, 20) the world centre is (1 + 10, 1 + 20) = (11, 21). Sorting a
    // set of the points makes the check independent of the repeated point and of where the ring
    // starts. A single point has no area, and its centre is the point itself.
    ASSERT_TRUE(kernel.run("check(tuple(spot.getLocalPolygonCenter()) == (0, 0))\n"
                           "check(spot.getWorldPolygon().getPoints() == [])\n"
                           "spot.setPolygon([(0, 0), (0, 2), (2, 2), (2, 0), (0, 0)])\n"
                           "check(tuple(spot.getLocalPolygonCenter()) == (1, 1))\n"
                           "holder.setLocalPosition((10, 20, 0))\n"
                           "points = sorted(set(tuple(p) for p in spot.getWorldPolygon().getPoints()))\n"
                           "check(points == [(10, 20), (10, 22), (12, 20), (12, 22)], points)\n"
                           "check(tuple(spot.getWorldPolygonCenter()) == (11, 21))\n"
                           "check(tuple(spot.getLocalPolygonCenter()) == (1, 1))\n"
                           "spot.setPolygon([(3, 4)])\n"
                           "check(tuple(spot.getLocalPolygonCenter()) == (3, 4))\n"))
        << kernel.errors();
    // A hole counts for nothing.
    Polygon framed;
    for (const gx::vec2f& p : {gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 4.f), gx::vec2f(4.f, 4.f),
                               gx::vec2f(4.f, 0.f), gx::vec2f(0.f, 0.f)})
    {
        framed.outer().push_back(p);
    }
    // The inner rings have to exist before points can be added to the first one.
    framed.inners().resize(1);
    // The hole lies in one corner, away from the middle, so the centre would move off (2, 2) if it
    // counted.
    for (const gx::vec2f& p :
         {gx::vec2f(3.f, 3.f), gx::vec2f(3.5f, 3.f), gx::vec2f(3.5f, 3.5f), gx::vec2f(3.f, 3.f)})
    {
        framed.inners()[0].push_back(p);
    }
    spot->setPolygon(framed);
    EXPECT_EQ(kernel.eval("tuple(spot.getLocalPolygonCenter())"), "(2.0, 2.0)");
    holder->removeChildren(spot);
}

// The accessors of the six node classes with a resource take and give names through one helper: a name
// round-trips as a ConstString; a missing name, or the name of a resource of another class, changes
// nothing after its warning; a node without a resource answers the empty name after its warning.
TEST_F(NodeScriptFunctions, ResourceAccessorsTakeAndGiveNamesOfTheirOwnClass)
{
    ServiceProviderInterface* provider = kernel.provider();
    // The resource prototypes go in first, because the resources below are created by type name.
    ASSERT_TRUE(registerResourcePrototypes(provider));
    ResourceServiceInterface* resources = nullptr;
    ASSERT_TRUE(createResourceManager(&resources));
    provider->registerService("ResourceService", resources);
    for (const char* type : {"ResourceImageDefault", "ResourceAnimation", "ResourceWindow", "ResourceHIT",
                             "ResourceShape", "ResourceFont"})
    {
        // Each resource is named after its type, so one text in the rows serves as both.
        ASSERT_NE(resources->createResource(kernel.str("Test"), const_string::none(), kernel.str(type),
                                            kernel.str(type)),
                  nullptr)
            << type;
    }
    // For each node class, its accessor pair, a resource it must accept and one that exists but
    // belongs to another class.
    const struct
    {
        const char* node;
        const char* getter;
        const char* setter;
        const char* own;
        const char* other;
    } rows[] = {
        {"Sprite", "getImageResource", "setImageResource", "ResourceImageDefault", "ResourceFont"},
        {"Animation", "getAnimationResource", "setAnimationResource", "ResourceAnimation",
         "ResourceImageDefault"},
        {"Window", "getResourceWindow", "setResourceWindow", "ResourceWindow", "ResourceImageDefault"},
        {"HotSpotImage", "getResourceHIT", "setResourceHIT", "ResourceHIT", "ResourceShape"},
        {"HotSpotShape", "getResourceShape", "setResourceShape", "ResourceShape", "ResourceHIT"},
        {"TextField", "getResourceFont", "setResourceFont", "ResourceFont", "ResourceImageDefault"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.node);
        Node* made = kernel.make(row.node, "holder");
        ASSERT_NE(made, nullptr);
        kernel.give("holder", made);
        const std::string get = std::string("holder.") + row.getter + "()";
        const std::string set = std::string("holder.") + row.setter;
        kernel.logger().clear();
        EXPECT_EQ(kernel.eval(get + " == ''"), "True");
        EXPECT_TRUE(contains(kernel.textAt(LM_WARNING),
                             std::string(row.node) + "_getResource holder resource is null"))
            << kernel.textAt(LM_WARNING);
        // The own resource is set before the bad names are tried; on an empty node, a setter that
        // cleared the resource could not be told from one that left it alone.
        ASSERT_TRUE(kernel.run(set + "('" + row.own + "')\nname = " + get +
                               "\ncheck(type(name).__name__ == 'ConstString' and name == '" + row.own +
                               "')\n"))
            << kernel.errors();
        for (const char* name : {"Missing", row.other})
        {
            // Cleared on each pass, so the warning found below belongs to this name and not to the
            // one before.
            kernel.logger().clear();
            ASSERT_TRUE(kernel.run(set + "('" + name + "')")) << kernel.errors();
            EXPECT_TRUE(contains(kernel.textAt(LM_WARNING),
                                 std::string(row.node) + "_setResource holder not found resource " + name))
                << kernel.textAt(LM_WARNING);
            EXPECT_EQ(kernel.eval(get + " == '" + row.own + "'"), "True") << name;
        }
        // The node goes while the resources live.
        ASSERT_TRUE(kernel.run("del holder, name"));
        made->destroy();
    }
    // The manager leaves the provider before it is destroyed, so the provider does not keep a
    // pointer to a dead service.
    provider->unregisterService("ResourceService");
    destroyResourceManager(resources);
}
} // namespace Ostrel::Tests
