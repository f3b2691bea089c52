// Window classes and windows: the shared state of the user half, window handles and sent messages, class
// registration, creating and destroying windows, finding them, their titles; wide text to UTF-8 and back,
// and message times.

#include "Shims/Win32/UserInternal.h"

#include <algorithm>
#include <cwctype>
#include <time.h>

namespace Win32UserDetail
{
namespace
{
// Compares without regard to case, one character at a time, so L"Main" equals L"MAIN". The length
// check comes first and keeps b[i] inside the text. `b` must be real text, neither null nor an
// atom in pointer form, so callers test IS_INTRESOURCE beforehand.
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

// The first match in registration order wins. The pointer is borrowed from the class list: each
// class is its own allocation, so it survives new registrations and ends with UnregisterClassW.
WindowClass* findClass(LPCWSTR name, HINSTANCE instance, bool anyInstance)
{
    if (name == nullptr)
    {
        return nullptr;
    }
    for (auto& entry : state().classes)
    {
        // An atom arrives as a small number in the pointer itself. It must be compared as a
        // number, because reading it as text would dereference an invalid address.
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

// Translates the creation styles into SDL window flags. OpenGL is always asked for here;
// CreateWindowExW drops that flag when SDL refuses it.
Uint32 sdlFlagsFor(DWORD style, DWORD exStyle, bool visible)
{
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a
    // window with only WS_BORDER has no caption and stays borderless.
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
} // namespace

// Built on first use and never deleted, so destructors of static objects that run at exit can
// still reach it.
UserState& state()
{
    static UserState* instance = new UserState();
    return *instance;
}

// Cheap to call again: once video is up, only the hint is set. The result of loading OpenGL is
// ignored, so a driver without it still counts as ready.
bool ensureVideo()
{
    // Closing the last window is its close event alone: the quit event that SDL would add to it is a
    // close request of the main window too (see the message pump), and the window would be closed twice.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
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

// The result is borrowed from the window map and ends when DestroyWindow erases the entry. Any
// message sent can run code that does so, so look the handle up again after sending instead of
// keeping the pointer.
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

// Calls the window procedure directly, on the caller's thread, before returning. An unknown window
// answers 0, which CreateWindowExW reads as a refusal for WM_NCCREATE. `window` is not touched
// after the call, since the procedure may have destroyed it.
LRESULT sendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = findWindow(handle, false);
    if (window == nullptr || window->procedure == nullptr)
    {
        return 0;
    }
    return window->procedure(handle, message, wParam, lParam);
}

// Milliseconds of the monotonic clock: 5 s and 250000000 ns give 5250. The sum is made in 64 bits
// and then cut to 32, so it wraps after about 49.7 days; take differences in unsigned arithmetic.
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
        // Surrogates and values beyond Unicode, including negative wchar_t values that turn large
        // in the cast, become the replacement character, so the branches below need at most four
        // bytes.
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
            // Three-byte form, 4 + 6 + 6 bits: U+20AC gives E2 82 AC.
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
        // The top bits of the first byte tell how many bytes follow: 110 one, 1110 two, 11110
        // three. A stray continuation byte or any other pattern gives -1 and costs one replacement
        // character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0)
        {
            out += L'\xFFFD';
            ++p;
            continue;
        }
        // Keeps only the payload bits of the first byte: the mask is 0x1F for one following byte,
        // 0x0F for two, 0x07 for three.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        bool ok = true;
        for (int i = 0; i != extra; ++i)
        {
            // The terminating zero fails this test too, so a cut-off sequence never reads past the
            // end. The byte that fails is not consumed and starts the next character: E2 82 41
            // gives U+FFFD, then 'A'.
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
// Shared by both public registration calls. Nothing is changed until every check has passed, so a
// refused class uses up no atom.
ATOM registerClass(UINT style, WNDPROC procedure, int classExtra, int windowExtra, HINSTANCE instance,
                   HICON icon, HCURSOR cursor, HBRUSH background, LPCWSTR className)
{
    if (className == nullptr || IS_INTRESOURCE(className) || *className == 0 || procedure == nullptr ||
        classExtra < 0 || windowExtra < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only the same name under the same instance is a duplicate; another instance may register the
    // name again.
    if (findClass(className, instance, false) != nullptr)
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    UserState& s = state();
    // Atoms only count upwards and are not given out again after UnregisterClassW. Stopping here
    // keeps the counter from wrapping to 0, the failure answer.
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
    // Read before the move below, which leaves `entry` null.
    ATOM atom = entry->atom;
    s.classes.push_back(std::move(entry));
    return atom;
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
    // Each window keeps a plain pointer to its class, so removing a class still in use would leave
    // those pointers dangling.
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

// Builds the window hidden, enters it in the shared state, then sends WM_NCCREATE, WM_CREATE,
// WM_SIZE and the move, and shows it last. From the first message on the procedure may destroy the
// window, so every later step looks the handle up again.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // The caller's own class wins; only when it has none does a class of the same name from any
    // instance serve.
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
    // Owned locally until it enters the map, so the failure returns before that free it. The
    // reference stays good after the move, as only the owning pointer moves.
    auto owned = std::make_unique<Window>();
    Window& window = *owned;
    window.handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    window.windowClass = windowClass;
    window.procedure = windowClass->procedure;
    window.title = windowName != nullptr ? windowName : L"";
    // WS_VISIBLE is held back because the window starts hidden; the end of this function reads it
    // from the untouched `style` argument.
    window.style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window.exStyle = exStyle;
    window.instance = instance;
    window.parent = parent;
    window.id = reinterpret_cast<LONG_PTR>(menu);
    window.extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);

    RECT insets = frameInsets(window.style, exStyle);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A default width sets the height as well, whatever was passed for it: a 1920 x 1080 screen
    // gives 1440 x 810.
    if (width == CW_USEDEFAULT)
    {
        width = screenWidth * 3 / 4;
        height = screenHeight * 3 / 4;
    }
    // Needs the final size, so it follows the block above: 1440 x 810 on 1920 x 1080 lands at 240,
    // 135. The passed y is ignored here.
    if (x == CW_USEDEFAULT)
    {
        x = std::max(0, (screenWidth - width) / 2);
        y = std::max(0, (screenHeight - height) / 2);
    }
    window.x = x;
    window.y = y;
    // The caller's size includes the frame, while SDL is given the client area. The record may
    // hold 0, but SDL gets at least 1.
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
    // Both maps must know the window before the first message, or sendMessage would not find it.
    s.bySdlId[window.sdlId] = handle;
    s.windows.emplace(handle, std::move(owned));
    ++windowClass->windowCount;

    // Carries the resolved position and size but the caller's original style. It lives on this
    // stack frame, so the procedure must not keep the pointer.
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

    // A refusal goes through the normal destruction, so the procedure still gets WM_DESTROY and
    // WM_NCDESTROY. If it has already destroyed the window itself, the call finds nothing to do.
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

// Sends the farewell messages while the handle still works, then removes every trace of it from
// the shared state.
BOOL DestroyWindow(HWND handle)
{
    Window* window = findWindow(handle);
    if (window == nullptr)
    {
        return FALSE;
    }
    // A handler that destroys the same window again gets TRUE at once, and the outer call finishes
    // the work.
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
    // Cleared before the message, so the handler already sees the window without focus.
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
    // Done after the last message, so whatever the handlers queued goes too; they may also have
    // made the window active or focused again, hence the second check of both below.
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
    // Must come before the erase, which frees the window this line reads.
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

// Searches top-level windows only and skips those being destroyed. A null argument matches
// anything; class names ignore case, titles must match exactly.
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
    // Finding nothing is not an error, so a stale code is cleared.
    SetLastError(0);
    return nullptr;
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

// The SDL window stays owned by the handle and dies in DestroyWindow; callers must not destroy it.
SDL_Window* Win32GetSDLWindow(HWND handle)
{
    Window* window = findWindow(handle, false);
    return window != nullptr ? window->sdl : nullptr;
}
