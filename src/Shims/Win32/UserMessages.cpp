// The message queue: SDL events become window messages, posted (input) or sent at once (window state),
// as the system does; PeekMessageW, TranslateMessage, DispatchMessageW and the default window procedure.

#include "Shims/Win32/UserInternal.h"

#include <algorithm>

namespace Win32UserDetail
{
// Carries input from SDL to the window procedures. PeekMessageW first turns waiting SDL events
// into messages: input is queued, while changes of window state call the procedure at once. It
// then looks for a posted message, a quit request and a window to paint, in that order. The
// program hands the result to TranslateMessage, which queues a character ahead of the rest, and to
// DispatchMessageW, which calls the procedure; DefWindowProcW supplies default behaviour. The
// queue and the quit request are guarded by queueMutex, and other shared state is not.
void postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool front)
{
    UserState& s = state();
    // The time and cursor position are those of posting, so callers that move the cursor must do
    // so first.
    MSG msg{window, message, wParam, lParam, messageTime(), s.cursor};
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (front)
    {
        s.posted.push_front(msg);
    }
    else
    {
        s.posted.push_back(msg);
    }
}

void dropMessages(HWND window)
{
    UserState& s = state();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    // Messages of other windows keep their order.
    s.posted.erase(
        std::remove_if(s.posted.begin(), s.posted.end(), [window](const MSG& m) { return m.hwnd == window; }),
        s.posted.end());
}
} // namespace Win32UserDetail

using namespace Win32UserDetail;

