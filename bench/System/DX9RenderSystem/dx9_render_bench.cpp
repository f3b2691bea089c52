// 10 000 textured quads per frame on a 1024x768 window, from one texture in one draw and from ten
// textures in ten draws: through the render system (Direct3D 9 layer on OpenGL) and through a small
// direct OpenGL program with vertex arrays, the same vertices, textures and window size. Each frame
// refills the vertex buffer, as the render service does, and ends when the GPU has finished it. The quads
// are 64x64 pixels (a frame bound by fill), 32x32 and 2x2 pixels (a frame bound by the CPU, where the
// layer's own cost shows). Times are wall and process CPU (llvmpipe's threads included); compare the two
// programs in one run with --benchmark_enable_random_interleaving=true and repetitions. The benchmark sets
// SDL's headless "offscreen" video driver (llvmpipe) itself unless SDL_VIDEODRIVER names another.

#include "Shims/D3D9/d3d9.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Support/RenderBench.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr int Width = 1024;
constexpr int Height = 768;
constexpr int Quads = 10000;
constexpr int Textures = 10;
constexpr int TextureSize = 64;

struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u0, v0;
    float u1, v1;
};

// The same quads for both programs: positions spread over the window, sorted by texture in runs.
std::vector<Vertex> makeVertices(int quadSize)
{
    std::vector<Vertex> vertices;
    vertices.reserve(Quads * 4);
    uint32_t seed = 12345;
    auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int q = 0; q != Quads; ++q)
    {
        float x = static_cast<float>(next() % (Width - quadSize));
        float y = static_cast<float>(next() % (Height - quadSize));
        uint32_t colour = 0xFF000000u | (next() & 0x00FFFFFFu) | 0x00808080u;
        float s = static_cast<float>(quadSize);
        vertices.push_back(Vertex{x, y, 0.f, colour, 0.f, 0.f, 0.f, 0.f});
        vertices.push_back(Vertex{x + s, y, 0.f, colour, 1.f, 0.f, 1.f, 0.f});
        vertices.push_back(Vertex{x + s, y + s, 0.f, colour, 1.f, 1.f, 1.f, 1.f});
        vertices.push_back(Vertex{x, y + s, 0.f, colour, 0.f, 1.f, 0.f, 1.f});
    }
    return vertices;
}

std::vector<uint16_t> makeIndices()
{
    std::vector<uint16_t> indices;
    indices.reserve(Quads * 6);
    for (int q = 0; q != Quads; ++q)
    {
        const uint16_t base = static_cast<uint16_t>(q * 4);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
        {
            indices.push_back(static_cast<uint16_t>(base + i));
        }
    }
    return indices;
}

std::vector<uint32_t> texels(int texture)
{
    std::vector<uint32_t> pixels(TextureSize * TextureSize);
    for (int y = 0; y != TextureSize; ++y)
    {
        for (int x = 0; x != TextureSize; ++x)
        {
            uint32_t c = static_cast<uint32_t>((x * 4) ^ (y * 4) ^ (texture * 25)) & 0xFF;
            pixels[y * TextureSize + x] =
                0xFF000000u | (c << 16) | ((255 - c) << 8) | static_cast<uint32_t>(texture * 20);
        }
    }
    return pixels;
}

// The render system on a layer window.
struct EngineScene
{
    HWND window = nullptr;
    Ostrel::RenderSystemInterface* render = nullptr;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    std::vector<Ostrel::RenderImagePtr> textures;

