// The scene player's tick, render and input: the order of the updates, the settling of joins (dead ones
// freed, a chain that never settles stopped), the arrow drawn after the scene or with its parent's tree,
// the frame-rate sample and the player's time, and input through the global handlers to the picker.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/PlayerTestKernel.h"
#include "Nodes/Camera2D.h"
#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/Join.h"
#include "Nodes/MousePickerSystem.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/MousePickerTrapInterface.h"
#include "Nodes/TextField.h"
#include "Script/Sapline/Sapline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Writes its name into a journal at every step of its node's update.
class JournalAffector final : public Affector
{
public:
    std::vector<std::string>* journal = nullptr;
    std::string name;

    bool affect(float) override
    {
        journal->push_back(name);
        return false;
    }
    void complete() override {}
    void stop() override {}
};

// A trap that lies under every point and answers `takes` to every event, writing each call into a journal.
class JournalTrap final : public MousePickerTrapInterface
{
public:
    explicit JournalTrap(std::vector<std::string>& journal) : m_journal(journal) {}

    bool takes = true;

    bool pick(const gx::vec2f&, Arrow*) override { return true; }
    bool onMouseEnter(const gx::vec2f&) override
    {
        m_journal.push_back("trap enter");
        return false;
    }
    void onMouseLeave() override { m_journal.push_back("trap leave"); }
    PyObject* getPickerEmbed() override { return nullptr; }
    Eventable* getPickerEventable() override { return nullptr; }
    bool isPickerActive() const override { return true; }

    bool handleKeyEvent(const gx::vec2f&, unsigned int key, unsigned int, bool) override
    {
        return note("trap key " + std::to_string(key));
    }
    bool handleMouseButtonEvent(unsigned int, const gx::vec2f&, unsigned int button, bool) override
    {
        return note("trap button " + std::to_string(button));
    }
    bool handleMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return note("trap begin");
    }
    bool handleMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return note("trap end");
    }
    bool handleMouseMove(unsigned int, const gx::vec2f&, float, float, int) override { return note("trap move"); }

private:
    bool note(const std::string& call)
    {
        m_journal.push_back(call);
        return takes;
    }
    std::vector<std::string>& m_journal;
};

// A global handler of every kind that writes each call into a journal and claims every event.
class JournalGlobal final : public GlobalMouseHandler, public GlobalKeyHandler
{
public:
    explicit JournalGlobal(std::vector<std::string>& journal) : m_journal(journal) {}

    bool handleGlobalMouseButtonEvent(unsigned int, const gx::vec2f&, unsigned int button, bool) override
    {
        return note("global button " + std::to_string(button));
    }
    bool handleGlobalMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return note("global begin");
    }
    bool handleGlobalMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return note("global end");
    }
    bool handleGlobalMouseMove(unsigned int, const gx::vec2f&, float, float, int) override
    {
        return note("global move");
    }
    bool handleGlobalKeyEvent(const gx::vec2f&, unsigned int key, unsigned int, bool) override
    {
        return note("global key " + std::to_string(key));
    }

private:
    bool note(const std::string& call)
    {
        m_journal.push_back(call);
        return true;
    }
    std::vector<std::string>& m_journal;
};

gx::vec2f planeOf(const Node* node)
{
    return gx::vec2f(node->getLocalPosition().x, node->getLocalPosition().y);
}

class PlayerFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arrow = kernel.start();
        scene = player()->getCurrentScene();
        ASSERT_NE(scene, nullptr);
    }

    Player* player() const { return kernel.scenePlayer(); }

    JournalAffector* journalOn(Node* node, const char* name)
    {
        auto* made = static_cast<JournalAffector*>(affectors.createObject());
        made->initialize(kernel.provider(), nullptr, 0);
        made->journal = &journal;
        made->name = name;
        node->addAffector(made);
        return made;
    }

    // Declared before the kernel: the affectors go back to their factory while the nodes die.
    FactoryDefault<JournalAffector> affectors;
    PlayerTestKernel kernel;
    Arrow* arrow = nullptr;
    Scene* scene = nullptr;
    std::vector<std::string> journal;
};