namespace
{
HWND windowOfSDL(uint32_t id)
{
    auto& map = state().bySdlId;
    auto found = map.find(id);
    // Null for an id with no window, such as a late event of one already gone; the callers then
    // drop the event.
    return found != map.end() ? found->second : nullptr;
}

HWND keyboardTarget(uint32_t id)
{
    UserState& s = state();
    // Focus comes first, then the active window, then the one SDL named. Handles are looked up
    // because a stored one may be stale, and without touching the last error.
    if (findWindow(s.focus, false) != nullptr)
    {
        return s.focus;
    }
    if (findWindow(s.active, false) != nullptr)
    {
        return s.active;
    }
    return windowOfSDL(id);
}

bool keyDown(UINT vk)
{
    // Reflects messages already taken, which may trail the SDL event being translated.
    return (state().keys[vk & 0xFF] & 0x80) != 0;
}

void translateKey(const SDL_KeyboardEvent& event)
{
    HWND target = keyboardTarget(event.windowID);
    if (target == nullptr)
    {
        return;
    }
    KeyInfo key = keyFromSDL(event.keysym);
    if (key.virtualKey == 0)
    {
        return;
    }
    bool pressed = event.type == SDL_KEYDOWN;
    // Alt's own key is tested as well, because SDL's modifiers no longer include Alt when it is
    // released.
    bool alt = (event.keysym.mod & KMOD_ALT) != 0 || key.virtualKey == VK_MENU;
    bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
    // Alt makes a system key unless Control is also held, so AltGr combinations stay ordinary
    // input. F10 is a system key by itself.
    bool system = key.virtualKey == VK_F10 || (alt && !ctrl);
    UINT message = pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // A release reports the key as previously down. A press does so for a repeat, or when the
    // taken messages already left it down.
    bool previous = pressed ? (event.repeat != 0 || keyDown(key.virtualKey)) : true;
    // Repeat count 1, scan code in bits 16 to 23, then the flags. Pressing A gives 0x001E0001,
    // releasing it 0xC01E0001, and pressing F4 with Alt 0x203E0001. The unsigned literals keep the
    // shift to bit 31 out of a signed type.
    LPARAM lParam = static_cast<LPARAM>(1u | ((key.scanCode & 0xFFu) << 16) | (key.extended ? 1u << 24 : 0u) |
                                        (alt && system ? 1u << 29 : 0u) | (previous ? 1u << 30 : 0u) |
                                        (pressed ? 0u : 1u << 31));
    postMessage(target, message, key.virtualKey, lParam);
}

void updateCursorFromClient(HWND handle, int x, int y)
{
    if (Window* window = findWindow(handle, false))
    {
        // SDL gives positions inside the client area, while the shared cursor is in screen
        // coordinates.
        POINT origin = clientOrigin(*window);
        state().cursor = POINT{origin.x + x, origin.y + y};
    }
}

void translateMouseButton(const SDL_MouseButtonEvent& event)
{
    HWND target = windowOfSDL(event.windowID);
    Window* window = findWindow(target, false);
    // SDL also makes mouse events out of touches and marks them with this id; they are ignored.
    if (window == nullptr || event.which == SDL_TOUCH_MOUSEID)
    {
        return;
    }
    bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
    // Exactly two clicks count, so a third is a plain press. Classes without CS_DBLCLKS get two
    // ordinary presses.
    bool doubleClick = pressed && event.clicks == 2 && (window->windowClass->style & CS_DBLCLKS) != 0;
    UINT message = 0;
    switch (event.button)
    {
    case SDL_BUTTON_LEFT:
        message = pressed ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        message = pressed ? (doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        message = pressed ? (doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
        break;
    default:
        // Leaves before the cursor or button state changes, so further buttons have no effect at
        // all.
        return;
    }
    updateCursorFromClient(target, event.x, event.y);
    // Runs the program's procedure now, which may destroy the window; code after this must use the
    // handle and not `window`.
    sendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, message));
    uint32_t mask = SDL_BUTTON(event.button);
    UserState& s = state();
    // Updated before the flags are built, so a press message includes its own button and a release
    // does not.
    s.buttons = pressed ? (s.buttons | mask) : (s.buttons & ~mask);
    postMessage(target, message, mouseKeyFlags(s.buttons), MAKELPARAM(event.x, event.y));
}

void translateMouseMotion(const SDL_MouseMotionEvent& event)
{
    HWND target = windowOfSDL(event.windowID);
    if (findWindow(target, false) == nullptr || event.which == SDL_TOUCH_MOUSEID)
    {
        return;
    }
    updateCursorFromClient(target, event.x, event.y);
    sendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // SDL reports the full button mask with each motion, which also corrects a press or release
    // that was missed.
    state().buttons = event.state;
    postMessage(target, WM_MOUSEMOVE, mouseKeyFlags(event.state), MAKELPARAM(event.x, event.y));
}

void translateMouseWheel(const SDL_MouseWheelEvent& event)
{
    // The wheel goes to the window with the keyboard focus, not to the one under the pointer.
    HWND target = keyboardTarget(event.windowID);
    if (target == nullptr || event.which == SDL_TOUCH_MOUSEID)
    {
        return;
    }
    // A flipped direction has its sign turned back, so positive means away from the user. Purely
    // sideways scrolling has y 0 and ends below.
    int notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
    if (notches == 0)
    {
        return;
    }
    POINT cursor = state().cursor;
    // The high word is signed: one notch up is 120, one down is -120, stored as 0xFF88. The
    // position is in screen coordinates, unlike in the other mouse messages.
    postMessage(target, WM_MOUSEWHEEL, MAKEWPARAM(mouseKeyFlags(state().buttons), notches * WHEEL_DELTA),
                MAKELPARAM(cursor.x, cursor.y));
}

void translateWindowEvent(const SDL_WindowEvent& event)
{
    HWND target = windowOfSDL(event.windowID);
    Window* window = findWindow(target, false);
    if (window == nullptr)
    {
        return;
    }
    // Each case stores the new state before it sends, so the procedure sees current values. The
    // comparisons skip changes already recorded, which avoids sending a message twice.
    switch (event.event)
    {
    case SDL_WINDOWEVENT_EXPOSED:
        // Just a mark: several exposures end in a single WM_PAINT, made once the queue has nothing
        // else to give.
        window->needsPaint = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
    {
        // The event holds the client origin, but x and y keep the outer corner. With insets of 4
        // and 27, an event at 104, 127 stores 100, 100, and WM_MOVE still carries 104, 127.
        RECT insets = frameInsets(window->style, window->exStyle);
        int x = event.data1 - insets.left;
        int y = event.data2 - insets.top;
        if (x != window->x || y != window->y)
        {
            window->x = x;
            window->y = y;
            sendMessage(target, WM_MOVE, 0, MAKELPARAM(event.data1, event.data2));
        }
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Sizes reported while minimized are ignored, so the client size from before is there when
        // the window is restored.
        if (!window->minimized && (event.data1 != window->clientWidth || event.data2 != window->clientHeight))
        {
            window->clientWidth = event.data1;
            window->clientHeight = event.data2;
            sendMessage(target, WM_SIZE, window->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MAKELPARAM(window->clientWidth, window->clientHeight));
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!window->minimized)
        {
            window->minimized = true;
            window->style |= WS_MINIMIZE;
            sendMessage(target, WM_SIZE, SIZE_MINIMIZED, 0);
            deactivate(target);
        }
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (!window->maximized)
        {
            window->maximized = true;
            // A window can go from minimized straight to maximized, so the old state and style bit
            // have to go.
            window->minimized = false;
            window->style = (window->style & ~static_cast<DWORD>(WS_MINIMIZE)) | WS_MAXIMIZE;
            sendMessage(target, WM_SIZE, SIZE_MAXIMIZED,
                        MAKELPARAM(window->clientWidth, window->clientHeight));
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (window->minimized || window->maximized)
        {
            window->minimized = false;
            window->maximized = false;
            window->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
            sendMessage(target, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(window->clientWidth, window->clientHeight));
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        activate(target);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        deactivate(target);
        break;
    case SDL_WINDOWEVENT_ENTER:
        window->mouseInside = true;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        window->mouseInside = false;
        if (window->trackLeave)
        {
            // Tracking is used up by one leave, so the program must request it again for the next.
            window->trackLeave = false;
            postMessage(target, WM_MOUSELEAVE, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
    {
        POINT cursor = state().cursor;
        // Goes through WM_SYSCOMMAND so that the procedure can step in; DefWindowProcW turns it
        // into WM_CLOSE.
        sendMessage(target, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(cursor.x, cursor.y));
        break;
    }
    default:
        break;
    }
}

// The main window: the first top-level window made of those that are still there.
HWND mainWindow()
{
    HWND found = nullptr;
    for (const auto& entry : state().windows)
    {
        const Window& window = *entry.second;
        // The map has no order of its own, so the lowest handle stands for the oldest window. This
        // holds while handles are given out in rising order.
        if (window.parent == nullptr && !window.destroying &&
            (found == nullptr ||
             reinterpret_cast<uintptr_t>(entry.first) < reinterpret_cast<uintptr_t>(found)))
        {
            found = entry.first;
        }
    }
    return found;
}

// A request to end the program (SDL's quit event, from the system's session or from a signal that SDL
// took) is a close request of the main window, as its close button makes one.
void translateQuit()
{
    HWND target = mainWindow();
    if (target == nullptr)
    {
        return;
    }
    POINT cursor = state().cursor;
    sendMessage(target, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(cursor.x, cursor.y));
}

// Takes every waiting SDL event and turns it into messages.
void pumpSDL()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        return;
    }
    // SDL_PeepEvents does not collect new events itself, so they are pumped first.
    SDL_PumpEvents();
    SDL_Event event;
    // One event at a time leaves the queue before it is handled. If a procedure calls
    // PeekMessageW, that inner call carries on with the remaining events.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
    {
        switch (event.type)
        {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            translateKey(event.key);
            break;
        case SDL_MOUSEMOTION:
            translateMouseMotion(event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            translateMouseButton(event.button);
            break;
        case SDL_MOUSEWHEEL:
            translateMouseWheel(event.wheel);
            break;
        case SDL_WINDOWEVENT:
            translateWindowEvent(event.window);
            break;
        case SDL_QUIT:
            translateQuit();
            break;
        case SDL_DISPLAYEVENT:
            // Posting runs no procedure, so the window map cannot change during this loop. The 32
            // is the colour depth in bits per pixel.
            for (auto& entry : state().windows)
            {
                postMessage(entry.first, WM_DISPLAYCHANGE, 32,
                            MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
            }
            break;
        default:
            break;
        }
    }
}

bool inFilter(UINT message, UINT filterMin, UINT filterMax)
{
    // Two zeros mean no filter; otherwise both ends are included.
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!inFilter(msg.message, filterMin, filterMax))
    {
        return false;
    }
    if (window == nullptr)
    {
        return true;
    }
    // A handle of -1 asks for messages that belong to no window, while null accepts all of them.
    if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
    {
        return msg.hwnd == nullptr;
    }
    return msg.hwnd == window;
}

// Keeps the cursor and mouse state in step with a mouse message taken from the queue.
void trackMouseState(const MSG& msg)
{
    if (msg.hwnd == nullptr)
    {
        return;
    }
    // Stops short of WM_MOUSEWHEEL, whose position is already in screen coordinates and would be
    // shifted by the client origin.
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MBUTTONDBLCLK)
    {
        // Puts the cursor where this message happened, even if newer events have moved it on.
        updateCursorFromClient(msg.hwnd, GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
        if (Window* window = findWindow(msg.hwnd, false))
        {
            window->mouseInside = true;
        }
    }
    else if (msg.message == WM_MOUSELEAVE)
    {
        if (Window* window = findWindow(msg.hwnd, false))
        {
            window->mouseInside = false;
        }
    }
}
} // namespace

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (message == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // -1 is a request and not a handle, so it skips the lookup.
    if (window != nullptr && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) &&
        findWindow(window) == nullptr)
    {
        return FALSE;
    }
    // Must run before the lock is taken: it posts messages and calls procedures that may post, and
    // locking this mutex twice on one thread would deadlock.
    pumpSDL();

    UserState& s = state();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    {
        std::unique_lock<std::mutex> lock(s.queueMutex);
        for (auto it = s.posted.begin(); it != s.posted.end(); ++it)
        {
            if (!matches(*it, window, filterMin, filterMax))
            {
                continue;
            }
            *message = *it;
            if (remove)
            {
                // The message was copied out above, and `it` is invalid from here on; the function
                // returns without using it again.
                s.posted.erase(it);
            }
            lock.unlock();
            s.lastMessageTime = message->time;
            // Looking without removing leaves the key and mouse state alone, as the message will
            // come again.
            if (remove)
            {
                trackKeyState(*message);
                trackMouseState(*message);
            }
            return TRUE;
        }
        // Reached when no posted message matched, so waiting messages come before WM_QUIT. A call
        // for one window never gets it.
        if (s.quitPosted &&
            (window == nullptr || window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) &&
            inFilter(WM_QUIT, filterMin, filterMax))
        {
            *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, messageTime(), s.cursor};
            if (remove)
            {
                s.quitPosted = false;
            }
            return TRUE;
        }
    }
    // Painting comes last. PM_REMOVE does not clear needsPaint, so WM_PAINT returns on each call
    // until something clears the mark, as DefWindowProcW does.
    if (inFilter(WM_PAINT, filterMin, filterMax))
    {
        for (auto& entry : s.windows)
        {
            Window& w = *entry.second;
            if (w.visible && w.needsPaint && !w.destroying && (window == nullptr || window == entry.first))
            {
                *message = MSG{entry.first, WM_PAINT, 0, 0, messageTime(), s.cursor};
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* message)
{
    if (message == nullptr)
    {
        return FALSE;
    }
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)
    {
        // A key release makes no character but still counts as translated.
        return message->message == WM_KEYUP || message->message == WM_SYSKEYUP ? TRUE : FALSE;
    }
    BYTE keys[256];
    // The state includes this key press if the message was removed from the queue, which is what
    // makes Shift and Caps Lock apply.
    GetKeyboardState(keys);
    wchar_t buffer[4] = {};
    // Cut to 8 bits, so the release bit that ToUnicodeEx tests is not set.
    UINT scanCode = static_cast<UINT>((message->lParam >> 16) & 0xFF);
    int count =
        ToUnicodeEx(static_cast<UINT>(message->wParam), scanCode, keys, buffer, 4, 0, GetKeyboardLayout(0));
    if (count > 0)
    {
        UINT charMessage = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        // Goes to the front, so the character is read before a key release or further typing
        // already queued. It keeps the key's lParam, whose Alt bit DefWindowProcW checks for
        // WM_SYSCHAR.
        postMessage(message->hwnd, charMessage, static_cast<WPARAM>(buffer[0]), message->lParam, true);
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    // A message without a window has no procedure to call; the program's own loop has to handle
    // it.
    if (message == nullptr || message->hwnd == nullptr)
    {
        return 0;
    }
    Window* window = findWindow(message->hwnd);
    if (window == nullptr || window->procedure == nullptr)
    {
        return 0;
    }
    return window->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null is accepted and posts a message that belongs to no window.
    if (window != nullptr && findWindow(window) == nullptr)
    {
        return FALSE;
    }
    postMessage(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (findWindow(window) == nullptr)
    {
        return 0;
    }
    return sendMessage(window, message, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    UserState& s = state();
    std::lock_guard<std::mutex> lock(s.queueMutex);
    // A flag and not a queue entry, so it waits behind posted messages, and a second call just
    // replaces the exit code.
    s.quitPosted = true;
    s.quitCode = exitCode;
}

DWORD GetMessageTime()
{
    // Set by posted messages; quit and paint messages leave it unchanged.
    return state().lastMessageTime;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = findWindow(handle, false);
    switch (message)
    {
    case WM_NCCREATE:
        // A zero result would make window creation fail.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_PAINT:
        if (window != nullptr)
        {
            window->needsPaint = false;
        }
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, though nothing is drawn.
        return 1;
    case WM_SETCURSOR:
        // Applies inside the client area; a class without a cursor leaves the current one in
        // place.
        if (window != nullptr && LOWORD(lParam) == HTCLIENT && window->windowClass->cursor != nullptr)
        {
            SetCursor(window->windowClass->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_ACTIVATE:
        // The high word is set for a minimized window, which does not take the focus.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0)
        {
            SetFocus(handle);
        }
        return 0;
    case WM_GETMINMAXINFO:
        if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam))
        {
            info->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt and F4 closes the window through its system menu.
        if (wParam == VK_F4 && (lParam & (1 << 29)) != 0)
        {
            sendMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt and a character is a menu key: the system reports it as SC_KEYMENU with the character.
        if ((lParam & (1 << 29)) != 0)
        {
            sendMessage(handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        }
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself, so they are masked off: 0xF063 still counts as
        // SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // A separate message, so a program can ask the user before its window is destroyed.
            sendMessage(handle, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(handle, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(handle, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(handle, SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

namespace Win32UserHooks
{
bool injectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (findWindow(window) == nullptr)
    {
        return false;
    }
    postMessage(window, message, wParam, lParam);
    return true;
}

bool injectKey(HWND window, UINT virtualKey, bool pressed, bool alt, bool repeat)
{
    // SDL takes no part here, so GetAsyncKeyState does not see the key; GetKeyState does once the
    // message is removed.
    KeyInfo key = keyFromVirtualKey(virtualKey);
    bool system = alt || virtualKey == VK_F10 || virtualKey == VK_MENU;
    UINT message = pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The caller decides on repeat; unlike translateKey, nothing is looked up in the key state.
    bool previous = pressed ? repeat : true;
    LPARAM lParam =
        static_cast<LPARAM>(1u | ((key.scanCode & 0xFFu) << 16) | (key.extended ? 1u << 24 : 0u) |
                            (alt ? 1u << 29 : 0u) | (previous ? 1u << 30 : 0u) | (pressed ? 0u : 1u << 31));
    return injectMessage(window, message, virtualKey, lParam);
}

void resetMessageState()
{
    UserState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.queueMutex);
        s.posted.clear();
        s.quitPosted = false;
        s.quitCode = 0;
    }
    // Clears the toggle bits too, so Caps Lock reads as off.
    std::fill(std::begin(s.keys), std::end(s.keys), BYTE{0});
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        // Pumped first so that input still waiting in the system is flushed along with SDL's own
        // queue.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}
} // namespace Win32UserHooks
