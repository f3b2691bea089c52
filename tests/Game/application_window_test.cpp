// The application's window modes, resolutions and viewports: the window fitted into the platform's work
// area, the render viewport and the game viewport, the steps of creating and re-applying the window as
// the recording render system, the test platform and the observers of notification 1 see them, vsync and
// the cursor.

#include "Game/ApplicationTestKernel.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceServiceInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Seven significant digits hide the float's last-bit noise, and %g drops trailing zeros: 1024 /
// 768 gives "1.333333", 1040 / 1040 gives "1", and 1 / 1040 gives "0.0009615385", still without an
// exponent.
std::string aspectText(float aspect)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.7g", aspect);
    return buffer;
}

// One row of the table below: the settings and the platform's work area going in, and three texts
// expected to come out. The rows are brace-initialised by position, so a new field has to be
// placed in step with every row.
struct WindowCase
{
    // Becomes the suffix of the generated test's name, so it has to be unique in the table and
    // made of letters, digits and underscores only, as GoogleTest demands.
    const char* name;
    Resolution window;
    // Limits a windowed size only: the Fullscreen row has a work area 1040 high and still expects
    // 1080.
    Resolution workArea;
    // When false, the render viewport covers the whole window. When true, it keeps an aspect of
    // its own and leaves bars.
    bool fixed;
    // Each entry is a width, a height and a viewport; the width over the height is the key
    // compared with the window's aspect, so {5, 4, ...} has the key 1.25.
    std::vector<AspectRatioViewports> aspects;
    bool fullscreen;
    const char* commandLine;
    // What the render window is made with: the current resolution, the render viewport and the aspect
    // of the game viewport.
    const char* current;
    // For a 4:3 picture in 1920 x 1080 the width is 1080 x 4 / 3 = 1440; the 480 pixels left over
    // are halved, so the viewport runs from 240 to 1680.
    const char* renderViewport;
    // Without aspect viewports this is the window's own width over height, bars or not:
    // BarsLeftAndRight expects 1.777778 around a 4:3 picture. With them it is the chosen key, and
    // a window with a zero side expects 0.
    const char* gameAspect;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of WindowCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const WindowCase& test, std::ostream* out)
{
    *out << test.name;
}

class ApplicationWindowModeTest : public ::testing::TestWithParam<WindowCase>
{
};

// Each row gets its own kernel, so no window state passes from one case to the next.
TEST_P(ApplicationWindowModeTest, RenderWindow)
{
    const WindowCase& test = GetParam();
    ApplicationTestKernel kernel;
    // Set before the window is created, because the fitted size is worked out from it.
    kernel.platform.workArea = test.workArea;
    StartupSettings settings = ApplicationTestKernel::settings();
    settings.windowResolution = test.window;
    settings.fixedContentResolution = test.fixed;
    settings.aspectRatioViewports = test.aspects;
    settings.fullscreen = test.fullscreen;
    ASSERT_TRUE(kernel.start(test.commandLine, settings)) << kernel.logger().text();
    ASSERT_TRUE(kernel.application.createRenderWindow(nullptr)) << kernel.logger().text();
    float aspect = 0.f;
    Viewport game;
    // Fills both arguments. Only the aspect is compared below; the game viewport itself is not
    // checked here.
    kernel.application.getGameViewport(aspect, game);
    // The three results are joined into one text, so a single failure message shows the
    // resolution, the viewport and the aspect together.
    EXPECT_EQ(resolutionText(kernel.application.getCurrentResolution()) + " " +
                  viewportText(kernel.application.getRenderViewport()) + " " + aspectText(aspect),
              std::string(test.current) + " " + test.renderViewport + " " + test.gameAspect);
}

// 1366 / 768 is 1.778646, slightly more than its key 16 / 9. AspectOfAKey expects the full 1920 x
// 1080, so the bars follow the key: this viewport's own sides would give a height of only about
// 1079.5.
const Viewport Wide(0.f, 0.f, 1366.f, 768.f);
// 960 / 768 is exactly 1.25, the same as its key 5 / 4.
const Viewport Square(0.f, 0.f, 960.f, 768.f);

