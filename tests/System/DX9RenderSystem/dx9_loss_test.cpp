/*
 * Takes a Direct3D 9 device through loss and reset and checks what the render system, its listener
 * and its log make of it. D3D9Hooks turns the device lost, then ready for reset, and beginScene is
 * where the render system notices: it refuses frames while the device is lost and resets it once
 * it is ready. A change of vsync or window mode resets the device without waiting for a frame. The
 * listener counts its calls and holds a render target that must be released before a reset can
 * succeed. The last two tests have no device and check the logged refusals.
 */
#include "System/DX9RenderSystem/RenderTestSupport.h"

namespace Ostrel::Tests
{
namespace
{
// Stands in for the render service: keeps a render-target image and drops it on loss, as the service
// releases what it holds in the default pool.
class Listener final : public RenderSystemListener
{
public:
    explicit Listener(RenderSystemInterface* render) : m_render(render) {}

    void onRenderSystemDeviceLost() override
    {
        ++lost;
        // Direct3D 9 refuses to reset a device while a default-pool resource is alive, so this
        // reference has to go before the reset.
        target.reset();
    }
    // The image is made even when the answer is false, so a refusing listener still ends up
    // holding a target.
    bool onRenderSystemDeviceRestored() override
    {
        ++restored;
        target = m_render->createRenderTargetImage(16, 16, 4, PF_A8R8G8B8);
        return answer && target != nullptr;
    }

    int lost = 0;
    int restored = 0;
    bool answer = true;
    RenderImagePtr target;

private:
    RenderSystemInterface* m_render;
};

using LossTest = RenderSystemFixture;

TEST_F(LossTest, ALostDeviceSkipsFramesThenResetsUnderTheSameHandles)
{
    Listener listener(m_render);
    m_render->setRenderSystemListener(&listener);
    standardStates();
    ensureBuffers();
    IDirect3DDevice9* device = m_render->getDevice();

    D3D9Hooks::loseDevice(device);
    // Cleared so that the lines looked for below can only come from frames after the loss.
    m_kernel.logger().clear();
    EXPECT_FALSE(m_render->beginScene());
    EXPECT_FALSE(m_render->beginScene());
    EXPECT_EQ(listener.lost, 2) << "the listener hears the loss on every frame";
    // The number is D3DERR_DEVICELOST, 0x88760868, printed as a signed value.
    EXPECT_TRUE(
        m_kernel.logger().contains("DX9RenderSystem::beginScene: invalid TestCooperativeLevel -2005530520"));
    // While lost, the records and handles stay but a lock answers null without the layer.
    EXPECT_EQ(m_render->lockVertexBuffer(m_vertexBuffer, 0, 32, 0), nullptr);
    EXPECT_FALSE(m_render->unlockVertexBuffer(m_vertexBuffer));
    m_render->swapBuffers();
    EXPECT_EQ(D3D9Hooks::defaultPoolResources(device), 0) << "every default-pool buffer was released";

    D3D9Hooks::deviceReadyToReset(device);
    m_kernel.logger().clear();
    // One call does the whole recovery: it finds the device ready, resets it, has the listener
    // restore its image and still begins the frame.
    ASSERT_TRUE(m_render->beginScene());
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::beginScene: D3DERR_DEVICENOTRESET"));
    EXPECT_EQ(listener.restored, 1);
    ASSERT_NE(listener.target, nullptr);
    // The same handles have new buffers: refilled, they draw the next frame.
    standardStates();
    // A reset does not bring back the contents, so the indices are written again. Twelve bytes
    // hold six 16-bit indices, two triangles sharing the edge from vertex 0 to vertex 2.
    void* data = m_render->lockIndexBuffer(m_indexBuffer, 0, 12, 0);
    ASSERT_NE(data, nullptr);
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, quadIndices, sizeof(quadIndices));
    ASSERT_TRUE(m_render->unlockIndexBuffer(m_indexBuffer));
    m_render->clear(0xFF000000);
    // Selecting the second argument takes the diffuse colour and ignores the texture, so the pixel
    // read back must equal the quad's colour exactly.
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    drawQuad(0, 0, 128, 128, 0xFF808000);
    m_render->endScene();
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 64, 64), 0xFF808000, 0));
    m_render->swapBuffers();
    // The listener lives on this stack frame, so it is unregistered before it goes out of scope.
    m_render->setRenderSystemListener(nullptr);
}

