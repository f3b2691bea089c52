// The input and picking functions from real scripts over the real scene player, its global handle system
// and mouse picker, the real input service, an arrow and hot spots in a 2D layer of the current scene: the
// global handlers of scripts and their lines, their removal and their end, synthetic input along the whole
// road of one click, the cursor and the arrow, the key and button state, the input blocks, picking and the
// hot-spot test.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "InputScriptKernel.h"
#include "Kernel/Core/Notification.h"
#include "Nodes/MousePickerSystemInterface.h"
#include "ScriptAPI/ScriptNodeApi.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
// Callables that write their name into `released` when the last reference on them goes.
const std::string s_released = "released = []\n"
                               "class Released:\n"
                               "    def __init__(self, name):\n"
                               "        self.name = name\n"
                               "    def __del__(self):\n"
                               "        released.append(self.name)\n";

class InputFunctions : public testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(PyErr_Occurred(), nullptr); }

    bool run(const std::string& code) { return kernel.run(code); }
    std::string eval(const std::string& code) { return kernel.eval(code); }
    std::string errors() { return kernel.errors(); }
    static size_t count(const std::string& text, const std::string& part)
    {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        {
            ++found;
        }
        return found;
    }

    InputScriptKernel kernel;
};
} // namespace

TEST_F(InputFunctions, AMoveHandlerHearsEachMoveBeforeThePickerFromTheUpdateAfterItWasAdded)
{
    HotSpot* spot = kernel.spot("spot", 0.f, 0.f, 100.f, 100.f);
    ASSERT_NE(spot, nullptr);
    ASSERT_TRUE(run("def enter(obj):\n"
                    "    heard.append('enter')\n"
                    "    return True\n"
                    "spot.setEventListener(onHandleMouseEnter=enter)\n"
                    "def moved(touch, dx, dy, wheel):\n"
                    "    heard.append(('move', touch, dx, dy, wheel))\n"
                    "mover = addMouseMoveHandler(moved)\n"
                    "check(mover != 0)\n"))
        << errors();
    // Added in this frame: the moves queued now are not heard.
    ASSERT_TRUE(run("pushMouseMove(1, (300, 300))")) << errors();
    kernel.input()->update();
    EXPECT_EQ(kernel.heard(), "[]");
    kernel.scenePlayer()->update();
    kernel.scenePlayer()->tick(16.f);
    ASSERT_TRUE(run("pushMouseMove(3, (50, 40))")) << errors();
    kernel.frame();
    // From (300, 300) to (50, 40), heard before the picker sends the enter.
    EXPECT_EQ(kernel.heard(), "[('move', 3, -250.0, -260.0, 0), 'enter']");
    EXPECT_EQ(eval("(getCursorPosition().x, getCursorPosition().y)"), "(50.0, 40.0)");
    EXPECT_EQ(errors(), "");
}

// Content drawn 128 window pixels from the window's left edge: the move's point is the window point of the
// content point, its delta the difference of the two window points.
TEST_F(InputFunctions, APushedMoveInALetterboxedWindowCarriesTheWindowDeltaFromTheCursor)
{
    kernel.app().renderViewport = Viewport(128.f, 0.f, 1152.f, 768.f);
    VisitorObserverCall2<bool, Resolution> visitor(false, Resolution(1280, 768));
    getService<NotificationServiceInterface>(kernel.provider())->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
    ASSERT_TRUE(run("addMouseMoveHandler(lambda *args: heard.append(args))\n"
                    "pushMouseMove(0, (40, 30))\n"))
        << errors();
    kernel.frame();
    ASSERT_TRUE(run("pushMouseMove(0, (140, 50))\npushMouseMove(0, (150, 50))\n")) << errors();
    kernel.frame();
    // Both queued from the cursor at (40, 30).
    EXPECT_EQ(kernel.heard(), "[(0, 100.0, 20.0, 0), (0, 110.0, 20.0, 0)]");
    EXPECT_EQ(eval("(getCursorPosition().x, getCursorPosition().y)"), "(150.0, 50.0)");
    EXPECT_EQ(eval("(getMouseX(), getMouseY())"), "(150.0, 50.0)");
    EXPECT_EQ(errors(), "");
}

