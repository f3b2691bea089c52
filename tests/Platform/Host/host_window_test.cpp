// The host's window procedure and platform operations, with messages injected into the real window of a
// host started inside the test process.

#include "Platform/Host/HostFolder.h"
#include "Platform/Host/HostTestApplication.h"

#include "Services/InputServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Text/StringizeService.h"
#include "Platform/WinApplication.h"
#include "Support/TestKernel.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using namespace Ostrel;
using namespace Ostrel::Tests;
namespace fs = std::filesystem;

namespace
{
class HostWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HostTestApplication::journal().clear();
        ASSERT_TRUE(host.initialize(GetModuleHandleW(nullptr), "-s:frames=1000"));
        window = host.getWindow();
        ASSERT_NE(window, nullptr);
        pump();
        HostTestApplication::journal().clear();
    }
    void TearDown() override { host.finalize(); }

    // The main loop's message pump, then the input drain of the next update.
    void pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        getService<InputServiceInterface>(host.getServiceProvider())->update();
    }

    std::vector<std::string> calls(const std::string& prefix) const
    {
        return HostTestApplication::journalStartingWith(prefix);
    }

    HostFolder folder;
    WinApplication host;
    HWND window = nullptr;
};
} // namespace

TEST_F(HostWindow, SystemCommands)
{
    // Alt and Enter switch the mode through the application; the low four bits of the command are the
    // system's own.
    host.wndProc(window, WM_SYSCOMMAND, SC_KEYMENU | 0x3, 13);
    EXPECT_EQ(calls("setFullscreenMode"), std::vector<std::string>{"setFullscreenMode 1"});

    EXPECT_EQ(host.wndProc(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    EXPECT_EQ(host.wndProc(window, WM_SYSCOMMAND, SC_MONITORPOWER | 0x2, 2), 1);

    // Closing asks the application and leaves the window alone.
    EXPECT_EQ(host.wndProc(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(calls("onClose").size(), 1u);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(host.isRunning());
}

TEST_F(HostWindow, CloseFromTheSystemMenuStopsTheLoop)
{
    host.wndProc(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(host.isRunning());
}

TEST_F(HostWindow, AQuitEventClosesTheMainWindowAsItsCloseButtonDoes)
{
    // SDL's quit event (the session ends, or SDL took a signal) asks the application and ends the loop
    // long before the frames the game asked for.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    host.loop();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(calls("onClose").size(), 1u);
    EXPECT_TRUE(calls("tick 1000 stop").empty());
}

TEST_F(HostWindow, ASignalClosesTheMainWindowAndASecondOneEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(host.isRunning());
    host.loop();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(calls("onClose").size(), 1u);
    EXPECT_TRUE(calls("tick 1000 stop").empty());
    // A shutdown that hangs can still be ended: the next signal has its default action.
    EXPECT_EXIT(::raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(HostWindow, ReleaseOutsideTheWindowArrivesWithTheFirstMoveBack)
{
    host.wndProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    Win32UserHooks::injectMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    Win32UserHooks::injectMessage(window, WM_MOUSELEAVE, 0, 0);
    pump();
    Win32UserHooks::injectMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(900, 900));
    // The up went to the window's queue while the button was held outside; the host only queues the
    // release it missed when the mouse comes back.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE)
    {
        // The release happened outside: the window never sees it.
        if (message.message == WM_LBUTTONUP)
        {
            continue;
        }
        DispatchMessageW(&message);
    }
    HostTestApplication::journal().clear();
    host.wndProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    getService<InputServiceInterface>(host.getServiceProvider())->update();
    EXPECT_EQ(calls("button"), std::vector<std::string>{"button 0 0 up"});
    EXPECT_EQ(calls("enter").size(), 1u);
}

TEST_F(HostWindow, WheelNotchesAndUnmovedMoves)
{
    host.wndProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(40, 30));
    getService<InputServiceInterface>(host.getServiceProvider())->update();
    HostTestApplication::journal().clear();
    EXPECT_EQ(host.wndProc(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0), 0);
    EXPECT_EQ(host.wndProc(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0), 0);
    getService<InputServiceInterface>(host.getServiceProvider())->update();
    std::vector<std::string> moves = calls("move");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], "move 0 0 0 2");
    EXPECT_EQ(moves[1], "move 0 0 0 -1");

    // A move to the same client position queues nothing.
    HostTestApplication::journal().clear();
    host.wndProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(40, 30));
    getService<InputServiceInterface>(host.getServiceProvider())->update();
    EXPECT_TRUE(calls("move").empty());

    // A move scales its step from window pixels (800 x 600) to content units (1024 x 768).
    host.wndProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(50, 40));
    getService<InputServiceInterface>(host.getServiceProvider())->update();
    EXPECT_EQ(calls("move"), std::vector<std::string>{"move 0 12.8 12.8 0"});
}

TEST_F(HostWindow, KeysBecomeEventsWithTheirCharacters)
{
    Win32UserHooks::injectKey(window, 'A', true);
    Win32UserHooks::injectKey(window, 'A', false);
    pump();
    std::vector<std::string> keys = calls("key");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].rfind("key 65 97 down", 0), 0u) << keys[0];
    EXPECT_EQ(keys[1].rfind("key 65 97 up", 0), 0u) << keys[1];

    // A key without a character (a dead or control key) gives character 0.
    HostTestApplication::journal().clear();
    Win32UserHooks::injectKey(window, VK_SHIFT, true);
    pump();
    keys = calls("key");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].rfind("key 16 0 down", 0), 0u) << keys[0];
}

