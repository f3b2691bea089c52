// Real frames of a playing animation on the Direct3D 9 render system (offscreen SDL video, OpenGL through
// Mesa): three single-colour frames of 100 ms each, read back with the render service's screenshot after
// updates to 0, 150 and 250 ms, show red, green and blue at the sprite's place.

#include "Nodes/Animation.h"
#include "Nodes/SpriteTestKernel.h"
#include "Resources/ResourceAnimation.h"
#include "Support/RenderWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 64;

class AnimationFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            screen.open(kernel.provider(), L"OstrelAnimationFrameTestWnd", Size, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(kernel.setUp(screen));
        for (const char* colour : {"red", "lime", "blue"})
        {
            kernel.picture(std::string(colour) + ".png", 16, 16, std::string("xc:") + colour);
        }
        ASSERT_TRUE(kernel.loadRecords(
            {imageRecord("red", "red.png"), imageRecord("green", "lime.png"), imageRecord("blue", "blue.png"),
             animationRecord("lights", {{"red", 100.f}, {"green", 100.f}, {"blue", 100.f}})}))
            << kernel.logger().text();
    }
    void TearDown() override
    {
        kernel.tearDown();
        screen.close();
    }

    // The colour at the middle of the sprite, as 0xRRGGBB, in one frame of the node.
    uint32_t centre(Node* node)
    {
        RenderServiceInterface* render = screen.render();
        if (!render->beginScene())
        {
            ADD_FAILURE() << "no frame";
            return 0;
        }
        render->clear(0xFF000000);
        node->render(screen.camera(), 0);
        render->endScene();
        const std::vector<uint32_t> pixels = screen.pixels();
        render->swapBuffers();
        return pixels[size_t{24} * Size + 24];
    }

    SpriteTestKernel kernel;
    RenderWindow screen;
};
} // namespace

TEST_F(AnimationFrameTest, EachFrameShowsItsImage)
{
    auto* anim = kernel.make<Animation>("Animation", "lights");
    ASSERT_NE(anim, nullptr);
    anim->setAnimationResource(kernel.findAs<ResourceAnimation>("lights"));
    anim->setLocalPosition(gx::vec3f(16.f, 16.f, 0.f));
    ASSERT_TRUE(anim->enable()) << kernel.logger().text();
    ASSERT_NE(anim->play(0.f), 0u);
    struct Step
    {
        float to;
        uint32_t colour;
    };
    float now = 0.f;
    for (const Step& step : {Step{0.f, 0xFF0000}, Step{150.f, 0x00FF00}, Step{250.f, 0x0000FF}})
    {
        SCOPED_TRACE(step.to);
        anim->update(now, step.to - now);
        now = step.to;
        EXPECT_EQ(centre(anim), step.colour);
    }
    EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();
}
} // namespace Ostrel::Tests
