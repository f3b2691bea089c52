// Layers: the layer of a subtree with layers inside layers, the scene their nodes report, the box test
// with touching edges and the screen position of a node for a camera.

#include "Nodes/EntityTestKernel.h"

#include <gtest/gtest.h>

namespace Ostrel::Tests
{
namespace
{
class Layers : public testing::Test
{
protected:
    EntityTestKernel kernel;
};
} // namespace

TEST_F(Layers, ALayerUnderALayerStaysItsOwnAndItsChildrenReportTheInnerOne)
{
    Scene* scene = kernel.scene("scene");
    Layer* outer = kernel.layer("outer");
    Layer* inner = kernel.layer("inner");
    Node* onOuter = kernel.make("Node", "onOuter");
    Node* onInner = kernel.make("Node", "onInner");
    EXPECT_EQ(inner->getLayer(), inner);
    ASSERT_TRUE(inner->addChildren(onInner));
    ASSERT_TRUE(outer->addChildren(onOuter));
    ASSERT_TRUE(outer->addChildren(inner));
    ASSERT_TRUE(scene->addChildren(outer));

    EXPECT_EQ(outer->getLayer(), outer);
    EXPECT_EQ(onOuter->getLayer(), outer);
    EXPECT_EQ(inner->getLayer(), inner);
    EXPECT_EQ(onInner->getLayer(), inner);
    // Nodes ask their layer for the scene: the outer layer belongs to the scene, the inner one to none.
    EXPECT_EQ(onOuter->getScene(), scene);
    EXPECT_EQ(onInner->getScene(), nullptr);
    EXPECT_EQ(scene->getScene(), scene);
    kernel.give("onOuter", onOuter);
    kernel.give("onInner", onInner);
    kernel.give("scene", scene);
    kernel.give("inner", inner);
    EXPECT_TRUE(kernel.run("check(onOuter.getScene() is scene and onInner.getScene() is None)\n"
                           "check(onInner.getLayer() is inner and type(inner) is Layer)\n"))
        << kernel.errors();

    // Taken out, the inner layer is still its own; a node taken out of a layer has none.
    outer->removeChildren(inner);
    EXPECT_EQ(inner->getLayer(), inner);
    EXPECT_EQ(onInner->getLayer(), inner);
    outer->removeChildren(onOuter);
    EXPECT_EQ(onOuter->getLayer(), nullptr);
    EXPECT_EQ(onOuter->getScene(), nullptr);
}

TEST_F(Layers, BoxesOverlapWithTouchingEdges)
{
    const Layer* layer = kernel.layer("layer");
    const gx::box2f a(gx::vec2f(0.f, 0.f), gx::vec2f(10.f, 10.f));
    struct Case
    {
        const char* what;
        gx::vec2f offset;
        gx::box2f b;
        bool overlaps;
    };
    const Case cases[] = {
        {"inside", {0.f, 0.f}, {{2.f, 2.f}, {4.f, 4.f}}, true},
        {"covering", {0.f, 0.f}, {{-5.f, -5.f}, {15.f, 15.f}}, true},
        {"touching right", {0.f, 0.f}, {{10.f, 2.f}, {12.f, 4.f}}, true},
        {"past right", {0.f, 0.f}, {{10.5f, 2.f}, {12.f, 4.f}}, false},
        {"touching left", {0.f, 0.f}, {{-3.f, 2.f}, {0.f, 4.f}}, true},
        {"past left", {0.f, 0.f}, {{-3.f, 2.f}, {-0.5f, 4.f}}, false},
        {"touching bottom", {0.f, 0.f}, {{2.f, 10.f}, {4.f, 12.f}}, true},
        {"past bottom", {0.f, 0.f}, {{2.f, 10.5f}, {4.f, 12.f}}, false},
        {"touching top", {0.f, 0.f}, {{2.f, -3.f}, {4.f, 0.f}}, true},
        {"past top", {0.f, 0.f}, {{2.f, -3.f}, {4.f, -0.5f}}, false},
        {"moved onto the edge", {-10.f, 0.f}, {{20.f, 2.f}, {22.f, 4.f}}, true},
        {"moved away", {5.f, 0.f}, {{8.f, 2.f}, {9.f, 4.f}}, false},
        {"moved back inside", {-20.f, -20.f}, {{25.f, 25.f}, {26.f, 26.f}}, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(layer->testBoundingBox(c.offset, a, c.b), c.overlaps) << c.what;
    }
}

TEST_F(Layers, TheScreenPositionIsTheWorldPositionLessTheViewportsBegin)
{
    Layer* layer = kernel.layer("layer");
    Node* parent = kernel.make("Node", "parent");
    Node* node = kernel.make("Node", "node");
    layer->setLocalPosition(gx::vec3f(100.f, 100.f, 0.f));
    parent->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    node->setLocalPosition(gx::vec3f(1.f, 2.f, 5.f));
    ASSERT_TRUE(parent->addChildren(node));
    const TestCamera camera(Viewport(3.f, 5.f, 803.f, 605.f));

    // Without a layer (or a camera): the world position.
    EXPECT_EQ(node->getCameraPosition(&camera), gx::vec2f(11.f, 22.f));
    ASSERT_TRUE(layer->addChildren(parent));
    EXPECT_EQ(node->getCameraPosition(nullptr), gx::vec2f(111.f, 122.f));
    // With a layer, the layer's answer for the camera's viewport.
    EXPECT_EQ(node->getCameraPosition(&camera), gx::vec2f(108.f, 117.f));
    gx::vec2f out;
    layer->calcScreenPosition(out, Viewport(-10.f, 0.f, 0.f, 0.f), node);
    EXPECT_EQ(out, gx::vec2f(121.f, 122.f));
}
} // namespace Ostrel::Tests
