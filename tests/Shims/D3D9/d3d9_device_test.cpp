#include "Shims/D3D9/d3d9.h"
#include "Support/ResidentBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace
{
using Ostrel::Tests::residentBytes;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

struct ColourVertex
{
    float x, y, z;
    DWORD colour;
};

class D3D9DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &procedure;
        windowClass.lpszClassName = L"OstrelD3D9TestWnd";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, L"OstrelD3D9TestWnd", L"d3d9", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        D3D9RegisterSystemLibrary();
        HMODULE library = LoadLibraryW(L"D3D9.DLL");
        ASSERT_NE(library, nullptr);
        auto create = reinterpret_cast<IDirect3D9* (*)(UINT)>(
            reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9")));
        ASSERT_NE(create, nullptr);
        m_d3d = create(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        m_parameters.BackBufferWidth = 64;
        m_parameters.BackBufferHeight = 64;
        m_parameters.BackBufferFormat = D3DFMT_UNKNOWN;
        m_parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_parameters.Windowed = TRUE;
        m_parameters.hDeviceWindow = m_window;
        m_parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        D3DPRESENT_PARAMETERS parameters = m_parameters;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, &m_device),
                  D3D_OK);
        EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8) << "the desktop format is filled in";
    }

    void TearDown() override
    {
        if (m_device != nullptr)
        {
            EXPECT_EQ(m_device->Release(), 0u);
        }
        if (m_d3d != nullptr)
        {
            EXPECT_EQ(m_d3d->Release(), 0u);
        }
        DestroyWindow(m_window);
        UnregisterClassW(L"OstrelD3D9TestWnd", nullptr);
    }

    // A triangle list of coloured vertices in clip space, with identity matrices.
    HRESULT draw(const std::vector<ColourVertex>& vertices, const std::vector<uint16_t>& indices,
                 IDirect3DVertexBuffer9** keep = nullptr, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        UINT vbSize = static_cast<UINT>(vertices.size() * sizeof(ColourVertex));
        UINT ibSize = static_cast<UINT>(indices.size() * 2);
        EXPECT_EQ(m_device->CreateVertexBuffer(vbSize, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
                  D3D_OK);
        EXPECT_EQ(m_device->CreateIndexBuffer(ibSize, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                              &ib, nullptr),
                  D3D_OK);
        void* data = nullptr;
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vbSize);
        vb->Unlock();
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, indices.data(), ibSize);
        ib->Unlock();
        m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        m_device->SetStreamSource(0, vb, 0, sizeof(ColourVertex));
        m_device->SetIndices(ib);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        const UINT perPrimitive = type == D3DPT_LINELIST ? 2 : type == D3DPT_POINTLIST ? 1 : 3;
        HRESULT hr = m_device->DrawIndexedPrimitive(type, 0, 0, static_cast<UINT>(vertices.size()), 0,
                                                    static_cast<UINT>(indices.size() / perPrimitive));
        m_device->SetStreamSource(0, nullptr, 0, 0);
        m_device->SetIndices(nullptr);
        ib->Release();
        if (keep != nullptr)
        {
            *keep = vb;
        }
        else
        {
            vb->Release();
        }
        return hr;
    }

    // A frame that shows the row order, the rasterisation rules at pixel centres, viewports, clear
    // rectangles and culling: a background, a clear rectangle at the top left, and in a viewport at the
    // lower right a clockwise quad over its upper half (edges through pixel centres) and a
    // counter-clockwise triangle (culled) below it; lines and points at the left.
    void drawRuleFrame()
    {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        D3DVIEWPORT9 whole{0, 0, 64, 64, 0.f, 1.f};
        m_device->SetViewport(&whole);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000040, 0.f, 0), D3D_OK);
        const D3DRECT corner{4, 2, 20, 10};
        ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF00FF, 0.f, 0), D3D_OK);
        D3DVIEWPORT9 part{32, 16, 24, 40, 0.f, 1.f};
        ASSERT_EQ(m_device->SetViewport(&part), D3D_OK);
        std::vector<ColourVertex> vertices = {{-1.f, 1.f, 0.f, 0xFFFF0000}, {1.f, 1.f, 0.f, 0xFFFF0000},
                                              {1.f, 0.f, 0.f, 0xFFFF0000},  {-1.f, 0.f, 0.f, 0xFFFF0000},
                                              {-1.f, 0.f, 0.f, 0xFF00FF00}, {1.f, 0.f, 0.f, 0xFF00FF00},
                                              {1.f, -1.f, 0.f, 0xFF00FF00}};
        EXPECT_EQ(draw(vertices, {0, 1, 2, 0, 2, 3, 4, 6, 5}), D3D_OK);
        // In the left half: a horizontal, a vertical and a slanted line, and points, on pixel centres and
        // between them.
        D3DVIEWPORT9 left{0, 0, 32, 64, 0.f, 1.f};
        ASSERT_EQ(m_device->SetViewport(&left), D3D_OK);
        auto x = [](float pixel) { return pixel / 16.f - 1.f; };
        auto y = [](float pixel) { return 1.f - pixel / 32.f; };
        std::vector<ColourVertex> lines = {
            {x(2), y(20), 0.f, 0xFFFFFF00},       {x(30), y(20), 0.f, 0xFFFFFF00},
            {x(6), y(24), 0.f, 0xFF00FFFF},       {x(6), y(60), 0.f, 0xFF00FFFF},
            {x(9.5f), y(26.5f), 0.f, 0xFFFFFFFF}, {x(28.5f), y(45), 0.f, 0xFFFFFFFF}};
        EXPECT_EQ(draw(lines, {0, 1, 2, 3, 4, 5}, nullptr, D3DPT_LINELIST), D3D_OK);
        std::vector<ColourVertex> points = {{x(12), y(56), 0.f, 0xFFFF8000},
                                            {x(20.5f), y(58.5f), 0.f, 0xFFFF8000}};
        EXPECT_EQ(draw(points, {0, 1}, nullptr, D3DPT_POINTLIST), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
    }

    static void expectRuleFrame(const std::vector<uint32_t>& pixels)
    {
        auto at = [&](int x, int y) { return pixels[y * 64 + x] & 0xFFFFFF; };
        EXPECT_EQ(at(0, 0), 0x000040u);
        EXPECT_EQ(at(4, 2), 0xFF00FFu) << "the clear rectangle's top left corner is inside";
        EXPECT_EQ(at(19, 9), 0xFF00FFu);
        EXPECT_EQ(at(20, 9), 0x000040u);
        EXPECT_EQ(at(19, 10), 0x000040u);
        EXPECT_EQ(at(32, 16), 0xFF0000u) << "top and left edges through pixel centres are drawn";
        EXPECT_EQ(at(55, 35), 0xFF0000u);
        EXPECT_EQ(at(56, 20), 0x000040u) << "the right edge is not";
        EXPECT_EQ(at(40, 36), 0x000040u) << "the bottom edge is not, and the lower triangle is culled";
        EXPECT_EQ(at(40, 15), 0x000040u);
        EXPECT_EQ(at(16, 20), 0xFFFF00u) << "the horizontal line";
        EXPECT_EQ(at(6, 40), 0x00FFFFu) << "the vertical line";
        EXPECT_EQ(at(12, 56), 0xFF8000u) << "a point";
    }

    // The render target of the given size, read back into system memory.
    std::vector<uint32_t> readBack(UINT size = 64)
    {
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        std::vector<uint32_t> pixels(size * size, 0);
        EXPECT_EQ(m_device->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(size, size, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                        nullptr),
                  D3D_OK);
        EXPECT_EQ(m_device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y != size; ++y)
        {
            std::memcpy(pixels.data() + y * size, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                        size * 4);
        }
        copy->UnlockRect();
        copy->Release();
        target->Release();
        return pixels;
    }

    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    D3DPRESENT_PARAMETERS m_parameters{};
};

