// A real frame: the debug outline of a node tree drawn by the render service on the Direct3D 9 render
// system (offscreen SDL video, OpenGL through Mesa) and read back with the service's screenshot.

#include "Nodes/NodeTestKernel.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Shims/Win32/Windows.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 128;

class WindowCamera final : public RenderCameraInterface
{
public:
    WindowCamera(RenderServiceInterface* render, const const_string& target) : m_target(target)
    {
        m_viewport = Viewport(0.f, 0.f, float(Size), float(Size));
        render->makeProjectionOrthogonal(m_projection, m_viewport, -1000.f, 1000.f);
        render->makeViewMatrixFromViewport(m_view, m_viewport);
    }
    const gx::mat4f& getProjectionMatrix() const override { return m_projection; }
    const gx::mat4f& getViewMatrix() const override { return m_view; }
    const Viewport& getViewport() const override { return m_viewport; }
    const const_string& getRenderTarget() const override { return m_target; }

private:
    gx::mat4f m_projection;
    gx::mat4f m_view;
    Viewport m_viewport;
    const_string m_target;
};

class NodeFrameTest : public ::testing::Test
{
protected:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void SetUp() override
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        WNDCLASSW windowClass{};
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = &procedure;
        windowClass.lpszClassName = L"OstrelNodeFrameTestWnd";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, L"OstrelNodeFrameTestWnd", L"nodes", WS_POPUP, 0, 0, Size, Size,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(createDX9RenderSystem(&m_system));
        m_system->setServiceProvider(provider);
        provider->registerService("RenderSystem", m_system);
        ASSERT_TRUE(m_system->initialize());
        ASSERT_TRUE(createRenderEngine(&m_render));
        provider->registerService("RenderService", m_render);
        m_render->setServiceProvider(provider);
        ASSERT_TRUE(m_render->initialize(32000, 48000));
        createRenderTextureManager(&m_textures);
        provider->registerService("RenderTextureManager", m_textures);
        m_textures->setServiceProvider(provider);
        m_textures->initialize();
        ASSERT_TRUE(m_render->createRenderWindow(Resolution(Size, Size), Resolution(Size, Size),
                                                 Viewport(0.f, 0.f, float(Size), float(Size)), 32, false,
                                                 m_window, 0, 0));
        m_system->setViewport(Viewport(0.f, 0.f, float(Size), float(Size)));
        m_camera = std::make_unique<WindowCamera>(m_render, m_kernel.str("Window"));
        m_shot = m_textures->createTexture(Size, Size, 4, PF_DEFAULT, Size, Size);
        ASSERT_NE(m_shot, nullptr);
    }

    void TearDown() override
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        m_shot.reset();
        m_render->finalize();
        m_textures->finalize();
        provider->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(m_textures);
        m_system->finalize();
        provider->unregisterService("RenderService");
        destroyRenderEngine(m_render);
        provider->unregisterService("RenderSystem");
        destroyDX9RenderSystem(m_system);
        DestroyWindow(m_window);
        UnregisterClassW(L"OstrelNodeFrameTestWnd", nullptr);
    }

    // Whether each pixel of the back buffer is lit (any channel above half).
    std::vector<bool> litPixels()
    {
        m_render->screenshot(m_shot, gx::vec4f(0.f, 0.f, float(Size), float(Size)));
        int pitch = 0;
        const auto* bits = static_cast<const uint8_t*>(m_shot->lock(&pitch, Rect(0, 0, Size, Size), true));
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
        m_shot->unlock();
        return lit;
    }

    NodeTestKernel m_kernel;
    HWND m_window = nullptr;
    RenderSystemInterface* m_system = nullptr;
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    std::unique_ptr<WindowCamera> m_camera;
    RenderTexturePtr m_shot;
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
    root->render(m_camera.get(), Node::DebugMaskBoundingBox);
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
    root->render(m_camera.get(), 1);
    m_render->endScene();
    const std::vector<bool> dark = litPixels();
    m_render->swapBuffers();
    EXPECT_EQ(std::count(dark.begin(), dark.end(), true), 0);
}
} // namespace Ostrel::Tests
