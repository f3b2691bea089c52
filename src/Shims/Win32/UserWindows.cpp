// Window classes, windows, their longs, placement, showing, activation and focus.

#include "Shims/Win32/UserInternal.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <time.h>

namespace Win32UserDetail
{
namespace
{
constexpr int CaptionHeight = 23;
constexpr int FixedFrame = 3;
constexpr int SizeFrame = 4;

bool sameClassName(const std::wstring& a, LPCWSTR b)
{
    size_t length = wcslen(b);
    if (a.size() != length)
    {
        return false;
    }
    for (size_t i = 0; i != length; ++i)
    {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
        {
            return false;
        }
    }
    return true;
}

WindowClass* findClass(LPCWSTR name, HINSTANCE instance, bool anyInstance)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    for (auto& entry : state().classes)
    {
        bool nameMatches = IS_INTRESOURCE(name)
                               ? entry->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                               : sameClassName(entry->name, name);
        if (nameMatches && (anyInstance || entry->instance == instance))
        {
            return entry.get();
        }
    }
    return nullptr;
}

Uint32 sdlFlagsFor(DWORD style, DWORD exStyle, bool visible)
{
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION)
    {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if ((style & WS_THICKFRAME) != 0)
    {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if ((exStyle & WS_EX_TOPMOST) != 0)
    {
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }
    return flags;
}

void applyStyleToSDL(Window& window)
{
    if (window.sdl == nullptr)
    {
        return;
    }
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
    POINT origin = clientOrigin(window);
    SDL_SetWindowPosition(window.sdl, origin.x, origin.y);
    SDL_SetWindowSize(window.sdl, std::max(1, window.clientWidth), std::max(1, window.clientHeight));
}

LPARAM sizeParameter(const Window& window)
{
    return MAKELPARAM(window.clientWidth, window.clientHeight);
}

void sendMove(const Window& window)
{
    POINT origin = clientOrigin(window);
    sendMessage(window.handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

void setVisible(Window& window, bool visible)
{
    if (window.visible == visible)
    {
        return;
    }
    window.visible = visible;
    if (visible)
    {
        window.style |= WS_VISIBLE;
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

void setMinimized(HWND handle, bool activateIt)
{
    Window* window = findWindow(handle, false);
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
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT insets = frameInsets(window->style, window->exStyle);
    window->minimized = false;
    window->maximized = true;
    window->style = (window->style & ~static_cast<DWORD>(WS_MINIMIZE)) | WS_MAXIMIZE;
    window->x = work.left;
    window->y = work.top;
    window->clientWidth = std::max<int>(0, work.right - work.left - insets.left - insets.right);
    window->clientHeight = std::max<int>(0, work.bottom - work.top - insets.top - insets.bottom);
    if (window->sdl != nullptr)
    {
        SDL_MaximizeWindow(window->sdl);
    }
    sendMessage(handle, WM_SIZE, SIZE_MAXIMIZED, sizeParameter(*window));
}
} // namespace

UserState& state()
{
    static UserState* instance = new UserState();
    return *instance;
}

bool ensureVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        return false;
    }
    // Keep the OpenGL library loaded for the whole run: SDL would otherwise load and unload it with every
    // OpenGL window, and the driver does not survive being unloaded cleanly.
    SDL_GL_LoadLibrary(nullptr);
    return true;
}

Window* findWindow(HWND handle, bool setError)
{
    auto& windows = state().windows;
    auto found = handle != nullptr ? windows.find(handle) : windows.end();
    if (found == windows.end())
    {
        if (setError)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        }
        return nullptr;
    }
    return found->second.get();
}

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

POINT clientOrigin(const Window& window)
{
    RECT insets = frameInsets(window.style, window.exStyle);
    return POINT{window.x + insets.left, window.y + insets.top};
}

LRESULT sendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = findWindow(handle, false);
    if (window == nullptr || window->procedure == nullptr)
    {
        return 0;
    }
    return window->procedure(handle, message, wParam, lParam);
}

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
    window = findWindow(handle, false);
    if (window != nullptr && s.active == handle)
    {
        sendMessage(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, window->minimized ? 1 : 0),
                    reinterpret_cast<LPARAM>(previous));
    }
}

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

DWORD messageTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                              static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

