// Real frames of a movie on the Direct3D 9 render system (offscreen SDL video, OpenGL through Mesa), read
// back with the render service's screenshot: two image layers of squares made by ImageMagick, posed by
// their key frames, one of them fading out and then leaving.

#include "Movie/MovieNodeKernel.h"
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
constexpr uint32_t Size = 128;
constexpr uint32_t Background = 0x202020;

class MovieFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            screen.open(kernel.provider(), L"OstrelMovieFrameTestWnd", Size, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(kernel.setUp(&screen));
        kernel.picture("red.png", 16, 16, "xc:red");
        kernel.picture("blue.png", 16, 16, "xc:blue");
        // The red square moves 4 pixels a frame along x from (10, 20); the blue one stands at (60, 60) and
        // fades from opaque by a tenth a frame until it leaves at frame 10.
        std::string red = "[";
        std::string blue = "[";
        for (int k = 0; k != 25; ++k)
        {
            red += (k != 0 ? ", " : "") + std::string("{\"Position\": [") + std::to_string(10 + 4 * k) +
                   ", 20], \"Scale\": [1, 1], \"Opacity\": 1}";
        }
        for (int k = 0; k != 10; ++k)
        {
            blue += (k != 0 ? ", " : "") +
                    std::string("{\"Position\": [60, 60], \"Scale\": [1, 1], \"Opacity\": ") +
                    std::to_string(1.f - k / 10.f) + "}";
        }
        kernel.frames("frames.bin",
                      "\"MaxIndex\": 2, \"KeyFrames2D\": [{\"LayerIndex\": 1, \"KeyFrame2D\": " + red +
                          "]}, {\"LayerIndex\": 2, \"KeyFrame2D\": " + blue + "]}]");
        ASSERT_TRUE(kernel.loadRecords(
            {imageRecord("red", "red.png"), imageRecord("blue", "blue.png"),
             movieOf("squares", "frames.bin",
                     {
                         movieLayer("redSquare", 1, "Image", "\"Source\": \"red\""),
                         movieLayer("blueSquare", 2, "Image", "\"Source\": \"blue\", \"Out\": 400"),
                     })},
            "movies.bin"))
            << kernel.logger().text();
    }
    void TearDown() override
    {
        kernel.tearDown();
        screen.close();
    }

    // One frame of the node on the background; answers the back buffer as 0xRRGGBB per pixel.
    std::vector<uint32_t> frame(Node* node)
    {
        RenderServiceInterface* render = screen.render();
        if (!render->beginScene())
        {
            ADD_FAILURE() << "no frame";
            return std::vector<uint32_t>(Size * Size, 0);
        }
        render->clear(0xFF000000 | Background);
        node->render(screen.camera(), 0);
        render->endScene();
        std::vector<uint32_t> pixels = screen.pixels();
        render->swapBuffers();
        return pixels;
    }

    static bool near(uint32_t pixel, uint32_t expected, int tolerance)
    {
        for (int shift : {0, 8, 16})
        {
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                         static_cast<int>((expected >> shift) & 0xFF)) > tolerance)
            {
                return false;
            }
        }
        return true;
    }

    RenderWindow screen;
    MovieNodeKernel kernel;
};

TEST_F(MovieFrameTest, SquaresStandWhereTheirKeyFramesPutThemAndTheFadingOneBlends)
{
    Movie* movie = kernel.movie("movie", "squares");
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->enable()) << kernel.logger().text();
    for (uint32_t n : {0u, 5u, 12u})
    {
        SCOPED_TRACE("frame " + std::to_string(n));
        movie->setTiming(40.f * static_cast<float>(n));
        ASSERT_EQ(movie->getCurrentFrame(), n);
        const std::vector<uint32_t> pixels = frame(movie);
        const auto at = [&pixels](uint32_t x, uint32_t y) { return pixels[y * Size + x]; };
        // The red square's inside at frame n, and the place it left behind.
        const uint32_t left = 10 + 4 * n;
        EXPECT_EQ(at(left + 2, 22), 0xFF0000u);
        EXPECT_EQ(at(left + 13, 33), 0xFF0000u);
        EXPECT_EQ(at(left - 2, 28), Background);
        // Opaque at frame 0, half faded into the background at frame 5, nothing once it left.
        const uint32_t blue = n == 0 ? 0x0000FFu : n == 5 ? 0x101090u : Background;
        EXPECT_TRUE(near(at(68, 68), blue, 2)) << std::hex << at(68, 68) << " for " << blue;
        EXPECT_EQ(at(90, 100), Background);
    }
}
} // namespace
} // namespace Ostrel::Tests
