// 4000 sprites of one texture and one material in one pass per frame, on a 1024x768 window, drawn three
// ways in the same process: through the render service (queue, batch, draw, present), through the raw
// render system refilling one vertex and one index buffer with discard and drawing them in one call, and
// through a direct OpenGL program with the same vertices. Each frame ends when the GPU has finished it.
// The argument is the quad edge in pixels: 32 (fill-bound) and 2 (the service's CPU cost shows). Times
// are wall and process CPU (llvmpipe's threads included); compare the three ways in one run with
// --benchmark_enable_random_interleaving=true and repetitions.
// A malloc hook counts the heap allocations of 100 steady frames of each way.
// The benchmark sets SDL's headless "offscreen" video driver (llvmpipe) itself unless SDL_VIDEODRIVER
// names another.

#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Shims/D3D9/d3d9.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Support/LayerRenderServices.h"
#include "Support/RenderBench.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void __libc_free(void* pointer);

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool g_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void countOne()
{
    if (g_counting.load(std::memory_order_relaxed))
    {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

extern "C" void* malloc(size_t size)
{
    countOne();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    countOne();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size)
{
    countOne();
    return __libc_realloc(pointer, size);
}
extern "C" void free(void* pointer)
{
    __libc_free(pointer);
}

using namespace Ostrel;

namespace
{
constexpr int Width = 1024;
constexpr int Height = 768;
constexpr int Quads = 4000;
constexpr int TextureSize = 32;

std::vector<RenderVertex2D> makeVertices(float size)
{
    std::vector<RenderVertex2D> vertices;
    vertices.reserve(Quads * 4);
    uint32_t seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int q = 0; q != Quads; ++q)
    {
        float x = static_cast<float>(next() % (Width - TextureSize));
        float y = static_cast<float>(next() % (Height - TextureSize));
        uint32_t colour = 0xFF000000u | (next() & 0x00FFFFFFu) | 0x00808080u;
        vertices.push_back(
            RenderVertex2D{gx::vec3f(x, y, 0.f), colour, gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 0.f)});
        vertices.push_back(
            RenderVertex2D{gx::vec3f(x + size, y, 0.f), colour, gx::vec2f(1.f, 0.f), gx::vec2f(1.f, 0.f)});
        vertices.push_back(RenderVertex2D{gx::vec3f(x + size, y + size, 0.f), colour, gx::vec2f(1.f, 1.f),
                                          gx::vec2f(1.f, 1.f)});
        vertices.push_back(
            RenderVertex2D{gx::vec3f(x, y + size, 0.f), colour, gx::vec2f(0.f, 1.f), gx::vec2f(0.f, 1.f)});
    }
    return vertices;
}

// The index order the render service uses for its quads.
std::vector<uint16_t> makeIndices()
{
    std::vector<uint16_t> indices;
    indices.reserve(Quads * 6);
    for (int q = 0; q != Quads; ++q)
    {
        const auto base = static_cast<uint16_t>(q * 4);
        for (uint16_t i : {0, 3, 1, 1, 3, 2})
        {
            indices.push_back(static_cast<uint16_t>(base + i));
        }
    }
    return indices;
}

std::vector<uint32_t> texels()
{
    std::vector<uint32_t> pixels(TextureSize * TextureSize);
    for (int y = 0; y != TextureSize; ++y)
    {
        for (int x = 0; x != TextureSize; ++x)
        {
            uint32_t c = static_cast<uint32_t>((x * 8) ^ (y * 8)) & 0xFF;
            pixels[y * TextureSize + x] = 0xFF000000u | (c << 16) | ((255 - c) << 8) | 0x40u;
        }
    }
    return pixels;
}

class Camera final : public RenderCameraInterface
{
public:
    const gx::mat4f& getProjectionMatrix() const override { return projection; }
    const gx::mat4f& getViewMatrix() const override { return view; }
    const Viewport& getViewport() const override { return viewport; }
    const const_string& getRenderTarget() const override { return target; }

    gx::mat4f projection;
    gx::mat4f view;
    Viewport viewport{0.f, 0.f, float(Width), float(Height)};
    const_string target;
};

// The render system with the render, texture and material services on it; the raw frames use the same
// render system with buffers of their own.
struct Scene
{
    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    HWND window = nullptr;
    RenderSystemInterface* system = nullptr;
    RenderServiceInterface* render = nullptr;
    RenderTextureServiceInterface* textures = nullptr;
    RenderMaterialServiceInterface* materials = nullptr;
    Camera camera;
    RenderTexturePtr texture;
    const RenderMaterial* material = nullptr;
    uint32_t rawVertexBuffer = 0;
    uint32_t rawIndexBuffer = 0;
    std::vector<uint16_t> indices = makeIndices();

    bool setUp()
    {
        if (!BenchRender::openLayerRenderServices(*this, L"OstrelRenderServiceBenchWnd", Width, Height))
        {
            return false;
        }
        material =
            materials->getMaterialGroup(Helper::stringizeString(provider, "BlendSprite"))->getMaterial(0);
        texture = textures->createTexture(TextureSize, TextureSize, 4, PF_DEFAULT, TextureSize, TextureSize);
        if (texture == nullptr)
        {
            return false;
        }
        int pitch = 0;
        auto* bits =
            static_cast<uint8_t*>(texture->lock(&pitch, Rect(0, 0, TextureSize, TextureSize), false));
        if (bits != nullptr)
        {
            BenchRender::copyTexels(bits, pitch, texels(), TextureSize);
        }
        texture->unlock();
        rawVertexBuffer = system->createVertexBuffer(Quads * 4, sizeof(RenderVertex2D), true);
        rawIndexBuffer = system->createIndexBuffer(Quads * 6, true);
        return rawVertexBuffer != 0 && rawIndexBuffer != 0;
    }

    void serviceFrame(const std::vector<RenderVertex2D>& vertices)
    {
        if (!render->beginScene())
        {
            return;
        }
        render->clear(0xFF000000);
        for (int q = 0; q != Quads; ++q)
        {
            render->addRenderQuad(&camera, material, &texture, 1, vertices.data() + q * 4, 4);
        }
        render->endScene();
        render->swapBuffers();
        glFinish();
    }

    void rawFrame(const std::vector<RenderVertex2D>& vertices)
    {
        if (!system->beginScene())
        {
            return;
        }
        system->clear(0xFF000000);
        auto vertexBytes = static_cast<uint32_t>(vertices.size() * sizeof(RenderVertex2D));
        void* data = system->lockVertexBuffer(rawVertexBuffer, 0, vertexBytes, D3DLOCK_DISCARD);
        std::memcpy(data, vertices.data(), vertexBytes);
        system->unlockVertexBuffer(rawVertexBuffer);
        auto indexBytes = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
        data = system->lockIndexBuffer(rawIndexBuffer, 0, indexBytes, D3DLOCK_DISCARD);
        std::memcpy(data, indices.data(), indexBytes);
        system->unlockIndexBuffer(rawIndexBuffer);
        system->setViewport(camera.viewport);
        system->setModelViewMatrix(camera.view);
        system->setProjectionMatrix(camera.projection);
        system->setVertexBuffer(rawVertexBuffer);
        system->setIndexBuffer(rawIndexBuffer);
        system->setTexture(0, texture->getImage());
        system->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, Quads * 4, 0, Quads * 6);
        system->endScene();
        system->swapBuffers();
        glFinish();
    }

    // The service's cache is told nothing of the raw frames' bindings: it re-sends its states.
    void resyncService() { render->setRenderTarget(nullptr, false); }

    // The raw frames' states, whatever the service left: those of the direct program (textures modulated
    // by the vertex colour, repeated and filtered linearly, alpha blending, no alpha test).
    void rawStates()
    {
        system->setVertexDeclaration(sizeof(RenderVertex2D), RenderVertex2DFormat);
        system->setCullMode(CM_CULL_NONE);
        system->setLightingEnable(false);
        system->setDepthBufferTestEnable(false);
        system->setAlphaTestEnable(false);
        system->setAlphaBlendEnable(true);
        system->setSrcBlendFactor(BF_SOURCE_ALPHA);
        system->setDstBlendFactor(BF_ONE_MINUS_SOURCE_ALPHA);
        system->setTextureStageColorOp(0, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
        system->setTextureStageAlphaOp(0, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
        system->setTextureStageColorOp(1, TOP_DISABLE, TARG_TEXTURE, TARG_CURRENT);
        system->setTextureStageAlphaOp(1, TOP_DISABLE, TARG_TEXTURE, TARG_CURRENT);
        system->setTextureStageFilter(0, TFT_MIPMAP, TF_NONE);
        system->setTextureStageFilter(0, TFT_MAGNIFICATION, TF_LINEAR);
        system->setTextureStageFilter(0, TFT_MINIFICATION, TF_LINEAR);
        system->setTextureAddressing(0, TAM_WRAP, TAM_WRAP);
    }
};

// The same frame written directly against OpenGL.
struct DirectScene
{
    BenchRender::DirectProgram program;
    GLuint texture = 0;

    bool setUp()
    {
        if (!program.open(Width, Height, makeIndices()))
        {
            return false;
        }
        glGenTextures(1, &texture);
        BenchRender::DirectProgram::fillTexture(texture, texels(), TextureSize);
        BenchRender::DirectProgram::setSpriteState(Width, Height);
        return true;
    }

    void frame(const std::vector<RenderVertex2D>& vertices)
    {
        program.beginFrame(vertices.data(), vertices.size() * sizeof(RenderVertex2D), sizeof(RenderVertex2D));
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawElements(GL_TRIANGLES, Quads * 6, GL_UNSIGNED_SHORT, nullptr);
        program.endFrame();
    }
};

Scene* scene()
{
    return BenchRender::startedOnce<Scene>("the render service could not start");
}

DirectScene* directScene()
{
    return BenchRender::startedOnce<DirectScene>("the OpenGL program could not start");
}

// Heap allocations of 100 frames after a warm-up frame.
long allocationsOf100Frames(const std::function<void()>& frame)
{
    frame();
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i != 100; ++i)
    {
        frame();
    }
    g_counting = false;
    return g_allocations.load();
}

void BM_RenderService(benchmark::State& state)
{
    Scene* s = scene();
    s->resyncService();
    const auto vertices = makeVertices(static_cast<float>(state.range(0)));
    for (auto _ : state)
    {
        s->serviceFrame(vertices);
    }
    state.counters["allocs/100 frames"] =
        static_cast<double>(allocationsOf100Frames([&] { s->serviceFrame(vertices); }));
    state.counters["dips"] = s->render->getDebugInfo().dips;
    state.SetItemsProcessed(state.iterations() * Quads);
}

void BM_RawRenderSystem(benchmark::State& state)
{
    Scene* s = scene();
    s->rawStates();
    const auto vertices = makeVertices(static_cast<float>(state.range(0)));
    for (auto _ : state)
    {
        s->rawFrame(vertices);
    }
    state.counters["allocs/100 frames"] =
        static_cast<double>(allocationsOf100Frames([&] { s->rawFrame(vertices); }));
    state.SetItemsProcessed(state.iterations() * Quads);
}

void BM_DirectOpenGL(benchmark::State& state)
{
    DirectScene* s = directScene();
    const auto vertices = makeVertices(static_cast<float>(state.range(0)));
    for (auto _ : state)
    {
        s->frame(vertices);
    }
    state.counters["allocs/100 frames"] =
        static_cast<double>(allocationsOf100Frames([&] { s->frame(vertices); }));
    state.SetItemsProcessed(state.iterations() * Quads);
}

// Quads of 32 and of 2 pixels, in wall and process CPU time.
void quadSizes(benchmark::internal::Benchmark* family)
{
    family->Arg(32)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}
} // namespace

BENCHMARK(BM_RenderService)->Apply(quadSizes);
BENCHMARK(BM_RawRenderSystem)->Apply(quadSizes);
BENCHMARK(BM_DirectOpenGL)->Apply(quadSizes);