TEST_F(InputFunctions, HandlersThatAnswerSomethingLogTheirLineAtEveryEventAndNoneAnswersNothing)
{
    ASSERT_TRUE(run("class Answer:\n"
                    "    def __init__(self, name, value):\n"
                    "        self.name, self.value = name, value\n"
                    "    def __repr__(self):\n"
                    "        return '<%s>' % self.name\n"
                    "    def __call__(self, *args):\n"
                    "        heard.append((self.name,) + args)\n"
                    "        return self.value\n"
                    "addMouseMoveHandler(Answer('one', 1))\n"
                    "addMouseMoveHandler(Answer('quiet', None))\n"
                    "addMouseButtonHandler(Answer('button', 'b'))\n"
                    "addMouseButtonHandlerEnd(Answer('end', 2.5))\n"))
        << errors();
    kernel.frame();
    kernel.logger().clear();
    ASSERT_TRUE(run("pushMouseMove(0, (10, 10))\npushMouseMove(0, (20, 10))\n"
                    "pushMouseButtonEvent(2, (20, 10), 1, True)\n"))
        << errors();
    kernel.frame();
    // Handlers of one update in the order they were added; both moves were queued from the cursor at
    // (0, 0). Buttons get (touchId, button, isDown) with isDown a bool.
    EXPECT_EQ(kernel.heard(), "[('one', 0, 10.0, 10.0, 0), ('quiet', 0, 10.0, 10.0, 0), "
                              "('one', 0, 20.0, 10.0, 0), ('quiet', 0, 20.0, 10.0, 0), "
                              "('button', 2, 1, True), ('end', 2, 1, True)]");
    const std::string log = errors();
    EXPECT_EQ(count(log, "PyGlobalMouseMoveHandler <one> return value 1 not None"), 2u) << log;
    EXPECT_EQ(count(log, "<quiet>"), 0u) << log;
    EXPECT_EQ(count(log, "Game::handleMouseButtonEvent handlersMouseButton <button> return value 'b' not None"), 1u)
        << log;
    EXPECT_EQ(count(log, "Game::handleGlobalMouseButtonEventEnd handlersMouseButton <end> return value 2.5 not None"),
              1u)
        << log;
    // A handler that raises is reported by the script service and logs no line of its own.
    ASSERT_TRUE(run("def broken(*args):\n    raise ValueError('broken handler')\naddMouseMoveHandler(broken)\n"));
    kernel.frame();
    kernel.logger().clear();
    ASSERT_TRUE(run("pushMouseMove(0, (30, 10))")) << errors();
    kernel.frame();
    EXPECT_NE(errors().find("broken handler"), std::string::npos) << errors();
    EXPECT_EQ(count(errors(), "<function broken"), 0u) << errors();
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(InputFunctions, RemovingAHandlerStopsItsEventsAndReleasesItsCallableWhicheverFunctionRemovedIt)
{
    ASSERT_TRUE(run(s_released +
                    "class Hears(Released):\n"
                    "    def __call__(self, *args):\n"
                    "        heard.append(self.name)\n"
                    "def handler(add, name):\n"
                    "    return add(Hears(name))\n"
                    "move = handler(addMouseMoveHandler, 'move')\n"
                    "button = handler(addMouseButtonHandler, 'button')\n"
                    "pending = handler(addMouseMoveHandler, 'pending')\n"))
        << errors();
    kernel.frame();
    ASSERT_TRUE(run("pushMouseMove(0, (10, 10))\npushMouseButtonEvent(0, (10, 10), 0, True)\n"));
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "['move', 'pending', 'button']");

    // The button handler's id given to the move function: False with its line, and the handler is gone.
    kernel.logger().clear();
    EXPECT_EQ(eval("removeMouseMoveHandler(button)"), "False");
    EXPECT_NE(errors().find("removeMouseMoveHandler " + eval("button") +
                            " handler invalid PyGlobalMouseMoveHandler"),
              std::string::npos)
        << errors();
    EXPECT_EQ(eval("released"), "['button']");
    // The move function on a move handler, and the button function on a move handler.
    EXPECT_EQ(eval("removeMouseMoveHandler(move)"), "True");
    EXPECT_EQ(eval("released"), "['button', 'move']");
    kernel.logger().clear();
    EXPECT_EQ(eval("removeMouseButtonHandler(pending)"), "False");
    EXPECT_NE(errors().find("removeMouseButtonHandler " + eval("pending") +
                            " handler invalid PyGlobalMouseButtonHandler"),
              std::string::npos)
        << errors();
    EXPECT_EQ(eval("released"), "['button', 'move', 'pending']");
    ASSERT_TRUE(run("pushMouseMove(0, (20, 10))\npushMouseButtonEvent(0, (20, 10), 0, False)\n"));
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[]");

    // An id the system does not hold: its line, then the function's.
    kernel.logger().clear();
    EXPECT_EQ(eval("removeMouseMoveHandler(move)"), "False");
    const std::string log = errors();
    EXPECT_NE(log.find("GlobalHandleSystem::removeGlobalMouseEventable not found " + eval("move")), std::string::npos)
        << log;
    EXPECT_LT(log.find("GlobalHandleSystem::removeGlobalMouseEventable"),
              log.find("removeMouseMoveHandler " + eval("move") + " handler invalid"))
        << log;
    // A handler added in this frame and removed before the update is freed from the pending list.
    ASSERT_TRUE(run("fresh = handler(addMouseButtonHandler, 'fresh')\n"
                    "check(removeMouseButtonHandler(fresh))\ncheck(released[-1] == 'fresh')\n"))
        << errors();
    kernel.frame();
    ASSERT_TRUE(run("pushMouseButtonEvent(0, (20, 10), 0, True)"));
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[]");
    // Not a callable: refused with a line and the id 0.
    kernel.logger().clear();
    EXPECT_EQ(eval("addMouseMoveHandler(None)"), "0");
    EXPECT_NE(errors().find("addMouseMoveHandler: None is not callable"), std::string::npos) << errors();
}