TEST(D3D9CreateTest, OnlyTheSdkVersionOfTheRenderSystemIsAccepted)
{
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 identifier{};
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_GT(std::strlen(identifier.Description), 0u);
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GE(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    D3DDISPLAYMODE first{};
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &first), D3D_OK);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1000, &first), D3DERR_INVALIDCALL);

    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_A8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, 0, D3DRTYPE_TEXTURE, D3DFMT_A8),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_UNKNOWN),
              D3DERR_NOTAVAILABLE);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_NE(caps.AlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL, 0u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 1u);
    EXPECT_LE(caps.MaxSimultaneousTextures, 8u);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(D3D9DeviceTest, ClearAndDrawReadBackInDirect3DRowOrderAndCulling)
{
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000040, 0.f, 0), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3DERR_INVALIDCALL)
        << "no depth buffer";
    // The upper half of clip space is the top of the image; clockwise on screen is drawn with the default
    // culling of counter-clockwise triangles.
    std::vector<ColourVertex> vertices = {{-1.f, 1.f, 0.f, 0xFFFF0000}, {1.f, 1.f, 0.f, 0xFFFF0000},
                                          {1.f, 0.f, 0.f, 0xFFFF0000},  {-1.f, 0.f, 0.f, 0xFFFF0000},
                                          {-1.f, 0.f, 0.f, 0xFF00FF00}, {1.f, 0.f, 0.f, 0xFF00FF00},
                                          {1.f, -1.f, 0.f, 0xFF00FF00}};
    // Top quad clockwise (drawn); the bottom triangle counter-clockwise (culled).
    EXPECT_EQ(draw(vertices, {0, 1, 2, 0, 2, 3, 4, 6, 5}), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    auto pixels = readBack();
    EXPECT_EQ(pixels[8 * 64 + 32] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[60 * 64 + 60] & 0xFFFFFF, 0x000040u);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(D3D9Hooks::drawCalls(m_device), 1u);
}