std::string toUtf8(const wchar_t* text)
{
    std::string out;
    if (text == nullptr)
    {
        return out;
    }
    for (; *text != 0; ++text)
    {
        uint32_t c = static_cast<uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            c = 0xFFFD;
        }
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(const char* text)
{
    std::wstring out;
    if (text == nullptr)
    {
        return out;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
    {
        uint32_t c = *p;
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0)
        {
            out += L'\xFFFD';
            ++p;
            continue;
        }
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        bool ok = true;
        for (int i = 0; i != extra; ++i)
        {
            if ((*p & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        out += ok ? static_cast<wchar_t>(c) : L'\xFFFD';
    }
    return out;
}
} // namespace Win32UserDetail

using namespace Win32UserDetail;

namespace
{
ATOM registerClass(UINT style, WNDPROC procedure, int classExtra, int windowExtra, HINSTANCE instance,
                   HICON icon, HCURSOR cursor, HBRUSH background, LPCWSTR className)
{
    if (className == nullptr || IS_INTRESOURCE(className) || *className == 0 || procedure == nullptr ||
        classExtra < 0 || windowExtra < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (findClass(className, instance, false) != nullptr)
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    UserState& s = state();
    if (s.nextAtom == 0xFFFF)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto entry = std::make_unique<WindowClass>();
    entry->atom = s.nextAtom++;
    entry->name = className;
    entry->style = style;
    entry->procedure = procedure;
    entry->classExtra = classExtra;
    entry->windowExtra = windowExtra;
    entry->instance = instance;
    entry->icon = icon;
    entry->cursor = cursor;
    entry->background = background;
    ATOM atom = entry->atom;
    s.classes.push_back(std::move(entry));
    return atom;
}

bool validLongIndex(const Window& window, int index, size_t size)
{
    return index >= 0 && static_cast<size_t>(index) + size <= window.extra.size();
}
} // namespace

ATOM RegisterClassW(const WNDCLASSW* c)
{
    if (c == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(c->style, c->lpfnWndProc, c->cbClsExtra, c->cbWndExtra, c->hInstance, c->hIcon,
                         c->hCursor, c->hbrBackground, c->lpszClassName);
}

ATOM RegisterClassExW(const WNDCLASSEXW* c)
{
    if (c == nullptr || c->cbSize != sizeof(WNDCLASSEXW))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(c->style, c->lpfnWndProc, c->cbClsExtra, c->cbWndExtra, c->hInstance, c->hIcon,
                         c->hCursor, c->hbrBackground, c->lpszClassName);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    WindowClass* entry = findClass(className, instance, false);
    if (entry == nullptr)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (entry->windowCount != 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    auto& classes = state().classes;
    classes.erase(
        std::find_if(classes.begin(), classes.end(), [entry](const auto& c) { return c.get() == entry; }));
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    WindowClass* windowClass = findClass(className, instance, false);
    if (windowClass == nullptr)
    {
        windowClass = findClass(className, nullptr, true);
    }
    if (windowClass == nullptr)
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent != nullptr && findWindow(parent) == nullptr)
    {
        return nullptr;
    }
    if (!ensureVideo())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    UserState& s = state();
    auto owned = std::make_unique<Window>();
    Window& window = *owned;
    window.handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    window.windowClass = windowClass;
    window.procedure = windowClass->procedure;
    window.title = windowName != nullptr ? windowName : L"";
    window.style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window.exStyle = exStyle;
    window.instance = instance;
    window.parent = parent;
    window.id = reinterpret_cast<LONG_PTR>(menu);
    window.extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);

    RECT insets = frameInsets(window.style, exStyle);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (width == CW_USEDEFAULT)
    {
        width = screenWidth * 3 / 4;
        height = screenHeight * 3 / 4;
    }
    if (x == CW_USEDEFAULT)
    {
        x = std::max(0, (screenWidth - width) / 2);
        y = std::max(0, (screenHeight - height) / 2);
    }
    window.x = x;
    window.y = y;
    window.clientWidth = std::max<int>(0, width - insets.left - insets.right);
    window.clientHeight = std::max<int>(0, height - insets.top - insets.bottom);

    POINT origin = clientOrigin(window);
    std::string title = toUtf8(window.title.c_str());
    Uint32 flags = sdlFlagsFor(window.style, exStyle, false);
    window.sdl = SDL_CreateWindow(title.c_str(), origin.x, origin.y, std::max(1, window.clientWidth),
                                  std::max(1, window.clientHeight), flags);
    if (window.sdl == nullptr)
    {
        // A video driver without OpenGL still gives plain windows.
        window.sdl = SDL_CreateWindow(title.c_str(), origin.x, origin.y, std::max(1, window.clientWidth),
                                      std::max(1, window.clientHeight),
                                      flags & ~static_cast<Uint32>(SDL_WINDOW_OPENGL));
    }
    if (window.sdl == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    window.sdlId = SDL_GetWindowID(window.sdl);

    HWND handle = window.handle;
    s.bySdlId[window.sdlId] = handle;
    s.windows.emplace(handle, std::move(owned));
    ++windowClass->windowCount;

    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;

    if (sendMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    if (sendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    Window* created = findWindow(handle, false);
    if (created == nullptr)
    {
        return nullptr;
    }
    sendMessage(handle, WM_SIZE, SIZE_RESTORED, sizeParameter(*created));
    if ((created = findWindow(handle, false)) != nullptr)
    {
        sendMove(*created);
    }
    if ((style & WS_VISIBLE) != 0 && findWindow(handle, false) != nullptr)
    {
        ShowWindow(handle, SW_SHOW);
    }
    return findWindow(handle, false) != nullptr ? handle : nullptr;
}

HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}

BOOL DestroyWindow(HWND handle)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    if (window->destroying)
    {
        return TRUE;
    }
    window->destroying = true;
    UserState& s = state();

    // Children go first, as the system destroys them with their parent.
    std::vector<HWND> children;
    for (auto& entry : s.windows)
    {
        if (entry.second->parent == handle)
        {
            children.push_back(entry.first);
        }
    }
    for (HWND child : children)
    {
        DestroyWindow(child);
    }

    if ((window = findWindow(handle, false)) != nullptr && window->visible)
    {
        setVisible(*window, false);
    }
    deactivate(handle);
    if (s.focus == handle)
    {
        s.focus = nullptr;
        sendMessage(handle, WM_KILLFOCUS, 0, 0);
    }
    sendMessage(handle, WM_DESTROY, 0, 0);
    sendMessage(handle, WM_NCDESTROY, 0, 0);

    window = findWindow(handle, false);
    if (window == nullptr)
    {
        return TRUE;
    }
    dropMessages(handle);
    forgetWindowCursorState(handle);
    if (s.active == handle)
    {
        s.active = nullptr;
    }
    if (s.focus == handle)
    {
        s.focus = nullptr;
    }
    if (window->sdl != nullptr)
    {
        s.bySdlId.erase(window->sdlId);
        SDL_DestroyWindow(window->sdl);
    }
    --window->windowClass->windowCount;
    s.windows.erase(handle);
    return TRUE;
}

BOOL IsWindow(HWND handle)
{
    return findWindow(handle, false) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle)
{
    Window* window = findWindow(handle, false);
    return window != nullptr && window->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle)
{
    Window* window = findWindow(handle, false);
    return window != nullptr && window->minimized ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    for (auto& entry : state().windows)
    {
        Window& window = *entry.second;
        if (window.parent != nullptr || window.destroying)
        {
            continue;
        }
        if (className != nullptr &&
            (IS_INTRESOURCE(className)
                 ? window.windowClass->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                 : !sameClassName(window.windowClass->name, className)))
        {
            continue;
        }
        if (windowName != nullptr && window.title != windowName)
        {
            continue;
        }
        return entry.first;
    }
    SetLastError(0);
    return nullptr;
}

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
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWLP_USERDATA:
        return window->userData;
    default:
        break;
    }
    if (!validLongIndex(*window, index, sizeof(LONG_PTR)))
    {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR value = 0;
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

BOOL SetWindowTextW(HWND handle, LPCWSTR text)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    window->title = text != nullptr ? text : L"";
    if (window->sdl != nullptr)
    {
        SDL_SetWindowTitle(window->sdl, toUtf8(window->title.c_str()).c_str());
    }
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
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
        int clientWidth = std::max<int>(0, width - insets.left - insets.right);
        int clientHeight = std::max<int>(0, height - insets.top - insets.bottom);
        if (clientWidth != window->clientWidth || clientHeight != window->clientHeight)
        {
            window->clientWidth = clientWidth;
            window->clientHeight = clientHeight;
            resized = true;
        }
    }
    if ((flags & SWP_FRAMECHANGED) != 0 || (flags & SWP_NOZORDER) == 0)
    {
        applyStyleToSDL(*window);
    }
    if (moved || resized || (flags & SWP_FRAMECHANGED) != 0)
    {
        placeSDLWindow(*window);
    }
    if ((flags & SWP_SHOWWINDOW) != 0)
    {
        setVisible(*window, true);
    }
    else if ((flags & SWP_HIDEWINDOW) != 0)
    {
        setVisible(*window, false);
    }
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
    rect->right = window->x + insets.left + window->clientWidth + insets.right;
    rect->bottom = window->y + insets.top + window->clientHeight + insets.bottom;
    return TRUE;
}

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

SDL_Window* Win32GetSDLWindow(HWND handle)
{
    Window* window = findWindow(handle, false);
    return window != nullptr ? window->sdl : nullptr;
}
