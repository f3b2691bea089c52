/*
 * Gives each test a window with an initialized render system, and helpers that draw into it and
 * compare the pixels. A test normally calls standardStates, makes its textures, draws with
 * drawQuad or drawQuads, and then checks readFrame through at and near. The quad helpers share one
 * vertex and one index buffer, created at the first draw and released in TearDown. Textures from
 * makeTexture are held by the fixture until then.
 */
#pragma once

// A render system on a real window (offscreen SDL video, OpenGL through Mesa), with helpers to draw
// quads of the engine's 32-byte vertex and to read frames back through screenshot.

#include "Shims/D3D9/d3d9.h"
#include "Support/TestKernel.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Ostrel::Tests
{
// The engine's vertex: position, colour, two texture coordinate sets (format code 0x342 declares three).
struct Vertex
{
    // The order and types of the fields are the memory layout the vertex format describes, since
    // vertices are copied to the buffer as raw bytes: 12 for the position, 4 for the colour and 8
    // for each coordinate pair.
    float x, y, z;
    uint32_t colour;
    float u0, v0;
    float u1, v1;
};
// The size is also the stride given to the buffer and the vertex declaration, so padding or a new
// field would shift every vertex after the first.
static_assert(sizeof(Vertex) == 32);
constexpr uint32_t EngineVertexFormat = 0x342;

struct Pixel
{
    // Signed, so that the difference of two channels can be negative before its absolute value is
    // taken.
    int a, r, g, b;
};

// Splits an ARGB word from the top byte down: 0x80FF2010 gives a 128, r 255, g 32, b 16.
inline Pixel unpack(uint32_t argb)
{
    return Pixel{static_cast<int>(argb >> 24), static_cast<int>((argb >> 16) & 0xFF),
                 static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
}

// Compares channel by channel, and a difference equal to the tolerance still passes. Alpha counts
// only on request, so a test of visible colour isn't bound to what the frame holds in alpha.
inline ::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance,
                                       bool withAlpha = false)
{
    Pixel a = unpack(actual);
    Pixel e = unpack(expected);
    bool ok = std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
              std::abs(a.b - e.b) <= tolerance && (!withAlpha || std::abs(a.a - e.a) <= tolerance);
    if (ok)
    {
        return ::testing::AssertionSuccess();
    }
    // The hex setting stays on the stream, so it is switched back before the tolerance is printed.
    return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << " is not 0x" << expected
                                         << " within " << std::dec << tolerance;
}

class RenderSystemFixture : public ::testing::Test
{
protected:
    static constexpr uint32_t Width = 128;
    static constexpr uint32_t Height = 128;

    // Static, because a window class takes a plain function pointer and not a member function.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void SetUp() override
    {
        WNDCLASSW windowClass{};
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = &procedure;
        windowClass.lpszClassName = L"OstrelRenderTestWnd";
        RegisterClassW(&windowClass);
        // A popup window has no border or caption, so its drawing area is the full 128 by 128
        // pixels.
        m_window = CreateWindowExW(0, L"OstrelRenderTestWnd", L"render", WS_POPUP, 0, 0, Width, Height,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        RenderSystemInterface* system = nullptr;
        ASSERT_TRUE(createDX9RenderSystem(&system));
        m_render = static_cast<DX9RenderSystem*>(system);
        m_render->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_render->initialize());
        ASSERT_TRUE(
            m_render->createRenderWindow(Resolution(Width, Height), 32, false, m_window, false, 0, 0));
        // The viewport covers the window, so that quad coordinates and frame pixels match one to
        // one.
        m_render->setViewport(Viewport(0.f, 0.f, static_cast<float>(Width), static_cast<float>(Height)));
    }

    void TearDown() override
    {
        // Images and buffers belong to the render system and go before it is finalized. The window
        // it draws to is destroyed after it, and the class can be unregistered only once no window
        // uses it.
        m_images.clear();
        if (m_vertexBuffer != 0)
        {
            m_render->releaseVertexBuffer(m_vertexBuffer);
        }
        if (m_indexBuffer != 0)
        {
            m_render->releaseIndexBuffer(m_indexBuffer);
        }
        m_render->finalize();
        destroyDX9RenderSystem(m_render);
        DestroyWindow(m_window);
        UnregisterClassW(L"OstrelRenderTestWnd", nullptr);
    }

    // The states the render service works with: no lighting or culling, 2D projection over the window.
    void standardStates()
    {
        m_render->setLightingEnable(false);
        m_render->setCullMode(CM_CULL_NONE);
        m_render->setDepthBufferTestEnable(false);
        m_render->setVertexDeclaration(sizeof(Vertex), EngineVertexFormat);
        gx::mat4f projection;
        // The projection maps one unit to one pixel of the window, so helpers can take positions
        // in pixels.
        m_render->makeProjectionOrthogonal(
            projection, Viewport(0.f, 0.f, static_cast<float>(Width), static_cast<float>(Height)), -1.f, 1.f);
        m_render->setProjectionMatrix(projection);
        gx::mat4f view;
        m_render->makeViewMatrixFromViewport(view, Viewport());
        m_render->setModelViewMatrix(view);
        m_render->setWorldMatrix(gx::mat4f::identity());
        // Point sampling keeps neighbouring texels from blending, so a pixel can be compared with
        // the exact texel colour.
        m_render->setTextureStageFilter(0, TFT_MAGNIFICATION, TF_POINT);
        m_render->setTextureStageFilter(0, TFT_MINIFICATION, TF_POINT);
    }

    // Makes the buffers once, with room for 100 quads: 400 vertices and 600 indices. A handle of 0
    // means not created yet. The indices never change afterwards, since each quad uses its four
    // vertices in the same pattern.
    void ensureBuffers()
    {
        if (m_vertexBuffer == 0)
        {
            m_vertexBuffer = m_render->createVertexBuffer(400, sizeof(Vertex), true);
            m_indexBuffer = m_render->createIndexBuffer(600, false);
            ASSERT_NE(m_vertexBuffer, 0u);
            ASSERT_NE(m_indexBuffer, 0u);
            auto* indices = static_cast<uint16_t*>(m_render->lockIndexBuffer(m_indexBuffer, 0, 600 * 2, 0));
            ASSERT_NE(indices, nullptr);
            for (uint16_t q = 0; q != 100; ++q)
            {
                const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
                for (int i = 0; i != 6; ++i)
                {
                    // Each quad is two triangles that share the diagonal from corner 0 to corner
                    // 2. Quad 2 starts at vertex 8 and gets 8, 9, 10, 8, 10, 11.
                    indices[q * 6 + i] = static_cast<uint16_t>(q * 4 + quad[i]);
                }
            }
            ASSERT_TRUE(m_render->unlockIndexBuffer(m_indexBuffer));
        }
    }

    // Quad from (x0, y0) to (x1, y1) in pixels, texture coordinates (u0, v0) to (u1, v1).
    static void quad(Vertex* out, float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0.f,
                     float v0 = 0.f, float u1 = 1.f, float v1 = 1.f)
    {
        // Corners go around from (x0, y0), the order the index pattern needs. Both coordinate sets
        // get the same values, so a second texture stage samples the same place.
        out[0] = Vertex{x0, y0, 0.f, colour, u0, v0, u0, v0};
        out[1] = Vertex{x1, y0, 0.f, colour, u1, v0, u1, v0};
        out[2] = Vertex{x1, y1, 0.f, colour, u1, v1, u1, v1};
        out[3] = Vertex{x0, y1, 0.f, colour, u0, v1, u0, v1};
    }

    // Draws quads through the buffer handles with the current states.
    void drawQuads(const std::vector<Vertex>& vertices)
    {
        // Takes four vertices per quad and at most 100 quads, the size of the shared buffers.
        // Every call writes from the start of the vertex buffer.
        ensureBuffers();
        uint32_t size = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        // Discarding tells the driver that the old contents aren't needed, so it needn't wait for
        // earlier draws that still read them.
        void* data = m_render->lockVertexBuffer(m_vertexBuffer, 0, size, D3DLOCK_DISCARD);
        ASSERT_NE(data, nullptr);
        std::memcpy(data, vertices.data(), size);
        ASSERT_TRUE(m_render->unlockVertexBuffer(m_vertexBuffer));
        m_render->setVertexBuffer(m_vertexBuffer);
        m_render->setIndexBuffer(m_indexBuffer);
        uint32_t quads = static_cast<uint32_t>(vertices.size() / 4);
        m_render->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, quads * 4, 0, quads * 6);
    }

    void drawQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0.f, float v0 = 0.f,
                  float u1 = 1.f, float v1 = 1.f)
    {
        std::vector<Vertex> vertices(4);
        quad(vertices.data(), x0, y0, x1, y1, colour, u0, v0, u1, v1);
        drawQuads(vertices);
    }

    // A texture filled from ARGB words, row by row.
    RenderImagePtr makeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
    {
        RenderImagePtr image = m_render->createImage(width, height, 4, PF_A8R8G8B8);
        EXPECT_NE(image, nullptr);
        if (image == nullptr)
        {
            return image;
        }
        int pitch = 0;
        auto* bits = static_cast<uint8_t*>(image->lock(&pitch, Rect(0, 0, width, height), false));
        EXPECT_NE(bits, nullptr);
        for (uint32_t y = 0; y != height && bits != nullptr; ++y)
        {
            // Rows are copied one at a time because the pitch, the distance between rows in bytes,
            // may be larger than width * 4. The vector must hold width * height words.
            std::memcpy(bits + y * pitch, argb.data() + y * width, width * 4);
        }
        image->unlock();
        // The extra reference keeps the texture alive until TearDown even if the test drops its
        // own pointer.
        m_images.push_back(image);
        return image;
    }

    // The frame as ARGB words, through screenshot into an image of the window's size.
    std::vector<uint32_t> readFrame(const gx::vec4f* rect = nullptr, uint32_t width = Width,
                                    uint32_t height = Height)
    {
        RenderImagePtr image = m_render->createImage(width, height, 4, PF_A8R8G8B8);
        // The fill value is also what the caller gets when the image can't be made or locked, so
        // such pixels stand out next to the reported failure.
        std::vector<uint32_t> pixels(width * height, 0xDEADBEEF);
        if (image == nullptr)
        {
            ADD_FAILURE() << "no image for the screenshot";
            return pixels;
        }
        m_render->screenshot(image, rect);
        int pitch = 0;
        auto* bits = static_cast<const uint8_t*>(image->lock(&pitch, Rect(0, 0, width, height), true));
        if (bits == nullptr)
        {
            ADD_FAILURE() << "screenshot image does not lock";
            return pixels;
        }
        for (uint32_t y = 0; y != height; ++y)
        {
            std::memcpy(pixels.data() + y * width, bits + y * pitch, width * 4);
        }
        image->unlock();
        return pixels;
    }

    // The width must be the one the frame was read with; the default fits only a frame of the
    // window's width.
    static uint32_t at(const std::vector<uint32_t>& frame, uint32_t x, uint32_t y, uint32_t width = Width)
    {
        return frame[y * width + x];
    }

    TestKernel m_kernel;
    HWND m_window = nullptr;
    DX9RenderSystem* m_render = nullptr;
    // Zero stands for no buffer, both in ensureBuffers and in TearDown, so a test that draws
    // nothing has nothing to release.
    uint32_t m_vertexBuffer = 0;
    uint32_t m_indexBuffer = 0;
    std::vector<RenderImagePtr> m_images;
};
} // namespace Ostrel::Tests