// The back buffer goes straight into the window when it has the window's size and format and the swap
// effect leaves it undefined after Present; otherwise into a buffer of its own that Present copies. Both
// draw the same frame to the pixel, read back in Direct3D's row order, and the window shows it.
TEST_F(D3D9DeviceTest, TheWindowAndTheOffscreenBackBufferDrawTheSameFrame)
{
    struct Case
    {
        D3DSWAPEFFECT swapEffect;
        bool intoWindow;
    };
    std::vector<uint32_t> frames[2];
    const Case cases[2] = {{D3DSWAPEFFECT_DISCARD, true}, {D3DSWAPEFFECT_COPY, false}};
    for (int c = 0; c != 2; ++c)
    {
        SCOPED_TRACE(cases[c].intoWindow ? "into the window" : "off-screen");
        D3DPRESENT_PARAMETERS parameters = m_parameters;
        parameters.SwapEffect = cases[c].swapEffect;
        ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
        EXPECT_EQ(D3D9Hooks::drawsIntoWindow(m_device), cases[c].intoWindow);
        drawRuleFrame();
        frames[c] = readBack();
        expectRuleFrame(frames[c]);
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint32_t> shown;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(D3D9Hooks::windowPixels(m_device, shown, width, height));
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 64);
        for (uint32_t& pixel : shown)
        {
            pixel |= 0xFF000000u;
        }
        for (uint32_t& pixel : frames[c])
        {
            pixel |= 0xFF000000u;
        }
        EXPECT_TRUE(shown == frames[c]) << "the window shows the frame read back";
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

// The window changes size under a device that keeps its back buffer: the back buffer leaves the window's
// framebuffer at the next scene (keeping what the frame drew so far), Present scales it onto the window,
// and once the window has the back buffer's size again the frame is drawn straight into it.
TEST_F(D3D9DeviceTest, AResizedWindowTakesTheBackBufferOutOfItsFramebufferAndBack)
{
    ASSERT_TRUE(D3D9Hooks::drawsIntoWindow(m_device));
    auto topHalf = [&](DWORD colour)
    {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        const D3DRECT top{0, 0, 64, 32};
        ASSERT_EQ(m_device->Clear(1, &top, D3DCLEAR_TARGET, colour, 0.f, 0), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
    };
    auto bottomTriangle = [&]()
    {
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        std::vector<ColourVertex> vertices = {
            {-1.f, 0.f, 0.f, 0xFF00FF00}, {1.f, -1.f, 0.f, 0xFF00FF00}, {-1.f, -1.f, 0.f, 0xFF00FF00}};
        EXPECT_EQ(draw(vertices, {0, 1, 2}), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
    };
    auto expectBoth = [&](DWORD top)
    {
        auto pixels = readBack();
        EXPECT_EQ(pixels[10 * 64 + 32] & 0xFFFFFF, top & 0xFFFFFF);
        EXPECT_EQ(pixels[60 * 64 + 4] & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(pixels[40 * 64 + 60] & 0xFFFFFF, 0u);
    };
    for (int size : {48, 64})
    {
        SCOPED_TRACE(size);
        const DWORD colour = size == 48 ? 0xFFFF0000 : 0xFF0000FF;
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0.f, 0), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        topHalf(colour);
        ASSERT_TRUE(SetWindowPos(m_window, nullptr, 0, 0, size, size, SWP_NOMOVE | SWP_NOZORDER));
        bottomTriangle();
        EXPECT_EQ(D3D9Hooks::drawsIntoWindow(m_device), size == 64);
        expectBoth(colour);
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint32_t> shown;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(D3D9Hooks::windowPixels(m_device, shown, width, height));
        ASSERT_EQ(width, size);
        ASSERT_EQ(height, size);
        EXPECT_EQ(shown[(size / 8) * size + size / 2] & 0xFFFFFF, colour & 0xFFFFFF)
            << "the top half, scaled";
        EXPECT_EQ(shown[(size - 2) * size + 2] & 0xFFFFFF, 0x00FF00u);
    }
}

TEST_F(D3D9DeviceTest, DrawsAndLocksOutsideTheirBuffersAreRefused)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(3 * sizeof(ColourVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                           &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(40, 20, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL) << "already locked";
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    vb->Release();

    std::vector<ColourVertex> vertices = {
        {-1.f, 1.f, 0.f, 0xFFFFFFFF}, {1.f, 1.f, 0.f, 0xFFFFFFFF}, {1.f, -1.f, 0.f, 0xFFFFFFFF}};
    // Drawing outside a scene, and indices that name vertices past the buffer, are refused.
    EXPECT_EQ(draw(vertices, {0, 1, 2}), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(draw(vertices, {0, 1, 3}), D3DERR_INVALIDCALL);
    EXPECT_EQ(draw(vertices, {0, 1, 2}), D3D_OK);
    m_device->EndScene();

    IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
    const DWORD code[2] = {0xFFFF0200, 0x0000FFFF};
    EXPECT_EQ(m_device->CreatePixelShader(code, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(m_device->SetPixelShader(nullptr), D3D_OK);
    EXPECT_EQ(m_device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    D3DVIEWPORT9 tooWide{0, 0, 65, 64, 0.f, 1.f};
    EXPECT_EQ(m_device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
}

TEST_F(D3D9DeviceTest, AFormatCodeLargerThanTheStrideReadsOnlyWhatTheStrideHolds)
{
    // 0x342 declares position, colour and three coordinate sets (40 bytes); the vertices are 32 bytes.
    struct EngineVertex
    {
        float x, y, z;
        DWORD colour;
        float u0, v0, u1, v1;
    };
    // The second set points every vertex at the lower right texel. The bytes where a third set would be are
    // the next vertex's position, which would point into the red texels as well; a fourth vertex that is
    // not drawn keeps those bytes inside the buffer.
    const EngineVertex vertices[4] = {{-0.5f, 0.5f, 0.f, 0xFFFFFFFF, 0, 0, 0.75f, 0.75f},
                                      {0.5f, 0.5f, 0.f, 0xFFFFFFFF, 0, 0, 0.75f, 0.75f},
                                      {0.5f, -0.5f, 0.f, 0xFFFFFFFF, 0, 0, 0.75f, 0.75f},
                                      {0.5f, 0.5f, 0.f, 0xFFFFFFFF, 0, 0, 0.75f, 0.75f}};
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(
        m_device->CreateVertexBuffer(sizeof(vertices), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
        D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices, sizeof(vertices));
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(
        m_device->CreateIndexBuffer(6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr),
        D3D_OK);
    const uint16_t indices[3] = {0, 1, 2};
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    // Green only at texel (0, 0): what a stage samples when its coordinates are left out.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y != 2; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        row[0] = y == 0 ? 0xFF00FF00 : 0xFFFF0000;
        row[1] = 0xFFFF0000;
    }
    texture->UnlockRect(0);

    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetFVF(0x342);
    m_device->SetStreamSource(0, vb, 0, sizeof(EngineVertex));
    m_device->SetIndices(ib);
    m_device->SetTexture(0, texture);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Points inside the triangle, which covers the upper right half of the middle square.
    const int inside[4][2] = {{30, 18}, {40, 20}, {46, 18}, {44, 30}};
    auto drawWithSet = [&](DWORD set)
    {
        m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, set);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0.f, 0);
        EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
        m_device->EndScene();
        return readBack();
    };

    // The second set lies inside the stride and is read from it.
    auto pixels = drawWithSet(1);
    for (const auto& p : inside)
    {
        EXPECT_EQ(pixels[p[1] * 64 + p[0]] & 0xFFFFFF, 0xFF0000u) << p[0] << "," << p[1];
    }
    // The third set is not in the vertex: it is left out, and the stage samples texel (0, 0) everywhere.
    pixels = drawWithSet(2);
    for (const auto& p : inside)
    {
        EXPECT_EQ(pixels[p[1] * 64 + p[0]] & 0xFFFFFF, 0x00FF00u) << p[0] << "," << p[1];
    }
    EXPECT_EQ(pixels[44 * 64 + 20] & 0xFFFFFF, 0u) << "outside the triangle";

    // A stream offset that leaves no whole vertex for the last index is refused.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_device->SetStreamSource(0, vb, 40, sizeof(EngineVertex));
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    m_device->EndScene();
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    m_device->SetTexture(0, nullptr);
    vb->Release();
    ib->Release();
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(D3D9DeviceTest, ResetWaitsForTheDefaultPoolAndKeepsManagedTextures)
{
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8);
    for (int i = 0; i != 2; ++i)
    {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + i * locked.Pitch);
        row[0] = row[1] = 0xFF00FFFF;
    }
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
    RECT outside{1, 1, 3, 2};
    EXPECT_EQ(managed->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &target, nullptr),
              D3D_OK);
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "render targets do not lock";
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    EXPECT_EQ(target->AddRef(), 3u) << "a level surface counts with its texture";
    target->Release();
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    surface->Release();
    target->Release();
    // The texture is alive through the device's render target: a reset is refused.
    EXPECT_EQ(D3D9Hooks::defaultPoolResources(m_device), 1);
    D3DPRESENT_PARAMETERS parameters = m_parameters;
    EXPECT_EQ(m_device->Reset(&parameters), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
    back->Release();
    EXPECT_EQ(D3D9Hooks::defaultPoolResources(m_device), 0);
    parameters = m_parameters;
    ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);

    // The managed texture still holds its texels.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_device->SetTexture(0, managed);
    std::vector<ColourVertex> vertices = {{-1.f, 1.f, 0.f, 0xFFFFFFFF},
                                          {1.f, 1.f, 0.f, 0xFFFFFFFF},
                                          {1.f, -1.f, 0.f, 0xFFFFFFFF},
                                          {-1.f, -1.f, 0.f, 0xFFFFFFFF}};
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(4 * sizeof(ColourVertex), 0, 0, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), 4 * sizeof(ColourVertex));
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_device->SetStreamSource(0, vb, 0, sizeof(ColourVertex));
    m_device->SetIndices(ib);
    // Without texture coordinates in the vertex every pixel samples (0, 0).
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    m_device->EndScene();
    auto pixels = readBack();
    EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFF, 0x00FFFFu);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    m_device->SetTexture(0, nullptr);
    vb->Release();
    ib->Release();
    EXPECT_EQ(managed->Release(), 0u);
}

TEST_F(D3D9DeviceTest, ALostDeviceRefusesResetUntilItIsReady)
{
    D3D9Hooks::loseDevice(m_device);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = m_parameters;
    EXPECT_EQ(m_device->Reset(&parameters), D3DERR_DEVICELOST);
    D3D9Hooks::deviceReadyToReset(m_device);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(D3D9DeviceTest, ResourcesOutliveTheirDeviceSafely)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(m_device->Release(), 0u);
    m_device = nullptr;
    IDirect3DDevice9* owner = nullptr;
    EXPECT_EQ(texture->GetDevice(&owner), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
}

// A texture lives in OpenGL alone: the layer holds a copy of a level only while it is locked (the lock's
// buffer, given back at unlock), so a 2048 x 2048 texture costs its OpenGL storage, plus one level while
// it is locked. Resident memory is measured as well as the layer's own count of its lock buffers.
TEST_F(D3D9DeviceTest, ATextureCostsItsOpenGLStorageAndOneLockBufferOnlyWhileLocked)
{
    constexpr UINT Side = 2048;
    constexpr size_t Level = size_t{Side} * Side * 4;
    const size_t before = residentBytes();
    ASSERT_NE(before, 0u);
    auto grown = [before](size_t now) { return now > before ? now - before : 0; };
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(Side, Side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    EXPECT_EQ(D3D9Hooks::textureLockBytes(), 0u) << "no copy beside OpenGL's storage";

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(D3D9Hooks::textureLockBytes(), Level);
    for (UINT y = 0; y != Side; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x != Side; ++x)
        {
            row[x] = 0xFF000000u | (y << 12) | x;
        }
    }
    const size_t whileLocked = grown(residentBytes());
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(D3D9Hooks::textureLockBytes(), 0u) << "the lock's buffer goes at unlock";
    const size_t held = grown(residentBytes());
    // The storage and the texels written into it, with room for the driver's own bookkeeping.
    EXPECT_LT(held, Level + Level / 4) << "the texture holds one copy of its texels";
    EXPECT_LT(whileLocked, 2 * Level + Level / 4);

    // A read of a small rectangle reads it back from OpenGL, into one level's buffer, gone at unlock.
    RECT area{1000, 1500, 1010, 1504};
    ASSERT_EQ(texture->LockRect(0, &locked, &area, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(D3D9Hooks::textureLockBytes(), Level);
    EXPECT_EQ(locked.Pitch, static_cast<INT>(Side * 4));
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + 3 * locked.Pitch);
    EXPECT_EQ(row[9], 0xFF000000u | (1503u << 12) | 1009u);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(D3D9Hooks::textureLockBytes(), 0u);
    EXPECT_LT(grown(residentBytes()), Level + Level / 4);
    EXPECT_EQ(texture->Release(), 0u);
}

// A 24-bit texture has no alpha: it samples as opaque, written or not, so a quad blended by the texture's
// alpha covers what is under it.
TEST_F(D3D9DeviceTest, A24BitTextureSamplesAsOpaque)
{
    for (bool written : {false, true})
    {
        SCOPED_TRACE(written ? "written" : "never written");
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        if (written)
        {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            std::memset(locked.pBits, 0x40, static_cast<size_t>(locked.Pitch) * 4);
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        }
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 0.f, 0), D3D_OK);
        m_device->SetTexture(0, texture);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        std::vector<ColourVertex> vertices = {{-1.f, 1.f, 0.f, 0xFF00FF00},
                                              {1.f, 1.f, 0.f, 0xFF00FF00},
                                              {1.f, -1.f, 0.f, 0xFF00FF00},
                                              {-1.f, -1.f, 0.f, 0xFF00FF00}};
        EXPECT_EQ(draw(vertices, {0, 1, 2, 0, 2, 3}), D3D_OK);
        ASSERT_EQ(m_device->EndScene(), D3D_OK);
        m_device->SetTexture(0, nullptr);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        EXPECT_EQ(readBack()[32 * 64 + 32] & 0xFFFFFF, 0x00FF00u)
            << "the quad's colour at the texture's alpha";
        EXPECT_EQ(texture->Release(), 0u);
    }
}

// Without a copy beside OpenGL, a lock reads the level back: what earlier locks put in it, in every format
// and in both kinds of lockable texture (managed, and dynamic in the default pool), zero where nothing was
// put yet; a rectangle's lock reads and uploads the rectangle alone and keeps the rest of the level; a
// read-only lock uploads nothing.
TEST_F(D3D9DeviceTest, LocksReadBackWhatEarlierLocksPutInEveryFormat)
{
    struct Row
    {
        D3DFORMAT format;
        int unit; // bytes of a pixel, or of a 4 x 4 block
        bool block;
    };
    const Row rows[] = {{D3DFMT_A8R8G8B8, 4, false}, {D3DFMT_R8G8B8, 3, false},   {D3DFMT_R5G6B5, 2, false},
                        {D3DFMT_A1R5G5B5, 2, false}, {D3DFMT_A4R4G4B4, 2, false}, {D3DFMT_R3G3B2, 1, false},
                        {D3DFMT_A8, 1, false},       {D3DFMT_L8, 1, false},       {D3DFMT_A8L8, 2, false},
                        {D3DFMT_A4L4, 1, false},     {D3DFMT_G16R16, 4, false},   {D3DFMT_DXT1, 8, true},
                        {D3DFMT_DXT3, 16, true},     {D3DFMT_DXT5, 16, true}};
    struct Case
    {
        DWORD usage;
        D3DPOOL pool;
        Row row;
    };
    std::vector<Case> cases;
    for (const Row& r : rows)
    {
        cases.push_back({0, D3DPOOL_MANAGED, r});
        cases.push_back({D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, r});
    }
    for (const Case& c : cases)
    {
        const Row& r = c.row;
        SCOPED_TRACE(::testing::Message() << "format " << r.format << ", usage " << c.usage);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(8, 8, 1, c.usage, r.format, c.pool, &texture, nullptr), D3D_OK);
        const int lines = r.block ? 2 : 8;    // rows of pixels, or of blocks
        const int cells = r.block ? 1 : 4;    // pixels or blocks of the 4 x 4 corner
        const int pitch = r.unit * 2 * cells; // 8 pixels, or 2 blocks, to a row
        std::vector<uint8_t> level(static_cast<size_t>(pitch) * lines, 0);
        // Locks `area` with `flags`, checks that it reads `level`, writes `value(byte)` into it (when given)
        // and unlocks.
        auto lock = [&](const RECT* area, DWORD flags, uint8_t (*value)(size_t), bool keep)
        {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(0, &locked, area, flags), D3D_OK);
            ASSERT_EQ(locked.Pitch, pitch);
            const int top = area != nullptr ? (r.block ? area->top / 4 : area->top) : 0;
            const int left = area != nullptr ? (r.block ? area->left / 4 : area->left) : 0;
            const int height = area != nullptr ? lines / 2 : lines;
            const int width = (area != nullptr ? cells : 2 * cells) * r.unit;
            auto* bits = static_cast<uint8_t*>(locked.pBits);
            for (int y = 0; y != height; ++y)
            {
                for (int x = 0; x != width; ++x)
                {
                    size_t at = static_cast<size_t>(top + y) * pitch + left * r.unit + x;
                    ASSERT_EQ(bits[y * pitch + x], level[at]) << "byte " << at;
                    if (value != nullptr)
                    {
                        bits[y * pitch + x] = value(at);
                        level[at] = keep ? value(at) : level[at];
                    }
                }
            }
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        };
        const RECT corner{0, 0, 4, 4};
        const RECT opposite{4, 4, 8, 8};
        // A new level reads zero, and the first lock of a corner leaves the rest zero.
        lock(
            &corner, 0, [](size_t at) { return static_cast<uint8_t>(at * 37 + 11); }, true);
        lock(nullptr, D3DLOCK_READONLY, nullptr, false);
        lock(
            nullptr, 0, [](size_t at) { return static_cast<uint8_t>(at * 53 + 5); }, true);
        lock(
            &opposite, 0, [](size_t at) { return static_cast<uint8_t>(at * 29 + 200); }, true);
        // What a read-only lock writes stays in its buffer.
        lock(
            nullptr, D3DLOCK_READONLY, [](size_t) { return uint8_t{0x5A}; }, false);
        lock(nullptr, D3DLOCK_READONLY, nullptr, false);
        EXPECT_EQ(texture->Release(), 0u);
        EXPECT_EQ(D3D9Hooks::textureLockBytes(), 0u);
    }
}
} // namespace
