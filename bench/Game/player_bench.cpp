// The scene player's tick over a scene of 10 000 sprites of one 32 x 32 image in one layer, against the
// scene's own node update called directly with the same time step, in the same run. The tick adds the
// render camera's and the arrow's updates, the settling of joins (none here) and the four schedule and
// timing managers (empty) to the scene's update.
//
// The scene is made by the application's node prototypes and handed to the player by a scene prototype
// of its own, so the player switches to it as to any scene. The sprites' image is an image resource over
// a texture the benchmark fills itself, on the Direct3D 9 render system over a headless window (SDL's
// "offscreen" video driver unless SDL_VIDEODRIVER names another).

#include "Game/GamePrototypes.h"
#include "Game/Player.h"
#include "Kernel/Core/Notification.h"
#include "Nodes/Arrow.h"
#include "Nodes/Layer.h"
#include "Nodes/Scene.h"
#include "Nodes/Sprite.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Nodes/NodeBenchServices.h"
#include "Nodes/MemoryImage.h"
#include "Support/RenderBench.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace Ostrel;

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool g_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr int Width = 1024;
constexpr int Height = 768;
constexpr int Sprites = 10000;
constexpr int ImageSize = 32;
constexpr float Step = 16.f;

// Hands the prepared scene to the player once.
class PreparedScene final : public PrototypeGeneratorInterface
{
public:
    Factorable* generate(const const_string&, const const_string&) override
    {
        Scene* made = scene;
        scene = nullptr;
        return made;
    }
    uint32_t count() const override { return 0; }
    void destroy() override { delete this; }

    Scene* scene = nullptr;
};

struct World
{
    Bench::Services services;
    HWND window = nullptr;
    RenderSystemInterface* system = nullptr;
    RenderServiceInterface* render = nullptr;
    RenderTextureServiceInterface* textures = nullptr;
    NotificationServiceInterface* notifications = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    NodeServiceInterface* nodes = nullptr;
    Player* player = nullptr;
    std::unique_ptr<Bench::MemoryImage> image;
    RenderTexturePtr texture;
    Scene* scene = nullptr;
    float time = 0.f;

    ServiceProviderInterface* provider() const { return services.provider(); }
    const_string str(const char* text) const { return Helper::stringizeString(provider(), text); }
    template <class T> T* make(const char* type) { return dynamic_cast<T*>(static_cast<Node*>(nodes->createNode(str(type)))); }

    bool setUp()
    {
        ServiceProviderInterface* services = provider();
        window = BenchRender::createLayerWindow(L"OstrelPlayerBenchWnd", Width, Height);
        if (window == nullptr || !createDX9RenderSystem(&system))
        {
            return false;
        }
        services->registerService("RenderSystem", system);
        if (!system->initialize())
        {
            return false;
        }
        createRenderEngine(&render);
        services->registerService("RenderService", render);
        createRenderTextureManager(&textures);
        services->registerService("RenderTextureManager", textures);
        createNotificationService(&notifications);
        services->registerService("NotificationService", notifications);
        createPrototypeManager(&prototypes);
        services->registerService("PrototypeService", prototypes);
        createNodeManager(&nodes);
        services->registerService("NodeService", nodes);
        const Viewport viewport(0.f, 0.f, float(Width), float(Height));
        if (!render->initialize(32000, 48000) || !textures->initialize() || !nodes->initialize() ||
            !registerNodePrototypes(services) ||
            !render->createRenderWindow(Resolution(Width, Height), Resolution(Width, Height), viewport, 32, false,
                                        window, 0, 0))
        {
            return false;
        }

        texture = Bench::solidTexture(textures, ImageSize, 0xFF40C0FFu);
        if (texture == nullptr)
        {
            return false;
        }
        image = Bench::memoryImage(services, texture, "block");

        auto* generator = new PreparedScene();
        prototypes->addPrototype(str("Scene"), str("Sprites"), generator);
        scene = make<Scene>("Scene");
        auto* layer = make<Layer>("Layer2D");
        if (scene == nullptr || layer == nullptr || !scene->addChildren(layer))
        {
            return false;
        }
        for (int index = 0; index != Sprites; ++index)
        {
            Sprite* sprite = make<Sprite>("Sprite");
            if (sprite == nullptr)
            {
                return false;
            }
            sprite->setImageResource(image.get());
            sprite->setLocalPosition(gx::vec3f(float((index * 37) % (Width - ImageSize)),
                                               float((index * 91) % (Height - ImageSize)), 0.f));
            layer->addChildren(sprite);
        }
        generator->scene = scene;

        Arrow* arrow = make<Arrow>("Arrow");
        if (!createPlayer(&player) || arrow == nullptr)
        {
            return false;
        }
        services->registerService("PlayerService", player);
        if (!player->init(arrow, Resolution(Width, Height), Resolution(Width, Height)) ||
            !player->setCurrentScene(str("Sprites"), false, false, nullptr))
        {
            return false;
        }
        player->update();
        return player->getCurrentScene() == scene && scene->isActivate();
    }
};

World* world()
{
    return BenchRender::startedOnce<World>("player_bench: the scene of sprites could not be set up");
}

void PlayerTick(benchmark::State& state)
{
    World* w = world();
    for (auto _ : state)
    {
        w->player->tick(Step);
    }
    state.SetItemsProcessed(state.iterations() * Sprites);
}

// The baseline: the scene's own update with the same time step.
void SceneUpdate(benchmark::State& state)
{
    World* w = world();
    for (auto _ : state)
    {
        w->scene->update(w->time, Step);
        w->time += Step;
    }
    state.SetItemsProcessed(state.iterations() * Sprites);
}
} // namespace

BENCHMARK(PlayerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneUpdate)->Unit(benchmark::kMicrosecond);
