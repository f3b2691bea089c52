// 2D layers and points over the real node, prototype and script services: activation only inside a scene,
// the layer's own camera for its render viewport through its whole life, parallax, the typed visit, the
// camera the layer's subtree draws through when no camera of its own can be had or it was taken away,
// and the point that never draws the debug outline.

#include "Nodes/CameraTestKernel.h"
#include "Services/PrototypeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// A generator that makes nothing.
class NoGenerator final : public PrototypeGeneratorInterface
{
public:
    Factorable* generate(const const_string&, const const_string&) override { return nullptr; }
    uint32_t count() const override { return 0; }
    void destroy() override { delete this; }
};

class NodeVisitor final : public Visitor, public ConcreteVisitor<Node>
{
public:
    void accept(Node* visited) override { seen.push_back(visited); }
    std::vector<Node*> seen;
};

class LayerVisitor final : public Visitor, public ConcreteVisitor<Layer2D>
{
public:
    void accept(Layer2D* visited) override { seen.push_back(visited); }
    std::vector<Layer2D*> seen;
};

class Layers2D : public testing::Test
{
protected:
    // A layer with a recording child "sprite", in an active scene.
    Layer2D* activeLayer(const char* name)
    {
        Layer2D* layer = kernel.layer2D(name);
        sprite = kernel.node("sprite");
        EXPECT_TRUE(layer->addChildren(sprite));
        EXPECT_TRUE(scene->addChildren(layer));
        return layer;
    }

    void SetUp() override
    {
        scene = kernel.scene("scene");
        ASSERT_TRUE(scene->enable());
    }

    // The camera the sprite was last drawn through in one frame of the scene.
    const RenderCameraInterface* drawnThrough()
    {
        sprite->renderCameras.clear();
        scene->render(&parentCamera, 0);
        return sprite->renderCameras.size() == 1 ? sprite->renderCameras.front() : &wrong;
    }

    CameraTestKernel kernel;
    TestCamera parentCamera{Viewport(0.f, 0.f, 1024.f, 768.f)};
    TestCamera wrong;
    Scene* scene = nullptr;
    RecordingNode* sprite = nullptr;
};
} // namespace

TEST_F(Layers2D, ALayerActivatesOnlyInAScene)
{
    Layer2D* alone = kernel.layer2D("alone");
    kernel.logger().clear();
    EXPECT_FALSE(alone->enable());
    EXPECT_FALSE(alone->isActivate());
    EXPECT_TRUE(kernel.logger().contains("Layer2D::_activate alone has no scene"));
    // Under an active node that is no scene it stays inactive too.
    Node* root = kernel.make("Node", "root");
    ASSERT_TRUE(root->enable());
    EXPECT_TRUE(root->addChildren(alone));
    EXPECT_FALSE(alone->isActivate());
    // In an active scene it is active, and its children draw through the caller's camera.
    Layer2D* layer = activeLayer("layer");
    EXPECT_TRUE(layer->isActivate());
    EXPECT_TRUE(sprite->isActivate());
    EXPECT_EQ(sprite->getLayer(), layer);
    EXPECT_EQ(drawnThrough(), &parentCamera);
}

TEST_F(Layers2D, ALayerAddedFromTheScenesActivationIsActiveAndDraws)
{
    Layer2D* late = kernel.layer2D("late");
    sprite = kernel.node("sprite");
    ASSERT_TRUE(late->addChildren(sprite));
    kernel.give("late", late);
    ASSERT_TRUE(kernel.run("class Menu(Scene):\n"
                           "    def onActivate(self):\n"
                           "        self.addChildren(late)\n"
                           "        heard.append(late.isActivate())\n"
                           "menu = Menu()\n"))
        << kernel.errors();
    auto* menu = dynamic_cast<Scene*>(kernel.entityOf("menu"));
    ASSERT_NE(menu, nullptr);
    Node* root = kernel.make("Node", "root");
    ASSERT_TRUE(root->enable());
    ASSERT_TRUE(root->addChildren(menu));
    EXPECT_EQ(kernel.heard(), "[True]");
    EXPECT_TRUE(late->isActivate());
    EXPECT_EQ(late->getScene(), menu);
    sprite->renderCameras.clear();
    root->render(&parentCamera, 0);
    EXPECT_EQ(sprite->renderCameras, (std::vector<const RenderCameraInterface*>{&parentCamera}));
}

