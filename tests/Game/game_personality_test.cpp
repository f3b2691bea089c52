#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "GameTestKernel.h"

#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/GlobalMouseHandler.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "Nodes/RecordingAnimatable.h"
#include "Script/Sapline/Sapline.h"
#include "Kernel/Core/Utils.h"
#include "ScriptAPI/AccountServiceInterface.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Writes each mouse event the player hands its global handlers; claims none.
class JournalMouse final : public GlobalMouseHandler
{
public:
    bool handleGlobalMouseButtonEvent(unsigned int, const gx::vec2f&, unsigned int button, bool) override
    {
        return note("button " + std::to_string(button));
    }
    bool handleGlobalMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return note("begin");
    }
    bool handleGlobalMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return note("end");
    }
    bool handleGlobalMouseMove(unsigned int, const gx::vec2f&, float, float, int) override { return note("move"); }

    std::vector<std::string> journal;

private:
    bool note(const std::string& call)
    {
        journal.push_back(call);
        return false;
    }
};

struct LifeCase
{
    const char* what;
    const char* source;
    bool prepared;
    bool ran;
    // A fragment of the warning or error lines; empty for none.
    const char* line;
};

// "onPreparation" must answer a truth value (a missing one counts as yes), "onInitialize" too (a missing
// one counts as no, one that answers None or fails as yes).
TEST(GamePersonality, PreparationAndInitializeAnswers)
{
    const LifeCase cases[] = {
        {"no handlers", "", true, false, ""},
        {"preparation answers None", "def onPreparation(flag):\n    heard.append(('prep', flag))\n", false, false,
         "'EVENT_PREPARATION' '<function onPreparation"},
        {"preparation yes, initialize None",
         "def onPreparation(flag):\n    return True\ndef onInitialize(p, platform, master):\n    return None\n", true,
         true, "'EVENT_INITIALIZE' '<function onInitialize"},
        {"preparation no, initialize no",
         "def onPreparation(flag):\n    return False\ndef onInitialize(p, platform, master):\n    return False\n",
         false, false, ""},
        {"initialize raises", "def onInitialize(p, platform, master):\n    raise ValueError('boom')\n", true, true,
         "boom"},
    };
    for (const LifeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameKernel test;
        test.kernel.logger().clear();
        EXPECT_EQ(test.load(c.source), c.prepared) << test.kernel.errors();
        EXPECT_EQ(test.game->run("x"), c.ran);
        EXPECT_TRUE(test.kernel.logger().contains("Preparation debug(0)"));
        if (*c.line != 0)
        {
            EXPECT_TRUE(test.kernel.logger().contains(c.line)) << test.kernel.logger().text();
        }
        if (std::string(c.what) == "preparation answers None")
        {
            EXPECT_EQ(test.heard(), "[('prep', False)]");
        }
    }
}

// "onCloseWindow": quitting is allowed unless the handler answers False.
TEST(GamePersonality, CloseAnswers)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"def onCloseWindow():\n    return None\n", true},
        {"def onCloseWindow():\n    raise ValueError('no')\n", true},
        {"def onCloseWindow():\n    return False\n", false},
        {"def onCloseWindow():\n    return True\n", true},
    };
    for (const auto& [source, close] : cases)
    {
        SCOPED_TRACE(source);
        GameKernel test;
        ASSERT_TRUE(test.load(source));
        EXPECT_EQ(test.game->onClose(), close);
    }
}

// The master flag is true only outside development mode; "_MASTER_RELEASE" is always true and
// "_DEVELOPMENT" is the mode.
TEST(GamePersonality, MasterFlagAndGlobalsInAndOutOfDevelopmentMode)
{
    for (bool development : {false, true})
    {
        SCOPED_TRACE(development);
        GameKernel test;
        test.game->setDevelopmentMode(development);
        test.game->setPlatformName(test.kernel.str("WIN"));
        ASSERT_TRUE(test.load("def onInitialize(params, platform, master):\n"
                              "    heard.append((params, platform, master, _MASTER_RELEASE, _DEVELOPMENT))\n"
                              "    return True\n"));
        EXPECT_TRUE(test.game->run("level=2"));
        const std::string flag = development ? "False" : "True";
        EXPECT_EQ(test.heard(), "[('level=2', 'WIN', " + flag + ", True, " + (development ? "True" : "False") + ")]");
        EXPECT_TRUE(test.kernel.logger().contains("Initialize params 'level=2' platform = 'WIN' master = '" +
                                                  std::string(development ? "0" : "1") + "'"));
    }
}

