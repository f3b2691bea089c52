#pragma once

// Test support: the render service and the texture service on the Direct3D 9 render system over a real
// window (offscreen SDL video, OpenGL through Mesa), a camera over the whole window and a texture
// of the window's size to read frames back into with the service's screenshot. Tests that use it link
// the render system back-end and the services.

#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Shims/Win32/Windows.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ostrel::Tests
{
// An orthographic camera over a square window of `size` pixels, drawing into the render target named. A
// view offset moves what it shows (half a pixel up and left makes the pixel centres of a quad at whole
// coordinates meet its texel centres, as the render system places pixel centres the Direct3D 9 way).
class WindowCamera final : public RenderCameraInterface
{
public:
    WindowCamera(RenderServiceInterface* render, uint32_t size, const const_string& target,
                 const gx::vec2f& viewOffset = gx::vec2f())
        : WindowCamera(render, size, size, target, viewOffset)
    {
    }
    // Over a window of width x height pixels.
    WindowCamera(RenderServiceInterface* render, uint32_t width, uint32_t height, const const_string& target,
                 const gx::vec2f& viewOffset = gx::vec2f())
        : m_target(target)
    {
        m_viewport = Viewport(0.f, 0.f, float(width), float(height));
        render->makeProjectionOrthogonal(m_projection, m_viewport, -1000.f, 1000.f);
        render->makeViewMatrixFromViewport(m_view, m_viewport);
        m_view = m_view * gx::makeTranslation(gx::vec3f(viewOffset.x, viewOffset.y, 0.f));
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

// The window with "RenderSystem", "RenderService" and "RenderTextureManager" registered on it. `open`
// fails the test at the first step that fails (check it with ASSERT_NO_FATAL_FAILURE); `close` takes
// down whatever was made, in reverse order.
class RenderWindow
{
public:
    RenderWindow() = default;
    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;
    ~RenderWindow() { close(); }

    void open(ServiceProviderInterface* provider, const wchar_t* windowClass, uint32_t size,
              const const_string& target)
    {
        open(provider, windowClass, size, size, target);
    }
    // A window of width x height pixels.
    void open(ServiceProviderInterface* provider, const wchar_t* windowClass, uint32_t width, uint32_t height,
              const const_string& target)
    {
        m_provider = provider;
        m_windowClass = windowClass;
        m_width = width;
        m_height = height;
        WNDCLASSW description{};
        description.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
        description.lpfnWndProc = &procedure_;
        description.lpszClassName = windowClass;
        RegisterClassW(&description);
        m_window = CreateWindowExW(0, windowClass, L"render", WS_POPUP, 0, 0, int(width), int(height), nullptr,
                                   nullptr, nullptr, nullptr);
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
        const Viewport whole(0.f, 0.f, float(width), float(height));
        ASSERT_TRUE(m_render->createRenderWindow(Resolution(width, height), Resolution(width, height), whole, 32,
                                                 false, m_window, 0, 0));
        // The application sets the window's viewport on the render system; clears cover it.
        m_system->setViewport(whole);
        m_camera = std::make_unique<WindowCamera>(m_render, width, height, target);
        m_shot = m_textures->createTexture(width, height, 4, PF_DEFAULT, width, height);
        ASSERT_NE(m_shot, nullptr);
    }

    void close()
    {
        m_shot.reset();
        m_camera.reset();
        if (m_render != nullptr)
        {
            m_render->finalize();
        }
        if (m_textures != nullptr)
        {
            m_textures->finalize();
            m_provider->unregisterService("RenderTextureManager");
            destroyRenderTextureManager(m_textures);
            m_textures = nullptr;
        }
        if (m_system != nullptr)
        {
            m_system->setRenderSystemListener(nullptr);
            m_system->finalize();
        }
        if (m_render != nullptr)
        {
            m_provider->unregisterService("RenderService");
            destroyRenderEngine(m_render);
            m_render = nullptr;
        }
        if (m_system != nullptr)
        {
            m_provider->unregisterService("RenderSystem");
            destroyDX9RenderSystem(m_system);
            m_system = nullptr;
        }
        if (m_window != nullptr)
        {
            DestroyWindow(m_window);
            m_window = nullptr;
        }
        if (m_windowClass != nullptr)
        {
            UnregisterClassW(m_windowClass, nullptr);
            m_windowClass = nullptr;
        }
    }

    RenderSystemInterface* system() const { return m_system; }
    RenderServiceInterface* render() const { return m_render; }
    RenderTextureServiceInterface* textures() const { return m_textures; }
    const WindowCamera* camera() const { return m_camera.get(); }
    // The texture the screenshots go into.
    const RenderTexturePtr& shot() const { return m_shot; }

    // One frame: the back buffer cleared to the opaque colour 0xRRGGBB, `draw` run between the scene's begin
    // and end, and the pixels read back before the buffers swap; black (with a test failure) without a
    // frame.
    template <class Draw> std::vector<uint32_t> frame(uint32_t background, Draw&& draw)
    {
        if (!m_render->beginScene())
        {
            ADD_FAILURE() << "no frame";
            return std::vector<uint32_t>(size_t{m_width} * m_height, 0);
        }
        m_render->clear(0xFF000000 | background);
        draw();
        m_render->endScene();
        std::vector<uint32_t> out = pixels();
        m_render->swapBuffers();
        return out;
    }

    // The back buffer read back through the screenshot texture, as 0xRRGGBB per pixel, row by row; black
    // (with a test failure) when it cannot be read.
    std::vector<uint32_t> pixels()
    {
        std::vector<uint32_t> out(size_t{m_width} * m_height, 0);
        m_render->screenshot(m_shot, gx::vec4f(0.f, 0.f, float(m_width), float(m_height)));
        int pitch = 0;
        const auto* bits =
            static_cast<const uint8_t*>(m_shot->lock(&pitch, Rect(0, 0, m_width, m_height), true));
        if (bits == nullptr)
        {
            ADD_FAILURE() << "the screenshot could not be read";
            return out;
        }
        for (uint32_t y = 0; y != m_height; ++y)
        {
            const uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            for (uint32_t x = 0; x != m_width; ++x)
            {
                // Bytes blue, green, red, alpha.
                out[size_t{y} * m_width + x] =
                    (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4];
            }
        }
        m_shot->unlock();
        return out;
    }

private:
    static LRESULT CALLBACK procedure_(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    ServiceProviderInterface* m_provider = nullptr;
    const wchar_t* m_windowClass = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    HWND m_window = nullptr;
    RenderSystemInterface* m_system = nullptr;
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    std::unique_ptr<WindowCamera> m_camera;
    RenderTexturePtr m_shot;
};
} // namespace Ostrel::Tests
