#pragma once

// The kernel of the scene player tests: the picker tests' kernel (real nodes, prototypes, the scene
// category and script classes over the real script service, notifications and the real input service)
// with a render service, texture manager and resource manager over the recording render system, an
// application that answers the viewports and the debug mask a test sets, and a real player registered as
// "PlayerService" in place of the test player. Scene prototypes made from script classes stand in for
// the entity prototypes scripts will register.

#include "Game/Player.h"
#include "Nodes/Arrow.h"
#include "Nodes/PickerTestKernel.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/ApplicationHostStub.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class PlayerTestApplication final : public ApplicationHostStub
{
public:
    Resolution getContentResolution() const override { return content; }
    Resolution getCurrentResolution() const override { return window; }
    Viewport getRenderViewport() const override
    {
        return Viewport(0.f, 0.f, float(content.getWidth()), float(content.getHeight()));
    }
    void getGameViewport(float& aspect, Viewport& viewport) const override
    {
        aspect = content.getAspectRatio();
        viewport = gameViewport;
    }
    unsigned int getDebugMask() const override { return debugMask; }

    bool onKeyEvent(const gx::vec2f&, unsigned, unsigned, bool) override { return false; }
    bool onMouseButtonEvent(unsigned, const gx::vec2f&, unsigned, bool) override { return false; }
    bool onMouseMove(unsigned, const gx::vec2f&, float, float, int) override { return false; }
    bool onAppMouseEnter(const gx::vec2f&) override { return true; }
    void onAppMouseLeave() override {}

    Resolution content = Resolution(1024, 768);
    // The window's client size; the content's by default.
    Resolution window = Resolution(1024, 768);
    Viewport gameViewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    unsigned int debugMask = 0;
};

// Makes the scenes of one prototype from a script class of `__main__` through the script service, as an
// entity prototype does.
class ScriptSceneGenerator final : public PrototypeGeneratorInterface
{
public:
    ScriptSceneGenerator(EntityTestKernel& kernel, std::string className)
        : m_kernel(kernel), m_className(std::move(className))
    {
    }

    Factorable* generate(const const_string&, const const_string& prototype) override
    {
        PyObject* type = m_kernel.object(m_className.c_str());
        if (type == nullptr)
        {
            return nullptr;
        }
        Entity* made = m_kernel.script()->createEntity(m_kernel.str("Scene"), prototype, type);
        if (made != nullptr)
        {
            made->setName(prototype);
        }
        return made;
    }
    uint32_t count() const override { return 0; }
    void destroy() override { delete this; }

private:
    EntityTestKernel& m_kernel;
    std::string m_className;
};

class PlayerTestKernel : public PickerTestKernel
{
public:
    PlayerTestKernel()
    {
        ServiceProviderInterface* services = provider();
        services->unregisterService("ApplicationService");
        services->registerService("ApplicationService", &application);
        system.setServiceProvider(services);
        services->registerService("RenderSystem", &system);
        EXPECT_TRUE(createRenderEngine(&m_render));
        services->registerService("RenderService", m_render);
        EXPECT_TRUE(m_render->initialize(32000, 48000));
        EXPECT_TRUE(createRenderTextureManager(&m_textures));
        services->registerService("RenderTextureManager", m_textures);
        EXPECT_TRUE(m_textures->initialize());
        EXPECT_TRUE(m_render->createRenderWindow(Resolution(1024, 768), Resolution(1024, 768),
                                                 Viewport(0.f, 0.f, 1024.f, 768.f), 32, false, nullptr, 0, 0));
        EXPECT_TRUE(createResourceManager(&m_resources));
        services->registerService("ResourceService", m_resources);

        // The real player takes the test player's place.
        services->unregisterService("PlayerService");
        EXPECT_TRUE(createPlayer(&m_player));
        services->registerService("PlayerService", m_player);
    }

    ~PlayerTestKernel()
    {
        ServiceProviderInterface* services = provider();
        m_player->finalizeRenderResources();
        m_player->finalize();
        services->unregisterService("PlayerService");
        destroyPlayer(m_player);
        services->registerService("PlayerService", &player());

        services->unregisterService("ResourceService");
        destroyResourceManager(m_resources);
        m_render->finalize();
        services->unregisterService("RenderService");
        destroyRenderEngine(m_render);
        m_textures->finalize();
        services->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(m_textures);
        services->unregisterService("RenderSystem");
    }

    Player* scenePlayer() const { return m_player; }
    RenderServiceInterface* render() const { return m_render; }
    RenderTextureServiceInterface* textures() const { return m_textures; }

    // The arrow "arrow" given to the player's init, and a first scene of the scene category made current.
    Arrow* start()
    {
        Arrow* made = arrow("arrow");
        EXPECT_NE(made, nullptr);
        EXPECT_TRUE(m_player->init(made, Resolution(1024, 768), Resolution(1024, 768)));
        EXPECT_TRUE(m_player->setCurrentScene(str("Main"), false, false, nullptr));
        m_player->update();
        EXPECT_NE(m_player->getCurrentScene(), nullptr);
        return made;
    }

    // Scenes of the prototype come from the script class of `__main__`.
    void sceneClass(const char* prototype, const char* className)
    {
        EXPECT_TRUE(prototypes()->addPrototype(str("Scene"), str(prototype),
                                               new ScriptSceneGenerator(*this, className)));
    }

    // One drawn frame, as the application renders it.
    void drawFrame()
    {
        ASSERT_TRUE(m_render->beginScene());
        m_player->render();
        m_render->endScene();
        m_render->swapBuffers();
    }

    PlayerTestApplication application;
    RecordingRenderSystem system;

private:
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
    Player* m_player = nullptr;
};
} // namespace Ostrel::Tests