TEST_F(InputFunctions, AHandlerThatRemovesItselfIsFreedOnlyAfterItsCallReturns)
{
    ASSERT_TRUE(run(s_released +
                    "class Remover(Released):\n"
                    "    def __call__(self, *args):\n"
                    "        heard.append(removeMouseMoveHandler(me))\n"
                    "        heard.append(list(released))\n"
                    "me = addMouseMoveHandler(Remover('remover'))\n"))
        << errors();
    kernel.frame();
    ASSERT_TRUE(run("pushMouseMove(0, (10, 10))\npushMouseMove(0, (20, 10))\n"));
    kernel.frame();
    // The second move of the same drain is not heard: the handler is dead from its removal on.
    // The callable lives until its call returns.
    EXPECT_EQ(kernel.heard(), "[True, []]");
    EXPECT_EQ(eval("released"), "['remover']");
    EXPECT_EQ(errors(), "");
}

TEST_F(InputFunctions, HandlersStillRegisteredAtTheEndAreFreedWithTheNodeApiAfterThePlayer)
{
    ASSERT_TRUE(run(s_released +
                    "class Hears(Released):\n"
                    "    def __call__(self, *args):\n"
                    "        heard.append(self.name)\n"
                    "addMouseButtonHandlerEnd(Hears('end'))\n"
                    "addMouseMoveHandler(Hears('move'))\n"))
        << errors();
    kernel.frame();
    ASSERT_TRUE(run("pushMouseButtonEvent(0, (10, 10), 0, True)\npushMouseMove(0, (10, 20))\n"));
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "['end', 'move']");
    // The game's end: the player goes first, then the node API.
    kernel.scenePlayer()->finalize();
    EXPECT_EQ(eval("released"), "[]");
    unregisterNodeApi();
    EXPECT_EQ(eval("sorted(released)"), "['end', 'move']");
}

