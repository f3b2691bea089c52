// Scenes: the parent scene and "onSubScene", the main layer on every road a layer can take out of its
// scene, and the focus and application mouse notifications that a scene relays to its sub-scenes, with
// handlers of real scripts.

#include "Nodes/EntityTestKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Ostrel::Tests
{
namespace
{
class Scenes : public testing::Test
{
protected:
    void SetUp() override
    {
        // Handlers of the scene `name` of `__main__` that note that name (and their arguments) and answer as
        // told.
        ASSERT_TRUE(kernel.run("def listen(name, event, answer):\n"
                               "    def handler(*args):\n"
                               "        heard.append(' '.join([name] + [repr(a) for a in args]))\n"
                               "        return answer\n"
                               "    globals()[name].setEventListener(**{event: handler})\n"));
    }

    EntityTestKernel kernel;
};
} // namespace

TEST_F(Scenes, TheParentSceneIsTheNewParentsSceneAndOutlivesTheRemoval)
{
    Scene* outer = kernel.scene("outer");
    Layer* layer = kernel.layer("layer");
    ASSERT_TRUE(outer->addChildren(layer));
    Node* loose = kernel.make("Node", "loose");
    Scene* sub = kernel.scene("sub");
    kernel.give("outer", outer);
    kernel.give("sub", sub);
    ASSERT_TRUE(kernel.run("sub.setEventListener(onSubScene=lambda scene: heard.append(scene))"));

    // Under a layer of a scene: that scene, told to the handler with its script object.
    ASSERT_TRUE(layer->addChildren(sub));
    EXPECT_EQ(sub->getParentScene(), outer);
    EXPECT_TRUE(kernel.run("check(len(heard) == 1 and heard[0] is outer)\n"
                           "check(sub.getParentScene() is outer and sub.isSubScene())\n"
                           "check(isinstance(outer, Ostrel.Entity) and type(outer) is Ostrel.Scene)\n"))
        << kernel.errors();
    // Detached, it keeps reporting the scene it left.
    kernel.clearHeard();
    layer->removeChildren(sub);
    EXPECT_EQ(sub->getParentScene(), outer);
    // Under a node without a layer: no parent scene, and nothing to tell.
    ASSERT_TRUE(loose->addChildren(sub));
    EXPECT_EQ(sub->getParentScene(), nullptr);
    EXPECT_FALSE(sub->hasParentScene());
    // Directly under a scene: that scene.
    ASSERT_TRUE(outer->addChildren(sub));
    EXPECT_EQ(sub->getParentScene(), outer);
    EXPECT_TRUE(kernel.run("check(len(heard) == 1 and heard[0] is outer)")) << kernel.errors();

    // Once the scene it was placed in is gone, it has none.
    outer->removeChildren(sub);
    outer->destroy();
    EXPECT_EQ(sub->getParentScene(), nullptr);
    EXPECT_TRUE(kernel.run("check(sub.getParentScene() is None and not sub.isSubScene())"))
        << kernel.errors();
}

TEST_F(Scenes, AnOnSubSceneHandlerMayTakeTheSceneAwayOrDestroyWhatItJoins)
{
    // The handler runs while the sub-scene is being added to a layer of an active scene: it takes the
    // sub-scene out again or puts it elsewhere (the addition ends there), destroys it (it is inside the
    // addition: released, logged and left where it is) or destroys the scene it joins (the layer, inside
    // the addition, waits with the homeless nodes). In no case does the sub-scene activate.
    Destroyer destroyer;
    Sapline::def_functor("destroyIt", &destroyer, &Destroyer::destroy, nullptr);
    enum Where
    {
        Nowhere,
        Loose,
        Layer,
    };
    struct Case
    {
        const char* handler;
        bool destroyOuter;
        Where parent;
        bool layerHomeless;
    };
    const Case cases[] = {
        {"lambda scene: sub.removeFromParent()", false, Nowhere, false},
        {"lambda scene: loose.addChildren(sub)", false, Loose, false},
        {"lambda scene: Ostrel.destroyIt()", false, Layer, false},
        {"lambda scene: Ostrel.destroyIt()", true, Layer, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.handler) + (c.destroyOuter ? " (outer)" : ""));
        Scene* outer = kernel.scene("outer");
        Ostrel::Layer* layer = kernel.layer("layer");
        Node* loose = kernel.make("Node", "loose");
        Scene* sub = kernel.scene("sub");
        ASSERT_TRUE(outer->addChildren(layer));
        ASSERT_TRUE(outer->enable());
        kernel.give("sub", sub);
        kernel.give("loose", loose);
        destroyer.node = c.destroyOuter ? static_cast<Node*>(outer) : sub;
        ASSERT_TRUE(kernel.run(std::string("sub.setEventListener(onSubScene=") + c.handler + ")"));
        NodeWeak outerAlive(outer);
        NodeWeak layerAlive(layer);
        NodeWeak subAlive(sub);
        kernel.logger().clear();
        ASSERT_TRUE(layer->addChildren(sub));
        ASSERT_TRUE(subAlive && layerAlive);
        EXPECT_EQ(static_cast<bool>(outerAlive), !c.destroyOuter);
        const Node* parents[] = {nullptr, loose, layer};
        EXPECT_EQ(sub->getParent(), parents[c.parent]) << kernel.errors();
        EXPECT_EQ(layer->hasChildren(kernel.str("sub"), false), c.parent == Layer);
        EXPECT_FALSE(sub->isActivate());
        EXPECT_EQ(layer->getParent() != nullptr && layer->getParent()->getName() == "Homeless",
                  c.layerHomeless);
        EXPECT_EQ(kernel.logger().contains("NodeManager::addHomeless: 'sub' have parent 'layer'"),
                  c.parent == Layer && !c.destroyOuter);
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        ASSERT_TRUE(kernel.run("del sub\ndel loose\n"));
        sub->removeFromParent();
        sub->destroy();
        if (outerAlive)
        {
            outer->destroy();
        }
        loose->destroy();
        kernel.nodes()->clearHomeless();
        EXPECT_FALSE(layerAlive);
    }
}

