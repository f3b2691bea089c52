// The application's frame and input dispatch: a game over a personality compiled into a pack, with the
// real player, input, render and sound services.

#include "Game/ApplicationTestKernel.h"
#include "Game/Player.h"
#include "ScriptAPI/GameServiceInterface.h"

#include <gtest/gtest.h>

#include <functional>

namespace Ostrel::Tests
{
namespace
{
// Every input handler writes what it hears and lets the event pass.
const char* const Handlers = "def onHandleKeyEvent(key, code, down):\n"
                             "    heard.append('key %d %d' % (key, down))\n"
                             "    return False\n"
                             "def onHandleMouseButtonEventBegin(touch, button, down):\n"
                             "    heard.append('begin')\n"
                             "    return False\n"
                             "def onHandleMouseButtonEvent(touch, button, down):\n"
                             "    heard.append('event')\n"
                             "    return False\n"
                             "def onHandleMouseButtonEventEnd(touch, button, down):\n"
                             "    heard.append('end')\n"
                             "    return False\n"
                             "def onHandleMouseMove(touch, dx, dy, wheel):\n"
                             "    heard.append('move')\n"
                             "    return False\n"
                             "def onAppMouseEnter(point):\n"
                             "    heard.append('enter')\n"
                             "def onAppMouseLeave():\n"
                             "    heard.append('leave')\n"
                             "def onCloseWindow():\n"
                             "    heard.append('close')\n"
                             "    return closing\n"
                             "closing = True\n";

// A point the application accepts as inside the window, and below it one with a negative x, which
// it treats as invalid.
const gx::vec2f Inside(100.f, 100.f);
const gx::vec2f Outside(-10.f, 100.f);

// One digit for each answer, so a case can string several results together and compare them as one
// text.
std::string flag(bool value)
{
    return value ? "1" : "0";
}

// One scenario of the frame tests. Its function drives a started application and packs what it saw
// into one string, which the test compares with "shown".
struct FrameCase
{
    // Also becomes the last part of the test's name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    // Padded with a blank on both sides, as flags are found between blanks; two blanks mean no
    // flags.
    const char* commandLine;
    // Runs the frame's calls and answers what they showed.
    std::function<std::string(ApplicationTestKernel&)> run;
    const char* shown;
};

// GoogleTest finds this function through the argument's namespace and prints the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const FrameCase& test, std::ostream* out)
{
    *out << test.name;
}

class ApplicationFrameTest : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(ApplicationFrameTest, Frame)
{
    const FrameCase& test = GetParam();
    // Every case gets a fresh kernel, so a focus, mask or block set by one case cannot reach the
    // next.
    ApplicationTestKernel kernel;
    ASSERT_TRUE(kernel.start(test.commandLine, ApplicationTestKernel::settings(), Handlers))
        << kernel.logger().text();
    ASSERT_TRUE(kernel.application.createRenderWindow(nullptr)) << kernel.logger().text();
    // Start-up and the creation of the window may already have called handlers. Emptying the list
    // in place keeps the same list object for the handlers to append to.
    kernel.run("del heard[:]\n");
    EXPECT_EQ(test.run(kernel), test.shown) << kernel.logger().text();
}

// The player's time and whether the one sound source still plays.
std::string timeAndSound(ApplicationTestKernel& kernel)
{
    // The player's time stands for the time the game was given. The cast drops fractions, and the
    // sound counts as stopped once "stop" appears in the sound journal.
    PlayerServiceInterface* player = getService<GameServiceInterface>(kernel.provider())->getPlayer();
    return std::to_string(static_cast<int>(player->getTime())) + " " +
           (kernel.sound.journalText().find("stop") == std::string::npos ? "playing" : "stopped");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationFrameTest,
    ::testing::Values(
        // The frame that lost the focus still updates; from the next one on updates stop until it comes
        // back.
        FrameCase{"FocusLoss", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      std::string shown = flag(app.beginUpdate());
                      app.onFocus(false, Inside);
                      // The first of these three updates still answers 1 and the next two answer
                      // 0. With the 1 before the loss and the 1 after the focus returns, that
                      // reads 11001.
                      for (int frame = 0; frame != 3; ++frame)
                      {
                          shown += flag(app.beginUpdate());
                      }
                      app.onFocus(true, Inside);
                      shown += flag(app.beginUpdate());
                      return shown + " " + kernel.heard();
                  },
                  "11001 ['leave', 'enter']"},
        // A long frame reaches the game (its player's time) and the sound service (a source of 150 ms
        // still plays after it) capped at 100 ms.
        FrameCase{"LongFrame", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      // The length of 150 ms lies between one capped frame and two. After the
                      // first tick 100 ms have passed and the source plays; after the second 200
                      // ms have passed and it has ended. Without the cap, the first 250 ms would
                      // already have ended it.
                      RecordingSoundBuffer* buffer = kernel.sound.makeBuffer(150.f);
                      SoundServiceInterface* sound = kernel.soundService();
                      const uint32_t source = sound->createSoundSource(false, buffer, 0, false);
                      sound->play(source);
                      kernel.application.tick(250.f);
                      std::string shown = timeAndSound(kernel);
                      kernel.application.tick(250.f);
                      shown += ", " + timeAndSound(kernel);
                      // The source plays from the buffer, so it is released before the buffer is
                      // destroyed.
                      sound->releaseSoundSource(source);
                      buffer->destroy();
                      return shown;
                  },
                  "100 playing, 200 stopped"},
        // A blocked mouse button reaches none of the three handlers; moves and keys still pass.
        FrameCase{"BlockedMouseButton", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      app.setInputMouseButtonEventBlock(true);
                      // The blocked press answers 0 and leaves nothing in the list. The key after
                      // it is heard, which shows that the block covers the mouse button and not
                      // the whole input.
                      std::string shown = flag(app.onMouseButtonEvent(0, Inside, 0, true));
                      app.onKeyEvent(Inside, 65, 0, true);
                      app.setInputMouseButtonEventBlock(false);
                      // With the block lifted, one press runs the three handlers in the order
                      // begin, event, end. They return False, so none of them ends the event
                      // early.
                      app.onMouseButtonEvent(0, Inside, 0, true);
                      return shown + " " + kernel.heard();
                  },
                  "0 ['key 65 1', 'begin', 'event', 'end']"},
        // F6 twice leaves the mask as it was; F11 cycles the statistics text on its press only; every
        // key also reaches the game.
        FrameCase{"DevelopmentKeys", " -dev ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      auto* player = static_cast<Player*>(
                          getService<GameServiceInterface>(kernel.provider())->getPlayer());
                      std::string shown;
                      // The mask is noted after each press. Key 117 sets 1 and then clears it, 120
                      // sets 2, 121 adds 4 to make 6, and 119 adds 16 to make 22.
                      for (unsigned key : {117u, 117u, 120u, 121u, 119u})
                      {
                          app.onKeyEvent(Inside, key, 0, true);
                          shown += std::to_string(app.getDebugMask()) + " ";
                      }
                      // This is a release, so the mask stays at 22; the toggle answers to the
                      // press.
                      app.onKeyEvent(Inside, 117, 0, false);
                      shown += std::to_string(app.getDebugMask()) + " text ";
                      // The release comes first and leaves the text mode at 0; the press then
                      // moves it to 1, which gives the "01" in the expected text.
                      app.onKeyEvent(Inside, 122, 0, false);
                      shown += std::to_string(player->getDebugTextMode());
                      app.onKeyEvent(Inside, 122, 0, true);
                      shown += std::to_string(player->getDebugTextMode()) + " ";
                      return shown + std::to_string(kernel.heard().size() > 0 ? 1 : 0);
                  },
                  "1 0 2 6 22 22 text 01 1"},
        FrameCase{"KeysOutsideDevelopment", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      // The same two keys as in development, now without the flag: the mask and
                      // the text mode stay 0, and the script still hears both presses.
                      app.onKeyEvent(Inside, 117, 0, true);
                      app.onKeyEvent(Inside, 122, 0, true);
                      auto* player = static_cast<Player*>(
                          getService<GameServiceInterface>(kernel.provider())->getPlayer());
                      return std::to_string(app.getDebugMask()) + std::to_string(player->getDebugTextMode()) +
                             " " + kernel.heard();
                  },
                  "00 ['key 117 1', 'key 122 1']"},
        // A move at an invalid point forgets that the cursor was in, silently; the next valid move
        // enters first.
        FrameCase{"InvalidMove", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      std::string shown = flag(app.onAppMouseEnter(Outside));
                      shown += flag(app.onAppMouseEnter(Inside));
                      // The answers so far are 0 for the refused enter, 1 for the valid one and 0
                      // for this move. No "leave" is heard for it, yet the application no longer
                      // counts the cursor as inside.
                      shown += flag(app.onMouseMove(0, Outside, 1.f, 0.f, 0));
                      // This move is heard as "enter" and then "move"; the second finds the cursor
                      // already inside and is heard as "move" alone.
                      app.onMouseMove(0, Inside, 1.f, 0.f, 0);
                      app.onMouseMove(0, Inside, 1.f, 0.f, 0);
                      return shown + " " + kernel.heard();
                  },
                  "010 ['enter', 'enter', 'move', 'move']"},
        // The personality keeps the window open; then it lets it close.
        FrameCase{"CloseRefused", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      // onCloseWindow reads "closing" from its own module at the time of the call,
                      // so the value has to be set on that module and not in the namespace this
                      // script runs in.
                      kernel.run("import " + kernel.module() + "\n" + kernel.module() + ".closing = False\n");
                      std::string shown = flag(app.onClose());
                      shown += std::to_string(kernel.platform.stops);
                      kernel.run(kernel.module() + ".closing = True\n");
                      // Cleared between the two closes, so the last render call read below belongs
                      // to the close that was accepted. The digits 0011 are refused, no stop,
                      // accepted, one stop.
                      kernel.render.clearCalls();
                      shown += flag(app.onClose());
                      shown += std::to_string(kernel.platform.stops);
                      return shown + " " + kernel.heard() + " " + kernel.render.calls().back();
                  },
                  "0011 ['close', 'close'] onWindowClose"},
        // A scene that cannot begin (a lost device) draws and presents nothing; a paint draws and presents
        // at once; sound turns off and on with the focus.
        FrameCase{"RenderPaintAndSound", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      kernel.render.clearCalls();
                      // The render double now refuses to begin a scene. render() answers 0, and
                      // the journal shows "beginScene failed" with no endScene or swapBuffers
                      // after it.
                      kernel.render.beginSceneAnswer = false;
                      std::string shown = flag(app.render());
                      kernel.render.beginSceneAnswer = true;
                      shown += flag(app.render());
                      // render() and flush() together give the first full group of beginScene,
                      // endScene and swapBuffers; paint() gives the second group by itself.
                      app.flush();
                      app.paint();
                      for (const std::string& call : kernel.render.calls())
                      {
                          // The search from position 0 is a test for a prefix, so it takes both
                          // "beginScene" and "beginScene failed". Other render calls are left out,
                          // which keeps the expected text free of drawing details.
                          if (call.rfind("beginScene", 0) == 0 || call == "endScene" || call == "swapBuffers")
                          {
                              shown += ", " + call;
                          }
                      }
                      app.turnSound(false);
                      app.turnSound(true);
                      const std::string sound = kernel.sound.journalText();
                      return shown + " | " + flag(sound.find("turn off") < sound.find("turn on"));
                  },
                  "01, beginScene failed, beginScene, endScene, swapBuffers, beginScene, endScene, "
                  "swapBuffers | 1"},
        FrameCase{"UserEventWithAndWithoutGame", "  ",
                  [](ApplicationTestKernel& kernel)
                  {
                      Application& app = kernel.application;
                      std::string shown = flag(app.onUserEvent(kernel.str("ping"), {}));
                      // Ends the game while the application object lives on. The same event then
                      // answers 0 instead of 1 and logs that there is no game, and the last digit
                      // of 101 stands for that log line.
                      kernel.finalize();
                      shown += flag(app.onUserEvent(kernel.str("ping"), {}));
                      return shown +
                             flag(kernel.logger().contains("Application::onUserEvent ping game not create"));
                  },
                  "101"}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });
} // namespace
} // namespace Ostrel::Tests
