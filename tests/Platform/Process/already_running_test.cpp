/*
 * Checks how a monitor answers when its title is already held, by another process or by another
 * monitor in the same one. The child processes call run, print its answer as "result 1" or "result
 * 0", and keep the monitor until they get a line on standard input or are killed. Reading that
 * answer is what orders the steps, since the title is then taken before a rival asks for it. The
 * fixture empties the list of recorded message boxes around each test, so box counts start at
 * zero.
 */
#include "Platform/AlreadyRunningMonitor.h"
#include "Platform/Process/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
std::string uniqueTitle(const char* base)
{
    // The process id keeps the title apart from that of another test run going on at the same
    // time.
    return std::string(base) + " " + std::to_string(::getpid());
}

std::wstring widen(const std::string& text)
{
    // Widens char by char without decoding, so titles must stay ASCII to match what the child
    // makes of the same text.
    return std::wstring(text.begin(), text.end());
}

class AlreadyRunningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win32UserHooks::setHeadlessMessageBoxes(true);
        Win32UserHooks::clearMessageBoxes();
    }
    void TearDown() override { Win32UserHooks::clearMessageBoxes(); }
};

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

TEST_F(AlreadyRunningTest, SecondProcessOfTheSameTitleFindsTheFirst)
{
    const std::string title = uniqueTitle("Lighthouse Keeper");
    ChildProcess first({"instance", title, "1"}, false);
    ASSERT_TRUE(first.started());
    ASSERT_EQ(first.readLine(), "result 1");

    // Policy 1 in another process: the first instance is found and this one ends.
    ChildProcess second({"instance", title, "1"}, false);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.readLine(), "result 0");
    // The child waits for a line even after "result 0", so without this one the wait below would
    // not return.
    second.writeLine("");
    second.wait();

    // Policy 2 here: the user is told.
    {
        AlreadyRunningMonitor monitor(nullptr);
        EXPECT_FALSE(monitor.run(AlreadyRunningMonitor::EARP_MESSAGE, L"OstrelWnd", widen(title)));
        monitor.stop();
        const auto boxes = Win32UserHooks::messageBoxes();
        // Must stop the test on a mismatch, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Another instance of " + widen(title) + L" is already running");
        EXPECT_EQ(boxes[0].caption, widen(title));
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
    // Any other policy goes on; another title is not affected.
    {
        AlreadyRunningMonitor monitor(nullptr);
        // Policy 0 answers true although the first child still holds the title.
        EXPECT_TRUE(monitor.run(0, L"OstrelWnd", widen(title)));
        monitor.stop();
        AlreadyRunningMonitor other(nullptr);
        EXPECT_TRUE(other.run(AlreadyRunningMonitor::EARP_MESSAGE, L"OstrelWnd", widen(title + " II")));
        other.stop();
    }

    // When the first process ends, the name is free again.
    first.writeLine("");
    const int status = first.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    AlreadyRunningMonitor after(nullptr);
    EXPECT_TRUE(after.run(AlreadyRunningMonitor::EARP_MESSAGE, L"OstrelWnd", widen(title)));
    after.stop();
    // Still the one box from the refused run above: the three runs that answered true added none.
    EXPECT_EQ(Win32UserHooks::messageBoxes().size(), 1u);
}

TEST_F(AlreadyRunningTest, ANameHeldByAKilledProcessIsFreed)
{
    const std::string title = uniqueTitle("Crashed/Game");
    {
        ChildProcess first({"instance", title, "1"}, false);
        ASSERT_TRUE(first.started());
        // Makes sure the child holds the title before it is killed; killed while waiting for
        // input, it never reaches its own stop.
        ASSERT_EQ(first.readLine(), "result 1");
        // The destructor kills it.
    }
    AlreadyRunningMonitor monitor(nullptr);
    EXPECT_TRUE(monitor.run(AlreadyRunningMonitor::EARP_SETFOCUS, L"OstrelWnd", widen(title)));
    monitor.stop();
}

TEST_F(AlreadyRunningTest, FocusPolicyBringsTheRunningWindowForward)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &plainProcedure;
    windowClass.lpszClassName = L"OstrelWnd";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    const std::wstring title = widen(uniqueTitle("Focus"));
    HWND game = CreateWindowExW(0, L"OstrelWnd", title.c_str(), WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                nullptr, nullptr);
    HWND other = CreateWindowExW(0, L"OstrelWnd", L"Other", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(other, nullptr);
    // Puts the wrong window in front first, so that the later check on game proves a change of
    // focus.
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);

    AlreadyRunningMonitor first(nullptr);
    EXPECT_TRUE(first.run(AlreadyRunningMonitor::EARP_SETFOCUS, L"OstrelWnd", title));
    AlreadyRunningMonitor second(nullptr);
    // Both windows share the class OstrelWnd, so the title has to decide which one comes forward.
    EXPECT_FALSE(second.run(AlreadyRunningMonitor::EARP_SETFOCUS, L"OstrelWnd", title));
    EXPECT_EQ(GetForegroundWindow(), game);
    second.stop();
    first.stop();
    // Stopping twice does nothing more.
    first.stop();

    // Succeeds because first gave the title up in stop, with the refused second already stopped.
    AlreadyRunningMonitor again(nullptr);
    EXPECT_TRUE(again.run(AlreadyRunningMonitor::EARP_SETFOCUS, L"OstrelWnd", title));
    again.stop();

    // The windows go before their class, since Win32 does not unregister a class that still has
    // windows.
    DestroyWindow(other);
    DestroyWindow(game);
    UnregisterClassW(L"OstrelWnd", nullptr);
}
