// Frame animations per frame: an update pass over 1 000 playing, looping animations of 8 frames of 100 ms
// at steps of 16 ms, against the same number of plain sprites under a root of their own whose update pass
// is followed by the loop a user would write instead: each sprite's time counted by hand and its image
// swapped (setImageResource) at the same moments. The frames are PNG files made by ImageMagick.

#include "Nodes/Animation.h"
#include "Nodes/Sprite.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImage.h"
#include "Support/ResourceBenchEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr int NodeCount = 1000;
constexpr int Frames = 8;
constexpr float Delay = 100.f;
// Smaller than `Delay`, so one step never passes more than one frame.
constexpr float Step = 16.f;

// The engine with 8 frame images, the animation "walk" of them, and two active roots: 1 000 playing
// animations of "walk" and 1 000 sprites showing the first frame.
struct Scene
{
    // The nodes below are made by this engine. The destructor's body runs before members are
    // destroyed, so the roots go while the engine still exists.
    ResourceBenchEngine engine;
    Node* animations = nullptr;
    Node* sprites = nullptr;
    std::vector<Animation*> animationNodes;
    std::vector<Sprite*> spriteNodes;
    std::vector<ResourceImage*> images;

    // Failures found once the engine is up write `engine.error` before returning false, because
    // `scene()` tests that text and not the result.
    bool setUp()
    {
        // `true` is a shell command that does nothing and succeeds, so each `convert` can be
        // joined with `&&`; the first one to fail stops the chain.
        std::string pictures = "true";
        std::string records;
        std::string sequences;
        for (int frame = 0; frame != Frames; ++frame)
        {
            const std::string name = "frame" + std::to_string(frame);
            // Red runs 0, 30, up to 210 for frame 7, so the eight images differ and stay within
            // 255.
            pictures += " && convert -size 8x8 xc:'rgb(" + std::to_string(frame * 30) + ",0,0)' png32:" + name + ".png";
            // Ends in a comma every time, because the animation record is added after the last
            // image.
            records += "{\"record\": \"Meta_ResourceImageDefault\", \"Name\": \"" + name +
                       "\", \"Type\": \"ResourceImageDefault\", \"FilePath\": \"" + name + ".png\"}, ";
            // The comma goes before each entry but the first, as nothing follows the last one in
            // the list.
            sequences += (frame != 0 ? ", " : "") + std::string("{\"ResourceName\": \"") + name +
                         "\", \"Delay\": " + std::to_string(Delay) + "}";
        }
        records += "{\"record\": \"Meta_ResourceAnimation\", \"Name\": \"walk\", \"Type\": \"ResourceAnimation\", "
                   "\"Sequence\": [" + sequences + "]}";
        ResourceBenchEngine::Options options;
        options.render = true;
        options.maxVertices = 8000;
        options.maxIndices = 12000;
        options.nodes = true;
        // The order matters: the pictures and the resource file must exist before the engine is
        // set up with them, and `||` stops at the first failure.
        if (!engine.shell(pictures) ||
            !engine.resourceFile("walk.bin", "{\"record\": \"Meta_DataBlock\", \"Name\": \"Walk\", "
                                             "\"Resources\": [" + records + "]}") ||
            !engine.setUp(options, "walk.bin"))
        {
            return false;
        }
        auto* walk = dynamic_cast<ResourceAnimation*>(engine.resources->getResourceReference(engine.str("walk")));
        for (int frame = 0; frame != Frames; ++frame)
        {
            const std::string name = "frame" + std::to_string(frame);
            images.push_back(
                dynamic_cast<ResourceImage*>(engine.resources->getResourceReference(engine.str(name.c_str()))));
        }
        animations = make_<Node>("Node");
        sprites = make_<Node>("Node");
        // A failed cast also gives null, so a wrong type is caught here. A root that was made is
        // still destroyed by the destructor.
        if (walk == nullptr || animations == nullptr || sprites == nullptr)
        {
            engine.error = "no animation or roots";
            return false;
        }
        for (int index = 0; index != NodeCount; ++index)
        {
            auto* animation = make_<Animation>("Animation");
            animation->setAnimationResource(walk);
            animation->setLoop(true);
            animations->addChildren(animation);
            animationNodes.push_back(animation);
            auto* sprite = make_<Sprite>("Sprite");
            // Starts on image 0, matching the zero frame of each `Clock` in the baseline.
            sprite->setImageResource(images[0]);
            sprites->addChildren(sprite);
            spriteNodes.push_back(sprite);
        }
        // Enabled after the children are attached, so that the whole trees activate before
        // `play()` is called.
        if (!animations->enable() || !sprites->enable())
        {
            engine.error = "the nodes do not activate";
            return false;
        }
        for (Animation* animation : animationNodes)
        {
            // A result of 0 counts as failure.
            if (animation->play(0.f) == 0)
            {
                engine.error = "an animation does not play";
                return false;
            }
        }
        return true;
    }