// The render camera, the arrow and the scene update in this order, each with the player's time before
// the step; the player's time then grows by the step.
TEST_F(PlayerFrame, CameraArrowAndSceneUpdateInThisOrder)
{
    journalOn(scene, "scene");
    journalOn(arrow, "arrow");
    journalOn(player()->getRenderCamera(), "camera");
    player()->tick(20.f);
    player()->tick(5.f);
    EXPECT_EQ(journal, (std::vector<std::string>{"camera", "arrow", "scene", "camera", "arrow", "scene"}));
    EXPECT_FLOAT_EQ(player()->getTime(), 25.f);
}

// Two joins that can never both hold move their nodes at every pass: the player stops after nine passes,
// each a sweep from the first join to the last and one back, moving the nodes exactly as often as nine
// such passes by hand (a tenth would move them again).
TEST_F(PlayerFrame, AChainThatNeverSettlesStopsAfterNinePasses)
{
    auto moves = [this](const char* name) {
        return std::count(kernel.journal.begin(), kernel.journal.end(), std::string(name) + ":invalidateWorldMatrix");
    };
    auto pair = [this](const char* left, const char* right) {
        RecordingNode* a = kernel.node(left);
        RecordingNode* b = kernel.node(right);
        a->noteMatrix = true;
        b->noteMatrix = true;
        return std::make_pair(a, b);
    };
    auto byHand = [&](int passes) {
        auto [a, b] = pair("handA", "handB");
        Join forward(a, b, gx::vec2f(10.f, 0.f));
        Join backward(b, a, gx::vec2f(10.f, 0.f));
        forward.initialize();
        backward.initialize();
        kernel.journal.clear();
        for (int pass = 0; pass != passes; ++pass)
        {
            forward.update();
            backward.update();
            backward.update();
            forward.update();
        }
        return moves("handA") + moves("handB");
    };
    const auto nine = byHand(9);
    ASSERT_GT(byHand(10), nine);

    auto [a, b] = pair("a", "b");
    ASSERT_NE(player()->addJoin(a, b, gx::vec2f(10.f, 0.f)), nullptr);
    ASSERT_NE(player()->addJoin(b, a, gx::vec2f(10.f, 0.f)), nullptr);
    kernel.journal.clear();
    player()->tick(16.f);
    EXPECT_EQ(moves("a") + moves("b"), nine);
}

// Joins: not symmetric; moving the left node moves the right one at the next tick; a join whose node died
// is never reported and is freed at the next settlement (its script objects are emptied then), while a
// live join survives; removing a join the player does not hold changes nothing.
TEST_F(PlayerFrame, JoinsSettleAndDeadOnesAreFreedAtTheNextSettlement)
{
    Node* a = kernel.make("Node", "a");
    Node* b = kernel.make("Node", "b");
    Node* c = kernel.make("Node", "c");
    Join* ab = player()->addJoin(a, b, gx::vec2f(10.f, 0.f));
    Join* ca = player()->addJoin(c, a, gx::vec2f(0.f, 5.f));
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(planeOf(b), gx::vec2f(10.f, 0.f));
    EXPECT_TRUE(player()->isJoin(a, b));
    EXPECT_FALSE(player()->isJoin(b, a));
    std::vector<Node*> joined;
    player()->getJoins(a, joined);
    EXPECT_EQ(joined, (std::vector<Node*>{b, c}));

    player()->tick(16.f);
    a->setLocalPosition(a->getLocalPosition() + gx::vec3f(0.f, 40.f, 0.f));
    b->setLocalPosition(gx::vec3f(b->getLocalPosition().x, b->getLocalPosition().y, 3.f));
    player()->tick(16.f);
    EXPECT_EQ(planeOf(b) - planeOf(a), gx::vec2f(10.f, 0.f));
    EXPECT_EQ(b->getLocalPosition().z, 0.f);

    PyObject* holder = Sapline::ptr(ab);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(Sapline::is_wrap(holder));
    b->destroy();
    EXPECT_FALSE(player()->isJoin(a, b));
    joined.clear();
    player()->getJoins(a, joined);
    EXPECT_EQ(joined, (std::vector<Node*>{c}));
    EXPECT_TRUE(Sapline::is_wrap(holder));
    player()->tick(16.f);
    EXPECT_FALSE(Sapline::is_wrap(holder));
    Py_DECREF(holder);
    EXPECT_TRUE(player()->isJoin(c, a));

    Join stranger(a, c, gx::vec2f());
    player()->removeJoin(&stranger);
    EXPECT_TRUE(player()->isJoin(c, a));
    player()->removeJoin(ca);
    EXPECT_FALSE(player()->isJoin(c, a));
}

