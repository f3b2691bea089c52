// The scene player's statistics text, read from its text field after a frame of a known state: the
// render statistics with the fill rate and the texture memory at two decimals, the picker's traps, then
// the live objects of the node prototypes and the entities (mode 1) or the live script objects of the
// bound classes, three to a line (mode 2); and the toggle through the three modes with the render
// service's debug mode on in mode 1 only.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/PlayerTestKernel.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/MousePickerTrapInterface.h"
#include "Nodes/TextField.h"
#include "Script/Sapline/SaplineScope.h"
#include "Services/RenderMaterialServiceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// One untextured quad of 512 x 384 content units: a quarter of the 1024 x 768 content.
class QuadNode final : public Node
{
protected:
    void _render(const RenderCameraInterface* camera) override
    {
        auto* render = getService<RenderServiceInterface>(getServiceProvider());
        auto* materials = getService<RenderMaterialServiceInterface>(getServiceProvider());
        const RenderMaterialGroup* group = materials->getMaterialGroup(Helper::stringizeString(getServiceProvider(), "BlendSprite"));
        const gx::vec2f corners[4] = {{0.f, 0.f}, {512.f, 0.f}, {512.f, 384.f}, {0.f, 384.f}};
        for (int index = 0; index != 4; ++index)
        {
            m_quad[index].pos = gx::vec3f(corners[index].x, corners[index].y, 0.f);
            m_quad[index].color = 0xFFFFFFFFu;
        }
        render->addRenderQuad(camera, group != nullptr ? group->getMaterial(0) : nullptr, nullptr, 0, m_quad, 4);
    }

private:
    RenderVertex2D m_quad[4] = {};
};

// A trap that is never picked.
class IdleTrap final : public MousePickerTrapInterface
{
public:
    bool pick(const gx::vec2f&, Arrow*) override { return false; }
    bool onMouseEnter(const gx::vec2f&) override { return false; }
    void onMouseLeave() override {}
    PyObject* getPickerEmbed() override { return nullptr; }
    Eventable* getPickerEventable() override { return nullptr; }
    bool isPickerActive() const override { return true; }
    bool handleKeyEvent(const gx::vec2f&, unsigned int, unsigned int, bool) override { return false; }
    bool handleMouseButtonEvent(unsigned int, const gx::vec2f&, unsigned int, bool) override { return false; }
    bool handleMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int, bool) override { return false; }
    bool handleMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool) override { return false; }
    bool handleMouseMove(unsigned int, const gx::vec2f&, float, float, int) override { return false; }
};

// The bound classes with live script objects, in the order the binding layer visits them.
class LiveScopes final : public Sapline::visitor_class_type_scope
{
public:
    void visit(const Sapline::class_type_scope_ptr& scope) override
    {
        if (scope->get_object_count() != 0)
        {
            live.emplace_back(scope->get_name(), scope->get_object_count());
        }
    }
    std::vector<std::pair<std::string, size_t>> live;
};

class PlayerDebugText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arrow = kernel.start();
        ASSERT_NE(player()->getCurrentScene(), nullptr);
        quad = static_cast<QuadNode*>(quads.createObject());
        quad->setServiceProvider(kernel.provider());
        quad->setName(kernel.str("quad"));
        ASSERT_TRUE(player()->getCurrentScene()->addChildren(quad));
        // Half a megabyte of texture besides the render service's white pixel.
        texture = kernel.textures()->createTexture(512, 256, 4, PF_A8R8G8B8, 512, 256);
        ASSERT_NE(texture, nullptr);
        trapState = player()->getMousePickerSystem()->regTrap(&trap);
        player()->initializeRenderResources();
        ASSERT_NE(player()->getDebugTextField(), nullptr);
        kernel.application.gameViewport = Viewport(32.f, 16.f, 992.f, 752.f);
    }

    void TearDown() override
    {
        player()->getMousePickerSystem()->unregTrap(trapState);
        texture = nullptr;
        quad->removeFromParent();
        quad->destroy();
    }

    Player* player() const { return kernel.scenePlayer(); }
    // The text of the second of two frames: the draw calls are those of the frame before.
    std::string frameText()
    {
        kernel.drawFrame();
        kernel.drawFrame();
        return player()->getDebugTextField()->getText();
    }

    FactoryDefault<QuadNode> quads;
    PlayerTestKernel kernel;
    Arrow* arrow = nullptr;
    QuadNode* quad = nullptr;
    RenderTexturePtr texture;
    IdleTrap trap;
    MousePickerTrapState* trapState = nullptr;
};