TEST_F(GameTest, ATrueBeginHandlerConsumesOnlyTheBegin)
{
    start("def onHandleMouseButtonEventBegin(touch, button, down):\n"
          "    heard.append(('begin', touch, button, down))\n    return True\n"
          "def onHandleMouseButtonEvent(touch, button, down):\n"
          "    heard.append(('button', touch, button, down))\n    return False\n"
          "def onHandleMouseButtonEventEnd(touch, button, down):\n"
          "    heard.append(('end', touch, button, down))\n    return None\n"
          "def onHandleMouseMove(touch, dx, dy, wheel):\n"
          "    heard.append(('move', touch, dx, dy, wheel))\n    return False\n"
          "def onHandleKeyEvent(key, char, down):\n"
          "    heard.append(('key', key, char, down))\n    return True\n");
    JournalMouse mouse;
    GlobalHandleSystemInterface* globals = game->getPlayer()->getGlobalHandleSystem();
    const uint32_t id = globals->addGlobalMouseEventable(&mouse);
    game->update();
    const gx::vec2f point(10.f, 20.f);

    EXPECT_TRUE(game->handleMouseButtonEventBegin(1, point, 0, true));
    EXPECT_FALSE(game->handleMouseButtonEvent(1, point, 0, true));
    EXPECT_FALSE(game->handleMouseButtonEventEnd(1, point, 0, false));
    EXPECT_FALSE(game->handleMouseMove(2, point, 1.5f, -2.f, -1));
    EXPECT_TRUE(game->handleKeyEvent(point, 30, 97, true));
    EXPECT_EQ(heard(), "[('begin', 1, 0, True), ('button', 1, 0, True), ('end', 1, 0, False), "
                       "('move', 2, 1.5, -2.0, -1), ('key', 30, 97, True)]");
    EXPECT_EQ(mouse.journal, (std::vector<std::string>{"button 0", "end", "move"}));
    EXPECT_TRUE(kernel.logger().contains("'EVENT_MOUSE_BUTTON_END' '<function onHandleMouseButtonEventEnd")) << kernel.logger().text();
    globals->removeGlobalMouseEventable(id);
}

// A module whose "onFocus" is None takes the binding of an earlier module away; the scene still hears the
// focus through the player.
TEST_F(GameTest, AFocusHandlerOfNoneUnbindsItWhileThePlayerStillHearsTheFocus)
{
    start("def onFocus(focus):\n    heard.append(('game', focus))\n");
    ASSERT_TRUE(game->getPlayer()->setCurrentScene(kernel.str("Main"), false, false, nullptr));
    game->update();
    Scene* scene = game->getPlayer()->getCurrentScene();
    ASSERT_NE(scene, nullptr);
    kernel.give("room", scene);
    ASSERT_TRUE(kernel.run("room.setEventListener(onFocus=lambda focus: heard.append(('scene', focus)) or False)"));
    game->onFocus(false);
    EXPECT_EQ(heard(), "[('scene', False), ('game', False)]");

    forget();
    ASSERT_TRUE(load("onFocus = None\n"));
    EXPECT_FALSE(game->hasEvent(EVENT_FOCUS));
    game->onFocus(true);
    EXPECT_EQ(heard(), "[('scene', True)]");
}

