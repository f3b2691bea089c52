// Nine-part windows per frame: 1 000 windows whose client sizes change every frame, an update pass and a
// render pass handing their quads to the render service, against the loop a user would
// write instead: the same 36 000 vertices computed by hand from the same parts, sizes and places, and the
// nine quads of each window handed to addRenderQuad. The render service takes at most 4 000 objects a
// frame, so a frame is drawn in three scenes of at most 400 windows (3 600 quads) each. Only the work is
// timed, as the processor time of the benchmark's thread (the drawing threads and the machine's other load
// do not count); each scene's drawing (endScene), the same for both, runs after it untimed and is waited
// for (glFinish). The parts are PNG files made by ImageMagick.

#include "Kernel/Values/Math.h"
#include "Nodes/Node.h"
#include "Nodes/Window.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceWindow.h"
#include "Services/RenderCameraInterface.h"
#include "Support/ResourceBenchEngine.h"
#include "Support/SecondsOf.h"
#include "Support/WindowBenchCamera.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr int WindowCount = 1000;
constexpr int WindowsPerScene = 400;
constexpr uint32_t Side = 256;

std::string imageJson(const std::string& name)
{
    return "{\"record\": \"Meta_ResourceImageDefault\", \"Name\": \"" + name + "\", \"Type\": \"ResourceImageDefault\", "
           "\"FilePath\": \"" + name + ".png\"}";
}

// The engine with the window resource "frame" (a 32 x 32 background, 8 x 8 border parts) and 1 000
// windows of it under active roots of at most 400.
struct Scene
{
    ResourceBenchEngine engine;
    WindowBenchCamera camera;
    // One root per scene of at most 400 windows.
    std::vector<Node*> roots;
    std::vector<Window*> windows;

    bool setUp()
    {
        static const char* const Parts[] = {"LeftTop",     "Top",    "RightTop",   "Right",
                                            "RightBottom", "Bottom", "LeftBottom", "Left"};
        std::string records = imageJson("back");
        std::string fields = "\"BackgroundImage\": \"back\"";
        std::string pictures = "convert -size 32x32 xc:white -fill black -draw 'rectangle 16,0 31,31' png32:back.png";
        for (int k = 1; k <= 8; ++k)
        {
            const std::string name = "part" + std::to_string(k);
            pictures += " && convert -size 8x8 xc:'rgb(" + std::to_string(k * 30) + ",0,0)' png32:" + name + ".png";
            records += ", " + imageJson(name);
            fields += ", \"" + std::string(Parts[k - 1]) + "Image\": \"" + name + "\", \"" + Parts[k - 1] +
                      "Offset\": [" + std::to_string(k % 3 - 1) + ", " + std::to_string(k % 2) + "]";
        }
        records += ", {\"record\": \"Meta_ResourceWindow\", \"Name\": \"frame\", \"Type\": \"ResourceWindow\", " +
                   fields + "}";
        ResourceBenchEngine::Options options;
        options.side = Side;
        options.render = true;
        options.maxVertices = 40000;
        options.maxIndices = 60000;
        options.nodes = true;
        if (!engine.shell(pictures) ||
            !engine.resourceFile("windows.bin", "{\"record\": \"Meta_DataBlock\", \"Name\": \"Windows\", "
                                                "\"Resources\": [" + records + "]}") ||
            !engine.setUp(options, "windows.bin"))
        {
            return false;
        }
        camera.setUp(engine.render, Side, Side);
        auto* resource = dynamic_cast<ResourceWindow*>(engine.resources->getResourceReference(engine.str("frame")));
        if (resource == nullptr)
        {
            engine.error = "no window resource";
            return false;
        }
        for (int index = 0; index != WindowCount; ++index)
        {
            if (index % WindowsPerScene == 0)
            {
                roots.push_back(
                    static_cast<Node*>(engine.prototypes->generatePrototype(engine.str("Node"), engine.str("Node"))));
            }
            auto* window =
                static_cast<Window*>(engine.prototypes->generatePrototype(engine.str("Node"), engine.str("Window")));
            window->setResourceWindow(resource);
            window->setLocalPosition(gx::vec3f(float(index % 20) * 8.f, float(index / 20) * 4.f, 0.f));
            roots.back()->addChildren(window);
            windows.push_back(window);
        }
        for (Node* root : roots)
        {
            if (!root->enable())
            {
                engine.error = "the windows do not activate";
                return false;
            }
        }
        return true;
    }

    ~Scene()
    {
        for (Node* root : roots)
        {
            root->destroy();
        }
    }
};

Scene* scene()
{
    static std::unique_ptr<Scene> s_scene = []()
    {
        auto made = std::make_unique<Scene>();
        if (!made->setUp())
        {
            std::fprintf(stderr, "bench_nodes_windows: %s\n", made->engine.error.c_str());
        }
        return made;
    }();
    return s_scene->engine.error.empty() ? s_scene.get() : nullptr;
}

gx::vec2f clientSize(int64_t frame)
{
    return gx::vec2f(64.f + float(frame % 7), 40.f + float(frame % 5));
}