// Should the node API end first, the player still there no longer calls the handlers it freed.
TEST_F(InputFunctions, HandlersFreedWhileThePlayerLivesAreTakenOutOfItsHandlers)
{
    ASSERT_TRUE(run(s_released +
                    "class Hears(Released):\n"
                    "    def __call__(self, *args):\n"
                    "        heard.append(self.name)\n"
                    "addMouseButtonHandlerEnd(Hears('end'))\n"
                    "addMouseMoveHandler(Hears('live'))\n"))
        << errors();
    kernel.frame();
    ASSERT_TRUE(run("addMouseMoveHandler(Hears('pending'))")) << errors();
    unregisterNodeApi();
    EXPECT_EQ(eval("sorted(released)"), "['end', 'live', 'pending']");
    kernel.logger().clear();
    Player* player = kernel.scenePlayer();
    player->update();
    player->handleMouseButtonEventEnd(0, gx::vec2f(1.f, 1.f), 0, true);
    player->handleMouseMove(0, gx::vec2f(1.f, 1.f), 1.f, 1.f, 0);
    EXPECT_EQ(kernel.heard(), "[]");
    EXPECT_EQ(errors(), "");
}

TEST_F(InputFunctions, AClickPushedByAScriptReachesTheHotSpotUnderItAtTheNextInputUpdate)
{
    kernel.spot("spot", 0.f, 0.f, 100.f, 100.f);
    kernel.frame();
    ASSERT_TRUE(run("pushMouseButtonEvent(4, (50, 50), 0, True)\n"
                    "check(not isMouseButtonDown(0))\n"))
        << errors();
    EXPECT_EQ(kernel.heard(), "[]");
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[('press', 'spot', 4, 0, True)]");
    EXPECT_EQ(eval("isMouseButtonDown(0)"), "True");
    ASSERT_TRUE(run("pushMouseButtonEvent(4, (50, 50), 0, False)")) << errors();
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[('press', 'spot', 4, 0, False)]");
    EXPECT_EQ(eval("isMouseButtonDown(0)"), "False");
    // Outside the hot spot nothing is heard.
    ASSERT_TRUE(run("pushMouseButtonEvent(0, (500, 50), 0, True)")) << errors();
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[]");
    EXPECT_EQ(errors(), "");
}