    ~Scene()
    {
        for (Node* root : {animations, sprites})
        {
            // Null when `setUp()` stopped before making the roots.
            if (root != nullptr)
            {
                root->destroy();
            }
        }
    }

private:
    template <class T> T* make_(const char* type)
    {
        // The outer cast checks the real type and gives null if the prototype made another kind of
        // node.
        return dynamic_cast<T*>(
            static_cast<Node*>(engine.prototypes->generatePrototype(engine.str("Node"), engine.str(type))));
    }
};

Scene* scene()
{
    // Built on the first call and shared by both benchmarks, so set-up is outside the timed loops.
    // A failed scene is kept too: it is not retried, and later calls return null.
    static std::unique_ptr<Scene> s_scene = []()
    {
        auto made = std::make_unique<Scene>();
        if (!made->setUp())
        {
            std::fprintf(stderr, "bench_nodes_animations: %s\n", made->engine.error.c_str());
        }
        return made;
    }();
    return s_scene->engine.error.empty() ? s_scene.get() : nullptr;
}

void BM_Animations1000(benchmark::State& state)
{
    Scene* s = scene();
    if (s == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    // Restarts at 0 in each run, while the shared animations carry on from the state the last run
    // left.
    float now = 0.f;
    for (auto _ : state)
    {
        s->animations->update(now, Step);
        now += Step;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(BM_Animations1000);

void BM_BaselineSpritesSwappedByHand1000(benchmark::State& state)
{
    Scene* s = scene();
    if (s == nullptr)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    struct Clock
    {
        float spent = 0.f;
        int frame = 0;
    };
    // Fresh clocks for each run; a sprite may still show an image from an earlier run until its
    // first swap.
    std::vector<Clock> clocks(s->spriteNodes.size());
    float now = 0.f;
    for (auto _ : state)
    {
        // The plain update pass is timed too, so both benchmarks pay for walking a root with 1 000
        // children.
        s->sprites->update(now, Step);
        for (size_t index = 0; index != clocks.size(); ++index)
        {
            Clock& clock = clocks[index];
            clock.spent += Step;
            // With steps of 16, the seventh brings 112, which swaps the image and leaves 12. The
            // next swaps come after six steps each, at 108, 104 and 100, leaving 8, 4 and 0, so
            // four swaps take 25 steps or 400 ms.
            if (clock.spent >= Delay)
            {
                // Keeps the remainder instead of resetting to 0, which would stretch every frame
                // to 112 ms.
                clock.spent -= Delay;
                // Frame 7 is followed by frame 0, so the index stays inside `images`.
                clock.frame = (clock.frame + 1) % Frames;
                s->spriteNodes[index]->setImageResource(s->images[size_t(clock.frame)]);
            }
        }
        now += Step;
        benchmark::ClobberMemory();
    }
    // Counts one item per sprite and step, not per swap, so the rate compares directly with the
    // animations.
    state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(BM_BaselineSpritesSwappedByHand1000);
} // namespace
