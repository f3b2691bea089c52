// 10 000 sprites of one 32 x 32 image in one 2D layer of a scene, on the Direct3D 9 render system over a
// headless 1024 x 768 window, each way against what a user would write instead, in the same run:
//
//  - Static: the scene's render pass (every sprite hands its quad to the render service) against the same
//    10 000 quads handed to `addRenderQuad` from prepared arrays; both timed up to the render service's
//    queue (the frame around it is begun and ended outside the timing). And whole frames of both: begin,
//    queue, end, present and wait for the GPU.
//  - Moving: every sprite moved every frame, then the scene's update and render passes, against a loop
//    that writes the same 40 000 world vertices from the same translation matrices and hands them over;
//    timed up to the queue as above.
//
// The render service queues at most 4000 objects a frame: the 6000 quads after them are refused, by both
// ways alike, so the whole frames draw 4000 quads.
//
// The sprites' image is an image resource over a texture the benchmark fills itself, so that no file is
// read; the sprite compiles it as any image. SDL's headless "offscreen" video driver is set unless
// SDL_VIDEODRIVER names another.

#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Nodes/Layer2D.h"
#include "Nodes/Scene.h"
#include "Nodes/Sprite.h"
#include "Services/Consts.h"
#include "Services/PrototypeGenerator.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Nodes/MemoryImage.h"
#include "Support/LayerRenderServices.h"
#include "Support/RenderBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace Ostrel;

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool g_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr int Width = 1024;
constexpr int Height = 768;
constexpr int Sprites = 10000;
constexpr int ImageSize = 32;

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

// Where sprite i stands in frame f: spread over the window, moving one pixel a frame along x.
gx::vec3f placeOf(int index, int frame)
{
    const float x = float((index * 37) % (Width - ImageSize)) + float(frame % 64);
    const float y = float((index * 91) % (Height - ImageSize));
    return gx::vec3f(x, y, 0.f);
}

struct World
{
    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    Consts* consts = nullptr;
    HWND window = nullptr;
    RenderSystemInterface* system = nullptr;
    RenderServiceInterface* render = nullptr;
    RenderTextureServiceInterface* textures = nullptr;
    RenderMaterialServiceInterface* materials = nullptr;
    Camera camera;
    std::unique_ptr<Bench::MemoryImage> image;
    PrototypeGeneratorInterface* spriteGenerator = nullptr;
    PrototypeGeneratorInterface* layerGenerator = nullptr;
    PrototypeGeneratorInterface* sceneGenerator = nullptr;
    Scene* scene = nullptr;
    std::vector<Sprite*> sprites;
    // The baseline's data: the quads as the sprites hand them over, and the image's corners.
    std::vector<RenderVertex2D> prepared;
    std::vector<RenderVertex2D> written;
    const RenderMaterial* material = nullptr;
    RenderTexturePtr texture;

    const_string str(const char* text) const { return Helper::stringizeString(provider, text); }

    template <class T> T* make(PrototypeGeneratorInterface* generator, const char* type)
    {
        return static_cast<T*>(generator->generate(str("Node"), str(type)));
    }

    bool setUp()
    {
        const auto constants = [this] {
            createConsts(&consts);
            provider->registerService("Consts", consts);
            consts->initialize();
        };
        const bool opened =
            BenchRender::openLayerRenderServices(*this, L"OstrelSpriteBenchWnd", Width, Height, constants);
        if (!opened)
        {
            return false;
        }

        texture = Bench::solidTexture(textures, ImageSize, 0xFF40C0FFu);
        if (texture == nullptr)
        {
            return false;
        }
        image = Bench::memoryImage(provider, texture, "block");

        spriteGenerator = new NodePrototypeGenerator<Sprite>(provider);
        layerGenerator = new NodePrototypeGenerator<Layer2D>(provider);
        sceneGenerator = new NodePrototypeGenerator<Scene>(provider);
        scene = make<Scene>(sceneGenerator, "Scene");
        Layer2D* layer = make<Layer2D>(layerGenerator, "Layer2D");
        scene->addChildren(layer);
        for (int index = 0; index != Sprites; ++index)
        {
            Sprite* sprite = make<Sprite>(spriteGenerator, "Sprite");
            sprite->setImageResource(image.get());
            sprite->setLocalPosition(placeOf(index, 0));
            layer->addChildren(sprite);
            sprites.push_back(sprite);
        }
        if (!scene->enable())
        {
            return false;
        }
        for (Sprite* sprite : sprites)
        {
            const RenderVertex2D* vertices = sprite->getVertices();
            prepared.insert(prepared.end(), vertices, vertices + 4);
            sprite->updateMaterial();
        }
        written = prepared;
        material = sprites.front()->getMaterial();
        return material != nullptr;
    }

