/*
 * Draws small scenes into a 128 by 128 frame and compares single pixels read back from it,
 * covering clears, texture stages, blending, alpha test, addressing, filtering, render targets,
 * viewports and screenshots. A typical test sets its states, draws between beginScene and
 * endScene, and only then reads the frame. Settings stay in force from one draw to the next, so a
 * test changes just what differs for its next quad. The last argument of the pixel comparison is
 * the allowed difference: 0 where the result is exact, a little more where scaling, blending or
 * filtering rounds.
 */
#include "System/DX9RenderSystem/RenderTestSupport.h"

namespace Ostrel::Tests
{
namespace
{
using FrameTest = RenderSystemFixture;

// The render system was started by the fixture before this body runs, so the log already holds the
// lines of that start and must not be cleared first.
TEST_F(FrameTest, InitialisationFindsDirect3DThroughTheLibraryAndLogsTheAdapterAndMode)
{
    CaptureLogger& log = m_kernel.logger();
    EXPECT_TRUE(log.contains("Initializing DX9RenderSystem..."));
    EXPECT_TRUE(log.contains("VendorId: "));
    EXPECT_TRUE(log.contains("DeviceId: "));
    EXPECT_TRUE(log.contains("D3D Driver: "));
    EXPECT_TRUE(log.contains("Description: "));
    EXPECT_TRUE(log.contains("Version: "));
    EXPECT_TRUE(log.contains("Mode: 128 x 128 x X8R8G8B8\n"));
    EXPECT_TRUE(log.contains("DX9RenderSystem initalized successfully!"));
    EXPECT_FALSE(log.contains("Render don't support"));
    // The levels are checked line by line: the opening message is plain information, while the
    // success message is logged as a warning. The checks above guarantee that both lines exist, so
    // the loop cannot pass for want of them.
    for (const LogLine& line : log.lines())
    {
        if (line.text.find("initalized successfully") != std::string::npos)
        {
            EXPECT_EQ(line.level, LM_WARNING);
        }
        if (line.text.find("Initializing DX9RenderSystem") != std::string::npos)
        {
            EXPECT_EQ(line.level, LM_INFO);
        }
    }
    EXPECT_NE(m_render->getDevice(), nullptr);
}

TEST_F(FrameTest, AClearedFrameReadsBackExactly)
{
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF204080);
    m_render->endScene();
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 0, 0), 0xFF204080, 0));
    EXPECT_TRUE(near(at(frame, 127, 127), 0xFF204080, 0));
    EXPECT_TRUE(near(at(frame, 64, 10), 0xFF204080, 0));
    // The frame is read before the swap, since Direct3D may give up the back buffer's contents
    // once it is presented.
    m_render->swapBuffers();
}

TEST_F(FrameTest, TextureModulatesTheVertexColour)
{
    standardStates();
    RenderImagePtr grey = makeTexture(4, 4, std::vector<uint32_t>(16, 0xFF808080));
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    m_render->setTexture(0, grey);
    m_render->setTextureStageColorOp(0, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureStageAlphaOp(0, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
    // Modulating multiplies each channel by 128/255: 0xFF becomes 0x80, and 0x80 becomes 128 * 128
    // / 255 = 64, which is 0x40. That gives the expected 0xFF804000.
    drawQuad(16, 16, 80, 80, 0xFFFF8000);
    // Only the diffuse colour: a second quad without the texture's contribution.
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    drawQuad(96, 96, 128, 128, 0xFF00FF00);
    m_render->endScene();
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 40, 40), 0xFF804000, 2));
    // The quad from 16 to 80 covers pixels 16 to 79. Both outermost pixels and their neighbours
    // outside are checked, so a shift by half a pixel would show.
    EXPECT_TRUE(near(at(frame, 16, 16), 0xFF804000, 2));
    EXPECT_TRUE(near(at(frame, 79, 79), 0xFF804000, 2));
    EXPECT_TRUE(near(at(frame, 80, 40), 0xFF000000, 0)) << "the right edge is not drawn";
    EXPECT_TRUE(near(at(frame, 15, 40), 0xFF000000, 0));
    EXPECT_TRUE(near(at(frame, 100, 100), 0xFF00FF00, 0));
}

