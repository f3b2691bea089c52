#pragma once

// The kernel of the hot-spot tests: the camera tests' kernel (real nodes, prototypes, script classes and
// the render service over the recording render system) with the real input service, the mouse picker and
// the global handle system held by the test player, and an application that passes the input service's
// events to the player as the game does: a button as "begin", the event itself and "end". Hit masks made
// by tools/make_hitmask.py and resource files made by tools/make_metadata.py in the folder group "pack"
// are loaded by the real resource manager.

#include "Codecs/CodecEngine.h"
#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Nodes/Arrow.h"
#include "Nodes/CameraTestKernel.h"
#include "Nodes/GlobalHandleSystem.h"
#include "Nodes/HotSpot.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/MousePickerSystem.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/InputServiceInterface.h"
#include "Support/ApplicationHostStub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
// The application's side of the input road: every event the input service passes goes to the player.
class GameInputApplication final : public ApplicationHostStub
{
public:
    explicit GameInputApplication(TestPlayer& player) : m_player(player) {}

    Resolution getContentResolution() const override { return Resolution(1024, 768); }
    Resolution getCurrentResolution() const override { return Resolution(1024, 768); }
    Viewport getRenderViewport() const override { return Viewport(0.f, 0.f, 1024.f, 768.f); }
    void getGameViewport(float& aspect, Viewport& viewport) const override
    {
        aspect = 1024.f / 768.f;
        viewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    }

    bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned character, bool isDown) override
    {
        return m_player.handleKeyEvent(point, key, character, isDown);
    }
    bool onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button, bool isDown) override
    {
        m_player.handleMouseButtonEventBegin(touchId, point, button, isDown);
        const bool handled = m_player.handleMouseButtonEvent(touchId, point, button, isDown);
        m_player.handleMouseButtonEventEnd(touchId, point, button, isDown);
        return handled;
    }
    bool onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) override
    {
        return m_player.handleMouseMove(touchId, point, dx, dy, wheel);
    }
    bool onAppMouseEnter(const gx::vec2f&) override { return true; }
    void onAppMouseLeave() override {}

private:
    TestPlayer& m_player;
};

class HotSpotTestKernel : public CameraTestKernel
{
public:
    HotSpotTestKernel()
    {
        ServiceProviderInterface* services = provider();
        services->unregisterService("ApplicationService");
        services->registerService("ApplicationService", &m_game);
        EXPECT_TRUE(createInputEngine(&m_input));
        services->registerService("InputService", m_input);
        EXPECT_TRUE(m_input->initialize());
        VisitorObserverCall2<bool, Resolution> visitor(false, Resolution(1024, 768));
        notifications()->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
        player().setMousePickerSystem(&m_picker);
        player().setGlobalHandleSystem(&m_globals);
        EXPECT_TRUE(run("import Ostrel\nfrom Ostrel import *\n"));

        EXPECT_TRUE(mountDir("pack", "pack"));
        EXPECT_TRUE(createCodecEngine(&m_codecs));
        m_codecs->setServiceProvider(services);
        services->registerService("CodecService", m_codecs);
        EXPECT_TRUE(createImageCodecPlugin(&m_imageCodecs));
        EXPECT_TRUE(m_imageCodecs->initialize(services));
        m_codecs->registerCodecExt("hit", str("hitPick"));
        EXPECT_TRUE(createLoaderEngine(&m_loader));
        services->registerService("LoaderService", m_loader);
        EXPECT_TRUE(registerResourcePrototypes(services));
        EXPECT_TRUE(createResourceManager(&m_resources));
        services->registerService("ResourceService", m_resources);
    }

    ~HotSpotTestKernel()
    {
        player().setMousePickerSystem(nullptr);
        player().setGlobalHandleSystem(nullptr);
        player().setRenderCamera(nullptr);
        ServiceProviderInterface* services = provider();
        // The nodes that hold resources give them back before the resources go.
        for (NodeWeak& weak : m_holders)
        {
            if (weak)
            {
                weak->release();
            }
        }
        services->unregisterService("ResourceService");
        destroyResourceManager(m_resources);
        services->unregisterService("LoaderService");
        destroyLoaderEngine(m_loader);
        m_imageCodecs->finalize();
        services->unregisterService("CodecService");
        destroyCodecEngine(m_codecs);
        m_input->finalize();
        services->unregisterService("InputService");
        destroyInputEngine(m_input);
        // The camera kernel takes its own application back out.
        services->unregisterService("ApplicationService");
        services->registerService("ApplicationService", &application);
    }

