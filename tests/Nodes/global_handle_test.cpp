// A node's global mouse and key handlers and the player's global handle system.

#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/NodeTestKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Writes every registration and removal as a line and hands out ids from 1.
class RecordingHandleSystem final : public GlobalHandleSystemInterface
{
public:
    bool handleGlobalMouseButtonEvent(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return false;
    }
    bool handleGlobalMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return false;
    }
    bool handleGlobalMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return false;
    }
    bool handleGlobalMouseMove(unsigned int, const gx::vec2f&, float, float, int) override { return false; }
    bool handleGlobalKeyEvent(const gx::vec2f&, unsigned int, unsigned int, bool) override { return false; }

    uint32_t addGlobalMouseEventable(GlobalMouseHandler* handler) override
    {
        mouse.push_back(handler);
        lines.push_back("add mouse " + std::to_string(++counter));
        return counter;
    }
    GlobalMouseHandler* removeGlobalMouseEventable(uint32_t id) override
    {
        lines.push_back("remove mouse " + std::to_string(id));
        return nullptr;
    }
    uint32_t addGlobalKeyEventable(GlobalKeyHandler* handler) override
    {
        key.push_back(handler);
        lines.push_back("add key " + std::to_string(++counter));
        return counter;
    }
    GlobalKeyHandler* removeGlobalKeyEventable(uint32_t id) override
    {
        lines.push_back("remove key " + std::to_string(id));
        return nullptr;
    }
    void update() override {}
    void clear() override {}

    uint32_t counter = 0;
    std::vector<std::string> lines;
    std::vector<GlobalMouseHandler*> mouse;
    std::vector<GlobalKeyHandler*> key;
};
} // namespace

TEST(GlobalHandlers, RegisteredWhileActiveAndEnabled)
{
    NodeTestKernel kernel;
    RecordingHandleSystem system;
    kernel.player().setGlobalHandleSystem(&system);
    RecordingNode* node = kernel.node("N");

    // Enabled on an inactive node: only stored.
    node->enableGlobalMouseEvent(true);
    node->enableGlobalKeyEvent(true);
    EXPECT_TRUE(node->isEnableGlobalMouseEvent());
    EXPECT_TRUE(system.lines.empty());

    // Activation registers the key handler, then the mouse handler, with the node as handler.
    ASSERT_TRUE(node->enable());
    EXPECT_EQ(system.lines, (std::vector<std::string>{"add key 1", "add mouse 2"}));
    EXPECT_EQ(system.mouse.at(0), static_cast<GlobalMouseHandler*>(node));
    EXPECT_EQ(system.key.at(0), static_cast<GlobalKeyHandler*>(node));
    EXPECT_EQ(node->getGlobalKeyHandlerId(), 1u);
    EXPECT_EQ(node->getGlobalMouseHandlerId(), 2u);

    // Switching a handler while active registers or removes it at once; the same value changes nothing.
    system.lines.clear();
    node->enableGlobalMouseEvent(true);
    node->enableGlobalMouseEvent(false);
    EXPECT_EQ(node->getGlobalMouseHandlerId(), 0u);
    node->enableGlobalMouseEvent(true);
    EXPECT_EQ(system.lines, (std::vector<std::string>{"remove mouse 2", "add mouse 3"}));

    // Deactivation removes both; the flags stay for the next activation.
    system.lines.clear();
    node->deactivate();
    EXPECT_EQ(system.lines, (std::vector<std::string>{"remove key 1", "remove mouse 3"}));
    EXPECT_EQ(node->getGlobalKeyHandlerId(), 0u);
    EXPECT_TRUE(node->isEnableGlobalKeyEvent());
    system.lines.clear();
    ASSERT_TRUE(node->activate());
    EXPECT_EQ(system.lines, (std::vector<std::string>{"add key 4", "add mouse 5"}));
    node->destroy();
    kernel.player().setGlobalHandleSystem(nullptr);
}

TEST(GlobalHandlers, WithoutAPlayerOrASystemNothingIsRegisteredAndTheNodeActivates)
{
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("N");
    node->enableGlobalMouseEvent(true);
    node->enableGlobalKeyEvent(true);
    // The player has no global handle system.
    ASSERT_TRUE(node->enable());
    EXPECT_EQ(node->getGlobalMouseHandlerId(), 0u);
    node->enableGlobalKeyEvent(false);
    node->enableGlobalKeyEvent(true);
    node->deactivate();
    // No player at all.
    kernel.provider()->unregisterService("PlayerService");
    EXPECT_TRUE(node->activate());
    EXPECT_TRUE(node->isActivate());
    EXPECT_EQ(node->getGlobalKeyHandlerId(), 0u);
    node->deactivate();
    kernel.provider()->registerService("PlayerService", &kernel.player());
}

// A failed activation keeps the handlers it registered; they are removed when the node is destroyed, so
// the system never calls a dead node.
TEST(GlobalHandlers, HandlersLeftByAFailedActivationGoWithTheNode)
{
    NodeTestKernel kernel(false);
    RecordingHandleSystem system;
    kernel.player().setGlobalHandleSystem(&system);
    RecordingNode* node = kernel.node("N");
    node->enableGlobalMouseEvent(true);
    EXPECT_FALSE(node->enable());
    EXPECT_EQ(system.lines, (std::vector<std::string>{"add mouse 1"}));
    // Another attempt does not register the handler twice.
    EXPECT_FALSE(node->activate());
    EXPECT_EQ(system.lines.size(), 1u);
    node->destroy();
    EXPECT_EQ(system.lines, (std::vector<std::string>{"add mouse 1", "remove mouse 1"}));
    kernel.player().setGlobalHandleSystem(nullptr);
}
// A node destroyed inside its own activation (as an entity's "onPreparation" handler may do, before the
// node's `_activate` registers its handlers) is parked inactive: the handler is removed at once, so the
// parked node hears no global input while it waits to be freed.
TEST(GlobalHandlers, ANodeDestroyedInsideItsActivationKeepsNoHandler)
{
    NodeTestKernel kernel;
    RecordingHandleSystem system;
    kernel.player().setGlobalHandleSystem(&system);
    RecordingNode* node = kernel.node("N");
    node->enableGlobalMouseEvent(true);
    bool destroyed = false;
    node->onActivate = [&destroyed](RecordingNode* self)
    {
        if (!destroyed)
        {
            destroyed = true;
            self->destroy();
        }
    };
    EXPECT_FALSE(node->enable());
    EXPECT_FALSE(node->isActivate());
    EXPECT_EQ(system.lines, (std::vector<std::string>{"add mouse 1", "remove mouse 1"}));
    EXPECT_EQ(node->getGlobalMouseHandlerId(), 0u);
    kernel.nodes()->clearHomeless();
    EXPECT_EQ(system.lines.size(), 2u);
    kernel.player().setGlobalHandleSystem(nullptr);
}
} // namespace Ostrel::Tests