// Times `work` (frame, scene) for each scene of each frame with manual time; each scene is drawn after
// it, untimed.
template <class Work> void frames(benchmark::State& state, Scene* s, Work work)
{
    int64_t frame = 0;
    for (auto _ : state)
    {
        double seconds = 0.;
        for (size_t group = 0; group != s->roots.size(); ++group)
        {
            if (!s->engine.render->beginScene())
            {
                state.SkipWithError("no frame");
                return;
            }
            seconds += threadSecondsOf([&] { work(frame, group); });
            s->engine.render->endScene();
            // The drawing ends here, so that its threads take no time from the next timed work.
            glFinish();
        }
        state.SetIterationTime(seconds);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * WindowCount);
}

void BM_Windows1000(benchmark::State& state)
{
    Scene* s = scene();
    if (s == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    frames(state, s,
           [s](int64_t frame, size_t group)
           {
               const gx::vec2f size = clientSize(frame);
               Node* root = s->roots[group];
               const size_t end = std::min(s->windows.size(), (group + 1) * WindowsPerScene);
               for (size_t index = group * WindowsPerScene; index != end; ++index)
               {
                   s->windows[index]->setClientSize(size);
               }
               root->update(float(frame) * 16.f, 16.f);
               root->render(&s->camera, 0);
           });
}
BENCHMARK(BM_Windows1000)->UseManualTime();

// The parts of one window, copied from a compiled window, and its vertices.
struct HandWindow
{
    gx::vec2f position;
    std::array<Window::Part, Window::PartCount> parts;
    std::array<RenderVertex2D, 36> vertices;
};

void BM_BaselineHandWrittenQuads1000(benchmark::State& state)
{
    Scene* s = scene();
    if (s == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<HandWindow> hand(s->windows.size());
    for (size_t index = 0; index != hand.size(); ++index)
    {
        const gx::vec3f position = s->windows[index]->getLocalPosition();
        hand[index].position = gx::vec2f(position.x, position.y);
        for (uint32_t part = 0; part != Window::PartCount; ++part)
        {
            hand[index].parts[part] = s->windows[index]->getPart(part);
        }
    }
    RenderServiceInterface* render = s->engine.render;
    const WindowBenchCamera* camera = &s->camera;
    frames(state, s,
           [&hand, render, camera](int64_t frame, size_t group)
           {
               const gx::vec2f c = clientSize(frame);
               const size_t end = std::min(hand.size(), (group + 1) * WindowsPerScene);
               for (size_t index = group * WindowsPerScene; index != end; ++index)
               {
                   HandWindow& w = hand[index];
                   const auto& p = w.parts;
                   auto S = [&p](int i) -> const gx::vec2f& { return p[i].size; };
                   auto O = [&p](int i) -> const gx::vec2f& { return p[i].offset; };
                   const float r[9][4] = {
                       {0, 0, c.x, c.y},
                       {O(1).x, O(1).y, O(1).x + S(1).x, O(1).y + S(1).y},
                       {O(1).x + S(1).x, O(2).y, c.x + O(3).x - S(3).x, O(2).y + S(2).y},
                       {c.x + O(3).x - S(3).x, O(3).y, c.x + O(3).x, O(3).y + S(3).y},
                       {c.x + O(4).x - S(4).x, O(3).y + S(3).y, c.x + O(4).x, c.y + O(5).y - S(5).y},
                       {c.x + O(5).x - S(5).x, c.y + O(5).y - S(5).y, c.x + O(5).x, c.y + O(5).y},
                       {O(7).x + S(7).x, c.y + O(6).y - S(6).y, c.x + O(5).x - S(5).x, c.y + O(6).y},
                       {O(7).x, c.y + O(7).y - S(7).y, O(7).x + S(7).x, c.y + O(7).y},
                       {O(8).x, O(1).y + S(1).y, O(8).x + S(8).x, c.y + O(7).y - S(7).y},
                   };
                   const float repeat[9][2] = {{c.x / S(0).x, c.y / S(0).y}, {1, 1}, {c.x / S(2).x, 1}, {1, 1},
                                               {1, c.y / S(4).y}, {1, 1}, {c.x / S(6).x, 1}, {1, 1},
                                               {1, c.y / S(8).y}};
                   for (int i = 0; i != 9; ++i)
                   {
                       const gx::vec4f& uv = p[i].uv;
                       const float u1 = uv.x + (uv.z - uv.x) * repeat[i][0];
                       const float v1 = uv.y + (uv.w - uv.y) * repeat[i][1];
                       const float xs[4] = {r[i][0], r[i][2], r[i][2], r[i][0]};
                       const float ys[4] = {r[i][1], r[i][1], r[i][3], r[i][3]};
                       const float us[4] = {uv.x, u1, u1, uv.x};
                       const float vs[4] = {uv.y, uv.y, v1, v1};
                       for (int k = 0; k != 4; ++k)
                       {
                           RenderVertex2D& v = w.vertices[i * 4 + k];
                           v.pos = gx::vec3f(w.position.x + xs[k], w.position.y + ys[k], 0.f);
                           v.color = 0xFFFFFFFFu;
                           v.uv = gx::vec2f(us[k], vs[k]);
                           v.uv2 = v.uv;
                       }
                   }
                   for (int i = 0; i != 9; ++i)
                   {
                       render->addRenderQuad(camera, p[i].material, p[i].textures, p[i].textureCount,
                                             &w.vertices[i * 4], 4);
                   }
               }
           });
}
BENCHMARK(BM_BaselineHandWrittenQuads1000)->UseManualTime();
} // namespace