TEST_F(InputFunctions, TheMouseFollowsTheArrowClampedToTheContent)
{
    const struct
    {
        const char* to;
        const char* xy;
    } cases[] = {
        {"(100, 200)", "(100.0, 200.0)"},
        {"(-50, -20)", "(0.0, 0.0)"},
        {"(2000, 900)", "(1024.0, 768.0)"},
        {"(1024, 768)", "(1024.0, 768.0)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.to);
        ASSERT_TRUE(run(std::string("pushMouseMove(0, ") + c.to + ")")) << errors();
        kernel.frame();
        EXPECT_EQ(eval("(getMouseX(), getMouseY())"), c.xy);
    }
    EXPECT_EQ(eval("(getCursorPosition().x, getCursorPosition().y)"), "(1024.0, 768.0)");
    // A new vector at each call: changing it moves nothing.
    ASSERT_TRUE(run("p = getCursorPosition()\np.x = 5\ncheck(getCursorPosition().x == 1024)\n")) << errors();
    // Without an arrow both are 0.
    kernel.scenePlayer()->setArrow(nullptr);
    EXPECT_EQ(eval("(getMouseX(), getMouseY())"), "(0.0, 0.0)");
    kernel.scenePlayer()->setArrow(kernel.arrow);
}

TEST_F(InputFunctions, KeysAndButtonsOutsideTheirRangesAreFalseWithTheInputServicesLine)
{
    const struct
    {
        const char* call;
        const char* line;
    } cases[] = {
        {"isKeyDown(-1)", "InputEngine::isKeyDown invalid key code 4294967295"},
        {"isKeyDown(256)", "InputEngine::isKeyDown invalid key code 256"},
        {"isMouseButtonDown(-1)", "InputEngine::isMouseButtonDown invalid button 4294967295"},
        {"isMouseButtonDown(3)", "InputEngine::isMouseButtonDown invalid button 3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        kernel.logger().clear();
        EXPECT_EQ(eval(c.call), "False");
        EXPECT_NE(errors().find(c.line), std::string::npos) << errors();
    }
    kernel.input()->pushKeyEvent(gx::vec2f(0.f, 0.f), 65, 97, true);
    kernel.frame();
    EXPECT_EQ(eval("(isKeyDown(65), isKeyDown(255), isKeyDown(0))"), "(True, False, False)");
}

TEST_F(InputFunctions, TheBlocksAndTheHandleValueChangeWhatTheNextClickDoes)
{
    kernel.spot("spot", 0.f, 0.f, 100.f, 100.f);
    kernel.frame();
    const char* click = "pushMouseButtonEvent(0, (50, 50), 0, True)\npushMouseButtonEvent(0, (50, 50), 0, False)\n";

    // The picker's block: nothing is picked.
    ASSERT_TRUE(run(std::string("blockInput(True)\n") + click)) << errors();
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[]");
    ASSERT_TRUE(run(std::string("blockInput(False)\n") + click)) << errors();
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[('press', 'spot', 0, 0, True), ('press', 'spot', 0, 0, False)]");

    // The application's mouse-button block: the buttons never reach the game.
    ASSERT_TRUE(run(std::string("setInputMouseButtonEventBlock(True)\ncheck(getInputMouseButtonEventBlock())\n") +
                    click))
        << errors();
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[]");
    EXPECT_TRUE(kernel.app().getInputMouseButtonEventBlock());
    ASSERT_TRUE(run(std::string("setInputMouseButtonEventBlock(False)\ncheck(not getInputMouseButtonEventBlock())\n") +
                    click))
        << errors();
    kernel.frame();
    EXPECT_EQ(kernel.heard(), "[('press', 'spot', 0, 0, True), ('press', 'spot', 0, 0, False)]");

    // The handle value is what the picker answers for a press a hot spot took.
    Player* player = kernel.scenePlayer();
    EXPECT_TRUE(player->handleMouseButtonEvent(0, gx::vec2f(50.f, 50.f), 0, true));
    ASSERT_TRUE(run("setMousePickerHandleValue(False)")) << errors();
    EXPECT_FALSE(player->handleMouseButtonEvent(0, gx::vec2f(50.f, 50.f), 0, false));
    EXPECT_EQ(kernel.heard(), "[('press', 'spot', 0, 0, True), ('press', 'spot', 0, 0, False)]");
    ASSERT_TRUE(run("setMousePickerHandleValue(True)")) << errors();
    EXPECT_TRUE(player->handleMouseButtonEvent(0, gx::vec2f(50.f, 50.f), 0, true));

    // The bounded mouse is the application's.
    EXPECT_EQ(eval("getMouseBounded()"), "False");
    ASSERT_TRUE(run("setMouseBounded(True)\nsetMouseBounded(True)\n")) << errors();
    EXPECT_TRUE(kernel.app().getMouseBounded());
    EXPECT_EQ(eval("getMouseBounded()"), "True");
    ASSERT_TRUE(run("setMouseBounded(False)")) << errors();
    EXPECT_FALSE(kernel.app().getMouseBounded());
    EXPECT_EQ(errors(), "");
}

TEST_F(InputFunctions, PickHotspotListsThePickedHotSpotsTopDownOnlyWithFocus)
{
    kernel.spot("low", 0.f, 0.f, 100.f, 100.f);
    kernel.spot("up", 50.f, 50.f, 150.f, 150.f);
    kernel.spot("away", 500.f, 500.f, 600.f, 600.f);
    // Entered hot spots do not hide the ones below them.
    ASSERT_TRUE(run("def enter(obj):\n"
                    "    heard.append('enter ' + str(obj.getName()))\n"
                    "    return False\n"
                    "for spot in (low, up, away):\n"
                    "    spot.setEventListener(onHandleMouseEnter=enter)\n"))
        << errors();
    kernel.frame();
    EXPECT_EQ(eval("[str(h.getName()) for h in pickHotspot((75, 75))]"), "['up', 'low']");
    EXPECT_EQ(eval("pickHotspot((75, 75))[0] is up"), "True");
    EXPECT_EQ(eval("[str(h.getName()) for h in pickHotspot((20, 20))]"), "['low']");
    EXPECT_EQ(eval("pickHotspot((300, 300))"), "[]");
    EXPECT_EQ(eval("pickHotspot((1, 1)) is not pickHotspot((1, 1))"), "True");
    kernel.heard();

    // Without focus the list is empty, but the picker still picks (the enter is heard).
    kernel.app().focus = false;
    EXPECT_EQ(eval("pickHotspot((20, 20))"), "[]");
    EXPECT_EQ(eval("pickHotspot((300, 300))"), "[]");
    EXPECT_EQ(eval("pickHotspot((20, 20))"), "[]");
    EXPECT_EQ(kernel.heard(), "['enter low']");
    kernel.app().focus = true;
    EXPECT_EQ(errors(), "");
}

TEST_F(InputFunctions, TestHotspotIntersectsTheWorldPolygons)
{
    kernel.spot("a", 0.f, 0.f, 10.f, 10.f);
    // The same square moved by its node to (10, 10): its world polygon touches a's corner.
    HotSpot* corner = kernel.spot("corner", 0.f, 0.f, 10.f, 10.f);
    corner->setLocalPosition(gx::vec3f(10.f, 10.f, 0.f));
    kernel.spot("inner", 2.f, 2.f, 5.f, 5.f);
    HotSpot* apart = kernel.spot("apart", 0.f, 0.f, 10.f, 10.f);
    apart->setLocalPosition(gx::vec3f(10.5f, 0.f, 0.f));
    EXPECT_EQ(eval("(testHotspot(a, corner), testHotspot(a, inner), testHotspot(inner, a), testHotspot(a, apart))"),
              "(True, True, True, False)");
    // Moved a little further, the corner no longer touches.
    corner->setLocalPosition(gx::vec3f(10.01f, 10.f, 0.f));
    EXPECT_EQ(eval("testHotspot(a, corner)"), "False");
    kernel.logger().clear();
    EXPECT_EQ(eval("(testHotspot(None, a), testHotspot(a, None))"), "(False, False)");
    EXPECT_NE(errors().find("testHotspot: a hot spot is None"), std::string::npos) << errors();
}

TEST_F(InputFunctions, PolygonWmFindsNoConversionForTheMatrix)
{
    kernel.logger().clear();
    ASSERT_TRUE(run("try:\n"
                    "    polygon_wm([(0, 0), (0, 1), (1, 1), (0, 0)], None)\n"
                    "    said = None\n"
                    "except RuntimeError as error:\n"
                    "    said = str(error)\n"))
        << errors();
    EXPECT_EQ(eval("said"), "\"invalid method call 'polygon_wm'\\n\"");
    const std::string log = errors();
    EXPECT_NE(log.find("extract invalid find cast for"), std::string::npos) << log;
    EXPECT_LT(log.find("extract invalid find cast for"), log.find("invalid method call 'polygon_wm'")) << log;
}
} // namespace Ostrel::Tests
