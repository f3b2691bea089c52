// Real frames of a nine-part window on the Direct3D 9 render system (offscreen SDL video, OpenGL through
// Mesa), read back with the render service's screenshot: every part in its own colour at its place, the
// two-colour background repeated across the client rectangle, and no quad for a part without a texture.

#include "Nodes/SpriteTestKernel.h"
#include "Nodes/WindowRecords.h"
#include "Nodes/Window.h"
#include "Resources/ResourceWindow.h"
#include "Support/RenderWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 128;

// The eight border colours, clockwise from the top-left corner, as 0xRRGGBB.
const uint32_t BorderColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFF8000, 0x8000FF};

class WindowFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(screen.open(kernel.provider(), L"OstrelWindowFrameTestWnd", Size, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(kernel.setUp(screen));
        std::vector<std::string> records;
        std::array<std::string, 8> borders;
        for (int k = 0; k != 8; ++k)
        {
            char spec[32];
            std::snprintf(spec, sizeof(spec), "xc:'#%06X'", BorderColours[k]);
            const std::string name = "b" + std::to_string(k + 1);
            kernel.picture(name + ".png", 8, 8, spec);
            records.push_back(imageRecord(name, name + ".png"));
            borders[k] = name;
        }
        // White on the left half, black on the right.
        kernel.picture("tile.png", 32, 32, "xc:white -fill black -draw 'rectangle 16,0 31,31'");
        records.push_back(imageRecord("tile", "tile.png"));
        records.push_back(resourceRecord("Meta_ResourceImageSolid", "solid", "ResourceImageSolid",
                                         "\"Size\": [8, 8], \"Color\": [1, 1, 1, 1]"));
        // The frame lies outside the client rectangle.
        records.push_back(windowRecord("framed", "tile", borders,
                                       {gx::vec2f(-8, -8), gx::vec2f(0, -8), gx::vec2f(8, -8), gx::vec2f(8, 0),
                                        gx::vec2f(8, 8), gx::vec2f(0, 8), gx::vec2f(-8, 8), gx::vec2f(-8, 0)}));
        std::array<std::string, 8> holed = borders;
        holed[4] = "solid";
        records.push_back(windowRecord("holed", "", holed));
        ASSERT_TRUE(kernel.loadRecords(records)) << kernel.logger().text();
    }
    void TearDown() override
    {
        kernel.tearDown();
        screen.close();
    }

    // One frame of the node; answers the back buffer as 0xRRGGBB per pixel.
    std::vector<uint32_t> frame(Node* node)
    {
        RenderServiceInterface* render = screen.render();
        if (!render->beginScene())
        {
            ADD_FAILURE() << "no frame";
            return std::vector<uint32_t>(Size * Size, 0);
        }
        render->clear(0xFF202020);
        node->render(screen.camera(), 0);
        render->endScene();
        std::vector<uint32_t> pixels = screen.pixels();
        render->swapBuffers();
        return pixels;
    }

    Window* window(const char* resource)
    {
        Window* made = kernel.make<Window>("Window", resource);
        if (made == nullptr)
        {
            return nullptr;
        }
        made->setResourceWindow(kernel.findAs<ResourceWindow>(resource));
        EXPECT_TRUE(made->enable()) << kernel.logger().text();
        return made;
    }

    // Tells a colour within a small tolerance per channel.
    static bool near(uint32_t got, uint32_t expected)
    {
        for (int shift = 0; shift != 24; shift += 8)
        {
            const int a = int((got >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
            if (a - b > 8 || b - a > 8)
            {
                return false;
            }
        }
        return true;
    }

    SpriteTestKernel kernel;
    RenderWindow screen;
};
} // namespace

TEST_F(WindowFrameTest, EachPartShowsItsColourAndTheBackgroundRepeats)
{
    Window* made = window("framed");
    ASSERT_NE(made, nullptr);
    made->setLocalPosition(gx::vec3f(16.f, 16.f, 0.f));
    made->setClientSize(gx::vec2f(96.f, 64.f));
    const std::vector<uint32_t> pixels = frame(made);
    auto at = [&pixels](int x, int y) { return pixels[size_t(y) * Size + size_t(x)]; };

    // The centres of the border parts, clockwise from the top-left corner: the frame runs from (8, 8) to
    // (120, 88) around the client rectangle (16, 16)-(112, 80).
    const int centres[8][2] = {{12, 12}, {64, 12}, {116, 12}, {116, 48}, {116, 84}, {64, 84}, {12, 84}, {12, 48}};
    for (int k = 0; k != 8; ++k)
    {
        EXPECT_PRED2(near, at(centres[k][0], centres[k][1]), BorderColours[k]) << "part " << k + 1;
    }
    // The background: 16 white then 16 black pixels, three times across and twice down.
    int wrong = 0;
    for (int y = 18; y < 78; y += 4)
    {
        for (int x = 18; x < 110; ++x)
        {
            const int inTile = (x - 16) % 32;
            if (inTile < 2 || (inTile > 13 && inTile < 18) || inTile > 29)
            {
                continue;
            }
            wrong += near(at(x, y), inTile < 16 ? 0xFFFFFF : 0x000000) ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Outside the frame only the clear colour.
    EXPECT_PRED2(near, at(4, 4), 0x202020);
    EXPECT_PRED2(near, at(124, 100), 0x202020);
}

// Neither a missing background nor a part whose image has no texture (a solid image) reaches the render
// service, which would refuse such a quad with a log line every frame.
TEST_F(WindowFrameTest, APartWithoutATextureIsNotHandedToTheRenderService)
{
    Window* made = window("holed");
    ASSERT_NE(made, nullptr);
    made->setLocalPosition(gx::vec3f(16.f, 16.f, 0.f));
    screen.render()->enableDebugMode(true);
    kernel.logger().clear();
    const std::vector<uint32_t> pixels = frame(made);
    EXPECT_EQ(screen.render()->getDebugInfo().object, 7u);
    EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();
    // The top-left corner is drawn; the client rectangle shows the clear colour.
    EXPECT_PRED2(near, pixels[20 * Size + 20], BorderColours[0]);
    EXPECT_PRED2(near, pixels[64 * Size + 64], 0x202020);
}
} // namespace Ostrel::Tests
