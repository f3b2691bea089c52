// Activation and focus: the active (foreground) window and the keyboard focus, with the WM_ACTIVATE,
// WM_SETFOCUS and WM_KILLFOCUS the system sends as they change.

#include "Shims/Win32/UserInternal.h"

namespace Win32UserDetail
{
// The new active handle is stored before any message goes out, so a handler that asks for the
// active window already sees it. The old window then loses activation and, if it still holds it,
// the focus; the new window is raised and told last.
void activate(HWND handle)
{
    UserState& s = state();
    Window* window = findWindow(handle, false);
    if (window == nullptr || s.active == handle)
    {
        return;
    }
    HWND previous = s.active;
    s.active = handle;
    if (Window* old = findWindow(previous, false))
    {
        sendMessage(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0),
                    reinterpret_cast<LPARAM>(handle));
        if (s.focus == previous)
        {
            s.focus = nullptr;
            sendMessage(previous, WM_KILLFOCUS, 0, 0);
        }
    }
    if (window->sdl != nullptr)
    {
        SDL_RaiseWindow(window->sdl);
    }
    // The steps above can run handlers that destroy the new window or activate another, so it is
    // looked up again and told only if it is still the active one.
    window = findWindow(handle, false);
    if (window != nullptr && s.active == handle)
    {
        sendMessage(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, window->minimized ? 1 : 0),
                    reinterpret_cast<LPARAM>(previous));
    }
}

// Leaves no window active and picks no successor. A call for a window that isn't active does
// nothing, so it can't take activation from another.
void deactivate(HWND handle)
{
    UserState& s = state();
    Window* window = findWindow(handle, false);
    if (window == nullptr || s.active != handle)
    {
        return;
    }
    s.active = nullptr;
    sendMessage(handle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, window->minimized ? 1 : 0), 0);
    if (s.focus == handle)
    {
        s.focus = nullptr;
        sendMessage(handle, WM_KILLFOCUS, 0, 0);
    }
}
} // namespace Win32UserDetail

using namespace Win32UserDetail;

BOOL SetForegroundWindow(HWND handle)
{
    if (findWindow(handle) == nullptr)
    {
        return FALSE;
    }
    activate(handle);
    return TRUE;
}

HWND GetForegroundWindow()
{
    return state().active;
}

// Null comes back both when no window was active before and when the handle is unknown.
HWND SetActiveWindow(HWND handle)
{
    HWND previous = state().active;
    if (handle != nullptr && findWindow(handle) == nullptr)
    {
        return nullptr;
    }
    if (handle == nullptr)
    {
        deactivate(previous);
    }
    else
    {
        activate(handle);
    }
    return previous;
}

HWND GetActiveWindow()
{
    return state().active;
}

HWND SetFocus(HWND handle)
{
    UserState& s = state();
    HWND previous = s.focus;
    if (handle == nullptr)
    {
        if (previous != nullptr)
        {
            s.focus = nullptr;
            sendMessage(previous, WM_KILLFOCUS, 0, 0);
        }
        return previous;
    }
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return nullptr;
    }
    // Activation belongs to the top of the parent chain: for a button in a panel in a frame, the
    // frame is activated and the button gets the focus.
    HWND topLevel = handle;
    while (Window* w = findWindow(topLevel, false))
    {
        if (w->parent == nullptr)
        {
            break;
        }
        topLevel = w->parent;
    }
    if (s.active != topLevel)
    {
        // Activation may already have given the window the focus (the default WM_ACTIVATE handling).
        activate(topLevel);
        if (s.focus == handle)
        {
            return previous;
        }
        // Handlers run by the activation may have moved the focus, so the window that must lose it
        // is read again.
        previous = s.focus;
    }
    if (previous == handle)
    {
        return previous;
    }
    s.focus = handle;
    if (previous != nullptr)
    {
        sendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    }
    // The WM_KILLFOCUS handler may itself have moved the focus; then this window is not told it
    // has it.
    if (s.focus == handle)
    {
        sendMessage(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

HWND GetFocus()
{
    return state().focus;
}
