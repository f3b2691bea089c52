// Steady frames through the render service allocate nothing: every operator new of the process is counted
// while 100 frames of sprites are queued, batched and drawn on the recording render system.

#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/RecordingRenderSystem.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Switched on just around the measured code. Atomic, since operator new can run on any thread, and
// constant-initialized, so allocations made before main already find it valid.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

// Counts and takes memory for the operators below. Zero bytes become one, because malloc(0) may
// answer null and operator new would take that for a failure.
void* allocate(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
    {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

// Replaces the operator for the whole program. Since this memory comes from malloc, each delete
// form below has to end in free.
void* operator new(std::size_t size)
{
    void* p = allocate(size);
    if (p == nullptr)
    {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size)
{
    // Goes through the single-object form, so an array is counted once.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Null is the answer on failure here, so it calls allocate and not the throwing form.
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
// The size is not needed: free knows the block from its address.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace Ostrel::Tests
{
namespace
{
// A fixed camera whose target name is the one thing a test chooses; one identity matrix serves as
// projection and view.
class Camera final : public RenderCameraInterface
{
public:
    explicit Camera(const const_string& target) : m_target(target) {}
    const gx::mat4f& getProjectionMatrix() const override { return m_matrix; }
    const gx::mat4f& getViewMatrix() const override { return m_matrix; }
    const Viewport& getViewport() const override { return m_viewport; }
    const const_string& getRenderTarget() const override { return m_target; }

private:
    gx::mat4f m_matrix = gx::mat4f::identity();
    Viewport m_viewport{0.f, 0.f, 800.f, 600.f};
    const_string m_target;
};

TEST(RenderAllocations, SteadyFramesThroughTheServiceAllocateNothing)
{
    TestKernel kernel;
    ServiceProviderInterface* provider = kernel.provider();
    RecordingRenderSystem system;
    system.setServiceProvider(provider);
    provider->registerService("RenderSystem", &system);
    RenderServiceInterface* render = nullptr;
    ASSERT_TRUE(createRenderEngine(&render));
    provider->registerService("RenderService", render);
    render->setServiceProvider(provider);
    ASSERT_TRUE(render->initialize(32000, 48000));
    RenderTextureServiceInterface* textures = nullptr;
    createRenderTextureManager(&textures);
    provider->registerService("RenderTextureManager", textures);
    textures->setServiceProvider(provider);
    textures->initialize();
    RenderMaterialServiceInterface* materials = nullptr;
    createRenderMaterialManager(&materials);
    provider->registerService("RenderMaterialManager", materials);
    materials->setServiceProvider(provider);
    materials->initialize();
    ASSERT_TRUE(render->createRenderWindow(Resolution(800, 600), Resolution(800, 600),
                                           Viewport(0.f, 0.f, 800.f, 600.f), 32, false, nullptr, 0, 0));

    {
        // This inner block ends before the services are finalized, so the texture pointers are
        // released while their manager still exists.
        RenderTexturePtr a = textures->createTexture(32, 32, 4, PF_DEFAULT, 32, 32);
        RenderTexturePtr b = textures->createTexture(32, 32, 4, PF_DEFAULT, 32, 32);
        RenderTexturePtr both[2] = {a, b};
        const RenderMaterial* blend = materials->getMaterialGroup(kernel.str("BlendSprite"))->getMaterial(0);
        const RenderMaterial* external =
            materials->getMaterialGroup(kernel.str("ExternalAlpha"))->getMaterial(1);
        Camera window(kernel.str("Window"));
        Camera other(kernel.str("Offscreen"));
        std::vector<RenderVertex2D> vertices(4000 * 4);
        // Keeping the recorded call lines would itself allocate and spoil the count.
        system.setRecording(false);

        auto frame = [&]
        {
            ASSERT_TRUE(render->beginScene());
            // Each hundredth quad takes the other texture, which cuts the thousand quads into 20
            // runs: one quad of b, then 99 of a, ten times over.
            for (int i = 0; i != 1000; ++i)
            {
                render->addRenderQuad(&window, blend, i % 100 == 0 ? &b : &a, 1, vertices.data() + i * 4, 4);
            }
            render->addRenderQuad(&other, external, both, 2, vertices.data(), 400);
            render->addRenderLine(&window, blend, &a, 1, vertices.data(), 100);
            render->endScene();
            render->swapBuffers();
        };
        // The first frame is not counted, so buffers that grow once can do so here.
        frame();
        // The hook sees this process's allocations.
        g_counting = true;
        // The volatile pointer keeps the compiler from removing the new and delete pair, which it
        // may otherwise do.
        int* volatile probe = new int(1);
        delete probe;
        g_counting = false;
        // Exactly one counted allocation proves that the hook is in use; with a dead hook the zero
        // below would mean nothing.
        ASSERT_EQ(g_allocations.load(), 1);
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i != 100; ++i)
        {
            frame();
        }
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0);
        // The uncounted first frame plus the 100 measured ones.
        EXPECT_EQ(render->getDebugInfo().frameCount, 101u);
        EXPECT_GT(render->getDebugInfo().dips, 10u);
    }

    // Same order as in the shared fixture: the engine is finalized before the texture service and
    // destroyed after it.
    materials->finalize();
    provider->unregisterService("RenderMaterialManager");
    destroyRenderMaterialManager(materials);
    render->finalize();
    textures->finalize();
    provider->unregisterService("RenderTextureManager");
    destroyRenderTextureManager(textures);
    provider->unregisterService("RenderService");
    destroyRenderEngine(render);
    provider->unregisterService("RenderSystem");
}
} // namespace
} // namespace Ostrel::Tests