TEST_F(HostWindow, PlatformOperations)
{
    char buffer[64] = "unchanged";
    EXPECT_EQ(host.getShortPathName("/no/such/path", buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(host.getShortPathName(folder.path().string(), buffer, 0), 0u);
    EXPECT_STREQ(buffer, "unchanged");

    LogServiceInterface* logService = getService<LogServiceInterface>(host.getServiceProvider());
    CaptureLogger log;
    logService->registerLogger(&log);
    EXPECT_FALSE(host.cmd(L"exit 3"));
    EXPECT_TRUE(host.cmd(L"exit 0"));
    logService->unregisterLogger(&log);
    // The command's exit status, not errno.
    EXPECT_EQ(log.text(), "WinApplication::cmd: command:\nexit 3\nerror: 3\n");

    EXPECT_FALSE(host.openUrlInDefaultBrowser(L"file:///etc/passwd"));
    EXPECT_FALSE(host.openUrlInDefaultBrowser(L"https://example.org/\n--help"));

    // Full screen puts the window top-most at (0, 0) with the resolution's size; windowed centres it.
    host.notifyWindowModeChanged(Resolution(640, 480), true);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    host.notifyWindowModeChanged(Resolution(640, 480), false);
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    RECT workArea{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    GetWindowRect(window, &rect);
    EXPECT_NEAR(rect.left + rect.right, workArea.left + workArea.right, 1);
    EXPECT_NEAR(rect.top + rect.bottom, workArea.top + workArea.bottom, 1);
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);

    host.setCursorMode(false);
    EXPECT_EQ(GetCursor(), nullptr);
    host.setCursorMode(true);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

    // The clip rectangle is the viewport in screen coordinates, its corners truncated.
    host.setCursorClip(Viewport(gx::vec2f(10.7f, 20.2f), gx::vec2f(110.f, 220.9f)));
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT clip{0, 0, 0, 0};
    ASSERT_TRUE(GetClipCursor(&clip));
    EXPECT_EQ(clip.left, origin.x + 10);
    EXPECT_EQ(clip.top, origin.y + 20);
    EXPECT_EQ(clip.right, origin.x + 110);
    EXPECT_EQ(clip.bottom, origin.y + 220);
    host.removeCursorClip();
    ASSERT_TRUE(GetClipCursor(&clip));
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(HostWindow, AWebAddressReachesTheOpenerAsOneArgumentWithoutAShell)
{
    // An opener of the test's own on the search path writes the argument it was given.
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    const fs::path written = folder.path() / "opened.txt";
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '" << written.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    EXPECT_TRUE(host.openUrlInDefaultBrowser(L"https://example.org/a b;touch x&y=$(id)"));
    // The opener runs on its own: wait until its whole line is there (the file exists before the line is
    // written), for a generous while on a loaded machine.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::ifstream in(written);
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find('|') != std::string::npos && text.back() != '|')
        {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A while for what a shell would have run after the opener.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(text, "https://example.org/a b;touch x&y=$(id)|1");
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(HostWindow, CursorNamesStayInsideTheCursorCache)
{
    ServiceProviderInterface* provider = host.getServiceProvider();
    const fs::path cache = folder.userFolder() / "IconCache";
    const char bytes[] = "not a cursor";
    for (const char* name : {"../evil.cur", "/abs.cur", "\\abs.cur", "C:evil.cur", "a/../../evil.cur", ".."})
    {
        host.notifyCursorIconSetup(Helper::stringizeString(provider, name), bytes, sizeof(bytes));
    }
    host.notifyCursorIconSetup(Helper::stringizeStringSize(provider, "x\0/../../evil.cur", 17), bytes,
                               sizeof(bytes));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_FALSE(fs::exists(folder.userFolder() / "evil.cur"));
    EXPECT_FALSE(fs::exists(folder.dataFolder() / "evil.cur"));

    // A folder inside the name is made under the cache; the bytes are written as given, and a file the
    // cursor loader cannot read leaves the cursor as it was.
    host.notifyCursorIconSetup(Helper::stringizeString(provider, "sub/arrow.cur"), bytes, sizeof(bytes));
    EXPECT_TRUE(fs::is_directory(cache / "sub"));
    EXPECT_EQ(fs::file_size(cache / "sub" / "arrow.cur"), sizeof(bytes));
}
