// The script classes of the cameras, 2D layers and points over real nodes, the real script service and
// real scripts: the class each node reaches scripts as, the methods reaching the engine objects, the
// camera passed as the render camera interface, and view values handed out as copies.

#include "Nodes/CameraTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
class CameraClasses : public testing::Test
{
protected:
    CameraTestKernel kernel;
};
} // namespace

TEST_F(CameraClasses, EachNodeIsAnObjectOfItsOwnClass)
{
    kernel.give("layer", kernel.layer2D("layer"));
    kernel.give("point", kernel.point("point"));
    kernel.give("camera", kernel.camera2D("camera"));
    EXPECT_TRUE(
        kernel.run("check(type(layer) is Layer2D and isinstance(layer, Layer) and isinstance(layer, Node))\n"
                   "check(type(point) is Point and isinstance(point, Node))\n"
                   "check(type(camera) is Camera2D)\n"
                   "check(isinstance(camera, Node) and isinstance(camera, RenderCameraInterface))\n"
                   "check(not isinstance(camera, Layer) and not isinstance(point, Layer))\n"))
        << kernel.errors();
    // The 3D camera has no class of its own: it reaches no script.
    Camera3D* camera3D = kernel.camera3D("camera3D");
    kernel.logger().clear();
    EXPECT_EQ(camera3D->getEmbed(), nullptr);
    EXPECT_TRUE(kernel.logger().contains("ScriptEngine::wrap not found type Camera3D"));
}

TEST_F(CameraClasses, MethodsReachTheLayerAndItsCamera)
{
    Scene* scene = kernel.scene("scene");
    Layer2D* layer = kernel.layer2D("layer");
    ASSERT_TRUE(scene->addChildren(layer));
    ASSERT_TRUE(scene->enable());
    kernel.give("layer", layer);
    ASSERT_TRUE(kernel.run("layer.setParallaxFactor((0.5, 1))\n"
                           "check(tuple(layer.getParallaxFactor()) == (0.5, 1))\n"
                           "layer.setRenderViewport(((100, 0), (612, 384)))\n"))
        << kernel.errors();
    EXPECT_EQ(layer->getParallaxFactor(), gx::vec2f(0.5f, 1.f));
    Camera2D* camera = layer->getLayerCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->isActivate());
    EXPECT_EQ(camera->getLocalViewport().end, gx::vec2f(612.f, 384.f));
    kernel.give("camera", camera);
    // The camera's viewport is a copy: changing it changes nothing in the camera.
    EXPECT_TRUE(kernel.run("seen = camera.getViewport()\n"
                           "check(type(seen) is Viewport)\n"
                           "check(tuple(seen.begin) == (100, 0) and tuple(seen.end) == (612, 384))\n"
                           "seen.begin = vec2f(1, 2)\n"
                           "check(tuple(camera.getViewport().begin) == (100, 0))\n"
                           "check(tuple(layer.cameraToLocal(camera, (10, 20))) == (60, 20))\n"
                           "check(tuple(layer.cameraToLocal(None, (10, 20))) == (10, 20))\n"
                           "camera.setViewport(((0, 0), (1024, 768)))\n"
                           "check(tuple(camera.getViewport().end) == (1024, 768))\n"
                           "camera.setRenderTarget('Other')\n"))
        << kernel.errors();
    EXPECT_EQ(camera->getViewport().begin, gx::vec2f(0.f, 0.f));
    EXPECT_EQ(camera->getRenderTarget(), "Other");

    // Handed where the render camera interface is expected, the camera is the engine's own.
    RecordingNode* drawn = kernel.node("drawn");
    drawn->setType(kernel.str("Node"));
    ASSERT_TRUE(drawn->enable());
    kernel.give("drawn", drawn);
    EXPECT_TRUE(kernel.run("drawn.render(camera, 0)\n")) << kernel.errors();
    EXPECT_EQ(drawn->renderCameras,
              (std::vector<const RenderCameraInterface*>{static_cast<const RenderCameraInterface*>(camera)}));

    EXPECT_TRUE(kernel.run("layer.removeRenderViewport()\n"
                           "layer.removeRenderViewport()\n"))
        << kernel.errors();
    EXPECT_EQ(layer->getLayerCamera(), nullptr);
    EXPECT_FALSE(layer->hasRenderViewport());
}
} // namespace Ostrel::Tests