// The arrow is drawn after the scene while it has no parent; attached to a node it is drawn once, with
// that node's tree, where the tree puts it.
TEST_F(PlayerFrame, TheArrowDrawsAfterTheSceneUnlessItHasAParent)
{
    RecordingNode* inScene = kernel.node("inScene");
    RecordingNode* onArrow = kernel.node("onArrow");
    ASSERT_TRUE(scene->addChildren(inScene));
    ASSERT_TRUE(arrow->addChildren(onArrow));
    auto renders = [this]() {
        std::vector<std::string> drawn;
        for (const std::string& line : kernel.journal)
        {
            if (line.size() > 7 && line.compare(line.size() - 7, 7, ":render") == 0)
            {
                drawn.push_back(line);
            }
        }
        kernel.journal.clear();
        return drawn;
    };
    kernel.journal.clear();
    kernel.drawFrame();
    EXPECT_EQ(renders(), (std::vector<std::string>{"inScene:render", "onArrow:render"}));
    ASSERT_TRUE(scene->addChildrenFront(arrow));
    kernel.drawFrame();
    EXPECT_EQ(renders(), (std::vector<std::string>{"onArrow:render", "inScene:render"}));
    arrow->removeFromParent();
    scene->removeChildren(inScene);
    arrow->removeChildren(onArrow);
}

// The frame rate is sampled when a second of ticks has gathered: one sample for a tick of 2500 ms, which
// leaves 500 ms towards the next. Each player gathers its own time.
TEST_F(PlayerFrame, ALongTickSamplesTheFrameRateOnceAndKeepsTheRest)
{
    RenderServiceInterface* render = kernel.render();
    player()->initializeRenderResources();
    player()->toggleDebugText();
    auto fps = [this]() {
        kernel.drawFrame();
        const std::string& text = player()->getDebugTextField()->getText();
        return text.substr(0, text.find('\n'));
    };
    render->resetFrameCount();
    for (int frame = 0; frame != 3; ++frame)
    {
        kernel.drawFrame();
    }
    player()->tick(2500.f);
    EXPECT_EQ(render->getDebugInfo().frameCount, 0u);
    EXPECT_EQ(fps(), "FPS: 3");
    player()->tick(499.f);
    EXPECT_EQ(fps(), "FPS: 3");
    player()->tick(1.f);
    EXPECT_EQ(fps(), "FPS: 2");
    // A step too large to count down by seconds is sampled once and leaves less than a second.
    player()->tick(3.0e38f);
    kernel.drawFrame();
    player()->tick(0.f);
    EXPECT_EQ(render->getDebugInfo().frameCount, 1u);

    // A second player's time does not add to the first one's.
    Player* other = nullptr;
    ASSERT_TRUE(createPlayer(&other));
    other->setServiceProvider(kernel.provider());
    render->resetFrameCount();
    kernel.drawFrame();
    player()->tick(600.f);
    other->tick(600.f);
    EXPECT_EQ(render->getDebugInfo().frameCount, 1u);
    player()->tick(400.f);
    EXPECT_EQ(render->getDebugInfo().frameCount, 0u);
    destroyPlayer(other);
}

