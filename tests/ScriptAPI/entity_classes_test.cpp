// The script classes "Entity", "Arrow" and "Scene" over the real node, prototype and script services: their
// rows in the class tree, instances made by calling them (or script classes derived from them), and their
// methods.

#include "Nodes/Arrow.h"
#include "Nodes/EntityTestKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
class EntityClasses : public testing::Test
{
protected:
    // The class attribute evaluates to text holding a number, which is parsed into the id that
    // finds the class's scope. The name is pasted into script text, so it must be one the script
    // can see without a prefix; std::stoul throws when the text does not start with a number.
    size_t scriptObjects(const char* className) const
    {
        const uint32_t id = static_cast<uint32_t>(
            std::stoul(kernel.eval(std::string(className) + ".__Sapline_class_type_scope")));
        return Sapline::get_class_type_scope(id)->get_object_count();
    }
    // The generator comes back through the last argument of hasPrototype. When none is found the
    // expectation fails, but 0 is returned instead of reading through null, so the test goes on to
    // its other checks.
    uint32_t madeBy(const char* prototype) const
    {
        PrototypeGeneratorInterface* generator = nullptr;
        EXPECT_TRUE(kernel.prototypes()->hasPrototype(kernel.str("Node"), kernel.str(prototype), &generator));
        return generator != nullptr ? generator->count() : 0;
    }

    EntityTestKernel kernel;
};
} // namespace

