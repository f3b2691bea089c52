// renderOneFrame in real frames: a scene a script builds (a layer and a sprite of a red image) is drawn by
// the real game service and its scene player on the Direct3D 9 render system (offscreen SDL video, OpenGL
// through Mesa) and read back with the render service's screenshot; after a device loss the frame that
// cannot begin is still presented.

#include "Game/Game.h"
#include "Game/GamePrototypes.h"
#include "Movie/ScriptedSpriteKernel.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "Support/RenderWindow.h"
#include "Support/ViewportApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 64;

class RenderOneFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServiceProviderInterface* services = kernel.provider();
        ASSERT_NO_FATAL_FAILURE(
            screen.open(services, L"OstrelRenderOneFrameWnd", Size, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(kernel.setUp(screen));
        kernel.picture("red.png", 16, 16, "xc:red");
        ASSERT_TRUE(kernel.loadRecords({imageRecord("red", "red.png")})) << kernel.logger().text();
        ASSERT_NO_FATAL_FAILURE(kernel.startScripts());
        ASSERT_TRUE(registerSceneCategory(services) && registerEntityApi(services)) << kernel.logger().text();
        application.show(Resolution(Size, Size), Resolution(Size, Size));
        services->registerService("ApplicationService", &application);
        ASSERT_TRUE(kernel.run("from Ostrel import *\n"
                               "check = lambda condition: None if condition else 1 / 0\n"
                               "addArrowPrototype('Default', Arrow)\n"))
            << kernel.logger().text();

        GameServiceInterface* service = nullptr;
        ASSERT_TRUE(createGame(&service));
        game = static_cast<Game*>(service);
        game->setServiceProvider(services);
        services->registerService("GameService", game);
        ASSERT_TRUE(game->initialize({})) << kernel.logger().text();
        game->initializeRenderResources();
    }

    void TearDown() override
    {
        ServiceProviderInterface* services = kernel.provider();
        if (game != nullptr)
        {
            game->finalizeRenderResources();
            game->finalize();
            services->unregisterService("GameService");
            destroyGame(game);
        }
        services->unregisterService("ApplicationService");
        unregisterEntityApi();
        kernel.tearDownScripted();
        screen.close();
    }

    // Red pixels of the last frame.
    std::vector<bool> red()
    {
        const std::vector<uint32_t> pixels = screen.pixels();
        std::vector<bool> lit(pixels.size());
        for (size_t i = 0; i != pixels.size(); ++i)
        {
            lit[i] = pixels[i] == 0xFF0000u;
        }
        return lit;
    }

    ScriptedSpriteKernel kernel;
    RenderWindow screen;
    ViewportApplication application;
    Game* game = nullptr;
};
} // namespace

TEST_F(RenderOneFrame, DrawsTheSceneAScriptBuiltAndPresentsAfterADeviceLoss)
{
    ASSERT_TRUE(kernel.run("setCurrentScene('Main', False, False, None)\n")) << kernel.logger().text();
    ASSERT_TRUE(game->update()) << kernel.logger().text();
    ASSERT_TRUE(kernel.run("scene = getCurrentScene()\n"
                           "check(scene is not None)\n"
                           "layer = createNode('Layer2D')\n"
                           "check(scene.addChildren(layer))\n"
                           "sprite = createNode('Sprite')\n"
                           "sprite.setImageResource('red')\n"
                           "sprite.setLocalPosition((8, 16, 0))\n"
                           "check(layer.addChildren(sprite))\n"
                           "renderOneFrame()\n"))
        << kernel.logger().text();
    std::vector<bool> lit = red();
    ASSERT_EQ(lit.size(), size_t(Size) * Size);
    // The sprite covers 8..24 across and 16..32 down, and nothing else is red.
    EXPECT_TRUE(lit[20 * Size + 12]);
    EXPECT_TRUE(lit[30 * Size + 22]);
    EXPECT_FALSE(lit[12 * Size + 12]);
    EXPECT_FALSE(lit[20 * Size + 30]);
    EXPECT_EQ(std::count(lit.begin(), lit.end(), true), 16 * 16);

    // The device is lost: the frame cannot begin, and it is still ended and presented.
    auto* dx9 = static_cast<DX9RenderSystem*>(screen.system());
    IDirect3DDevice9* device = dx9->getDevice();
    D3D9Hooks::loseDevice(device);
    const uint32_t presented = screen.render()->getDebugInfo().frameCount;
    kernel.logger().clear();
    ASSERT_TRUE(kernel.run("renderOneFrame()\n")) << kernel.logger().text();
    EXPECT_TRUE(kernel.logger().contains("RenderEngine::onRenderSystemDeviceLost")) << kernel.logger().text();
    EXPECT_EQ(screen.render()->getDebugInfo().frameCount, presented + 1);
    D3D9Hooks::deviceReadyToReset(device);
    ASSERT_TRUE(kernel.run("renderOneFrame()\n")) << kernel.logger().text();
    lit = red();
    EXPECT_EQ(std::count(lit.begin(), lit.end(), true), 16 * 16);
}
} // namespace Ostrel::Tests