TEST_F(FrameTest, AlphaBlendingWithTheRenderServiceFactors)
{
    standardStates();
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF0000FF);
    m_render->setTexture(0, nullptr);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureStageAlphaOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setAlphaBlendEnable(true);
    m_render->setSrcBlendFactor(BF_SOURCE_ALPHA);
    m_render->setDstBlendFactor(BF_ONE_MINUS_SOURCE_ALPHA);
    drawQuad(0, 0, 64, 128, 0x80FF0000);
    // Additive: one and one.
    m_render->setDstBlendFactor(BF_ONE);
    drawQuad(64, 0, 128, 128, 0x8000FF00);
    m_render->endScene();
    auto frame = readFrame();
    // Alpha 0x80 is 128/255, about 0.502: red becomes 255 * 0.502 = 128, or 0x80, and the blue
    // behind it keeps 255 * 0.498 = 127, or 0x7F.
    EXPECT_TRUE(near(at(frame, 32, 64), 0xFF80007F, 2));
    // Only the destination factor was changed for this quad, so green is still scaled by its alpha
    // to 0x80, while the blue behind it is kept in full.
    EXPECT_TRUE(near(at(frame, 96, 64), 0xFF0080FF, 2));
}

TEST_F(FrameTest, AlphaTestPassesAlphaOfOneAndMore)
{
    standardStates();
    // Left column alpha 0, the next alpha 1, then 2 and 255.
    RenderImagePtr texture = makeTexture(4, 1, {0x00FF0000, 0x01FF0000, 0x02FF0000, 0xFFFF0000});
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF00FF00);
    m_render->setTexture(0, texture);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureStageAlphaOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setAlphaTestEnable(true);
    // The reference value is 1, so only a wholly transparent texel is dropped. The texel of alpha
    // 1 checks the limit itself, which a plain greater-than comparison would reject.
    m_render->setAlphaCmpFunc(CMPF_GREATER_EQUAL, 1);
    drawQuad(0, 0, 128, 32, 0xFFFFFFFF);
    m_render->endScene();
    auto frame = readFrame();
    // Four texels over 128 pixels make columns 32 wide, with their middles at x = 16, 48, 80 and
    // 112. Where the test fails, the green of the clear remains.
    EXPECT_TRUE(near(at(frame, 16, 16), 0xFF00FF00, 0)) << "alpha 0 fails the test";
    EXPECT_TRUE(near(at(frame, 48, 16), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 80, 16), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 112, 16), 0xFFFF0000, 0));
}

TEST_F(FrameTest, WrapAndClampAddressing)
{
    standardStates();
    RenderImagePtr texture = makeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    m_render->setTexture(0, texture);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureAddressing(0, TAM_WRAP, TAM_WRAP);
    // The u coordinate runs to 2 over the width, so the texture fits twice across the quad.
    drawQuad(0, 0, 128, 32, 0xFFFFFFFF, 0.f, 0.f, 2.f, 1.f);
    m_render->setTextureAddressing(0, TAM_CLAMP, TAM_CLAMP);
    drawQuad(0, 64, 128, 96, 0xFFFFFFFF, 0.f, 0.f, 2.f, 1.f);
    m_render->endScene();
    auto frame = readFrame();
    const uint32_t red = 0xFFFF0000;
    const uint32_t blue = 0xFF0000FF;
    const uint32_t wrapped[4] = {red, blue, red, blue};
    const uint32_t clamped[4] = {red, blue, blue, blue};
    for (int quarter = 0; quarter != 4; ++quarter)
    {
        // The middles of the quarters have u = 0.25, 0.75, 1.25 and 1.75. Wrapping turns the last
        // two into 0.25 and 0.75, red and blue again; clamping holds both at the blue edge.
        uint32_t x = 16 + 32 * quarter;
        EXPECT_TRUE(near(at(frame, x, 16), wrapped[quarter], 0)) << "wrap, quarter " << quarter;
        EXPECT_TRUE(near(at(frame, x, 80), clamped[quarter], 0)) << "clamp, quarter " << quarter;
    }
}