    bool setUp()
    {
        window = BenchRender::createLayerWindow(L"OstrelBenchWnd", Width, Height);
        if (window == nullptr || !Ostrel::createDX9RenderSystem(&render) || !render->initialize() ||
            !render->createRenderWindow(Ostrel::Resolution(Width, Height), 32, false, window, false, 0, 0))
        {
            return false;
        }
        using namespace Ostrel;
        render->setViewport(Viewport(0.f, 0.f, Width, Height));
        vertexBuffer = render->createVertexBuffer(Quads * 4, sizeof(Vertex), true);
        indexBuffer = render->createIndexBuffer(Quads * 6, false);
        auto indices = makeIndices();
        void* data = render->lockIndexBuffer(indexBuffer, 0, static_cast<uint32_t>(indices.size() * 2), 0);
        if (data == nullptr)
        {
            return false;
        }
        std::memcpy(data, indices.data(), indices.size() * 2);
        render->unlockIndexBuffer(indexBuffer);
        for (int t = 0; t != Textures; ++t)
        {
            RenderImagePtr image = render->createImage(TextureSize, TextureSize, 4, PF_A8R8G8B8);
            int pitch = 0;
            auto* bits =
                static_cast<uint8_t*>(image->lock(&pitch, Rect(0, 0, TextureSize, TextureSize), false));
            BenchRender::copyTexels(bits, pitch, texels(t), TextureSize);
            image->unlock();
            textures.push_back(image);
        }
        render->setLightingEnable(false);
        render->setCullMode(CM_CULL_NONE);
        render->setDepthBufferTestEnable(false);
        render->setAlphaBlendEnable(true);
        render->setSrcBlendFactor(BF_SOURCE_ALPHA);
        render->setDstBlendFactor(BF_ONE_MINUS_SOURCE_ALPHA);
        render->setVertexDeclaration(sizeof(Vertex), 0x342);
        render->setTextureStageColorOp(0, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
        render->setTextureStageAlphaOp(0, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
        render->setTextureStageFilter(0, TFT_MAGNIFICATION, TF_LINEAR);
        render->setTextureStageFilter(0, TFT_MINIFICATION, TF_LINEAR);
        gx::mat4f projection;
        render->makeProjectionOrthogonal(projection, Viewport(0.f, 0.f, Width, Height), -1.f, 1.f);
        render->setProjectionMatrix(projection);
        render->setModelViewMatrix(gx::mat4f::identity());
        render->setWorldMatrix(gx::mat4f::identity());
        return true;
    }

    void frame(int runs, const std::vector<Vertex>& vertices)
    {
        using namespace Ostrel;
        if (!render->beginScene())
        {
            return;
        }
        render->clear(0xFF000000);
        uint32_t size = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        void* data = render->lockVertexBuffer(vertexBuffer, 0, size, D3DLOCK_DISCARD);
        std::memcpy(data, vertices.data(), size);
        render->unlockVertexBuffer(vertexBuffer);
        render->setVertexBuffer(vertexBuffer);
        render->setIndexBuffer(indexBuffer);
        const uint32_t quadsPerRun = Quads / runs;
        for (int run = 0; run != runs; ++run)
        {
            render->setTexture(0, textures[run]);
            render->drawIndexedPrimitive(PT_TRIANGLELIST, 0, run * quadsPerRun * 4, quadsPerRun * 4,
                                         run * quadsPerRun * 6, quadsPerRun * 6);
        }
        render->endScene();
        render->swapBuffers();
        glFinish();
    }
};

// The same frame written directly against OpenGL.
struct DirectScene
{
    BenchRender::DirectProgram program;
    GLuint textures[Textures] = {};

    bool setUp()
    {
        if (!program.open(Width, Height, makeIndices()))
        {
            return false;
        }
        glGenTextures(Textures, textures);
        for (int t = 0; t != Textures; ++t)
        {
            BenchRender::DirectProgram::fillTexture(textures[t], texels(t), TextureSize);
        }
        BenchRender::DirectProgram::setSpriteState(Width, Height);
        return true;
    }

    void frame(int runs, const std::vector<Vertex>& vertices)
    {
        program.beginFrame(vertices.data(), vertices.size() * sizeof(Vertex), sizeof(Vertex));
        const int quadsPerRun = Quads / runs;
        for (int run = 0; run != runs; ++run)
        {
            glBindTexture(GL_TEXTURE_2D, textures[run]);
            glDrawElements(GL_TRIANGLES, quadsPerRun * 6, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(run * quadsPerRun * 6 * 2)));
        }
        program.endFrame();
    }
};

EngineScene* engineScene()
{
    return BenchRender::startedOnce<EngineScene>("the render system could not start");
}

DirectScene* directScene()
{
    return BenchRender::startedOnce<DirectScene>("the OpenGL program could not start");
}

const std::vector<Vertex>& vertices(int quadSize)
{
    static const std::vector<Vertex> large = makeVertices(TextureSize);
    static const std::vector<Vertex> middle = makeVertices(TextureSize / 2);
    static const std::vector<Vertex> small = makeVertices(2);
    return quadSize == 2 ? small : quadSize == TextureSize / 2 ? middle : large;
}

// Arguments: the number of textures (and draws), the quad size in pixels.
void BM_RenderSystem(benchmark::State& state)
{
    EngineScene* scene = engineScene();
    const std::vector<Vertex>& quads = vertices(static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        scene->frame(static_cast<int>(state.range(0)), quads);
    }
    state.SetItemsProcessed(state.iterations() * Quads);
}

void BM_DirectOpenGL(benchmark::State& state)
{
    DirectScene* scene = directScene();
    const std::vector<Vertex>& quads = vertices(static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        scene->frame(static_cast<int>(state.range(0)), quads);
    }
    state.SetItemsProcessed(state.iterations() * Quads);
}

// One texture and ten, each with quads of the texture's size, of half of it and of 2 pixels.
void framesOfEachSize(benchmark::internal::Benchmark* family)
{
    family->ArgNames({"textures", "size"})
        ->Args({1, TextureSize})
        ->Args({Textures, TextureSize})
        ->Args({1, TextureSize / 2})
        ->Args({Textures, TextureSize / 2})
        ->Args({1, 2})
        ->Args({Textures, 2})
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
}
} // namespace

BENCHMARK(BM_RenderSystem)->Apply(framesOfEachSize);
BENCHMARK(BM_DirectOpenGL)->Apply(framesOfEachSize);
