// A real frame: the debug outline of a node tree drawn by the render service on the Direct3D 9 render
// system (offscreen SDL video, OpenGL through Mesa) and read back with the service's screenshot.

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
        const RenderTexturePtr& shot = m_screen.shot();
        m_render->screenshot(shot, gx::vec4f(0.f, 0.f, float(Size), float(Size)));
        int pitch = 0;
        const auto* bits = static_cast<const uint8_t*>(shot->lock(&pitch, Rect(0, 0, Size, Size), true));
        std::vector<bool> lit(Size * Size, false);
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
                lit[y * Size + x] = row[x * 4] > 128 || row[x * 4 + 1] > 128 || row[x * 4 + 2] > 128;
            }
        }
        shot->unlock();
        return lit;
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

    auto nearEdge = [&box](int x, int y)
    {
        const bool insideX = x >= box.minimum.x - 1 && x <= box.maximum.x + 1;
        const bool insideY = y >= box.minimum.y - 1 && y <= box.maximum.y + 1;
        const bool onVertical = std::fabs(x - box.minimum.x) <= 1.f || std::fabs(x - box.maximum.x) <= 1.f;
        const bool onHorizontal = std::fabs(y - box.minimum.y) <= 1.f || std::fabs(y - box.maximum.y) <= 1.f;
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
    EXPECT_EQ(stray, 0);
    // Along each edge, the pixels within one pixel of it are lit over its whole length but the corners.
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
    int missing = 0;
    for (int x = 21; x < 100; ++x)
    {
        missing += litNear(x, 30) ? 0 : 1;
        missing += litNear(x, 100) ? 0 : 1;
    }
    for (int y = 31; y < 100; ++y)
    {
        missing += litNear(20, y) ? 0 : 1;
        missing += litNear(100, y) ? 0 : 1;
    }
    EXPECT_EQ(missing, 0);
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
} // namespace Ostrel::Tests
