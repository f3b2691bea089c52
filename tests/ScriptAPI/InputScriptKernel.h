#pragma once

// The kernel of the input and picking functions: the scene player's kernel (the real player with its mouse
// picker and global handle system, the real input service, nodes, prototypes and the node API over the
// real script service) started with its arrow and a first scene holding a 2D layer, and an application
// that passes the input service's events to the player as the game does (a button as "begin", the event
// itself and "end"), drops buttons while its mouse-button block is set and answers the focus a test sets.

#include "Game/PlayerTestKernel.h"
#include "Nodes/HotSpot.h"
#include "Nodes/Layer2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
class InputScriptApplication final : public ApplicationHostStub
{
public:
    Player* player = nullptr;
    bool focus = true;
    // Where the content is drawn in the window.
    Viewport renderViewport = Viewport(0.f, 0.f, 1024.f, 768.f);

    Resolution getContentResolution() const override { return Resolution(1024, 768); }
    Resolution getCurrentResolution() const override { return Resolution(1024, 768); }
    Viewport getRenderViewport() const override { return renderViewport; }
    void getGameViewport(float& aspect, Viewport& viewport) const override
    {
        aspect = 1024.f / 768.f;
        viewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    }
    bool isFocus() const override { return focus; }

    bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned character, bool isDown) override
    {
        return player->handleKeyEvent(point, key, character, isDown);
    }
    bool onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button, bool isDown) override
    {
        if (getInputMouseButtonEventBlock() == true)
        {
            return false;
        }
        player->handleMouseButtonEventBegin(touchId, point, button, isDown);
        const bool handled = player->handleMouseButtonEvent(touchId, point, button, isDown);
        player->handleMouseButtonEventEnd(touchId, point, button, isDown);
        return handled;
    }
    bool onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) override
    {
        return player->handleMouseMove(touchId, point, dx, dy, wheel);
    }
    bool onAppMouseEnter(const gx::vec2f&) override { return true; }
    void onAppMouseLeave() override {}
};

class InputScriptKernel : public PlayerTestKernel
{
public:
    InputScriptKernel()
    {
        ServiceProviderInterface* services = provider();
        m_application.player = scenePlayer();
        services->unregisterService("ApplicationService");
        services->registerService("ApplicationService", &m_application);
        arrow = start();
        layer = make<Layer2D>("Layer2D", "layer");
        EXPECT_TRUE(scenePlayer()->getCurrentScene()->addChildren(layer));
    }

    ~InputScriptKernel()
    {
        ServiceProviderInterface* services = provider();
        services->unregisterService("ApplicationService");
        services->registerService("ApplicationService", &application);
    }

    InputScriptApplication& app() { return m_application; }

    // A hot spot of the layer over the rectangle, with a handler of the press that writes what it heard
    // into `heard`, given to scripts under its name.
    HotSpot* spot(const char* name, float x0, float y0, float x1, float y1)
    {
        auto* made = make<HotSpot>("HotSpot", name);
        Polygon polygon;
        polygon.outer() = {gx::vec2f(x0, y0), gx::vec2f(x1, y0), gx::vec2f(x1, y1), gx::vec2f(x0, y1)};
        made->setPolygon(polygon);
        give(name, made);
        EXPECT_TRUE(run(std::string("def press(obj, touch, button, down):\n"
                                    "    heard.append(('press', str(obj.getName()), touch, button, down))\n"
                                    "    return True\n") +
                        name + ".setEventListener(onHandleMouseButtonEvent=press)\n"))
            << errors();
        EXPECT_TRUE(layer->addChildren(made));
        return made;
    }

    // One frame of the game: the input service drains its queue into the application, the player updates
    // (a picking pass, the global handlers' changes) and ticks (the hot spots put their traps back).
    void frame()
    {
        input()->update();
        scenePlayer()->update();
        scenePlayer()->tick(16.f);
    }

    // What the scripts wrote into `heard`, emptied.
    std::string heard()
    {
        const std::string text = eval("heard");
        EXPECT_TRUE(run("heard.clear()"));
        return text;
    }

    Arrow* arrow = nullptr;
    Layer2D* layer = nullptr;

private:
    InputScriptApplication m_application;
};
} // namespace Ostrel::Tests