TEST_F(Layers2D, TheRenderViewportHasACameraChildFromTheCallAndANewOneAtEachActivation)
{
    Scene* idle = kernel.scene("idle");
    Layer2D* layer = kernel.layer2D("layer");
    sprite = kernel.node("sprite");
    ASSERT_TRUE(layer->addChildren(sprite));
    ASSERT_TRUE(idle->addChildren(layer));
    ASSERT_FALSE(layer->isActivate());
    EXPECT_EQ(kernel.madeBy("Camera2D"), 0u);

    // Made at once on the inactive layer, as its last child, and drawn through.
    const Viewport first(10.f, 20.f, 300.f, 200.f);
    layer->setRenderViewport(first);
    Camera2D* camera = layer->getLayerCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(kernel.madeBy("Camera2D"), 1u);
    EXPECT_EQ(camera->getParent(), layer);
    EXPECT_EQ(layer->getChildren().next(camera), nullptr);
    EXPECT_EQ(layer->getChildren().size(), 2u);
    EXPECT_FALSE(camera->isActivate());
    EXPECT_EQ(layer->getRenderCamera(), static_cast<const RenderCameraInterface*>(camera));
    EXPECT_EQ(camera->getLocalViewport().end.x, 300.f);
    // A second viewport only goes to the same camera.
    const Viewport second(0.f, 0.f, 512.f, 384.f);
    layer->setRenderViewport(second);
    EXPECT_EQ(layer->getLayerCamera(), camera);
    EXPECT_EQ(kernel.madeBy("Camera2D"), 1u);
    EXPECT_EQ(camera->getLocalViewport().end.x, 512.f);

    // Activated with the layer; the subtree draws through it.
    ASSERT_TRUE(idle->enable());
    EXPECT_TRUE(camera->isActivate());
    EXPECT_EQ(layer->getLayerCamera(), camera);
    sprite->renderCameras.clear();
    idle->render(&parentCamera, 0);
    EXPECT_EQ(sprite->renderCameras, (std::vector<const RenderCameraInterface*>{camera}));

    // Deactivation frees it; the viewport stays for the next activation, which makes a new camera.
    NodeWeak old(camera);
    idle->disable();
    EXPECT_FALSE(old);
    EXPECT_EQ(kernel.madeBy("Camera2D"), 0u);
    EXPECT_EQ(layer->getRenderCamera(), nullptr);
    EXPECT_TRUE(layer->hasRenderViewport());
    ASSERT_TRUE(idle->enable());
    Camera2D* renewed = layer->getLayerCamera();
    ASSERT_NE(renewed, nullptr);
    EXPECT_TRUE(renewed->isActivate());
    EXPECT_EQ(kernel.madeBy("Camera2D"), 1u);
    EXPECT_EQ(renewed->getLocalViewport().end.x, 512.f);
    EXPECT_EQ(layer->getRenderCamera(), static_cast<const RenderCameraInterface*>(renewed));

    // Removed twice: the second call does nothing.
    kernel.logger().clear();
    layer->removeRenderViewport();
    EXPECT_EQ(kernel.madeBy("Camera2D"), 0u);
    EXPECT_EQ(layer->getRenderCamera(), nullptr);
    EXPECT_FALSE(layer->hasRenderViewport());
    // The second call does not even clear a render camera the layer was given otherwise.
    layer->setRenderCamera(&parentCamera);
    layer->removeRenderViewport();
    EXPECT_EQ(layer->getRenderCamera(), &parentCamera);
    layer->setRenderCamera(nullptr);
    EXPECT_EQ(kernel.madeBy("Camera2D"), 0u);
    EXPECT_EQ(kernel.errors(), "");
    sprite->renderCameras.clear();
    idle->render(&parentCamera, 0);
    EXPECT_EQ(sprite->renderCameras, (std::vector<const RenderCameraInterface*>{&parentCamera}));
    // And without a viewport a deactivation frees nothing and the next activation makes nothing.
    idle->disable();
    ASSERT_TRUE(idle->enable());
    EXPECT_EQ(kernel.madeBy("Camera2D"), 0u);
}