    // What the scene queues.
    void queueScene() { scene->render(&camera, 0); }
    // The same quads from the prepared arrays.
    void queuePrepared(const std::vector<RenderVertex2D>& vertices)
    {
        for (int index = 0; index != Sprites; ++index)
        {
            render->addRenderQuad(&camera, material, &texture, 1, vertices.data() + index * 4, 4);
        }
    }

    // The sprites moved to their places of the frame, then the scene's update.
    void moveSprites(int frame)
    {
        for (int index = 0; index != Sprites; ++index)
        {
            sprites[size_t(index)]->setLocalPosition(placeOf(index, frame));
        }
        scene->update(0.f, 16.f);
    }
    // The same world vertices written by hand: the image's corners through each sprite's translation
    // matrix.
    void writeVertices(int frame)
    {
        const float corners[4][2] = {{0.f, 0.f},
                                     {float(ImageSize), 0.f},
                                     {float(ImageSize), float(ImageSize)},
                                     {0.f, float(ImageSize)}};
        for (int index = 0; index != Sprites; ++index)
        {
            gx::mat4f matrix = gx::mat4f::identity();
            const gx::vec3f place = placeOf(index, frame);
            matrix.m[12] = place.x;
            matrix.m[13] = place.y;
            matrix.m[14] = place.z;
            RenderVertex2D* out = written.data() + index * 4;
            for (int corner = 0; corner != 4; ++corner)
            {
                const float x = corners[corner][0];
                const float y = corners[corner][1];
                out[corner].pos = gx::vec3f(x * matrix.m[0] + y * matrix.m[4] + matrix.m[12],
                                            x * matrix.m[1] + y * matrix.m[5] + matrix.m[13],
                                            x * matrix.m[2] + y * matrix.m[6] + matrix.m[14]);
            }
        }
    }

    void frame(const std::function<void()>& queue)
    {
        if (!render->beginScene())
        {
            return;
        }
        render->clear(0xFF000000);
        queue();
        render->endScene();
        render->swapBuffers();
        glFinish();
    }
};

// Set up at the first call and kept until the process ends, as the render benchmarks keep theirs: torn
// down by the exit handlers, the render system would reach statics that are already gone.
World* world()
{
    static World* s_world = nullptr;
    if (s_world == nullptr)
    {
        s_world = new World();
        if (!s_world->setUp())
        {
            std::fprintf(stderr, "sprite_bench: the sprites' scene could not be set up\n");
            std::abort();
        }
    }
    return s_world;
}

// Times one queueing step per iteration; the frame is begun before it and ended after it untimed.
template <class Step> void timeQueue(benchmark::State& state, Step step)
{
    World* w = world();
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        w->render->beginScene();
        state.ResumeTiming();
        step(w, frame++);
        state.PauseTiming();
        w->render->endScene();
        w->render->swapBuffers();
        // The GPU's work of the frame done before the next timed step.
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Sprites);
}

void StaticSpritesSceneRenderPass(benchmark::State& state)
{
    timeQueue(state, [](World* w, int) { w->queueScene(); });
}
void StaticSpritesPreparedQuads(benchmark::State& state)
{
    timeQueue(state, [](World* w, int) { w->queuePrepared(w->prepared); });
}
void StaticSpritesSceneFrame(benchmark::State& state)
{
    World* w = world();
    for (auto _ : state)
    {
        w->frame([w] { w->queueScene(); });
    }
}
void StaticSpritesPreparedFrame(benchmark::State& state)
{
    World* w = world();
    for (auto _ : state)
    {
        w->frame([w] { w->queuePrepared(w->prepared); });
    }
}
void MovingSpritesUpdateAndRender(benchmark::State& state)
{
    timeQueue(state,
              [](World* w, int frame)
              {
                  w->moveSprites(frame);
                  w->queueScene();
              });
}
void MovingSpritesWrittenVertices(benchmark::State& state)
{
    timeQueue(state,
              [](World* w, int frame)
              {
                  w->writeVertices(frame);
                  w->queuePrepared(w->written);
              });
}
} // namespace

// The queue benchmarks run a fixed number of frames: each one ends a frame untimed, which would
// otherwise make the run very long.
BENCHMARK(StaticSpritesSceneRenderPass)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(StaticSpritesPreparedQuads)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(StaticSpritesSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StaticSpritesPreparedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MovingSpritesUpdateAndRender)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(MovingSpritesWrittenVertices)->Unit(benchmark::kMicrosecond)->Iterations(200);
