// Window longs: the standard fields (procedure, instance, id, styles, user data) and the extra bytes its
// class reserves with each window.

#include "Shims/Win32/UserInternal.h"

#include <cstring>

using namespace Win32UserDetail;

namespace
{
// Reads and swaps the values a window keeps under an index. The accessors first find the Window
// behind the handle and return 0 without one. Negative constants then pick a field, while an index
// of zero or more is a byte offset into window.extra, checked for bounds before it is touched. The
// LONG versions access the extra bytes themselves and hand negative indexes to the pointer-sized
// versions. Setters return the previous value, so a result of 0 can mean either failure or an old
// value of 0.
bool validLongIndex(const Window& window, int index, size_t size)
{
    // The sign test must come first: -4 cast to size_t plus 8 wraps round to 4 and would pass the
    // size check. With 12 extra bytes and a size of 8, offset 4 fits and offset 5 is refused.
    return index >= 0 && static_cast<size_t>(index) + size <= window.extra.size();
}
} // namespace

LONG_PTR GetWindowLongPtrW(HWND handle, int index)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return 0;
    }
    switch (index)
    {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_ID:
        return window->id;
    case GWL_STYLE:
        // Going through LONG sign-extends the style, so one with its top bit set reads as
        // negative.
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWLP_USERDATA:
        return window->userData;
    default:
        break;
    }
    // Negative indexes without a case above also land here and fail the sign test.
    if (!validLongIndex(*window, index, sizeof(LONG_PTR)))
    {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR value = 0;
    // Copied bytewise because the offset need not be aligned for a LONG_PTR.
    std::memcpy(&value, window->extra.data() + index, sizeof(value));
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index)
    {
    case GWLP_WNDPROC:
        // A null procedure is refused before anything is stored, so the old one stays in use.
        if (value == 0)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        previous = reinterpret_cast<LONG_PTR>(window->procedure);
        window->procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWLP_HINSTANCE:
        previous = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
    case GWLP_ID:
        previous = window->id;
        window->id = value;
        return previous;
    case GWL_STYLE:
    {
        previous = static_cast<LONG>(window->style);
        DWORD style = static_cast<DWORD>(value);
        bool visible = (style & WS_VISIBLE) != 0;
        window->style = style;
        // SDL is called only when the visible bit differs from the current flag. Unlike
        // setVisible, this path sends no WM_SHOWWINDOW.
        if (visible != window->visible)
        {
            window->visible = visible;
            if (window->sdl != nullptr)
            {
                visible ? SDL_ShowWindow(window->sdl) : SDL_HideWindow(window->sdl);
            }
        }
        return previous;
    }
    case GWL_EXSTYLE:
        previous = static_cast<LONG>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
        return previous;
    case GWLP_USERDATA:
        previous = window->userData;
        window->userData = value;
        return previous;
    default:
        break;
    }
    if (!validLongIndex(*window, index, sizeof(LONG_PTR)))
    {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // The old value must be read before the next copy overwrites it.
    std::memcpy(&previous, window->extra.data() + index, sizeof(previous));
    std::memcpy(window->extra.data() + index, &value, sizeof(value));
    return previous;
}

LONG GetWindowLongW(HWND handle, int index)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return 0;
    }
    // Handled here because only sizeof(LONG) bytes are needed: with 4 extra bytes, offset 0 is
    // valid for a LONG but would be refused for an 8-byte LONG_PTR.
    if (index >= 0)
    {
        if (!validLongIndex(*window, index, sizeof(LONG)))
        {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG value = 0;
        std::memcpy(&value, window->extra.data() + index, sizeof(value));
        return value;
    }
    return static_cast<LONG>(GetWindowLongPtrW(handle, index));
}

LONG SetWindowLongW(HWND handle, int index, LONG value)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return 0;
    }
    if (index >= 0)
    {
        if (!validLongIndex(*window, index, sizeof(LONG)))
        {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG previous = 0;
        std::memcpy(&previous, window->extra.data() + index, sizeof(previous));
        std::memcpy(window->extra.data() + index, &value, sizeof(value));
        return previous;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
    {
        // Styles are 32-bit words: keep the bits as they are.
        return static_cast<LONG>(
            SetWindowLongPtrW(handle, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    }
    return static_cast<LONG>(SetWindowLongPtrW(handle, index, value));
}