TEST_F(Layers2D, TheLayerCameraShowsItsViewportInTheWindow)
{
    kernel.application.show(Resolution(1024, 768), Resolution(800, 600));
    Layer2D* layer = activeLayer("layer");
    layer->setRenderViewport(Viewport(512.f, 0.f, 1024.f, 384.f));
    Camera2D* camera = layer->getLayerCamera();
    ASSERT_NE(camera, nullptr);
    const Viewport& render = camera->getViewport();
    EXPECT_FLOAT_EQ(render.begin.x, 400.f);
    EXPECT_FLOAT_EQ(render.begin.y, 0.f);
    EXPECT_FLOAT_EQ(render.end.x, 800.f);
    EXPECT_FLOAT_EQ(render.end.y, 300.f);
    // The layer moved carries its camera with it.
    layer->setLocalPosition(gx::vec3f(-512.f, 0.f, 0.f));
    EXPECT_FLOAT_EQ(camera->getViewport().begin.x, 0.f);
    EXPECT_FLOAT_EQ(camera->getViewport().end.x, 400.f);
}

TEST_F(Layers2D, ParallaxScalesTheCameraOffsetWhenANodeIsPlacedOnScreen)
{
    Layer2D* layer = activeLayer("layer");
    Node* hero = kernel.make("Node", "hero");
    ASSERT_TRUE(layer->addChildren(hero));
    hero->setLocalPosition(gx::vec3f(300.f, 50.f, 0.f));
    const TestCamera camera(Viewport(200.f, 0.f, 1224.f, 768.f));
    EXPECT_EQ(layer->getParallaxFactor(), gx::vec2f(1.f, 1.f));
    EXPECT_EQ(hero->getCameraPosition(&camera), gx::vec2f(100.f, 50.f));
    layer->setParallaxFactor(gx::vec2f(0.5f, 1.f));
    EXPECT_EQ(hero->getCameraPosition(&camera), gx::vec2f(200.f, 50.f));
    // The subtree draws through the caller's camera as it is: the factor enters nothing else.
    EXPECT_EQ(drawnThrough(), &parentCamera);

    // A point in the camera's render viewport, taken into the layer.
    Camera2D* view = kernel.camera2D("view");
    view->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
    view->setLocalPosition(gx::vec3f(100.f, 40.f, 0.f));
    EXPECT_EQ(layer->cameraToLocal(view, gx::vec2f(10.f, 20.f)), gx::vec2f(60.f, 60.f));
    layer->setParallaxFactor(gx::vec2f(1.f, 0.f));
    EXPECT_EQ(layer->cameraToLocal(view, gx::vec2f(10.f, 20.f)), gx::vec2f(110.f, 20.f));
    kernel.logger().clear();
    EXPECT_EQ(layer->cameraToLocal(nullptr, gx::vec2f(10.f, 20.f)), gx::vec2f(10.f, 20.f));
    EXPECT_TRUE(kernel.logger().contains("Layer2D::cameraToLocal layer no camera"));
}

TEST_F(Layers2D, OnlyVisitorsOfTheLayerClassAreCalled)
{
    Layer2D* layer = kernel.layer2D("layer");
    Node* node = kernel.make("Node", "node");
    NodeVisitor nodes;
    LayerVisitor layers;
    layer->visit(&nodes);
    layer->visit(&layers);
    node->visit(&nodes);
    node->visit(&layers);
    EXPECT_EQ(nodes.seen, std::vector<Node*>{node});
    EXPECT_EQ(layers.seen, std::vector<Layer2D*>{layer});
}