TEST_F(FrameTest, LinearFilteringBlendsNeighbouringTexels)
{
    standardStates();
    RenderImagePtr texture = makeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    ASSERT_TRUE(m_render->beginScene());
    m_render->setTexture(0, texture);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    // Clamping keeps the ends pure. With wrapping, the pixels near the left edge would be blended
    // with the white texel from the other side.
    m_render->setTextureAddressing(0, TAM_CLAMP, TAM_CLAMP);
    m_render->setTextureStageFilter(0, TFT_MAGNIFICATION, TF_LINEAR);
    m_render->setTextureStageFilter(0, TFT_MINIFICATION, TF_LINEAR);
    drawQuad(0, 0, 128, 128, 0xFFFFFFFF);
    m_render->endScene();
    auto frame = readFrame();
    // Texel centres at a quarter and three quarters; half-way is grey.
    EXPECT_TRUE(near(at(frame, 16, 64), 0xFF000000, 2));
    EXPECT_TRUE(near(at(frame, 112, 64), 0xFFFFFFFF, 2));
    Pixel middle = unpack(at(frame, 64, 64));
    // The ramp climbs 255 levels between the texel centres at x = 32 and x = 96, about 4 levels a
    // pixel, so a tolerance of 6 allows for roughly one and a half pixels.
    EXPECT_NEAR(middle.r, 128, 6);
}

TEST_F(FrameTest, ARenderTargetTextureIsDrawnIntoAndThenUsedAsATexture)
{
    standardStates();
    RenderImagePtr target = m_render->createRenderTargetImage(32, 32, 4, PF_UNKNOWN);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getHWPixelFormat(), PF_A8R8G8B8);
    EXPECT_EQ(target->getHWWidth(), 32u);
    ASSERT_TRUE(m_render->beginScene());
    // This clears the screen, not the image. The blue must outlast the switch to the other target
    // and back within the same scene, which the pixel at (96, 64) checks.
    m_render->clear(0xFF0000FF);
    ASSERT_TRUE(m_render->setRenderTarget(target, true));
    // The first use cleared it to 0; the top half becomes yellow.
    gx::mat4f projection;
    // The image is 32 by 32, so projection and viewport are set to its size while it is the
    // target, and both are set back to 128 by 128 before drawing on the screen.
    m_render->makeProjectionOrthogonal(projection, Viewport(0.f, 0.f, 32.f, 32.f), -1.f, 1.f);
    m_render->setProjectionMatrix(projection);
    m_render->setViewport(Viewport(0.f, 0.f, 32.f, 32.f));
    m_render->setTexture(0, nullptr);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureStageAlphaOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    drawQuad(0, 0, 32, 16, 0xFFFFFF00);
    // Back to the screen: the render target drawn as a texture over the left half.
    ASSERT_TRUE(m_render->setRenderTarget(nullptr, false));
    m_render->makeProjectionOrthogonal(projection, Viewport(0.f, 0.f, 128.f, 128.f), -1.f, 1.f);
    m_render->setProjectionMatrix(projection);
    m_render->setViewport(Viewport(0.f, 0.f, 128.f, 128.f));
    m_render->setTexture(0, target);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureStageAlphaOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    drawQuad(0, 0, 64, 128, 0xFFFFFFFF);
    m_render->endScene();
    auto frame = readFrame();
    // The image is stretched over 128 rows, four for each of its own: row 32 shows its row 8, in
    // the yellow half, and row 96 shows its row 24, which was only cleared.
    EXPECT_TRUE(near(at(frame, 32, 32), 0xFFFFFF00, 0)) << "the top half of the target stays on top";
    EXPECT_TRUE(near(at(frame, 32, 96), 0xFF000000, 0)) << "the first use cleared the target to black";
    EXPECT_TRUE(near(at(frame, 96, 64), 0xFF0000FF, 0));

    // A second use with clear does not clear again.
    m_render->setTexture(0, nullptr);
    // The image was taken off the texture stage first, as it should not be read and drawn into at
    // once. Were it cleared again here, the yellow half would be gone in the next frame.
    ASSERT_TRUE(m_render->setRenderTarget(target, true));
    ASSERT_TRUE(m_render->setRenderTarget(nullptr, true));
    ASSERT_TRUE(m_render->beginScene());
    m_render->setTexture(0, target);
    drawQuad(0, 0, 64, 128, 0xFFFFFFFF);
    m_render->endScene();
    frame = readFrame();
    EXPECT_TRUE(near(at(frame, 32, 32), 0xFFFFFF00, 0));
}