    InputServiceInterface* input() const { return m_input; }
    MousePickerSystem& picker() { return m_picker; }

    HotSpot* hotspot(const char* name) { return make<HotSpot>("HotSpot", name); }
    HotSpotImage* hotspotImage(const char* name) { return holder(make<HotSpotImage>("HotSpotImage", name)); }
    HotSpotShape* hotspotShape(const char* name) { return holder(make<HotSpotShape>("HotSpotShape", name)); }

    // The mask file `name` of the pack from alpha bytes, row by row.
    void mask(const std::string& name, const std::string& alpha, uint32_t width, uint32_t height)
    {
        const std::string raw = dir().write("pack/" + name + ".alpha", alpha).string();
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_hitmask.py").string() + "' '" +
                             raw + "' " + std::to_string(width) + " " + std::to_string(height) + " '" +
                             (dir().path() / "pack" / name).string() + "'"),
                  0);
    }

    // Loads a resource file of the pack made from the JSON of its resource records.
    void loadResources(const std::string& records)
    {
        const std::string json = "{\"record\": \"Meta_DataBlock\", \"Name\": \"Spots\", \"Resources\": [" + records + "]}";
        const std::string source = dir().write("pack/spots.json", json).string();
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                             "' file '" + source + "' -o '" + (dir().path() / "pack" / "spots.bin").string() + "'"),
                  0);
        ASSERT_TRUE(m_resources->loadResource(str("pack"), str("spots.bin"))) << errors();
    }

    template <class T> T* resource(const char* name) const
    {
        ResourceReference* found = nullptr;
        return m_resources->hasResource(str(name), &found) ? dynamic_cast<T*>(found) : nullptr;
    }
    Arrow* arrow(const char* name) { return make<Arrow>("Arrow", name); }

    // The vertices of the last primitive a frame drew, from the recording system's vertex buffer.
    std::vector<RenderVertex2D> lastLine(const std::vector<std::string>& calls)
    {
        uint32_t buffer = 0;
        int base = 0;
        unsigned type = 0;
        unsigned minIndex = 0;
        unsigned count = 0;
        bool drawn = false;
        for (const std::string& call : calls)
        {
            unsigned handle = 0;
            if (std::sscanf(call.c_str(), "setVertexBuffer %u", &handle) == 1 ||
                std::sscanf(call.c_str(), "lockVertexBuffer %u", &handle) == 1)
            {
                buffer = handle;
            }
            unsigned start = 0;
            unsigned indices = 0;
            if (std::sscanf(call.c_str(), "drawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &minIndex, &count,
                            &start, &indices) == 6)
            {
                drawn = true;
            }
        }
        std::vector<RenderVertex2D> out;
        const std::vector<uint8_t>* memory = recording.vertexBufferMemory(buffer);
        if (!drawn || memory == nullptr)
        {
            return out;
        }
        const size_t first = static_cast<size_t>(base) + minIndex;
        for (size_t index = first; index != first + count; ++index)
        {
            if ((index + 1) * sizeof(RenderVertex2D) > memory->size())
            {
                break;
            }
            RenderVertex2D vertex;
            std::memcpy(&vertex, memory->data() + index * sizeof(RenderVertex2D), sizeof(vertex));
            out.push_back(vertex);
        }
        return out;
    }

private:
    template <class T> T* holder(T* node)
    {
        m_holders.emplace_back(node);
        return node;
    }

    GameInputApplication m_game{player()};
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    LoaderServiceInterface* m_loader = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
    std::vector<NodeWeak> m_holders;
    InputServiceInterface* m_input = nullptr;
    MousePickerSystem m_picker{provider()};
    GlobalHandleSystem m_globals{provider()};
};
} // namespace Ostrel::Tests