// A factor of 0 stops the player's time; a negative, NaN or infinite factor is refused and the old one
// stays.
TEST_F(GameTest, TheTimingFactorScalesTheTicksAndRefusesNegativeOrNaN)
{
    start("def onTimingFactor(factor):\n    heard.append(factor)\n");
    game->tick(16.f);
    EXPECT_FLOAT_EQ(game->getPlayer()->getTime(), 16.f);
    game->setTimingFactor(0.f);
    game->tick(16.f);
    EXPECT_FLOAT_EQ(game->getPlayer()->getTime(), 16.f);
    game->setTimingFactor(2.f);
    game->tick(16.f);
    EXPECT_FLOAT_EQ(game->getPlayer()->getTime(), 48.f);

    kernel.logger().clear();
    game->setTimingFactor(-1.f);
    game->setTimingFactor(std::nanf(""));
    game->setTimingFactor(INFINITY);
    EXPECT_FLOAT_EQ(game->getTimingFactor(), 2.f);
    EXPECT_EQ(kernel.logger().countContaining("Game::setTimingFactor invalid factor"), 3u);
    EXPECT_EQ(heard(), "[0.0, 2.0]");
}

// Window events reach the personality as script values: the cursor as "vec2f", the viewport and the
// content resolution, the user event's name as "ConstString" and its parameters as a dict.
TEST_F(GameTest, WindowAndUserEventsReachThePersonalityAsScriptValues)
{
    start("def onAppMouseEnter(p):\n    heard.append(('enter', type(p).__name__, p.x, p.y))\n"
          "def onAppMouseLeave():\n    heard.append('leave')\n"
          "def onFullscreen(flag):\n    heard.append(('fullscreen', flag))\n"
          "def onFixedContentResolution(flag):\n    heard.append(('fixed', flag))\n"
          "def onRenderViewport(vp, res):\n    heard.append((type(vp).__name__, type(res).__name__))\n"
          "def onUserEvent(name, params):\n    heard.append((type(name).__name__, str(name), params))\n"
          "def onCursorMode(mode):\n    heard.append(('cursor', mode))\n"
          "def onInitializeRenderResources():\n    heard.append('render resources')\n");
    game->onAppMouseEnter(gx::vec2f(3.f, 4.f));
    game->onAppMouseLeave();
    game->onFullscreen(Resolution(800, 600), true);
    game->onFixedContentResolution(Resolution(800, 600), false);
    game->onRenderViewport(Viewport(0.f, 0.f, 800.f, 600.f), Resolution(1024, 768));
    game->onUserEvent(kernel.str("quest"), {{kernel.str("step"), L"two"}});
    game->setCursorMode(true);
    game->initializeRenderResources();
    EXPECT_EQ(heard(), "[('enter', 'vec2f', 3.0, 4.0), 'leave', ('fullscreen', True), ('fixed', False), "
                       "('Viewport', 'Resolution'), ('ConstString', 'quest', {step: 'two'}), "
                       "('cursor', True), 'render resources']");
    // The statistics text has no font here; nothing else may fail.
    EXPECT_EQ(kernel.errors(), "TextField::_compile '' resource is null\n");
    game->finalizeRenderResources();
}

