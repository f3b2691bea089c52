// The combined image on the Direct3D 9 render system (offscreen SDL video, OpenGL through Mesa): its
// texture, read back through a lock, holds djpeg's colours and the grey PNG's values as alpha.

#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceImageCombineRGBAndAlpha.h"
#include "Shims/D3D9/d3d9.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// A window class needs a procedure; this one leaves every message to the system's default.
LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Builds a real render system over a hidden window for each test and takes it down again in
// reverse.
class CombinedImagePixelTest : public ::testing::Test
{
protected:
    // The window comes first because createRenderWindow draws into it, and the kernel comes last
    // because it needs a render system that is already running.
    void SetUp() override
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &procedure;
        windowClass.lpszClassName = L"OstrelImageResourceTestWnd";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, L"OstrelImageResourceTestWnd", L"images", WS_POPUP, 0, 0, 64, 64,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(createDX9RenderSystem(&m_system));
        m_system->setServiceProvider(kernel.provider());
        ASSERT_TRUE(m_system->initialize());
        ASSERT_TRUE(m_system->createRenderWindow(Resolution(64, 64), 32, false, m_window, false, 0, 0));
        kernel.setUp(m_system);
    }
    // gtest calls this even when an ASSERT in SetUp stopped half way, hence the null checks. The
    // kernel goes first, while the render system its textures came from is alive; the window goes
    // after the system, and its class after the window.
    void TearDown() override
    {
        kernel.tearDown();
        if (m_system != nullptr)
        {
            m_system->finalize();
            destroyDX9RenderSystem(m_system);
        }
        if (m_window != nullptr)
        {
            DestroyWindow(m_window);
        }
        UnregisterClassW(L"OstrelImageResourceTestWnd", nullptr);
    }

    ImageResourceKernel kernel;
    RenderSystemInterface* m_system = nullptr;
    HWND m_window = nullptr;
};

TEST_F(CombinedImagePixelTest, LockedTextureHoldsBothFiles)
{
    // Neither side is a power of two: the texture grows to 64 x 32 and leaves room for padding to
    // the right and below.
    constexpr uint32_t Width = 50;
    constexpr uint32_t Height = 20;
    kernel.jpeg("rgb.jpg", Width, Height, "gradient:orange-navy");
    kernel.greyPng("alpha.png", Width, Height, "gradient:white-black");
    ASSERT_TRUE(kernel.loadRecords(
        {resourceRecord("Meta_ResourceImageCombineRGBAndAlpha", "combined", "ResourceImageCombineRGBAndAlpha",
                        "\"RGBFilePath\": \"rgb.jpg\", \"AlphaFilePath\": \"alpha.png\"")}));
    // getResource takes a reference, which compiles the image; the last line of the test gives it
    // back.
    auto* image = dynamic_cast<ResourceImageCombineRGBAndAlpha*>(
        kernel.m_resources->getResource(kernel.str("combined")));
    ASSERT_NE(image, nullptr) << kernel.logger().text();
    RenderTexturePtr texture = image->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getHWWidth(), 64u);
    EXPECT_EQ(texture->getHWHeight(), 32u);
    EXPECT_EQ(texture->getHWChannels(), 4u);

    const std::string rgb = kernel.djpegRGB("rgb.jpg");
    const std::string grey = kernel.greyBytes("alpha.png");
    ASSERT_EQ(rgb.size(), size_t{Width} * Height * 3);
    ASSERT_EQ(grey.size(), size_t{Width} * Height);
    int pitch = 0;
    const auto* bytes =
        static_cast<const uint8_t*>(texture->lock(&pitch, Rect(0, 0, Width + 1, Height + 1), true));
    ASSERT_NE(bytes, nullptr);
    size_t wrong = 0;
    for (uint32_t y = 0; y != Height; ++y)
    {
        for (uint32_t x = 0; x != Width; ++x)
        {
            const uint8_t* pixel = bytes + static_cast<size_t>(y) * pitch + x * 4;
            const size_t at = (size_t{y} * Width + x) * 3;
            // The texture holds blue, green, red, alpha, while djpeg writes red, green, blue. A
            // pixel counts once however many channels differ.
            wrong += pixel[0] != static_cast<uint8_t>(rgb[at + 2]) ||
                     pixel[1] != static_cast<uint8_t>(rgb[at + 1]) ||
                     pixel[2] != static_cast<uint8_t>(rgb[at]) ||
                     pixel[3] != static_cast<uint8_t>(grey[size_t{y} * Width + x]);
        }
        // The padding column repeats the last one.
        const uint8_t* row = bytes + static_cast<size_t>(y) * pitch;
        wrong += std::memcmp(row + Width * 4, row + (Width - 1) * 4, 4) != 0;
    }
    // Unlocked before the result is checked.
    texture->unlock();
    EXPECT_EQ(wrong, 0u);
    // Dropped before the reference, so this pointer does not keep the texture alive past its
    // image.
    texture.reset();
    image->decrementReference();
}
} // namespace
