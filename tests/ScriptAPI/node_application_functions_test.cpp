// The module functions over the application window, the game's parameters and timing factor, and the
// drawing of one frame, called by real scripts on the real game service and its scene player, with the
// test application answering the window and the render service on the recording render system.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/GameTestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Ostrel::Tests
{
namespace
{
// Being a GameKernel itself, the fixture lets the tests use the game, the kernel and heard()
// directly. Scripts drive the module functions, and each test then checks the engine's side in
// C++, so a script that only agrees with itself does not pass.
class ApplicationFunctions : public ::testing::Test, public GameKernel
{
protected:
    // The script is loaded before the game is initialized, so its handler is already there for
    // whatever the game reports from then on.
    void SetUp() override
    {
        addDefaultArrow();
        // Each factor the handler hears joins the list that heard() reads back as text.
        ASSERT_TRUE(load("def onTimingFactor(factor):\n    heard.append(factor)\n"));
        // The values are wide text, so the typed reads have to parse them: "1.5" serves as text,
        // integer and float, and "abc" is no number at all.
        ASSERT_TRUE(game->initialize({{kernel.str("zero"), L"0"},
                                      {kernel.str("two"), L"2"},
                                      {kernel.str("half"), L"1.5"},
                                      {kernel.str("word"), L"abc"}}))
            << kernel.errors();
    }

    // Reduces the recorded render calls to the steps that frame a picture, in the order they came,
    // so that a test can compare the whole sequence.
    std::vector<std::string> drawn() const
    {
        std::vector<std::string> steps;
        for (const std::string& call : kernel.system.calls())
        {
            for (const char* step : {"beginScene", "endScene", "swapBuffers"})
            {
                // A match at position 0 is a prefix test: "beginScene failed" is kept with its
                // suffix and stays distinct from a plain "beginScene".
                if (call.rfind(step, 0) == 0)
                {
                    steps.push_back(call);
                }
            }
        }
        return steps;
    }
};
} // namespace

TEST_F(ApplicationFunctions, WindowRequestsAndAnswersReachTheApplication)
{
    PlayerTestApplication& application = kernel.application;
    // Content and window sizes differ, so a function answering with the wrong one of the two is
    // caught.
    application.content = Resolution(800, 600);
    application.window = Resolution(640, 480);
    application.gameViewport = Viewport(10.f, 20.f, 790.f, 580.f);
    // Each flag is read before and after it is set, so a getter with a constant answer fails one
    // of the two checks.
    EXPECT_TRUE(kernel.run("check(getFullscreenMode() is False)\n"
                           "setFullscreenMode(True)\n"
                           "check(getFullscreenMode() is True)\n"
                           "check(getFixedContentResolution() is False)\n"
                           "setFixedContentResolution(True)\n"
                           "check(getFixedContentResolution() is True)\n"
                           "current = getCurrentResolution()\n"
                           "check((current.getWidth(), current.getHeight()) == (640, 480))\n"
                           "content = getContentResolution()\n"
                           "check((content.getWidth(), content.getHeight()) == (800, 600))\n"
                           "viewport = getGameViewport()\n"
                           "check((viewport.begin.x, viewport.begin.y, viewport.end.x, viewport.end.y) ==\n"
                           "    (10, 20, 790, 580))\n"
                           "minimizeWindow()\n"
                           "quitApplication()\n"
                           "enableTextureFiltering(False)\n"
                           "check(isTextureFilteringEnabled() is True)\n"))
        << kernel.errors();
    // The same state read from the application itself: the requests arrived there, and minimizing
    // and quitting were each asked for exactly once.
    EXPECT_TRUE(application.getFullscreenMode());
    EXPECT_TRUE(application.fixedContentResolution);
    EXPECT_EQ(application.minimizes, 1);
    EXPECT_EQ(application.quits, 1);
}

TEST_F(ApplicationFunctions, GameParametersReadAsTextIntegersFloatsAndFlags)
{
    // Lines from the setup must not count in the check for an empty error log below.
    kernel.logger().clear();
    // The types are compared as well as the values, because 2 == 2.0 holds in Python. The integer
    // read of "1.5" gives 1, and text that is no number gives None, just as a missing parameter
    // does.
    EXPECT_TRUE(
        kernel.run("check(hasGameParam('two') is True and hasGameParam('missing') is False)\n"
                   "check(getGameParam('half') == '1.5' and type(getGameParam('half')) is str)\n"
                   "check(getGameParam('word') == 'abc')\n"
                   "check(getGameParamInt('two') == 2 and type(getGameParamInt('two')) is int)\n"
                   "check(getGameParamInt('half') == 1)\n"
                   "check(getGameParamFloat('half') == 1.5)\n"
                   "check(getGameParamFloat('two') == 2.0 and type(getGameParamFloat('two')) is float)\n"
                   "check(getGameParamBool('zero') is False and getGameParamBool('two') is True)\n"
                   "for read in (getGameParam, getGameParamInt, getGameParamFloat, getGameParamBool):\n"
                   "    check(read('missing') is None)\n"
                   "for read in (getGameParamInt, getGameParamFloat, getGameParamBool):\n"
                   "    check(read('word') is None)\n"))
        << kernel.errors();
    // A missing parameter is asked for first, never read.
    EXPECT_EQ(kernel.errors(), "");
    EXPECT_FALSE(kernel.logger().contains("Game::getParam not found"));
}

TEST_F(ApplicationFunctions, TheTimingFactorGoesThroughTheGame)
{
    // 2.5 has an exact binary form, so it comes back equal even after passing through a float.
    EXPECT_TRUE(kernel.run("check(getTimingFactor() == 1.0)\n"
                           "setTimingFactor(2.5)\n"
                           "check(getTimingFactor() == 2.5)\n"))
        << kernel.errors();
    EXPECT_FLOAT_EQ(game->getTimingFactor(), 2.5f);
    // One entry for one change: the starting factor of 1.0 was not reported to the handler.
    EXPECT_EQ(heard(), "[2.5]");
}

TEST_F(ApplicationFunctions, RenderOneFramePresentsEvenWhenTheSceneCannotBegin)
{
    // The scene is set and the game updated once before the recording is cleared, leaving only
    // what renderOneFrame itself draws.
    ASSERT_TRUE(game->getPlayer()->setCurrentScene(kernel.str("Main"), false, false, nullptr));
    ASSERT_TRUE(game->update());
    kernel.system.clearCalls();
    ASSERT_TRUE(kernel.run("renderOneFrame()\n")) << kernel.errors();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"beginScene", "endScene", "swapBuffers"}));

    // With beginScene refusing, the script call still succeeds and the frame is still ended and
    // swapped.
    kernel.system.beginSceneAnswer = false;
    kernel.system.clearCalls();
    ASSERT_TRUE(kernel.run("renderOneFrame()\n")) << kernel.errors();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"beginScene failed", "endScene", "swapBuffers"}));
    kernel.system.beginSceneAnswer = true;
}
} // namespace Ostrel::Tests
