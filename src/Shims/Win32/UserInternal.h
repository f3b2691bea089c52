#pragma once

// Shared state of the user half: the window classes, the windows with their SDL windows, activation and
// focus, the keyboard and mouse state. Window and message operations belong to the main thread; only the
// posted-message queue is guarded, so that PostMessageW may come from any thread.

#include "Shims/Win32/Win32User.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Win32UserDetail
{
struct WindowClass
{
    ATOM atom = 0;
    std::wstring name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int windowCount = 0;
};

struct Window
{
    HWND handle = nullptr;
    WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    std::wstring title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;

    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;

    // Outer rectangle's top-left corner in screen coordinates, and the client size.
    int x = 0;
    int y = 0;
    int clientWidth = 0;
    int clientHeight = 0;

    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool needsPaint = false;
    bool destroying = false;
    bool trackLeave = false;
    bool mouseInside = false;
};

struct UserState
{
    std::vector<std::unique_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;

    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::unordered_map<uint32_t, HWND> bySdlId;
    uintptr_t nextHandle = 0x10000;

    HWND active = nullptr;
    HWND focus = nullptr;

    // Posted messages (guarded by queueMutex), the quit request and the time of the last message taken.
    std::mutex queueMutex;
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
    DWORD lastMessageTime = 0;

    // Key state as of the messages taken from the queue: bit 7 down, bit 0 toggled.
    BYTE keys[256] = {};

    // Mouse buttons as SDL last reported them (SDL_BUTTON masks), ahead of the messages in the queue.
    uint32_t buttons = 0;

    // Cursor position in screen coordinates as last reported or set.
    POINT cursor = {0, 0};
};

UserState& state();

// SDL's video subsystem, started on first use; false when it cannot be started.
bool ensureVideo();

// The window of a handle, or null (with ERROR_INVALID_WINDOW_HANDLE as last error when `setError`).
Window* findWindow(HWND handle, bool setError = true);

// Frame around the client area of a window style: left, top, right, bottom thicknesses.
RECT frameInsets(DWORD style, DWORD exStyle);

// Client origin of a window in screen coordinates.
POINT clientOrigin(const Window& window);

// The WM_SIZE parameter of a window's client size.
LPARAM sizeParameter(const Window& window);

// Sends WM_MOVE with a window's client origin.
void sendMove(const Window& window);

// Shows or hides a window and its SDL window, with WM_SHOWWINDOW when that changes.
void setVisible(Window& window, bool visible);

// Calls the window procedure at once (a sent message); 0 for a window that no longer exists.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Appends a message to the posted queue (at the front when `front`).
void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool front = false);

// Drops every posted message of a window (it is being destroyed).
void dropMessages(HWND window);

// Activation and focus as the system does them, with their WM_ACTIVATE, WM_SETFOCUS and WM_KILLFOCUS.
void activate(HWND window);
void deactivate(HWND window);

// Milliseconds of the monotonic clock, as message times.
DWORD messageTime();

// Wide text (UTF-32 here) to UTF-8, and back.
std::string toUtf8(const wchar_t* text);
std::wstring fromUtf8(const char* text);

// Virtual-key support of the keyboard module.
struct KeyInfo
{
    UINT virtualKey;
    UINT scanCode;
    bool extended;
};
// The virtual key and scan code of an SDL key event.
KeyInfo keyFromSDL(const SDL_Keysym& key);
// The scan code and extended flag for a virtual key (scan code 0 when it has none).
KeyInfo keyFromVirtualKey(UINT virtualKey);
// Keeps the key state in step with a message taken from the queue.
void trackKeyState(const MSG& message);
// The mouse-key flags (MK_*): buttons from an SDL button mask, shift and control from the key state.
WPARAM mouseKeyFlags(uint32_t buttons);

// Cursor support: applies the current cursor and its visibility to SDL; forgets the mouse tracking of a
// window that goes away.
void applyCursor();
void forgetWindowCursorState(HWND window);

// The decoded image of a cursor loaded from a file: ARGB pixels, rows top-down, and its hot spot.
struct CursorImage
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels;
};
// False for a handle that is no cursor or a cursor without an image of its own (the standard ones).
bool cursorImage(HCURSOR cursor, CursorImage& out);
} // namespace Win32UserDetail