// The player's time is kept exactly: after 10 000 000 ms, 600 steps of 16.666 ms add 9999.6 ms. Summed in
// a float, each step would round to a whole millisecond at that size, 200 ms too much in ten seconds.
TEST_F(PlayerFrame, ThePlayersTimeKeepsItsMillisecondsAfterHours)
{
    Player* other = nullptr;
    ASSERT_TRUE(createPlayer(&other));
    other->setServiceProvider(kernel.provider());
    other->tick(1.0e7f);
    for (int step = 0; step != 600; ++step)
    {
        other->tick(16.666f);
    }
    EXPECT_NEAR(other->getTime(), 1.0e7 + 600 * 16.666, 1.0);
    destroyPlayer(other);
}

// Input goes to the global handlers first, whatever they answer, and the player answers what the picker
// answers; a player without a picker answers false.
TEST_F(PlayerFrame, InputReachesTheGlobalHandlersFirstAndAnswersThePickersAnswer)
{
    JournalGlobal global(journal);
    JournalTrap trap(journal);
    const uint32_t mouse = player()->getGlobalHandleSystem()->addGlobalMouseEventable(&global);
    const uint32_t key = player()->getGlobalHandleSystem()->addGlobalKeyEventable(&global);
    player()->update();
    MousePickerTrapState* state = player()->getMousePickerSystem()->regTrap(&trap);
    const gx::vec2f point(10.f, 10.f);

    EXPECT_TRUE(player()->handleMouseButtonEvent(0, point, 1, true));
    EXPECT_TRUE(player()->handleMouseButtonEventBegin(0, point, 1, true));
    EXPECT_TRUE(player()->handleMouseButtonEventEnd(0, point, 1, false));
    EXPECT_TRUE(player()->handleMouseMove(0, point, 1.f, 0.f, 0));
    EXPECT_TRUE(player()->handleKeyEvent(point, 30, 0, true));
    trap.takes = false;
    EXPECT_FALSE(player()->handleMouseButtonEvent(0, point, 0, true));
    EXPECT_EQ(journal, (std::vector<std::string>{"global button 1", "trap enter", "trap button 1", "global begin",
                                                 "trap begin", "global end", "trap end", "global move", "trap move",
                                                 "global key 30", "trap key 30", "global button 0",
                                                 "trap button 0"}));

    Player* bare = nullptr;
    ASSERT_TRUE(createPlayer(&bare));
    bare->setServiceProvider(kernel.provider());
    EXPECT_FALSE(bare->handleMouseButtonEvent(0, point, 0, true));
    EXPECT_FALSE(bare->handleKeyEvent(point, 30, 0, true));
    destroyPlayer(bare);

    player()->getMousePickerSystem()->unregTrap(state);
    player()->getGlobalHandleSystem()->removeGlobalMouseEventable(mouse);
    player()->getGlobalHandleSystem()->removeGlobalKeyEventable(key);
    player()->update();
}