// The account events reach the personality with the id as a text; `finalize` raises the account
// finalisation, finalises the accounts (unselecting the current one and writing the accounts file), raises
// the finalisation, destroys the account service and the player (the scene dies), the arrow and the packs,
// and raises "onDestroy" last, with neither service left in the registry.
TEST_F(GameTest, AccountEventsAndTheStepsOfFinalizeInOrder)
{
    ASSERT_TRUE(kernel.run("class Room(Scene):\n"
                           "    def onDestroy(self):\n"
                           "        heard.append('scene destroy')\n"));
    kernel.sceneClass("Main", "Room");
    start("def onCreateAccount(id):\n    heard.append(('create', id))\n"
          "def onSelectAccount(id):\n    heard.append(('select', id))\n"
          "def onUnselectAccount(id):\n    heard.append(('unselect', id))\n"
          "def onDeleteAccount(id):\n    heard.append(('delete', id))\n"
          "def onAccountFinalize():\n    heard.append('account finalize')\n"
          "def onFinalize():\n    heard.append('finalize')\n"
          "def onDestroy():\n    heard.append('destroy')\n");
    ServiceProviderInterface* services = kernel.provider();
    auto* accounts = static_cast<AccountServiceInterface*>(services->getService("AccountService"));
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(services->getService("PlayerService"), static_cast<ServiceInterface*>(game->getPlayer()));
    AccountInterface* account = accounts->createAccount();
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(accounts->selectAccount(account->getName()));
    AccountInterface* other = accounts->createAccount();
    ASSERT_NE(other, nullptr);
    accounts->deleteAccount(other->getName());
    ASSERT_TRUE(accounts->selectAccount(account->getName()));
    ASSERT_TRUE(game->getPlayer()->setCurrentScene(kernel.str("Main"), false, false, nullptr));
    game->update();
    EXPECT_EQ(game->getDefaultArrow()->getName(), kernel.str("Default"));
    EXPECT_EQ(heard(), "[('create', 'Player_1'), ('select', 'Player_1'), ('unselect', 'Player_1'), "
                       "('create', 'Player_2'), ('unselect', 'Player_2'), ('delete', 'Player_2'), "
                       "('select', 'Player_1')]");

    forget();
    finalize();
    EXPECT_EQ(heard(), "['account finalize', ('unselect', 'Player_1'), 'finalize', 'scene destroy', 'destroy']");
    EXPECT_TRUE(std::filesystem::exists(kernel.dir().path() / "user" / "accounts.ini"));
    EXPECT_EQ(services->getService("AccountService"), nullptr);
    EXPECT_EQ(services->getService("PlayerService"), nullptr);
    EXPECT_EQ(game->getPlayer(), nullptr);
    EXPECT_EQ(game->getDefaultArrow(), nullptr);
}

// What "onDestroy" reaches through the registry is never the destroyed player: a playing node asks the
// registry for "PlayerService", which "onFinalize" still finds and "onDestroy" no longer does.
TEST_F(GameTest, OnDestroyNoLongerReachesThePlayerThroughTheRegistry)
{
    RecordingAnimatable playing;
    PyObject* animatable = Sapline::ptr_nothrow<Animatable*>(&playing);
    ASSERT_NE(animatable, nullptr);
    PyDict_SetItemString(kernel.mainDict(), "playing", animatable);
    Py_DECREF(animatable);
    start("import __main__\n"
          "def onFinalize():\n    heard.append(('finalize', __main__.playing.play() != 0))\n"
          "def onDestroy():\n    heard.append(('destroy', __main__.playing.play()))\n");
    kernel.logger().clear();
    finalize();
    EXPECT_EQ(heard(), "[('finalize', True), ('destroy', 0)]");
    EXPECT_TRUE(kernel.logger().contains("Animatable.play: service 'PlayerService' is not registered"))
        << kernel.logger().text();
    kernel.run("del playing");
}

// Without an arrow prototype "Default" the game logs, answers false and never initialises the player.
TEST_F(GameTest, AMissingDefaultArrowFailsInitialize)
{
    ASSERT_TRUE(load(""));
    EXPECT_FALSE(game->initialize({}));
    EXPECT_TRUE(kernel.logger().contains("Game::initialize failed create defaultArrow 'Default'"));
    ASSERT_NE(game->getPlayer(), nullptr);
    EXPECT_EQ(game->getPlayer()->getMousePickerSystem(), nullptr);
    EXPECT_EQ(game->getDefaultArrow(), nullptr);
}
// The parameters given to `initialize`: a missing one logs one line and answers the empty text.
TEST_F(GameTest, ParametersOfInitialize)
{
    addDefaultArrow();
    ASSERT_TRUE(load(""));
    ASSERT_TRUE(game->initialize({{kernel.str("level"), L"3"}, {kernel.str("name"), L"sea"}}));
    EXPECT_TRUE(game->hasParam(kernel.str("level")));
    EXPECT_EQ(game->getParam(kernel.str("name")), L"sea");
    kernel.logger().clear();
    EXPECT_FALSE(game->hasParam(kernel.str("missing")));
    EXPECT_EQ(&game->getParam(kernel.str("missing")), &Utils::emptyWString());
    EXPECT_EQ(kernel.logger().countContaining("Game::getParam not found param 'missing'"), 1u);
}
} // namespace
} // namespace Ostrel::Tests