TEST_F(EntityClasses, EachClassHasItsBaseAndMethodsAndMakesItsNodeThroughTheNodeService)
{
    struct Row
    {
        const char* name;
        // Compared as text with the evaluated list, so quotes, spacing and sorted order must match
        // what Python prints.
        const char* bases;
        // The names the class itself defines without a leading underscore; vars() leaves out
        // inherited ones, which is why Arrow's row does not repeat getPrototype.
        const char* methods;
    };
    const Row rows[] = {
        {"Entity", "['Node']", "['getPrototype']"},
        {"Arrow", "['Entity']",
         "['getOffsetClick', 'getPolygon', 'getRadius', 'removePolygon', 'setOffsetClick', 'setPolygon', "
         "'setRadius']"},
        {"Scene", "['Entity']", "['getMainLayer', 'getParentScene', 'isSubScene', 'setMainLayer']"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string cls = row.name;
        EXPECT_EQ(kernel.eval("sorted(b.__name__ for b in " + cls + ".__bases__)"), row.bases);
        EXPECT_EQ(kernel.eval("sorted(k for k in vars(" + cls + ") if not k.startswith('_'))"), row.methods);
        // Both counts are read before the call: one call must then add exactly one script object
        // and one node of the prototype named like the class.
        const size_t objects = scriptObjects(row.name);
        const uint32_t nodes = madeBy(row.name);
        // "type(made) is" demands the exact class, where isinstance would also accept a derived
        // one. A node made by a call has not been attached by the script, yet it has a parent: the
        // one named 'Homeless'.
        ASSERT_TRUE(kernel.run("made = " + cls +
                               "()\n"
                               "check(type(made) is " +
                               cls +
                               " and isinstance(made, Node))\n"
                               "check(made.getType() == '" +
                               cls +
                               "')\n"
                               "check(made.getParent().getName() == 'Homeless')\n"))
            << kernel.errors();
        EXPECT_EQ(scriptObjects(row.name), objects + 1);
        EXPECT_EQ(madeBy(row.name), nodes + 1);
        Entity* entity = kernel.entityOf("made");
        ASSERT_NE(entity, nullptr);
        // The node and the script object must know each other: the embed is the very object the
        // script holds, not an equal one.
        EXPECT_EQ(entity->getEmbed(), kernel.object("made"));
        EXPECT_EQ(dynamic_cast<Scene*>(entity) != nullptr, cls == "Scene");
    }
    // A layer is only received.
    ASSERT_TRUE(kernel.run("try:\n    Layer()\n    made = True\nexcept RuntimeError:\n    made = False\n"));
    EXPECT_EQ(kernel.eval("made"), "False");
    // The script caught the RuntimeError, so no error may stay pending in the interpreter, where
    // it would upset later calls.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(EntityClasses, ADerivedClassMakesItsBaseClassesNode)
{
    ASSERT_TRUE(kernel.run("class Menu(Scene):\n"
                           "    def onActivate(self):\n"
                           "        heard.append('menu')\n"
                           "menu = Menu()\n"
                           "check(isinstance(menu, Entity) and isinstance(menu, Scene))\n"))
        << kernel.errors();
    auto* scene = dynamic_cast<Scene*>(kernel.entityOf("menu"));
    ASSERT_NE(scene, nullptr);
    // The handler defined in the script class must already be bound to the event when the call
    // returns, before the scene is attached anywhere.
    EXPECT_TRUE(scene->hasEvent(EVENT_ACTIVATE));
    // Attached under a layer (through the upcasts of Scene to Entity to Node) and activated there.
    Layer* layer = kernel.layer("layer");
    kernel.give("layer", layer);
    // The layer is enabled before the menu is attached, so addChildren by itself has to bring on
    // onActivate; the script then expects 'menu' exactly once.
    ASSERT_TRUE(layer->enable());
    EXPECT_TRUE(kernel.run("check(layer.addChildren(menu))\n"
                           "check(menu.getParent() is layer and menu.getLayer() is layer)\n"
                           "check(heard == ['menu'])\n"))
        << kernel.errors();
}

TEST_F(EntityClasses, MethodsReachTheEntityAndTheScene)
{
    Entity* entity = kernel.make<Entity>("Entity", "hero");
    entity->setPrototype(kernel.str("HeroProto"));
    Scene* scene = kernel.scene("scene");
    Scene* sub = kernel.scene("sub");
    Layer* layer = kernel.layer("layer");
    // Builds the upper half of the chain scene, layer, sub. The script adds sub to the layer
    // later, so sub can be checked first without a parent scene and then with one.
    ASSERT_TRUE(scene->addChildren(layer));
    kernel.give("hero", entity);
    kernel.give("scene", scene);
    kernel.give("sub", sub);
    kernel.give("layer", layer);
    // The prototype compares equal to a plain string but arrives as a ConstString. None clears the
    // main layer, seen in C++ as nullptr. A sub scene answers itself from getScene, while
    // getParentScene gives the scene above its layer.
    EXPECT_TRUE(kernel.run("check(hero.getPrototype() == 'HeroProto')\n"
                           "check(type(hero.getPrototype()).__name__ == 'ConstString')\n"
                           "check(scene.getMainLayer() is None)\n"
                           "scene.setMainLayer(layer)\n"
                           "check(scene.getMainLayer() is layer)\n"
                           "scene.setMainLayer(None)\n"
                           "check(scene.getMainLayer() is None)\n"
                           "check(not sub.isSubScene() and sub.getParentScene() is None)\n"
                           "layer.addChildren(sub)\n"
                           "check(sub.isSubScene() and sub.getParentScene() is scene)\n"
                           "check(sub.getScene() is sub and layer.getScene() is scene)\n"
                           "check(isinstance(scene, Entity))\n"))
        << kernel.errors();
    EXPECT_EQ(scene->getMainLayer(), nullptr);
    EXPECT_EQ(sub->getParentScene(), scene);
}

TEST_F(EntityClasses, AClassDerivedFromArrowSetsItsPickAreaAndIsNotToldItsCompile)
{
    ASSERT_TRUE(kernel.run("class Pointer(Ostrel.Arrow):\n"
                           "    def __init__(self):\n"
                           "        self.setRadius(4.5)\n"
                           "        self.setPolygon([(0, 0), (8, 0), (0, 6)])\n"
                           "        self.setOffsetClick((1, 2))\n"
                           "    def onCompile(self):\n"
                           "        heard.append('compile')\n"
                           "pointer = Pointer()\n"
                           "check(isinstance(pointer, Ostrel.Arrow) and isinstance(pointer, Entity))\n"
                           "check(pointer.getRadius() == 4.5)\n"
                           "check(tuple(pointer.getOffsetClick()) == (1, 2))\n"
                           "check(len(pointer.getPolygon().getPoints()) == 3)\n"))
        << kernel.errors();
    auto* arrow = dynamic_cast<Arrow*>(kernel.entityOf("pointer"));
    ASSERT_NE(arrow, nullptr);
    // 4.5 has an exact float form, so the value survives the way from Python's double and can be
    // compared for equality.
    EXPECT_EQ(arrow->getRadius(), 4.5f);
    // The outer ring holds the three points as given, with no closing copy of the first; index 1
    // is therefore (8, 0).
    ASSERT_EQ(arrow->getPolygon().outer().size(), 3u);
    EXPECT_EQ(arrow->getPolygon().outer()[1].x, 8.f);
    EXPECT_EQ(arrow->getOffsetClick().y, 2.f);
    // A script's hide is the arrow's own: it is remembered across the window's leave and enter.
    ASSERT_TRUE(kernel.run("pointer.hide(True)\n")) << kernel.errors();
    EXPECT_TRUE(arrow->isHiddenByScript());
    // The window's enter must not bring back an arrow that the script has hidden.
    arrow->onAppMouseEnter();
    EXPECT_TRUE(arrow->isHide());
    // Its compile keeps the polygon and raises no "onCompile"; removing the polygon leaves the cursor point.
    ASSERT_TRUE(arrow->compile());
    EXPECT_TRUE(kernel.run("check(heard == [])\n"
                           "pointer.removePolygon()\n"
                           "check([tuple(p) for p in pointer.getPolygon().getPoints()] == [(0, 0)])\n"))
        << kernel.errors();
}

TEST_F(EntityClasses, WithoutTheNodeServiceACallMakesNothing)
{
    const size_t objects = scriptObjects("Entity");
    // Counts C++ entities, beside the script objects above, so that a leftover on either side is
    // noticed.
    const uint32_t alive = Entity::getLiveCount();
    kernel.provider()->unregisterService("NodeService");
    // Emptied so that the message looked for below can only come from the call that follows.
    kernel.logger().clear();
    // An EXPECT and not an ASSERT: a failure must not leave the test before the service is
    // registered again.
    EXPECT_TRUE(kernel.run("try:\n    Entity()\n    made = True\nexcept RuntimeError:\n    made = False\n"));
    kernel.provider()->registerService("NodeService", kernel.nodes());
    EXPECT_EQ(kernel.eval("made"), "False");
    EXPECT_TRUE(kernel.logger().contains("registerEntityClasses: 'Entity' made without the node service"))
        << kernel.errors();
    // The refused call must leave neither a script object nor an entity behind.
    EXPECT_EQ(scriptObjects("Entity"), objects);
    EXPECT_EQ(Entity::getLiveCount(), alive);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}
} // namespace Ostrel::Tests