TEST_F(LossTest, AResetAfterALossDuringARenderTargetPassSucceeds)
{
    Listener listener(m_render);
    m_render->setRenderSystemListener(&listener);
    listener.target = m_render->createRenderTargetImage(16, 16, 4, PF_A8R8G8B8);
    ASSERT_NE(listener.target, nullptr);
    ASSERT_TRUE(m_render->beginScene());
    ASSERT_TRUE(m_render->setRenderTarget(listener.target, true));
    // The scene ends with the image still set as render target. The device holds a reference to a
    // target that is set, so the listener dropping its own is not enough for the reset to succeed.
    m_render->endScene();

    IDirect3DDevice9* device = m_render->getDevice();
    D3D9Hooks::loseDevice(device);
    // This refused frame tells the listener to drop its image, ahead of the reset in the next
    // beginScene.
    EXPECT_FALSE(m_render->beginScene());
    D3D9Hooks::deviceReadyToReset(device);
    m_kernel.logger().clear();
    EXPECT_TRUE(m_render->beginScene());
    EXPECT_FALSE(m_kernel.logger().contains("failed to reset device"));
    EXPECT_EQ(listener.restored, 1);
    m_render->clear(0xFF00FF00);
    m_render->endScene();
    // The screen is the target again.
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 10, 10), 0xFF00FF00, 0));
    m_render->setRenderSystemListener(nullptr);
}

TEST_F(LossTest, ARefusedRestoreIsLoggedAndTheFrameSkipped)
{
    Listener listener(m_render);
    listener.answer = false;
    m_render->setRenderSystemListener(&listener);
    IDirect3DDevice9* device = m_render->getDevice();
    D3D9Hooks::loseDevice(device);
    // No frame runs between the two hooks, so the single beginScene below meets a device that is
    // already waiting for its reset.
    D3D9Hooks::deviceReadyToReset(device);
    m_kernel.logger().clear();
    EXPECT_FALSE(m_render->beginScene());
    // The refusal is logged twice: by the restore step that got the answer, then by the reset that
    // failed because of it.
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::restore_ invalid onRenderSystemDeviceRestored"));
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::resetDevice_: restore failed"));
    m_render->setRenderSystemListener(nullptr);
    listener.target.reset();
}

