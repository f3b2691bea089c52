/*
 * Gives window tests a registered class, windows of that class and a log of the messages they
 * receive. SetUp empties the log and registers the class, makeWindow creates and remembers
 * windows, and pump drives queued messages through the recording procedure. TearDown destroys the
 * windows before it unregisters the class, an order the window system requires.
 */
#pragma once

// A window class whose procedure records every message it receives, and windows made from it.

#include "Shims/Win32/Windows.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// Parameters are kept as raw values. A pointer in lParam may be valid only while its message is
// handled, so don't follow it later.
struct Received
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the procedure answers for messages it does not pass on; the rest goes to DefWindowProcW.
struct RecordingProcedure
{
    // One log for all windows, since a window procedure is a plain function with no object to hold
    // it.
    static std::vector<Received>& log()
    {
        static std::vector<Received> received;
        return received;
    }
    static LPVOID& lastCreateParam()
    {
        static LPVOID param = nullptr;
        return param;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Recorded before handling, so messages sent from within DefWindowProcW appear after the
        // one that caused them.
        log().push_back(Received{window, message, wParam, lParam});
        if (message == WM_CREATE)
        {
            // The creation structure is read now because it lives only during this message.
            // Answering 0 lets creation go on.
            lastCreateParam() = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static std::vector<Received> of(UINT message)
    {
        std::vector<Received> out;
        for (const Received& r : log())
        {
            if (r.message == message)
            {
                out.push_back(r);
            }
        }
        return out;
    }

    static std::vector<UINT> messages()
    {
        std::vector<UINT> out;
        for (const Received& r : log())
        {
            out.push_back(r.message);
        }
        return out;
    }
};

class UserWindowTest : public ::testing::Test
{
protected:
    static constexpr const wchar_t* ClassName = L"OstrelTestWnd";

    void SetUp() override
    {
        Win32UserHooks::resetMessageState();
        Win32UserHooks::clearMessageBoxes();
        // Leftovers from the previous test would otherwise be counted.
        RecordingProcedure::log().clear();
        WNDCLASSW windowClass{};
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = &RecordingProcedure::procedure;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = ClassName;
        ASSERT_NE(RegisterClassW(&windowClass), 0);
    }

    void TearDown() override
    {
        for (HWND window : m_windows)
        {
            // A test may have destroyed its window already.
            if (IsWindow(window))
            {
                DestroyWindow(window);
            }
        }
        EXPECT_TRUE(UnregisterClassW(ClassName, nullptr));
        Win32UserHooks::resetMessageState();
    }

    HWND makeWindow(DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, int width = 320,
                    int height = 240, LPVOID param = nullptr)
    {
        HWND window = CreateWindowExW(0, ClassName, L"Test window", style, 100, 50, width, height, nullptr,
                                      nullptr, nullptr, param);
        if (window != nullptr)
        {
            m_windows.push_back(window);
        }
        return window;
    }

    // Removes, translates and dispatches every waiting message; answers how many there were.
    static int pump()
    {
        int count = 0;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ++count;
            if (msg.message == WM_QUIT)
            {
                // WM_QUIT is counted but not dispatched, and messages behind it stay queued.
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return count;
    }

    static Uint32 sdlId(HWND window) { return SDL_GetWindowID(Win32GetSDLWindow(window)); }

    std::vector<HWND> m_windows;
};
} // namespace Ostrel::Tests