// The statistics of the known state, with the fill-rate line of the mode.
std::string statistics(const char* fillrate)
{
    return std::string("FPS: 0\n") + fillrate + "\n" +
           "DIP: 1\n"
           "Texture Memory Usage: 0.50\n"
           "Texture Count: 2\n"
           "Particles: 0\n"
           "Resources: 0\n"
           "PickerTrapCount:1\n";
}

TEST_F(PlayerDebugText, ModeOneShowsTheStatisticsTheNodeFactoriesAndTheEntities)
{
    player()->toggleDebugText();
    ASSERT_EQ(player()->getDebugTextMode(), 1u);
    EXPECT_EQ(frameText(), statistics("Fillrate 0.25 (Object 1 Triangle 2)") +
                               "Factory Object Arrow: 1\n"
                               "Factory Object Scene: 1\n"
                               "Factory Object Camera2D: 1\n"
                               "Factory Object TextField: 1\n"
                               "Entities: 2\n");
    // The text stands at the game viewport's corner.
    EXPECT_EQ(player()->getDebugTextField()->getLocalPosition(), gx::vec3f(32.f, 16.f, 0.f));
}

// Seven classes with live objects: two lines of three and a last entry followed by eight blanks.
TEST_F(PlayerDebugText, ModeTwoShowsTheLiveScriptObjectsThreeToALine)
{
    player()->toggleDebugText();
    player()->toggleDebugText();
    ASSERT_EQ(player()->getDebugTextMode(), 2u);
    ASSERT_TRUE(kernel.run("keep = []\n")) << kernel.errors();
    LiveScopes scopes;
    Sapline::visit_class_type_scope(&scopes);
    for (const char* value : {"vec2f(1, 2)", "vec3f(1, 2, 3)", "vec4f(1, 2, 3, 4)", "Resolution(4, 3)",
                              "Color(1, 1, 1, 1)", "Polygon()", "box2f()", "quatf()", "Rect()"})
    {
        if (scopes.live.size() >= 7)
        {
            break;
        }
        kernel.run(std::string("keep.append(") + value + ")\n");
        scopes.live.clear();
        Sapline::visit_class_type_scope(&scopes);
    }
    ASSERT_EQ(scopes.live.size(), 7u) << kernel.errors();
    // Mode 2 leaves the render service's debug mode off: no fill rate, objects or triangles are counted.
    std::string expected = statistics("Fillrate 0.00 (Object 0 Triangle 0)");
    for (size_t index = 0; index != scopes.live.size(); ++index)
    {
        expected += (index % 3 == 0 ? "Py: " : "") + scopes.live[index].first + " " +
                    std::to_string(scopes.live[index].second) + (index % 3 == 2 ? "\n" : "        ");
    }
    EXPECT_EQ(frameText(), expected);
}

// The toggle cycles 0, 1, 2, 0; only in mode 1 does the render service count what is drawn.
TEST_F(PlayerDebugText, TheToggleCyclesThreeModesWithDebugModeInModeOneOnly)
{
    RenderServiceInterface* render = kernel.render();
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (int toggle = 0; toggle != 4; ++toggle)
    {
        kernel.drawFrame();
        seen.emplace_back(player()->getDebugTextMode(), render->getDebugInfo().object);
        player()->toggleDebugText();
    }
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 0}, {0, 0}}));
}
} // namespace
} // namespace Ostrel::Tests