TEST_F(Layers2D, WithoutACameraFromTheNodeServiceTheLayerDrawsThroughItsParentsCamera)
{
    struct Case
    {
        const char* what;
        std::function<PrototypeGeneratorInterface*()> generator;
    };
    const Case cases[] = {
        {"no camera", [] { return new NoGenerator; }},
        {"a node of another class", [this] { return new NodePrototypeGenerator<Node>(kernel.provider()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            kernel.prototypes()->addPrototype(kernel.str("Node"), kernel.str("Camera2D"), c.generator()));
        PrototypeGeneratorInterface* generator = nullptr;
        ASSERT_TRUE(
            kernel.prototypes()->hasPrototype(kernel.str("Node"), kernel.str("Camera2D"), &generator));
        Layer2D* layer = activeLayer("layer");
        kernel.logger().clear();
        layer->setRenderViewport(Viewport(0.f, 0.f, 100.f, 100.f));
        EXPECT_TRUE(kernel.logger().contains("Layer2D::createRenderViewport_ layer can't create camera"));
        EXPECT_EQ(layer->getLayerCamera(), nullptr);
        EXPECT_EQ(layer->getRenderCamera(), nullptr);
        EXPECT_EQ(layer->getChildren().size(), 1u);
        EXPECT_EQ(generator->count(), 0u);
        EXPECT_EQ(drawnThrough(), &parentCamera);
        // Another activation tries again, and the layer still activates.
        scene->disable();
        ASSERT_TRUE(scene->enable());
        EXPECT_TRUE(layer->isActivate());
        EXPECT_EQ(drawnThrough(), &parentCamera);
        layer->destroy();
    }
}

TEST_F(Layers2D, ACameraTakenOutOfTheLayerIsNotDrawnThroughAnyMore)
{
    struct Case
    {
        const char* what;
        std::function<void(Layer2D*, Camera2D*)> takeOut;
    };
    const Case cases[] = {
        {"removed", [](Layer2D* layer, Camera2D* camera) { layer->removeChildren(camera); }},
        {"moved elsewhere", [this](Layer2D*, Camera2D* camera) { scene->addChildren(camera); }},
        {"destroyed", [](Layer2D*, Camera2D* camera) { camera->destroy(); }},
        {"all children removed", [](Layer2D* layer, Camera2D*) { layer->removeAllChild(); }},
        {"all children destroyed", [](Layer2D* layer, Camera2D*) { layer->destroyAllChild(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Layer2D* layer = activeLayer("layer");
        layer->setRenderViewport(Viewport(0.f, 0.f, 100.f, 100.f));
        Camera2D* camera = layer->getLayerCamera();
        ASSERT_NE(camera, nullptr);
        NodeWeak taken(camera);
        NodeWeak drawn(sprite);
        c.takeOut(layer, camera);
        EXPECT_EQ(layer->getLayerCamera(), nullptr);
        if (drawn && sprite->getParent() != layer)
        {
            ASSERT_TRUE(layer->addChildren(sprite));
        }
        if (!drawn)
        {
            sprite = kernel.node("sprite");
            ASSERT_TRUE(layer->addChildren(sprite));
        }
        EXPECT_EQ(drawnThrough(), &parentCamera);
        EXPECT_EQ(layer->getRenderCamera(), nullptr);
        // Whoever holds the camera now keeps it; the layer makes a new one at its next activation.
        scene->disable();
        ASSERT_TRUE(scene->enable());
        Camera2D* renewed = layer->getLayerCamera();
        ASSERT_NE(renewed, nullptr);
        EXPECT_NE(static_cast<Node*>(renewed), taken.get());
        EXPECT_EQ(drawnThrough(), renewed);
        if (taken)
        {
            taken->destroy();
        }
        layer->destroy();
        EXPECT_EQ(kernel.madeBy("Camera2D"), 0u);
    }
}

TEST_F(Layers2D, APointNeverDrawsTheDebugBox)
{
    Point* point = kernel.point("point");
    Node* node = kernel.make("Node", "node");
    ASSERT_TRUE(point->enable());
    ASSERT_TRUE(node->enable());
    const auto lines = [this](Node* drawn)
    {
        const std::vector<std::string> calls = kernel.frame(drawn, &parentCamera, Node::DebugMaskBoundingBox);
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& call)
                             { return call.rfind("drawIndexedPrimitive", 0) == 0; });
    };
    EXPECT_EQ(lines(node), 1);
    EXPECT_EQ(lines(point), 0);
    // Its children draw theirs.
    Node* child = kernel.make("Node", "child");
    ASSERT_TRUE(point->addChildren(child));
    EXPECT_EQ(lines(point), 1);
}
} // namespace Ostrel::Tests
