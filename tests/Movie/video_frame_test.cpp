// Real frames of a video node on the Direct3D 9 render system (offscreen SDL video, OpenGL through Mesa),
// read back with the render service's screenshot: the quad of a 100 x 50 pattern video shows the colour
// of the frame last read, at the node's place and size and tinted by its colour, over the background.

#include "Movie/VideoTestKernel.h"
#include "Support/RenderWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Width = 160;
constexpr uint32_t Height = 120;
constexpr uint32_t Background = 0x202020;

class VideoFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            screen.open(kernel.provider(), L"OstrelVideoFrameTestWnd", Width, Height, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(kernel.setUpVideo(screen));
        kernel.pattern("clip.pvid", 100, 50, 40.f, 20);
        ASSERT_TRUE(kernel.loadRecords({videoRecord("clip", "clip.pvid")}, "videos.bin"))
            << kernel.logger().text();
    }
    void TearDown() override
    {
        kernel.tearDownVideo();
        screen.close();
    }

    // One frame of the node on the background; the back buffer as 0xRRGGBB per pixel.
    std::vector<uint32_t> frame(Node* node)
    {
        return screen.frame(Background, [&] { node->render(screen.camera(), 0); });
    }

    // Whether each channel of the pixel is within 2 of the colour's.
    static bool near(uint32_t pixel, uint32_t colour)
    {
        for (int shift : {0, 8, 16})
        {
            if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 2)
            {
                return false;
            }
        }
        return true;
    }

    // The frame's colour inside the quad from (20, 30) to (120, 80), the background around it.
    void expectQuad(const std::vector<uint32_t>& pixels, uint32_t colour, const char* what)
    {
        SCOPED_TRACE(what);
        for (uint32_t y = 32; y <= 78; y += 6)
        {
            for (uint32_t x = 22; x <= 118; x += 8)
            {
                EXPECT_TRUE(near(pixels[y * Width + x], colour))
                    << std::hex << pixels[y * Width + x] << " at " << std::dec << x << "," << y;
            }
        }
        for (const auto& [x, y] :
             {std::pair{18u, 50u}, {122u, 50u}, {60u, 28u}, {60u, 82u}, {0u, 0u}, {159u, 119u}})
        {
            EXPECT_EQ(pixels[y * Width + x], Background) << x << "," << y;
        }
    }

    static uint32_t rgb(uint32_t colour) { return colour & 0xFFFFFFu; }

    RenderWindow screen;
    VideoTestKernel kernel;
};

TEST_F(VideoFrameTest, TheQuadShowsTheFrameLastReadAtTheNodesPlace)
{
    Video* video = kernel.video("v", "clip");
    ASSERT_NE(video, nullptr);
    video->setLocalPosition(gx::vec3f(20.f, 30.f, 0.f));
    ASSERT_TRUE(video->activate()) << kernel.logger().text();
    ASSERT_NE(video->play(0.f), 0u);
    // Frames 0, 1 and 2 are read in the third, fifth and eighth update of 16 ms.
    const uint32_t shownAfter[9] = {0, 0, 0, 0, 0, 1, 1, 1, 2};
    for (int update = 1; update <= 8; ++update)
    {
        video->update(16.f * float(update - 1), 16.f);
        const std::vector<uint32_t> pixels = frame(video);
        if (update >= 3)
        {
            expectQuad(pixels, rgb(patternColour(shownAfter[update])),
                       ("update " + std::to_string(update)).c_str());
        }
    }

    // A seek to 100 ms shows the frame at 80 ms.
    video->setTiming(100.f);
    expectQuad(frame(video), rgb(patternColour(2)), "seek");

    // The node's colour tints the frame.
    video->setLocalColor(ColourValue(1.f, 0.5f, 0.25f, 1.f));
    const uint32_t colour = patternColour(2);
    const uint32_t tinted = (((colour >> 16) & 0xFF) << 16) | ((((colour >> 8) & 0xFF) * 128 / 255) << 8) |
                            ((colour & 0xFF) * 64 / 255);
    expectQuad(frame(video), tinted, "tinted");
    EXPECT_EQ(kernel.errorLines(), std::vector<std::string>());
}
} // namespace
} // namespace Ostrel::Tests
