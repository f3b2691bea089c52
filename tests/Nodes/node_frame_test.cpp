// A real frame: the debug outlines of a node tree and of the arrow's pick polygon drawn by the render
// service on the Direct3D 9 render system (offscreen SDL video, OpenGL through Mesa) and read back with the
// service's screenshot.

#include "Kernel/Core/FactoryPool.h"
#include "Nodes/Arrow.h"
#include "Nodes/NodeTestKernel.h"
#include "Support/RenderWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 128;

class NodeFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            m_screen.open(m_kernel.provider(), L"OstrelNodeFrameTestWnd", Size, m_kernel.str("Window")));
        m_render = m_screen.render();
    }

    void TearDown() override { m_screen.close(); }

    // Whether each pixel of the back buffer is lit (any channel above half).
    std::vector<bool> litPixels()
    {
        std::vector<bool> lit;
        for (uint32_t pixel : m_screen.pixels())
        {
            lit.push_back((pixel & 0xFF) > 128 || ((pixel >> 8) & 0xFF) > 128 || ((pixel >> 16) & 0xFF) > 128);
        }
        return lit;
    }

    // The lit pixels farther than one pixel from every edge of the box.
    static int strayOff(const std::vector<bool>& lit, const gx::box2f& box)
    {
        auto nearEdge = [&box](int x, int y)
        {
            const bool insideX = x >= box.minimum.x - 1 && x <= box.maximum.x + 1;
            const bool insideY = y >= box.minimum.y - 1 && y <= box.maximum.y + 1;
            const bool onVertical =
                std::fabs(x - box.minimum.x) <= 1.f || std::fabs(x - box.maximum.x) <= 1.f;
            const bool onHorizontal =
                std::fabs(y - box.minimum.y) <= 1.f || std::fabs(y - box.maximum.y) <= 1.f;
            return (onVertical && insideY) || (onHorizontal && insideX);
        };
        int stray = 0;
        for (int y = 0; y != int(Size); ++y)
        {
            for (int x = 0; x != int(Size); ++x)
            {
                if (lit[y * Size + x] && !nearEdge(x, y))
                {
                    ++stray;
                }
            }
        }
        return stray;
    }

    // The points along the edges of the box (its corners left out) with no lit pixel within one pixel.
    static int missingAlong(const std::vector<bool>& lit, const gx::box2f& box)
    {
        auto litNear = [&lit](int x, int y)
        {
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int px = x + dx, py = y + dy;
                    if (px >= 0 && py >= 0 && px < int(Size) && py < int(Size) && lit[py * Size + px])
                    {
                        return true;
                    }
                }
            }
            return false;
        };
        const int left = int(box.minimum.x), top = int(box.minimum.y);
        const int right = int(box.maximum.x), bottom = int(box.maximum.y);
        int missing = 0;
        for (int x = left + 1; x < right; ++x)
        {
            missing += litNear(x, top) ? 0 : 1;
            missing += litNear(x, bottom) ? 0 : 1;
        }
        for (int y = top + 1; y < bottom; ++y)
        {
            missing += litNear(left, y) ? 0 : 1;
            missing += litNear(right, y) ? 0 : 1;
        }
        return missing;
    }

    NodeTestKernel m_kernel;
    RenderWindow m_screen;
    RenderServiceInterface* m_render = nullptr;
};
} // namespace

// With mask 4 every node of the tree outlines its total box; the children's boxes lie on the root's
// edges, so every lit pixel is on an edge of the root's total box and every edge is drawn.
TEST_F(NodeFrameTest, DebugMaskFourOutlinesTheTotalBoundingBox)
{
    const auto [root, corner, bottomLeft] = m_kernel.chain({"root", "corner", "bottomLeft"});
    root->setLocalPosition(gx::vec3f(20.f, 30.f, 0.f));
    corner->setLocalPosition(gx::vec3f(80.f, 70.f, 0.f));
    bottomLeft->setLocalPosition(gx::vec3f(-80.f, 0.f, 0.f));
    ASSERT_TRUE(root->enable());
    const gx::box2f box = root->getTotalBoundingBox();
    ASSERT_EQ(box, gx::box2f(gx::vec2f(20.f, 30.f), gx::vec2f(100.f, 100.f)));

    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    root->render(m_screen.camera(), Node::DebugMaskBoundingBox);
    m_render->endScene();
    const std::vector<bool> lit = litPixels();
    m_render->swapBuffers();

    EXPECT_EQ(strayOff(lit, box), 0);
    EXPECT_EQ(missingAlong(lit, box), 0);
    // Nothing inside the box is lit.
    EXPECT_FALSE(lit[65 * Size + 60]);

    // Without the bit nothing is outlined.
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    root->render(m_screen.camera(), 1);
    m_render->endScene();
    const std::vector<bool> dark = litPixels();
    m_render->swapBuffers();
    EXPECT_EQ(std::count(dark.begin(), dark.end(), true), 0);
}

// With mask 1 the arrow draws its pick polygon, moved to where the arrow stands, as a closed line strip;
// without the bit, or with an empty polygon, nothing.
TEST_F(NodeFrameTest, DebugMaskOneOutlinesTheArrowsPickPolygon)
{
    // The factory frees the class it makes.
    class FrameArrow final : public Arrow
    {
    };
    FactoryDefault<FrameArrow> arrows;
    auto* arrow = static_cast<FrameArrow*>(arrows.createObject());
    arrow->setServiceProvider(m_kernel.provider());
    arrow->setName(m_kernel.str("arrow"));
    Polygon square;
    square.outer() = {gx::vec2f(0.f, 0.f), gx::vec2f(60.f, 0.f), gx::vec2f(60.f, 50.f), gx::vec2f(0.f, 50.f)};
    arrow->setPolygon(square);
    arrow->setLocalPosition(gx::vec3f(30.f, 40.f, 0.f));
    // There is no input service here: the arrow stays where it stands.
    ASSERT_TRUE(arrow->enable());
    auto frame = [this, arrow](unsigned int mask)
    {
        EXPECT_TRUE(m_render->beginScene());
        m_render->clear(0xFF000000);
        arrow->render(m_screen.camera(), mask);
        m_render->endScene();
        const std::vector<bool> lit = litPixels();
        m_render->swapBuffers();
        return lit;
    };
    const std::vector<bool> lit = frame(1);
    const gx::box2f box(gx::vec2f(30.f, 40.f), gx::vec2f(90.f, 90.f));
    EXPECT_EQ(strayOff(lit, box), 0);
    EXPECT_EQ(missingAlong(lit, box), 0);
    EXPECT_FALSE(lit[65 * Size + 60]);

    const std::vector<bool> dark = frame(0);
    EXPECT_EQ(std::count(dark.begin(), dark.end(), true), 0);
    arrow->setPolygon(Polygon());
    const std::vector<bool> empty = frame(1);
    EXPECT_EQ(std::count(empty.begin(), empty.end(), true), 0);
    arrow->destroy();
}
} // namespace Ostrel::Tests