TEST_F(Scenes, AMainLayerThatLeavesItsSceneByAnyRoadIsNoLongerItsMainLayer)
{
    struct Road
    {
        const char* name;
        std::function<void(Scene* scene, Layer* layer, Scene* other)> leave;
        bool layerLives;
    };
    const Road roads[] = {
        {"removeChildren", [](Scene* scene, Layer* layer, Scene*) { scene->removeChildren(layer); }, true},
        {"removeFromParent", [](Scene*, Layer* layer, Scene*) { layer->removeFromParent(); }, true},
        {"removeAllChild", [](Scene* scene, Layer*, Scene*) { scene->removeAllChild(); }, true},
        {"move to another scene", [](Scene*, Layer* layer, Scene* other) { other->addChildren(layer); },
         true},
        {"destroyAllChild", [](Scene* scene, Layer*, Scene*) { scene->destroyAllChild(); }, false},
        {"its destruction", [](Scene*, Layer* layer, Scene*) { layer->destroy(); }, false},
    };
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        Scene* scene = kernel.scene("scene");
        Scene* other = kernel.scene("other");
        Layer* first = kernel.layer("first");
        Layer* main = kernel.layer("main");
        Layer* later = kernel.layer("later");
        main->setMain(true);
        ASSERT_TRUE(scene->addChildren(first));
        EXPECT_EQ(scene->getMainLayer(), nullptr);
        ASSERT_TRUE(scene->addChildren(main));
        ASSERT_TRUE(scene->addChildren(later));
        EXPECT_EQ(scene->getMainLayer(), main);
        EXPECT_EQ(main->getScene(), scene);
        NodeWeak alive(main);

        road.leave(scene, main, other);
        EXPECT_EQ(scene->getMainLayer(), nullptr);
        EXPECT_EQ(static_cast<bool>(alive), road.layerLives);
        if (alive)
        {
            EXPECT_TRUE(main->isMain());
            EXPECT_NE(main->getScene(), scene);
            // Left alone, it can no longer make itself the main layer of the scene it left.
            main->setMain(true);
            EXPECT_EQ(scene->getMainLayer(), nullptr);
        }
        EXPECT_EQ(other->getMainLayer(), road.name == std::string("move to another scene") ? main : nullptr);
        scene->destroy();
        other->destroy();
        if (alive)
        {
            alive->destroy();
        }
    }
}

TEST_F(Scenes, SetMainMakesALayerTheMainLayerWhateverTheFlag)
{
    Scene* scene = kernel.scene("scene");
    Layer* marked = kernel.layer("marked");
    Layer* chosen = kernel.layer("chosen");
    marked->setMain(true);
    ASSERT_TRUE(scene->addChildren(marked));
    ASSERT_TRUE(scene->addChildren(chosen));
    kernel.give("scene", scene);
    kernel.give("chosen", chosen);
    kernel.give("marked", marked);
    EXPECT_TRUE(kernel.run("chosen.setMain(False)\n"
                           "check(scene.getMainLayer() is chosen and not chosen.isMain())\n"
                           "check(chosen.getScene() is scene and marked.isMain())\n"))
        << kernel.errors();
    // Only the main layer leaving clears it: the layer marked main is not the main layer any more.
    scene->removeChildren(marked);
    EXPECT_EQ(scene->getMainLayer(), chosen);
}

