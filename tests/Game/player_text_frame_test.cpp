// The scene player's statistics text drawn in a real frame: the player's own text field with the font
// "ConsoleFont" (a block font made by tools/make_font.py) through the player's render camera, on the
// Direct3D 9 render system (offscreen SDL video, OpenGL through Mesa), read back with the render
// service's screenshot.

#include "Game/Player.h"
#include "Metadata/MetadataTestKernel.h"
#include "Nodes/Arrow.h"
#include "Nodes/Camera2D.h"
#include "Nodes/NodeTestKernel.h"
#include "Nodes/TextFieldKernel.h"
#include "Support/RenderWindow.h"
#include "Support/ViewportApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 192;

class PlayerTextFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServiceProviderInterface* services = kernel.provider();
        ASSERT_NO_FATAL_FAILURE(screen.open(services, L"OstrelPlayerTextFrameWnd", Size, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(fonts.setUp(services, kernel.dir().str(), nullptr, false));
        // Only the capital F shows: a block of 6 x 10 pixels, advance 8 (a font needs its A, of no size).
        BlockFontSpec spec;
        spec.glyphs.push_back(BlockGlyph{"F", 6, 10, 8});
        spec.glyphs.push_back(BlockGlyph{"A", 0, 0, 8});
        spec.height = 12;
        ASSERT_TRUE(fonts.loadResources("fonts.bin", fonts.blockFont("ConsoleFont", spec)));
        application.show(Resolution(Size, Size), Resolution(Size, Size));
        application.gameViewport = Viewport(20.f, 24.f, float(Size), float(Size));
        services->registerService("ApplicationService", &application);

        services->unregisterService("PlayerService");
        ASSERT_TRUE(createPlayer(&player));
        services->registerService("PlayerService", player);
        arrow = dynamic_cast<Arrow*>(kernel.nodes()->createNode(kernel.str("Arrow")));
        ASSERT_NE(arrow, nullptr);
        ASSERT_TRUE(player->init(arrow, Resolution(Size, Size), Resolution(Size, Size)));
        player->initializeRenderResources();
    }

    void TearDown() override
    {
        ServiceProviderInterface* services = kernel.provider();
        if (player != nullptr)
        {
            player->finalizeRenderResources();
            player->finalize();
            services->unregisterService("PlayerService");
            destroyPlayer(player);
            services->registerService("PlayerService", &kernel.player());
        }
        if (arrow != nullptr)
        {
            arrow->destroy();
        }
        services->unregisterService("ApplicationService");
        fonts.tearDown();
        screen.close();
    }

    // One frame of the player on black, read back: true for every pixel that is not dark.
    std::vector<bool> frame()
    {
        RenderServiceInterface* render = screen.render();
        EXPECT_TRUE(render->beginScene());
        render->clear(0xFF000000);
        player->render();
        render->endScene();
        const RenderTexturePtr& shot = screen.shot();
        render->screenshot(shot, gx::vec4f(0.f, 0.f, float(Size), float(Size)));
        std::vector<bool> lit(Size * Size, false);
        int pitch = 0;
        const auto* bits = static_cast<const uint8_t*>(shot->lock(&pitch, Rect(0, 0, Size, Size), true));
        if (bits == nullptr)
        {
            ADD_FAILURE() << "the screenshot could not be read";
            return lit;
        }
        for (uint32_t y = 0; y != Size; ++y)
        {
            const uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            for (uint32_t x = 0; x != Size; ++x)
            {
                lit[y * Size + x] = row[x * 4] > 60 || row[x * 4 + 1] > 60 || row[x * 4 + 2] > 60;
            }
        }
        shot->unlock();
        render->swapBuffers();
        return lit;
    }

    NodeTestKernelOn<MetadataTestKernel> kernel;
    RenderWindow screen;
    TextFieldServices fonts;
    ViewportApplication application;
    Player* player = nullptr;
    Arrow* arrow = nullptr;
};

// Off, nothing is drawn. On, the text stands at the game viewport's corner, which the render camera shows
// at the window's corner: the F of "FPS: " lights the pixels of its block there, and the only other
// pixels lit are the Fs of the lines below (at most two to a line, "Factory Object TextField").
TEST_F(PlayerTextFrame, TheStatisticsTextIsDrawnAtTheGameViewportsCorner)
{
    std::vector<bool> pixels = frame();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), true), 0);

    player->toggleDebugText();
    pixels = frame();
    ASSERT_EQ(player->getDebugTextField()->getText().compare(0, 6, "FPS: 0"), 0);
    int inFirst = 0;
    int outside = 0;
    for (uint32_t y = 0; y != Size; ++y)
    {
        for (uint32_t x = 0; x != Size; ++x)
        {
            if (!pixels[y * Size + x])
            {
                continue;
            }
            if (x < 7 && y < 12)
            {
                ++inFirst;
            }
            if (x >= 16)
            {
                ++outside;
            }
        }
    }
    EXPECT_GE(inFirst, 40);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(player->getDebugTextField()->getLocalPosition(), gx::vec3f(20.f, 24.f, 0.f));
    // "Fillrate " and the factory lines light more.
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), true), inFirst);
}
} // namespace
} // namespace Ostrel::Tests
