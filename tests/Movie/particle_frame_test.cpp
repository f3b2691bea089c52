// Real frames of particle emitter nodes on the Direct3D 9 render system (offscreen SDL video, OpenGL
// through Mesa), read back with the render service's screenshot: a playing emitter's quad shows its atlas
// frame's colour over the background, added to it for an intensive emitter, and the background elsewhere.

#include "Movie/ParticleTestKernel.h"
#include "Support/RenderWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 128;
constexpr uint32_t Background = 0x202020;

// One still particle of 32 pixels a step, on a red atlas, blended or added.
const char* const Effects = R"(
atlas "red.png" 16 16
frame 0 0 16 16
emitter blended
  step 20
  type
    rate 50
    max 1
    life 100000
    size 32 32
  end
end
emitter added
  step 20
  type
    intense 1
    rate 50
    max 1
    life 100000
    size 32 32
  end
end
)";

class ParticleFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(screen.open(kernel.provider(), L"OstrelParticleFrameTestWnd", Size, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(kernel.setUpParticles(screen));
        std::filesystem::create_directories(kernel.dir().path() / "fx");
        kernel.picture("fx/red.png", 16, 16, "xc:red");
        ASSERT_NO_FATAL_FAILURE(kernel.particleFile("fx/effects.ptc", Effects));
        ASSERT_TRUE(kernel.loadRecords({containerRecord("effects", "fx/effects.ptc", "fx")}))
            << kernel.logger().text();
    }
    void TearDown() override
    {
        kernel.tearDownParticles();
        screen.close();
    }

    // One frame of the node on the background; answers the back buffer as 0xRRGGBB per pixel.
    std::vector<uint32_t> frame(Node* node)
    {
        return screen.frame(Background, [&] { node->render(screen.camera(), 0); });
    }

    RenderWindow screen;
    ParticleTestKernel kernel;
};

TEST_F(ParticleFrameTest, APlayingEmittersQuadShowsTheAtlasColourAndTheBackgroundElsewhere)
{
    struct Case
    {
        const char* emitter;
        uint32_t inside;
    };
    for (const Case& c : {Case{"blended", 0xFF0000u}, Case{"added", 0xFF0000u | Background}})
    {
        SCOPED_TRACE(c.emitter);
        ParticleEmitter* emitter = kernel.emitter(c.emitter, "effects", c.emitter);
        ASSERT_NE(emitter, nullptr);
        emitter->setLocalPosition(gx::vec3f(64.f, 64.f, 0.f));
        ASSERT_TRUE(emitter->enable()) << kernel.logger().text();
        ASSERT_NE(emitter->play(0.f), 0u);
        emitter->update(0.f, 20.f);
        ASSERT_EQ(emitter->getBatches().size(), 1u);

        const std::vector<uint32_t> pixels = frame(emitter);
        // The quad covers 48..80 on both axes; its inner part and the corners of the window.
        for (uint32_t y = 52; y != 76; y += 4)
        {
            for (uint32_t x = 52; x != 76; x += 4)
            {
                EXPECT_EQ(pixels[y * Size + x], c.inside) << x << "," << y;
            }
        }
        for (uint32_t at : {0u, Size - 1, Size * (Size - 1), Size * Size - 1, 40u * Size + 40, 88u * Size + 88})
        {
            EXPECT_EQ(pixels[at], Background) << at;
        }
        emitter->disable();
    }
}
} // namespace
} // namespace Ostrel::Tests