// Worked rows: TooWide shrinks 3000 x 1000 to the width 1920, and the aspect 3 gives the height
// 640. AspectBetweenKeys has 1600 / 1000 = 1.6, which takes the key 1.25, a picture 1250 wide and
// bars of 175. AspectBelowEveryKey has the aspect 1, takes 1.25 as the smallest key, and gets a
// picture 800 high with bars of 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationWindowModeTest,
    ::testing::Values(
        // The window fitted into a work area of 1920 x 1040, its aspect kept.
        WindowCase{"Fits",
                   {1024, 768},
                   {1920, 1040},
                   false,
                   {},
                   false,
                   "  ",
                   "1024x768",
                   "(0,0)-(1024,768)",
                   "1.333333"},
        WindowCase{"TooHigh",
                   {2000, 2000},
                   {1920, 1040},
                   false,
                   {},
                   false,
                   "  ",
                   "1040x1040",
                   "(0,0)-(1040,1040)",
                   "1"},
        WindowCase{"TooWide",
                   {3000, 1000},
                   {1920, 1040},
                   false,
                   {},
                   false,
                   "  ",
                   "1920x640",
                   "(0,0)-(1920,640)",
                   "3"},
        // To the nearest whole pixel: 500 x 10 / 9 is 555.6.
        WindowCase{"RoundsToTheNearestPixel",
                   {1000, 900},
                   {1920, 500},
                   false,
                   {},
                   false,
                   "  ",
                   "556x500",
                   "(0,0)-(556,500)",
                   "1.112"},
        // The content's aspect kept inside the window: bars left and right, or above and below.
        WindowCase{"BarsLeftAndRight",
                   {1920, 1080},
                   {1920, 1080},
                   true,
                   {},
                   false,
                   "  ",
                   "1920x1080",
                   "(240,0)-(1680,1080)",
                   "1.777778"},
        WindowCase{"BarsAboveAndBelow",
                   {1024, 1024},
                   {1920, 1040},
                   true,
                   {},
                   false,
                   "  ",
                   "1024x1024",
                   "(0,128)-(1024,896)",
                   "1"},
        // Aspect viewports 1.25 and 1.7777778: the largest key not above the window's aspect, else the
        // smallest.
        WindowCase{"AspectBetweenKeys",
                   {1600, 1000},
                   {1920, 1080},
                   true,
                   {{5.f, 4.f, Square}, {16.f, 9.f, Wide}},
                   false,
                   "  ",
                   "1600x1000",
                   "(175,0)-(1425,1000)",
                   "1.25"},
        WindowCase{"AspectBelowEveryKey",
                   {1000, 1000},
                   {1920, 1080},
                   true,
                   {{5.f, 4.f, Square}, {16.f, 9.f, Wide}},
                   false,
                   "  ",
                   "1000x1000",
                   "(0,100)-(1000,900)",
                   "1.25"},
        WindowCase{"AspectOfAKey",
                   {1920, 1080},
                   {1920, 1080},
                   true,
                   {{5.f, 4.f, Square}, {16.f, 9.f, Wide}},
                   false,
                   "  ",
                   "1920x1080",
                   "(0,0)-(1920,1080)",
                   "1.777778"},
        // Fullscreen takes the desktop, unless the command line forbids it.
        WindowCase{"Fullscreen",
                   {1024, 768},
                   {1920, 1040},
                   false,
                   {},
                   true,
                   "  ",
                   "1920x1080",
                   "(0,0)-(1920,1080)",
                   "1.777778"},
        WindowCase{"NoFullscreen",
                   {1024, 768},
                   {1920, 1040},
                   false,
                   {},
                   true,
                   " -nofullscreen ",
                   "1024x768",
                   "(0,0)-(1024,768)",
                   "1.333333"},
        // A window size with a zero side has no aspect to keep: it stays as it is, and so does the render
        // viewport.
        WindowCase{"ZeroWidth", {0, 2000}, {1920, 1040}, true, {}, false, "  ", "0x2000", "(0,0)-(0,0)", "0"},
        WindowCase{
            "ZeroHeight", {3000, 0}, {1920, 1040}, true, {}, false, "  ", "3000x0", "(0,0)-(0,0)", "0"},
        // The largest size the settings take, against a side of one pixel: the fitted side keeps a pixel.
        WindowCase{"FarWiderThanHigh",
                   {2147483647, 1},
                   {1920, 1040},
                   false,
                   {},
                   false,
                   "  ",
                   "1920x1",
                   "(0,0)-(1920,1)",
                   "1920"},
        WindowCase{"FarHigherThanWide",
                   {1, 2147483647},
                   {1920, 1040},
                   true,
                   {},
                   false,
                   "  ",
                   "1x1040",
                   "(0,519.625)-(1,520.375)",
                   "0.0009615385"}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Fixture for the step-by-step tests. Platform, observer and render system lines all land in the
// one call list of the recording render system, which is what lets a test check their order
// against each other.
class ApplicationWindowTest : public ::testing::Test
{
protected:
    // The trace lines of the window: the platform's, the observers' and the render system's window,
    // vsync and mode calls.
    std::vector<std::string> windowTrace()
    {
        std::vector<std::string> lines;
        for (const std::string& line : kernel.render.calls())
        {
            // Lines with other beginnings are dropped, so unrelated render calls do not disturb
            // the exact comparisons. A new kind of window call has to be added here before a test
            // can see it.
            for (const char* prefix :
                 {"platform ", "notify ", "createRenderWindow", "changeWindowMode", "setVSync"})
            {
                // Searching backwards from position 0 can match only at the start of the line,
                // which makes this a prefix test.
                if (line.rfind(prefix, 0) == 0)
                {
                    lines.push_back(line);
                    break;
                }
            }
        }
        // Reading empties the whole list, the dropped lines included, so each call returns just
        // what happened since the one before. Calling it twice for one step would give an empty
        // second result.
        kernel.render.clearCalls();
        return lines;
    }

    // Python source handed to the kernel's start. Each handler appends to the list "heard", and
    // only onFullscreen records its argument; the others show merely that they ran, and when.
    const char* const m_handlers =
        "def onFullscreen(flag):\n    heard.append('fullscreen %s' % flag)\n"
        "def onRenderViewport(viewport, content):\n    heard.append('viewport')\n"
        "def onInitializeRenderResources():\n    heard.append('render resources')\n";
    ApplicationTestKernel kernel;
};

TEST_F(ApplicationWindowTest, CreateRenderWindowAndEachChangeOfModeStepByStep)
{
    ASSERT_TRUE(kernel.start("  ", ApplicationTestKernel::settings(), m_handlers)) << kernel.logger().text();
    // Drops the calls recorded during start, so the next trace begins with the window's creation.
    kernel.render.clearCalls();
    ASSERT_TRUE(kernel.application.createRenderWindow(nullptr));
    EXPECT_EQ(windowTrace(),
              (std::vector<std::string>{"createRenderWindow 1024x768 32 0 0 0 0", "notify 1 0 1024x768"}));
    EXPECT_EQ(kernel.heard(), "['render resources']");
    // Empties the list in place; the handlers go on appending to the same list object.
    kernel.run("del heard[:]\n");

    // The order matters here: the platform learns the new size first, then the cursor is clipped
    // to the render viewport without its bars, then the render system changes mode, and the
    // observers are told last, when the change is done.
    kernel.application.setFullscreenMode(true);
    EXPECT_EQ(windowTrace(),
              (std::vector<std::string>{"platform notifyWindowModeChanged 1920x1080 1",
                                        "platform setCursorClip (240,0)-(1680,1080)",
                                        "changeWindowMode 1920x1080 1", "notify 1 1 1920x1080"}));
    // Asking for the mode already set does none of the steps again.
    kernel.application.setFullscreenMode(true);
    EXPECT_TRUE(windowTrace().empty());
    // Adds no line of its own while fullscreen, as the next trace shows. Its effect comes on the
    // return to a window: the clip is set to the window's viewport instead of being removed.
    kernel.application.setMouseBounded(true);
    kernel.application.setFullscreenMode(false);
    EXPECT_EQ(windowTrace(),
              (std::vector<std::string>{"platform notifyWindowModeChanged 1024x768 0",
                                        "platform setCursorClip (0,0)-(1024,768)",
                                        "changeWindowMode 1024x768 0", "notify 1 0 1024x768"}));
    // On each change the game hears of the viewport before the mode, and the render resources
    // handler does not run a second time.
    EXPECT_EQ(kernel.heard(), "['viewport', 'fullscreen True', 'viewport', 'fullscreen False']");
}

TEST_F(ApplicationWindowTest, FullscreenUnderNoFullscreenStaysWindowedAndTheGameHearsFalse)
{
    ASSERT_TRUE(kernel.start(" -nofullscreen ", ApplicationTestKernel::settings(), m_handlers))
        << kernel.logger().text();
    ASSERT_TRUE(kernel.application.createRenderWindow(nullptr));
    kernel.render.clearCalls();
    kernel.run("del heard[:]\n");
    // The request still goes through all the steps of a mode change, but with the windowed size
    // and the flag 0.
    kernel.application.setFullscreenMode(true);
    // The getter answers with the mode in effect, not the one asked for.
    EXPECT_FALSE(kernel.application.getFullscreenMode());
    // The mouse is not bounded in this test, so the windowed mode removes the cursor clip rather
    // than setting one.
    EXPECT_EQ(windowTrace(), (std::vector<std::string>{
                                 "platform notifyWindowModeChanged 1024x768 0", "platform removeCursorClip",
                                 "changeWindowMode 1024x768 0", "notify 1 0 1024x768"}));
    EXPECT_EQ(kernel.heard(), "['viewport', 'fullscreen False']");
}

TEST_F(ApplicationWindowTest, VSyncAndTheCursorModeAreAppliedOnceAtTheNextFrame)
{
    ASSERT_TRUE(kernel.start()) << kernel.logger().text();
    ASSERT_TRUE(kernel.application.createRenderWindow(nullptr));
    kernel.render.clearCalls();
    // The setters only mark a change. Two equal calls before the frame still end in one
    // application of vsync.
    kernel.application.setVSync(true);
    kernel.application.setVSync(true);
    kernel.application.setCursorMode(true);
    EXPECT_TRUE(windowTrace().empty());
    ASSERT_TRUE(kernel.application.beginUpdate());
    // The first frame applies the marked values: vsync to the render system, then to the platform,
    // and the cursor mode after both.
    EXPECT_EQ(windowTrace(),
              (std::vector<std::string>{"setVSync 1", "platform setVSync 1", "platform setCursorMode 1"}));
    // The marks are cleared once applied, so a second frame has nothing to do.
    ASSERT_TRUE(kernel.application.beginUpdate());
    EXPECT_TRUE(windowTrace().empty());
    EXPECT_TRUE(kernel.application.getVSync());
    // Setting the value it has again marks nothing.
    kernel.application.setVSync(true);
    ASSERT_TRUE(kernel.application.beginUpdate());
    EXPECT_TRUE(windowTrace().empty());
}

TEST_F(ApplicationWindowTest, AZeroResolutionLeavesTheRenderViewportAsItWas)
{
    ASSERT_TRUE(kernel.start()) << kernel.logger().text();
    // Values no calculation here would produce, so an untouched viewport is easy to tell from a
    // rewritten one.
    Viewport viewport(1.f, 2.f, 3.f, 4.f);
    // One zero side is enough to leave the viewport alone, whichever side it is.
    for (const Resolution& zero : {Resolution(0, 0), Resolution(0, 600), Resolution(800, 0)})
    {
        kernel.application.calcRenderViewport(zero, viewport);
        EXPECT_EQ(viewportText(viewport), "(1,2)-(3,4)") << resolutionText(zero);
    }
    // Shows that the same viewport is written once both sides are non-zero. 800 x 600 is 4:3 like
    // 1024 x 768, so no bars appear.
    kernel.application.calcRenderViewport(Resolution(800, 600), viewport);
    EXPECT_EQ(viewportText(viewport), "(0,0)-(800,600)");
}

// The cursor icon gives back the reference it took: a cursor that another holder keeps stays compiled.
TEST_F(ApplicationWindowTest, TheCursorIconGivesBackTheReferenceOfThePreviousCursor)
{
    ASSERT_TRUE(kernel.start()) << kernel.logger().text();
    ResourceServiceInterface* resources = getService<ResourceServiceInterface>(kernel.provider());
    ResourceReference* first = resources->createResource(
        kernel.str("pak"), kernel.str("pak"), kernel.str("first"), kernel.str("ResourceCursorSystem"));
    ResourceReference* second = resources->createResource(
        kernel.str("pak"), kernel.str("pak"), kernel.str("second"), kernel.str("ResourceCursorSystem"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Takes a reference for the test itself, which plays the other holder. It is given back by
    // hand further down.
    ASSERT_EQ(resources->getResource(kernel.str("first")), first);

    kernel.render.clearCalls();
    kernel.application.setCursorIcon(kernel.str("first"));
    kernel.application.setCursorMode(true);
    kernel.application.setCursorIcon(kernel.str("second"));
    // No "platform setCursorMode" line appears, since that waits for the next frame and none is
    // begun here.
    EXPECT_EQ(windowTrace(), (std::vector<std::string>{"platform notifyCursorIconSetup '' 0",
                                                       "platform notifyCursorIconSetup '' 0"}));
    EXPECT_TRUE(first->isCompile());
    // The count was 2 while the application also held this cursor; only the test's reference is
    // left. The one reference to the second cursor is the application's.
    EXPECT_EQ(first->countReference(), 1);
    EXPECT_EQ(second->countReference(), 1);

    // A name that is not found still releases the previous cursor: the second one drops to 0 and
    // the application is left with none.
    kernel.application.setCursorIcon(kernel.str("missing"));
    EXPECT_TRUE(kernel.logger().contains("Application::setCursorIcon: can't find resource cursor missing"));
    EXPECT_EQ(second->countReference(), 0);
    first->decrementReference();

    // A resource that is no cursor is not kept, and the reference taken of it goes back.
    ResourceReference* other = resources->createResource(kernel.str("pak"), kernel.str("pak"),
                                                         kernel.str("other"), kernel.str("ResourceShape"));
    ASSERT_NE(other, nullptr);
    kernel.application.setCursorIcon(kernel.str("other"));
    EXPECT_TRUE(kernel.logger().contains("Application::setCursorIcon: can't find resource cursor other"));
    EXPECT_EQ(other->countReference(), 0);
    kernel.render.clearCalls();
    // With no icon kept, turning the cursor mode on has no icon to announce to the platform.
    kernel.application.setCursorMode(true);
    EXPECT_TRUE(windowTrace().empty());
}

TEST_F(ApplicationWindowTest, TheWindowModeCheckComparesTheWindowWithTheContentOrItsAspectViewport)
{
    StartupSettings settings = ApplicationTestKernel::settings();
    settings.windowModeCheck = true;
    settings.windowResolution = Resolution(3000, 1000);
    ASSERT_TRUE(kernel.start("  ", settings)) << kernel.logger().text();
    // 1920 x 640 is lower than the content.
    EXPECT_FALSE(kernel.application.isValidWindowMode());
    // The work area is read again at each check, without a restart: 3000 x 1000 now fits unshrunk,
    // and the same settings pass.
    kernel.platform.workArea = Resolution(4000, 2000);
    EXPECT_TRUE(kernel.application.isValidWindowMode());
}
} // namespace
} // namespace Ostrel::Tests
