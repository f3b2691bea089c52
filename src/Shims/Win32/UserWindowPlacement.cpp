// Window frames and placement: frame thicknesses, showing, minimizing, maximizing and restoring, position
// and size, window and client rectangles, coordinate conversion and invalidation.

#include "Shims/Win32/UserInternal.h"

#include <algorithm>

namespace Win32UserDetail
{
namespace
{
// Keeps each window's stored geometry and state in step with its SDL window, which may be absent,
// and tells the window procedure about changes. The stored position is the outer corner of the
// frame but the stored size is that of the client area, so frameInsets is the bridge between the
// two. Functions generally update the Window fields first, then SDL, and send messages last, so a
// handler that calls back in sees the new state. A handler may also destroy the window, which is
// why a handle is looked up again after messages.
constexpr int CaptionHeight = 23;
// Thickness in pixels on each side of the frame. The sizing frame takes precedence when a style
// asks for both kinds.
constexpr int FixedFrame = 3;
constexpr int SizeFrame = 4;

void applyStyleToSDL(Window& window)
{
    if (window.sdl == nullptr)
    {
        return;
    }
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask must match.
    // Testing for nonzero would treat a plain border as a caption.
    SDL_SetWindowBordered(window.sdl, (window.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window.sdl, (window.style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window.sdl, (window.exStyle & WS_EX_TOPMOST) != 0 ? SDL_TRUE : SDL_FALSE);
}

void placeSDLWindow(Window& window)
{
    if (window.sdl == nullptr)
    {
        return;
    }
    // SDL positions the client area, not the frame, so the stored corner has to be shifted by the
    // insets first.
    POINT origin = clientOrigin(window);
    SDL_SetWindowPosition(window.sdl, origin.x, origin.y);
    // The stored client size may be 0, but SDL accepts only positive sizes.
    SDL_SetWindowSize(window.sdl, std::max(1, window.clientWidth), std::max(1, window.clientHeight));
}

void setMinimized(HWND handle, bool activateIt)
{
    Window* window = findWindow(handle, false);
    // A window already minimized gets no second WM_SIZE, but a request not to activate it still
    // takes activation away.
    if (window == nullptr || window->minimized)
    {
        if (window != nullptr && !activateIt)
        {
            deactivate(handle);
        }
        return;
    }
    window->minimized = true;
    window->style |= WS_MINIMIZE;
    if (window->sdl != nullptr)
    {
        SDL_MinimizeWindow(window->sdl);
    }
    // The message reports a size of 0 while clientWidth and clientHeight keep their values;
    // GetClientRect checks the minimized flag for the same reason.
    sendMessage(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    if (activateIt)
    {
        activate(handle);
    }
    else
    {
        deactivate(handle);
    }
}

void setRestored(HWND handle)
{
    Window* window = findWindow(handle, false);
    // A window in its normal state is left alone, so showing it again sends no WM_SIZE.
    if (window == nullptr || (!window->minimized && !window->maximized))
    {
        return;
    }
    window->minimized = false;
    window->maximized = false;
    window->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
    if (window->sdl != nullptr)
    {
        SDL_RestoreWindow(window->sdl);
    }
    sendMessage(handle, WM_SIZE, SIZE_RESTORED, sizeParameter(*window));
}

void setMaximized(HWND handle)
{
    Window* window = findWindow(handle, false);
    if (window == nullptr || window->maximized)
    {
        return;
    }
    // Starts as the full screen, so there is a usable rectangle even if the work area query leaves
    // it unchanged.
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT insets = frameInsets(window->style, window->exStyle);
    window->minimized = false;
    window->maximized = true;
    window->style = (window->style & ~static_cast<DWORD>(WS_MINIMIZE)) | WS_MAXIMIZE;
    window->x = work.left;
    window->y = work.top;
    // The frame has to fit inside the work area too. With a caption and sizing frame, a 1920 by
    // 1040 work area leaves a client area of 1912 by 1009.
    window->clientWidth = std::max<int>(0, work.right - work.left - insets.left - insets.right);
    window->clientHeight = std::max<int>(0, work.bottom - work.top - insets.top - insets.bottom);
    if (window->sdl != nullptr)
    {
        SDL_MaximizeWindow(window->sdl);
    }
    sendMessage(handle, WM_SIZE, SIZE_MAXIMIZED, sizeParameter(*window));
}
} // namespace

// Packs the width into the low word and the height into the high word, as WM_SIZE expects; each
// keeps only its low 16 bits.
LPARAM sizeParameter(const Window& window)
{
    return MAKELPARAM(window.clientWidth, window.clientHeight);
}

// WM_MOVE carries the screen position of the client area, not the frame corner held in x and y.
void sendMove(const Window& window)
{
    POINT origin = clientOrigin(window);
    sendMessage(window.handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

void setVisible(Window& window, bool visible)
{
    // Returning early keeps WM_SHOWWINDOW to real changes of visibility.
    if (window.visible == visible)
    {
        return;
    }
    window.visible = visible;
    if (visible)
    {
        window.style |= WS_VISIBLE;
        // A newly shown window needs painting, but no paint is sent here; UpdateWindow acts on
        // this flag.
        window.needsPaint = true;
        if (window.sdl != nullptr)
        {
            SDL_ShowWindow(window.sdl);
        }
    }
    else
    {
        window.style &= ~static_cast<DWORD>(WS_VISIBLE);
        if (window.sdl != nullptr)
        {
            SDL_HideWindow(window.sdl);
        }
    }
    sendMessage(window.handle, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
}

// Gives the frame's thickness on each side from the style alone; exStyle has no effect. A caption
// with a sizing frame gives 4 left, right and bottom and 27 on top, a caption alone gives 3 and
// 26, and a plain border gives 1 all round.
RECT frameInsets(DWORD style, DWORD exStyle)
{
    (void)exStyle;
    RECT insets = {0, 0, 0, 0};
    int frame = 0;
    if ((style & WS_THICKFRAME) != 0)
    {
        frame = SizeFrame;
    }
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) != 0)
    {
        frame = FixedFrame;
    }
    else if ((style & WS_BORDER) != 0)
    {
        frame = 1;
    }
    insets.left = insets.top = insets.right = insets.bottom = frame;
    if ((style & WS_CAPTION) == WS_CAPTION)
    {
        insets.top += CaptionHeight;
    }
    return insets;
}

// Turns the frame corner into the client area's screen position: a captioned, sizable window at
// (100, 50) has its client area at (104, 77).
POINT clientOrigin(const Window& window)
{
    RECT insets = frameInsets(window.style, window.exStyle);
    return POINT{window.x + insets.left, window.y + insets.top};
}
} // namespace Win32UserDetail

using namespace Win32UserDetail;

// Returns whether the window was visible before the call, not whether the call worked. An unknown
// command changes nothing and returns FALSE with an error set.
BOOL ShowWindow(HWND handle, int command)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    // Must be read before the switch, since setVisible changes the flag.
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    switch (command)
    {
    case SW_HIDE:
        setVisible(*window, false);
        deactivate(handle);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        setVisible(*window, true);
        setRestored(handle);
        activate(handle);
        break;
    case SW_SHOW:
        setVisible(*window, true);
        activate(handle);
        break;
    case SW_SHOWMINIMIZED:
        setVisible(*window, true);
        setMinimized(handle, true);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        setVisible(*window, true);
        setMinimized(handle, false);
        break;
    case SW_SHOWMAXIMIZED:
        setVisible(*window, true);
        setMaximized(handle);
        activate(handle);
        break;
    // Same as SW_RESTORE but without activation.
    case SW_SHOWNOACTIVATE:
        setVisible(*window, true);
        setRestored(handle);
        break;
    case SW_SHOWNA:
        setVisible(*window, true);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND handle)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    // Hidden windows keep their pending paint. The flag is not cleared here; ValidateRect does
    // that.
    if (window->visible && window->needsPaint)
    {
        sendMessage(handle, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL CloseWindow(HWND handle)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    // Closing here means minimizing; the window is not destroyed. ShowWindow's result is ignored
    // because it only tells the earlier visibility.
    ShowWindow(handle, SW_MINIMIZE);
    return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    if ((flags & SWP_NOZORDER) == 0)
    {
        if (insertAfter == HWND_TOPMOST)
        {
            window->exStyle |= WS_EX_TOPMOST;
        }
        else if (insertAfter == HWND_NOTOPMOST)
        {
            window->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        }
    }
    RECT insets = frameInsets(window->style, window->exStyle);
    bool moved = false;
    bool resized = false;
    if ((flags & SWP_NOMOVE) == 0 && (window->x != x || window->y != y))
    {
        window->x = x;
        window->y = y;
        moved = true;
    }
    if ((flags & SWP_NOSIZE) == 0)
    {
        // The caller passes the outer size, so the frame is taken off: 800 by 600 with a caption
        // and sizing frame stores 792 by 569. Sizes smaller than the frame become 0.
        int clientWidth = std::max<int>(0, width - insets.left - insets.right);
        int clientHeight = std::max<int>(0, height - insets.top - insets.bottom);
        if (clientWidth != window->clientWidth || clientHeight != window->clientHeight)
        {
            window->clientWidth = clientWidth;
            window->clientHeight = clientHeight;
            resized = true;
        }
    }
    // The topmost bit reaches SDL only through applyStyleToSDL, so a z-order request needs it as
    // well as a frame change.
    if ((flags & SWP_FRAMECHANGED) != 0 || (flags & SWP_NOZORDER) == 0)
    {
        applyStyleToSDL(*window);
    }
    // A changed frame style moves the client origin even when x and y stay the same, so SDL must
    // be placed again.
    if (moved || resized || (flags & SWP_FRAMECHANGED) != 0)
    {
        placeSDLWindow(*window);
    }
    // Showing wins if both flags are given.
    if ((flags & SWP_SHOWWINDOW) != 0)
    {
        setVisible(*window, true);
    }
    else if ((flags & SWP_HIDEWINDOW) != 0)
    {
        setVisible(*window, false);
    }
    // setVisible may have sent a message whose handler destroyed the window, so the pointer is
    // fetched again here and before each later step.
    if (resized && (window = findWindow(handle, false)) != nullptr)
    {
        sendMessage(handle, WM_SIZE, window->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    sizeParameter(*window));
    }
    if (moved && (window = findWindow(handle, false)) != nullptr)
    {
        sendMove(*window);
    }
    if ((flags & SWP_NOACTIVATE) == 0 && (window = findWindow(handle, false)) != nullptr && window->visible)
    {
        activate(handle);
    }
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect)
{
    Window* window = findWindow(handle);
    if (window == nullptr || rect == nullptr)
    {
        // The parameter error is set only when the handle was good, so a failed lookup's own error
        // is not replaced.
        if (window != nullptr)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
        }
        return FALSE;
    }
    *rect =
        RECT{0, 0, window->minimized ? 0 : window->clientWidth, window->minimized ? 0 : window->clientHeight};
    return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect)
{
    Window* window = findWindow(handle);
    if (window == nullptr || rect == nullptr)
    {
        if (window != nullptr)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
        }
        return FALSE;
    }
    RECT insets = frameInsets(window->style, window->exStyle);
    rect->left = window->x;
    rect->top = window->y;
    // Adds back what SetWindowPos took off: 792 plus 4 on each side gives 800 again.
    rect->right = window->x + insets.left + window->clientWidth + insets.right;
    rect->bottom = window->y + insets.top + window->clientHeight + insets.bottom;
    return TRUE;
}

// Grows a client rectangle to the frame around it. With a caption, a sizing frame and a menu, (0,
// 0, 640, 480) becomes (-4, -47, 644, 484), the top being 27 for the frame plus 20 for the menu.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (rect == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT insets = frameInsets(style, exStyle);
    rect->left -= insets.left;
    rect->top -= insets.top + (menu != FALSE ? 20 : 0);
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

// Shifts the point in place by the client origin; ScreenToClient subtracts the same offset, so the
// two undo each other.
BOOL ClientToScreen(HWND handle, POINT* point)
{
    Window* window = findWindow(handle);
    if (window == nullptr || point == nullptr)
    {
        return FALSE;
    }
    POINT origin = clientOrigin(*window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point)
{
    Window* window = findWindow(handle);
    if (window == nullptr || point == nullptr)
    {
        return FALSE;
    }
    POINT origin = clientOrigin(*window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// Marks the whole window for painting whatever rectangle is passed, and sends nothing itself. A
// null handle marks every window in the state, hidden ones included.
BOOL InvalidateRect(HWND handle, const RECT*, BOOL)
{
    if (handle == nullptr)
    {
        for (auto& entry : state().windows)
        {
            entry.second->needsPaint = true;
        }
        return TRUE;
    }
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    window->needsPaint = true;
    return TRUE;
}

// Clears the pending paint for the whole window, even if the rectangle covers only part of it, so
// UpdateWindow sends nothing until it is marked again.
BOOL ValidateRect(HWND handle, const RECT*)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    window->needsPaint = false;
    return TRUE;
}