TEST_F(FrameTest, AnImageThatIsNoRenderTargetIsRefusedAsTheTarget)
{
    // Two plain images side by side in the image pool: the first must not be taken for a render texture.
    RenderImagePtr plain = m_render->createImage(16, 16, 4, PF_A8R8G8B8);
    RenderImagePtr neighbour = m_render->createImage(16, 16, 4, PF_A8R8G8B8);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(neighbour, nullptr);
    ASSERT_TRUE(m_render->beginScene());
    // The refusal has to leave the current target in place as well as answer false, because
    // drawing goes on in the same scene.
    EXPECT_FALSE(m_render->setRenderTarget(plain, true));
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::setRenderTarget image is not a render target"));
    // The screen stays the target: a clear lands in the frame.
    m_render->clear(0xFF00FF00);
    m_render->endScene();
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 64, 64), 0xFF00FF00, 0));
}

// One 4x4 block: red for the top two rows (index 0), blue for the bottom two (index 1).
std::vector<uint8_t> dxt1Block()
{
    // A DXT1 block takes 8 bytes for 4 by 4 pixels, so this is all the data of the texture that
    // uses it.
    return {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};
}

TEST_F(FrameTest, ADxt1TextureDecodesOnTheDevice)
{
    standardStates();
    RenderImagePtr texture = m_render->createImage(4, 4, 4, PF_DXT1);
    ASSERT_NE(texture, nullptr);
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(texture->lock(&pitch, Rect(0, 0, 4, 4), false));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(pitch, 8) << "the pitch of a block-compressed level is a row of blocks";
    auto block = dxt1Block();
    std::memcpy(bits, block.data(), block.size());
    texture->unlock();
    ASSERT_TRUE(m_render->beginScene());
    m_render->setTexture(0, texture);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    drawQuad(0, 0, 128, 128, 0xFFFFFFFF);
    m_render->endScene();
    auto frame = readFrame();
    // Each row of the texture covers 32 rows of the frame, so y = 16 falls in its first row and y
    // = 112 in its last.
    EXPECT_TRUE(near(at(frame, 64, 16), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 64, 112), 0xFF0000FF, 0));
}

TEST_F(FrameTest, BeginSceneClearsTheBordersOfASmallerViewportToBlack)
{
    standardStates();
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFFFFFFFF);
    m_render->endScene();
    // The viewport is set before beginScene, which uses it to find the borders. The frame was made
    // white beforehand, so a border left alone would show up white, and the later clear reaches
    // only the inside of the viewport.
    m_render->setViewport(Viewport(32.f, 32.f, 96.f, 96.f));
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFFFF0000);
    m_render->endScene();
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 4, 4), 0xFF000000, 0));
    EXPECT_TRUE(near(at(frame, 120, 64), 0xFF000000, 0));
    EXPECT_TRUE(near(at(frame, 64, 64), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 32, 32), 0xFFFF0000, 0));
    // The viewport from 32 to 96 takes in pixel 95 and leaves out pixel 96, so these two checks
    // fix its lower right corner.
    EXPECT_TRUE(near(at(frame, 95, 95), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 96, 96), 0xFF000000, 0));
}

TEST_F(FrameTest, ViewportsAreRoundedClippedOrZeroed)
{
    IDirect3DDevice9* device = m_render->getDevice();
    D3DVIEWPORT9 vp{};

    m_render->setViewport(Viewport(10.4f, 20.6f, 50.5f, 60.4f));
    device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 10u);
    EXPECT_EQ(vp.Y, 21u);
    // Sizes are rounded from the difference of the edges, not from edges already rounded: 60.4 -
    // 20.6 = 39.8 gives a height of 40, where 60 - 21 would give 39.
    EXPECT_EQ(vp.Width, 40u);
    EXPECT_EQ(vp.Height, 40u);
    EXPECT_FLOAT_EQ(vp.MinZ, -1000.f);
    EXPECT_FLOAT_EQ(vp.MaxZ, 1000.f);

    m_render->setViewport(Viewport(100.f, 0.f, 200.f, 128.f));
    device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 100u);
    EXPECT_EQ(vp.Width, 28u) << "clipped at the right edge";

    m_kernel.logger().clear();
    // An overhang on the right is clipped, but a negative beginning is not: the whole viewport
    // becomes zero and the log names the values that were given.
    m_render->setViewport(Viewport(-10.f, 0.f, 50.f, 50.f));
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 0u);
    EXPECT_EQ(vp.Height, 0u);
    EXPECT_TRUE(
        m_kernel.logger().contains("DX9RenderSystem::setViewport set zero Viewport (-10, 0, 50, 50)"));
}