TEST_F(Scenes, NotificationsStopAtATrueAnswerAndOtherwiseReachTheSubScenesInChildOrder)
{
    // top: first (with its own sub-scene inner), a plain node holding a scene, last.
    Scene* top = kernel.scene("top");
    Scene* first = kernel.scene("first");
    Scene* inner = kernel.scene("inner");
    Node* plain = kernel.make("Node", "plain");
    Scene* beneath = kernel.scene("beneath");
    Scene* last = kernel.scene("last");
    ASSERT_TRUE(top->addChildren(first) && first->addChildren(inner) && top->addChildren(plain) &&
                plain->addChildren(beneath) && top->addChildren(last));
    for (Scene* scene : {top, first, inner, beneath, last})
    {
        kernel.give(scene->getName().c_str(), scene);
    }

    struct Notification
    {
        const char* event;
        std::function<void()> send;
        const char* argument;
    };
    const Notification notifications[] = {
        {"onFocus", [top] { top->onFocus(true); }, " True"},
        {"onAppMouseEnter", [top] { top->onAppMouseEnter(); }, ""},
        {"onAppMouseLeave", [top] { top->onAppMouseLeave(); }, ""},
    };
    struct Answer
    {
        const char* topHandler;
        std::vector<std::string> heard;
        bool mustReturnLine;
    };
    const Answer answers[] = {
        {"True", {"top"}, false},
        {"None", {"top", "first", "inner", "last"}, true},
        {nullptr, {"first", "inner", "last"}, false},
    };
    for (const Notification& notification : notifications)
    {
        const std::string event = notification.event;
        // The sub-scenes answer False, so the notification goes on below them.
        for (const char* name : {"first", "inner", "beneath", "last"})
        {
            ASSERT_TRUE(kernel.run(std::string("listen('") + name + "', '" + event + "', False)"));
        }
        for (const Answer& answer : answers)
        {
            SCOPED_TRACE(event + " " +
                         (answer.topHandler != nullptr ? answer.topHandler : "without handler"));
            ASSERT_TRUE(kernel.run("top.removeEventListener()"));
            if (answer.topHandler != nullptr)
            {
                ASSERT_TRUE(kernel.run("listen('top', '" + event + "', " + answer.topHandler + ")"));
            }
            kernel.clearHeard();
            kernel.logger().clear();
            notification.send();
            std::string expected = "[";
            for (const std::string& name : answer.heard)
            {
                expected += (expected.size() > 1 ? ", '" : "'") + name + notification.argument + "'";
            }
            EXPECT_EQ(kernel.heard(), expected + "]");
            EXPECT_EQ(kernel.logger().contains("must return 'b', but return 'None'"), answer.mustReturnLine)
                << kernel.errors();
            EXPECT_EQ(PyErr_Occurred(), nullptr);
        }
        for (const char* name : {"first", "inner", "beneath", "last"})
        {
            ASSERT_TRUE(kernel.run(std::string(name) + ".removeEventListener()"));
        }
    }
}
TEST_F(Scenes, ANotificationHandlerThatDestroysAScenePartWayLeavesTheRelayWhole)
{
    // top holds first and last; the handler of `caller` destroys `top` (which has no parent): it waits with
    // the homeless nodes until they are cleared, and the relay goes on to the sub-scenes left.
    Destroyer destroyer;
    Sapline::def_functor("destroyIt", &destroyer, &Destroyer::destroy, nullptr);
    for (const char* caller : {"top", "first"})
    {
        SCOPED_TRACE(caller);
        Scene* top = kernel.scene("top");
        Scene* first = kernel.scene("first");
        Scene* last = kernel.scene("last");
        ASSERT_TRUE(top->addChildren(first) && top->addChildren(last));
        for (Scene* scene : {top, first, last})
        {
            kernel.give(scene->getName().c_str(), scene);
            ASSERT_TRUE(
                kernel.run(std::string("listen('") + scene->getName().c_str() + "', 'onFocus', False)"));
        }
        ASSERT_TRUE(kernel.run(std::string(caller) +
                               ".setEventListener(onFocus=lambda focus: heard.append('" + caller +
                               " destroys') or Ostrel.destroyIt() or False)"));
        destroyer.node = top;
        NodeWeak alive(top);
        kernel.clearHeard();
        top->onFocus(false);
        EXPECT_EQ(kernel.heard(), std::string(caller) == "top"
                                      ? "['top destroys', 'first False', 'last False']"
                                      : "['top False', 'first destroys', 'last False']");
        ASSERT_TRUE(alive);
        ASSERT_NE(top->getParent(), nullptr);
        EXPECT_EQ(top->getParent()->getName(), "Homeless");
        ASSERT_TRUE(kernel.run("del top\ndel first\ndel last\n"));
        kernel.nodes()->clearHomeless();
        EXPECT_FALSE(alive);
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}
} // namespace Ostrel::Tests