TEST_F(LossTest, VSyncAndWindowModeChangesResetTheDevice)
{
    Listener listener(m_render);
    m_render->setRenderSystemListener(&listener);
    // The reset happens inside the call, as no beginScene comes before the count is checked.
    m_render->setVSync(true);
    EXPECT_EQ(listener.restored, 1);
    m_render->changeWindowMode(Resolution(64, 32), false);
    EXPECT_EQ(listener.restored, 2);
    // The size is read from the back buffer itself, which shows that the device was reset to 64 by
    // 32 and not just the window resized.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_render->getDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    // GetBackBuffer added a reference, and one left open would make the next reset fail.
    back->Release();
    // Full screen in the desktop's mode, and back; a minimised full-screen window loses the device.
    D3DDISPLAYMODE desktop{};
    // A separate Direct3D object serves only to ask for the desktop's mode, a size that full
    // screen can be expected to accept.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    d3d->GetAdapterDisplayMode(0, &desktop);
    d3d->Release();
    m_kernel.logger().clear();
    m_render->changeWindowMode(Resolution(desktop.Width, desktop.Height), true);
    EXPECT_FALSE(m_kernel.logger().contains("Graphics change mode failed"));
    EXPECT_EQ(listener.restored, 3);
    ShowWindow(m_window, SW_MINIMIZE);
    EXPECT_EQ(m_render->getDevice()->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_FALSE(m_render->beginScene());
    ShowWindow(m_window, SW_RESTORE);
    // With the window back, a single beginScene resets the device and starts the frame, which
    // gives the fourth restore.
    EXPECT_TRUE(m_render->beginScene());
    m_render->endScene();
    EXPECT_EQ(listener.restored, 4);
    // A full-screen size that is no display mode cannot be set.
    m_kernel.logger().clear();
    m_render->changeWindowMode(Resolution(333, 222), true);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::changeWindowMode: Graphics change mode failed"));
    m_render->changeWindowMode(Resolution(Width, Height), false);
    m_render->setRenderSystemListener(nullptr);
    listener.target.reset();
}

TEST(DX9RenderSystemWithoutDevice, OperationsLogTheirDeviceNotCreatedLines)
{
    // Built by hand, because the fixture's render system already has a device. Without
    // createRenderWindow there is none here.
    TestKernel kernel;
    RenderSystemInterface* render = nullptr;
    ASSERT_TRUE(createDX9RenderSystem(&render));
    render->setServiceProvider(kernel.provider());
    EXPECT_FALSE(render->beginScene());
    render->endScene();
    render->swapBuffers();
    render->clear(0);
    render->setViewport(Viewport(0, 0, 1, 1));
    render->setWorldMatrix(gx::mat4f::identity());
    EXPECT_EQ(render->createVertexBuffer(1, 32, true), 0u);
    // The refusal is logged by the inner d3dCreateTexture_, so that is the name in the list below,
    // as clear_ is for clear.
    EXPECT_EQ(render->createImage(4, 4, 4, PF_A8R8G8B8), nullptr);
    EXPECT_FALSE(render->setRenderTarget(nullptr, false));
    render->setTextureStageTexCoordIndex(0, 0);
    EXPECT_FALSE(render->supportTextureFormat(PF_A8R8G8B8));
    for (const char* line :
         {"DX9RenderSystem::beginScene device not created", "DX9RenderSystem::endScene device not created",
          "DX9RenderSystem::swapBuffers device not created", "DX9RenderSystem::clear_ device not created",
          "DX9RenderSystem::setViewport device not created",
          "DX9RenderSystem::setWorldMatrix device not created",
          "DX9RenderSystem::createVertexBuffer device not created",
          "DX9RenderSystem::d3dCreateTexture_ device not created",
          "DX9RenderSystem::setRenderTarget device not created"})
    {
        EXPECT_TRUE(kernel.logger().contains(line)) << line;
    }
    // This setter is the exception: without a device it returns silently.
    EXPECT_EQ(kernel.logger().countContaining("setTextureStageTexCoordIndex"), 0u);
    render->finalize();
    EXPECT_TRUE(kernel.logger().contains("DX9RenderSystem::release_ m_pD3DDevice is null"));
    destroyDX9RenderSystem(render);
}

TEST(DX9RenderSystemWithoutDevice, AFailedDeviceCreationLogsTheResultAndTheWindow)
{
    TestKernel kernel;
    RenderSystemInterface* render = nullptr;
    ASSERT_TRUE(createDX9RenderSystem(&render));
    render->setServiceProvider(kernel.provider());
    ASSERT_TRUE(render->initialize());
    // The value needs more than 32 bits, so a handle cut to 32 bits would be logged as 591751049
    // instead of 4886718345.
    HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x123456789ULL));
    EXPECT_FALSE(render->createRenderWindow(Resolution(64, 64), 32, false, bogus, false, 0, 0));
    // Here the result is printed unsigned, unlike in beginScene: 2289436780 is 0x8876086C, which
    // would read -2005530516 if signed.
    EXPECT_TRUE(kernel.logger().contains(
        "DX9RenderSystem::createRenderWindow Can't create D3D device (hr:2289436780, hwnd:4886718345)"));
    render->finalize();
    destroyDX9RenderSystem(render);
}
} // namespace
} // namespace Ostrel::Tests