// Covers values that cannot be turned into whole pixels: no number, infinity, and sizes too large.
// In the last one each edge fits a signed 32-bit integer, but the width of 4e9 does not.
TEST_F(FrameTest, ViewportsBeyondWholePixelsAreRefusedAsZero)
{
    IDirect3DDevice9* device = m_render->getDevice();
    const float nan = std::nanf("");
    const Viewport viewports[] = {
        Viewport(nan, 0.f, 64.f, 64.f),
        Viewport(0.f, 0.f, INFINITY, 64.f),
        Viewport(0.f, 0.f, 64.f, 1e30f),
        Viewport(-2e9f, 0.f, 2e9f, 64.f),
    };
    for (const Viewport& viewport : viewports)
    {
        // A good viewport is set before each bad one, so the zero size read back cannot be left
        // over from the round before.
        m_render->setViewport(Viewport(0.f, 0.f, 64.f, 64.f));
        m_kernel.logger().clear();
        m_render->setViewport(viewport);
        D3DVIEWPORT9 vp{};
        device->GetViewport(&vp);
        EXPECT_EQ(vp.Width, 0u) << viewport.end.x;
        EXPECT_EQ(vp.Height, 0u) << viewport.end.y;
        EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::setViewport invalid viewport"));
    }
}

TEST_F(FrameTest, ScreenshotRectanglesAreCutToTheFrameAndBadOnesRefused)
{
    standardStates();
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    m_render->setTexture(0, nullptr);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    drawQuad(64, 64, 128, 128, 0xFF00FF00);
    m_render->endScene();

    // The lower right quarter, asked past the frame's edge: cut to the frame.
    gx::vec4f part(64.f, 64.f, 500.f, 500.f);
    // Cutting 64 to 500 at the frame's edge leaves 64 to 128, which is 64 pixels each way and
    // matches the image asked for, so pixels are copied one to one. The lookups need the row width
    // of 64 to find their place in the smaller image.
    auto frame = readFrame(&part, 64, 64);
    EXPECT_TRUE(near(at(frame, 0, 0, 64), 0xFF00FF00, 0));
    EXPECT_TRUE(near(at(frame, 63, 63, 64), 0xFF00FF00, 0));

    // The whole frame into a smaller image: resampled.
    frame = readFrame(nullptr, 32, 32);
    // Each pixel of the small image stands for 4 by 4 of the frame: (4, 4) comes from around (16,
    // 16), which is black, and (28, 28) from around (112, 112), inside the green quad.
    EXPECT_TRUE(near(at(frame, 4, 4, 32), 0xFF000000, 1));
    EXPECT_TRUE(near(at(frame, 28, 28, 32), 0xFF00FF00, 1));

    m_kernel.logger().clear();
    gx::vec4f outside(200.f, 200.f, 300.f, 300.f);
    frame = readFrame(&outside, 16, 16);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::screenshot invalid rect"));
    gx::vec4f inverted(50.f, 50.f, 10.f, 10.f);
    m_kernel.logger().clear();
    readFrame(&inverted, 16, 16);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::screenshot invalid rect"));

    // Corners that are no number, or far beyond any pixel, are cut to the frame like the others.
    const float nan = std::nanf("");
    const gx::vec4f refused[] = {gx::vec4f(0.f, 0.f, nan, 64.f), gx::vec4f(1e30f, 0.f, 1e30f, 64.f),
                                 gx::vec4f(0.f, nan, 64.f, -1e30f)};
    // Each of these is empty once it is cut: a corner that is no number counts as 0, so the first
    // has no width; the second has both x values at the right edge; the third has no height.
    for (const gx::vec4f& rect : refused)
    {
        m_kernel.logger().clear();
        readFrame(&rect, 16, 16);
        EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::screenshot invalid rect")) << rect.x;
    }
    // The same cutting can also leave a good rectangle: here it runs from 0 to 128 both ways, so
    // the whole frame comes back.
    gx::vec4f huge(-1e30f, nan, 1e30f, 1e30f);
    frame = readFrame(&huge, 128, 128);
    EXPECT_TRUE(near(at(frame, 0, 0, 128), 0xFF000000, 0));
    EXPECT_TRUE(near(at(frame, 127, 127, 128), 0xFF00FF00, 0));
}
} // namespace
} // namespace Ostrel::Tests