// The window's notifications: the cursor leaving hides the arrow (the script's own hide stays unset) and
// sends a leave to every picked trap; coming back shows the arrow and re-picks at the point. A new window
// resolution reaches the arrow. Focus and the cursor's leave and return reach the active scene.
TEST_F(PlayerFrame, WindowNotificationsReachTheArrowThePickerAndTheScene)
{
    JournalTrap trap(journal);
    MousePickerTrapState* state = player()->getMousePickerSystem()->regTrap(&trap);
    player()->update();
    player()->onAppMouseLeave();
    EXPECT_TRUE(arrow->isHide());
    EXPECT_FALSE(arrow->isHiddenByScript());
    player()->onAppMouseEnter(gx::vec2f(5.f, 5.f));
    EXPECT_FALSE(arrow->isHide());
    EXPECT_EQ(journal, (std::vector<std::string>{"trap enter", "trap leave", "trap enter"}));
    player()->onFullscreen(Resolution(800, 600), true);
    EXPECT_EQ(arrow->getCurrentResolution().getWidth(), 800u);
    player()->onFixedContentResolution(Resolution(640, 480), false);
    EXPECT_EQ(arrow->getCurrentResolution().getHeight(), 480u);
    player()->getMousePickerSystem()->unregTrap(state);

    // The active scene hears focus and the cursor's leave and return; a scene that is not active does not.
    kernel.give("scene", scene);
    ASSERT_TRUE(kernel.run("scene.setEventListener(\n"
                           "    onFocus=lambda focus: (heard.append('focus %s' % focus), False)[1],\n"
                           "    onAppMouseLeave=lambda: (heard.append('leave'), False)[1],\n"
                           "    onAppMouseEnter=lambda: (heard.append('enter'), False)[1])\n"))
        << kernel.errors();
    player()->onFocus(false);
    player()->onAppMouseLeave();
    player()->onAppMouseEnter(gx::vec2f(5.f, 5.f));
    scene->disable();
    player()->onFocus(true);
    player()->onAppMouseLeave();
    EXPECT_EQ(kernel.heard(), "['focus False', 'leave', 'enter']");
    ASSERT_TRUE(kernel.run("scene.setEventListener()\ndel scene\n")) << kernel.errors();
}

// A script may put the render camera under a node of the scene (to scroll with it) and that node may go:
// the camera goes with it, and the player's frames go on without one instead of using it.
TEST_F(PlayerFrame, ARenderCameraDestroyedWithTheNodeItWasPutUnderIsDropped)
{
    Camera2D* camera = player()->getRenderCamera();
    ASSERT_NE(camera, nullptr);
    Node* holder = kernel.make("Node", "holder");
    ASSERT_TRUE(scene->addChildren(holder));
    ASSERT_TRUE(holder->addChildren(camera));
    holder->destroy();
    EXPECT_EQ(player()->getRenderCamera(), nullptr);
    EXPECT_TRUE(player()->update());
    player()->tick(16.f);
    player()->render();
    // The player's end has no camera left to destroy.
    player()->finalize();
}

// A new arrow: the old one is disabled, the new one enabled (a scene is shown), given both resolutions
// and handed to the picker.
TEST_F(PlayerFrame, ANewArrowTakesTheOldOnesPlace)
{
    Arrow* second = kernel.arrow("second");
    player()->setArrow(second);
    EXPECT_FALSE(arrow->isActivate());
    EXPECT_TRUE(second->isActivate());
    EXPECT_EQ(second->getContentResolution().getWidth(), 1024u);
    EXPECT_EQ(second->getCurrentResolution().getHeight(), 768u);
    EXPECT_EQ(player()->getArrow(), second);
    EXPECT_EQ(dynamic_cast<MousePickerSystem*>(player()->getMousePickerSystem())->getArrow(), second);
    player()->setArrow(arrow);
}

// Without an arrow the player logs and answers false; the systems and managers made so far stay until
// its finalisation, and it has no camera.
TEST(PlayerInit, WithoutAnArrowLogsAndAnswersFalse)
{
    PlayerTestKernel kernel;
    kernel.logger().clear();
    Player* player = kernel.scenePlayer();
    EXPECT_FALSE(player->init(nullptr, Resolution(1024, 768), Resolution(1024, 768)));
    EXPECT_NE(kernel.errors().find("Player::init default arrow not found"), std::string::npos) << kernel.errors();
    EXPECT_NE(player->getMousePickerSystem(), nullptr);
    EXPECT_NE(player->getGlobalHandleSystem(), nullptr);
    EXPECT_NE(player->getScheduleManagerGlobal(), nullptr);
    EXPECT_NE(player->getTimingManagerGlobal(), nullptr);
    EXPECT_EQ(player->getRenderCamera(), nullptr);
    player->finalize();
    EXPECT_EQ(player->getMousePickerSystem(), nullptr);
    EXPECT_EQ(player->getScheduleManager(), nullptr);
}
} // namespace
} // namespace Ostrel::Tests
