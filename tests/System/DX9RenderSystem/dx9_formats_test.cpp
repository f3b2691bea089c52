/*
 * Starts the render system on a device that is made to lack one texture format, and checks whether
 * the start succeeds and at what level the lack is logged. The hook that hides a format acts
 * outside any single render system, so it is set before the start and undone afterwards; otherwise
 * later tests would miss the format too.
 */
#include "System/DX9RenderSystem/RenderTestSupport.h"

namespace Ostrel::Tests
{
namespace
{
// Initialises a render system on an adapter that lacks one texture format.
struct Outcome
{
    bool initialised;
    std::vector<LogLine> lines;
};

Outcome initialiseWithout(D3DFORMAT missing)
{
    TestKernel kernel;
    RenderSystemInterface* render = nullptr;
    EXPECT_TRUE(createDX9RenderSystem(&render));
    render->setServiceProvider(kernel.provider());
    // The format must be hidden before initialize(), which does the checking. The log is copied
    // out because the kernel that owns it ends with this function.
    D3D9Hooks::setFormatAvailable(missing, false);
    Outcome outcome{render->initialize(), {}};
    D3D9Hooks::setFormatAvailable(missing, true);
    outcome.lines = kernel.logger().lines();
    render->finalize();
    destroyDX9RenderSystem(render);
    return outcome;
}

// Gives the level of the first line that contains the text, or -1 if there is none.
int levelOf(const Outcome& outcome, const std::string& text)
{
    for (const LogLine& line : outcome.lines)
    {
        if (line.text.find(text) != std::string::npos)
        {
            return line.level;
        }
    }
    return -1;
}

TEST(DX9RenderSystemFormats, MissingLuminanceOrRgbTexturesOnlyWarn)
{
    Outcome noL8 = initialiseWithout(D3DFMT_L8);
    EXPECT_TRUE(noL8.initialised);
    EXPECT_EQ(levelOf(noL8, "Render don't support PF_L8"), LM_WARNING);

    Outcome noRgb = initialiseWithout(D3DFMT_R8G8B8);
    EXPECT_TRUE(noRgb.initialised);
    EXPECT_EQ(levelOf(noRgb, "Render don't support PF_R8G8B8"), LM_WARNING);
}

TEST(DX9RenderSystemFormats, MissingAlphaOrDxt1TexturesStopTheStart)
{
    Outcome noA8 = initialiseWithout(D3DFMT_A8);
    EXPECT_FALSE(noA8.initialised);
    EXPECT_EQ(levelOf(noA8, "Render don't support PF_A8"), LM_ERROR);

    Outcome noDxt1 = initialiseWithout(D3DFMT_DXT1);
    EXPECT_FALSE(noDxt1.initialised);
    EXPECT_EQ(levelOf(noDxt1, "Render don't support PF_DXT1"), LM_ERROR);
}

// The hook encloses the fixture's own set-up and tear-down, so the format is missing for the
// render system's whole life.
class WithoutRgbTest : public RenderSystemFixture
{
protected:
    void SetUp() override
    {
        D3D9Hooks::setFormatAvailable(D3DFMT_R8G8B8, false);
        RenderSystemFixture::SetUp();
    }
    void TearDown() override
    {
        RenderSystemFixture::TearDown();
        D3D9Hooks::setFormatAvailable(D3DFMT_R8G8B8, true);
    }
};

// The substitute has four channels, and the image reports 4 although 3 were asked for.
TEST_F(WithoutRgbTest, ThreeChannelImagesBecomeFourChannelXrgb)
{
    RenderImagePtr image = m_render->createImage(8, 8, 3, PF_UNKNOWN);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getHWPixelFormat(), PF_X8R8G8B8);
    EXPECT_EQ(image->getHWChannels(), 4u);
    EXPECT_FALSE(m_render->supportTextureFormat(PF_R8G8B8));
}
} // namespace
} // namespace Ostrel::Tests
