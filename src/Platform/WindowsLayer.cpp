/*
 * Puts the Windows calls the program needs behind one object, mostly passing arguments straight
 * through and turning failure into false or null. Around some calls it adds more: version and
 * kernel checks are remembered after the first answer, buffers are checked for truncation, and
 * errors are logged with the system's own text. Paths are wide strings, except where two UTF-8
 * parts are joined and converted through the Unicode service.
 */
#include "Platform/WindowsLayer.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Text/UnicodeServiceInterface.h"
#include "Platform/DynamicLibrary.h"

#include <cstring>

namespace Ostrel
{
namespace
{
constexpr size_t MaxJoinedPath = 259; // bytes of UTF-8, the terminating zero not counted
} // namespace

// The caller receives a loaded library or null. An object whose load fails is given up here
// through destroy() and never handed out.
DynamicLibraryInterface* VistaWindowsLayer::loadDynamicLibrary(const std::wstring& path)
{
    LOGGER_INFO(m_serviceProvider)("VistaWindowsLayer::loadDynamicLibrary load %ls", path.c_str());
    DynamicLibrary* library = new DynamicLibrary(path);
    if (!library->load())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("VistaWindowsLayer::loadDynamicLibrary invalid load %ls", path.c_str());
        library->destroy();
        return nullptr;
    }
    return library;
}

// Zero in m_windowsType means not yet determined. The major version is tested before the platform:
// version 6 gives 3, the Windows 9x platform gives 2, and version 5 on the NT platform gives 1.
int VistaWindowsLayer::getWindowsType()
{
    if (m_windowsType != 0)
    {
        return m_windowsType;
    }
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version)))
    {
        // The size field tells Windows which structure it is filling, so a refusal of the extended
        // form is followed by a try with the shorter one.
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version)))
        {
            // This fallback isn't stored, so the next call asks Windows again.
            return 1;
        }
    }
    int type = 1;
    if (version.dwMajorVersion > 5)
    {
        type = 3;
    }
    else if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    {
        type = 2;
    }
    m_windowsType = type;
    return type;
}

bool VistaWindowsLayer::setProcessDPIAware()
{
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr)
    {
        return false;
    }
    using SetProcessDPIAwareFunction = BOOL (*)();
    // Looked up at run time because Windows versions before Vista don't export it; a direct import
    // would keep the program from starting there.
    FARPROC procedure = GetProcAddress(user32, "SetProcessDPIAware");
    if (procedure == nullptr)
    {
        FreeLibrary(user32);
        return false;
    }
    // The call has to come before FreeLibrary, as the address is valid just while the module is
    // loaded.
    const BOOL result = Win32ProcCast<SetProcessDPIAwareFunction>(procedure)();
    FreeLibrary(user32);
    return result != FALSE;
}

bool VistaWindowsLayer::isKernel32Loadable()
{
    // A failed load is remembered too, so the library is probed once per object.
    if (!m_kernelChecked)
    {
        HMODULE kernel32 = LoadLibraryW(L"Kernel32.dll");
        m_kernelLoadable = kernel32 != nullptr;
        if (kernel32 != nullptr)
        {
            FreeLibrary(kernel32);
        }
        m_kernelChecked = true;
    }
    return m_kernelLoadable;
}

bool VistaWindowsLayer::setCurrentDirectory(const wchar_t* path)
{
    return SetCurrentDirectoryW(path) != FALSE;
}

// Makes the executable's folder the current one, so relative paths no longer depend on where the
// program was started from.
bool VistaWindowsLayer::setModuleCurrentDirectory()
{
    wchar_t path[MAX_PATH];
    if (!getModuleFileName(nullptr, path, MAX_PATH))
    {
        return false;
    }
    // The executable's path from the system here uses '/' separators; Windows-style ones count as well.
    wchar_t* separator = nullptr;
    // Scans to the end to find the last separator: C:/Games/app.exe is cut to C:/Games.
    for (wchar_t* at = path; *at != L'\0'; ++at)
    {
        if (*at == L'\\' || *at == L'/')
        {
            separator = at;
        }
    }
    if (separator == nullptr)
    {
        return false;
    }
    *separator = L'\0';
    // Cutting at the first character leaves an empty path, so the root is written back: /app
    // becomes / here.
    if (separator == path)
    {
        // The executable lies in the root folder.
        path[0] = L'/';
        path[1] = L'\0';
    }
    return SetCurrentDirectoryW(path) != FALSE;
}

bool VistaWindowsLayer::createDirectory(const wchar_t* path)
{
    // Missing parent folders are created as well.
    const int result = SHCreateDirectoryExW(nullptr, path, nullptr);
    if (result == ERROR_SUCCESS)
    {
        return true;
    }
    // An existing folder counts as success, so callers can ask for one without checking first.
    if (result == ERROR_ALREADY_EXISTS)
    {
        LOGGER_WARNING(m_serviceProvider)("VistaWindowsLayer::createDirectory %ls alredy exists", path);
        return true;
    }
    const DWORD error = GetLastError();
    std::wstring message;
    // The result is not checked: if no text is found, the message stays empty and the error is
    // still logged.
    makeFormatMessage(error, message);
    LOGGER_ERROR(m_serviceProvider)
    ("VistaWindowsLayer::createDirectory invalid create dir '%ls' - '%ls'", path, message.c_str());
    return false;
}

bool VistaWindowsLayer::fileExists(const wchar_t* path)
{
    const size_t length = wcslen(path);
    // An empty path or a bare drive such as C: counts as existing without asking the system.
    // Testing the length first also keeps length - 1 from wrapping. The path must not be null.
    if (length == 0 || path[length - 1] == L':')
    {
        return true;
    }
    // Folders have attributes too, so they count as existing.
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Failure comes back as INVALID_HANDLE_VALUE, not null, so callers must compare with that.
HANDLE VistaWindowsLayer::createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition)
{
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

ATOM VistaWindowsLayer::registerClass(WNDPROC windowProcedure, int classExtra, int windowExtra,
                                      HINSTANCE instance, DWORD iconResourceId, HBRUSH background,
                                      const wchar_t* className)
{
    WNDCLASSW windowClass = {};
    // The two redraw flags repaint the whole client area when its size changes, and CS_OWNDC gives
    // each window a device context of its own, which keeps its settings between uses.
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.cbClsExtra = classExtra;
    windowClass.cbWndExtra = windowExtra;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(iconResourceId));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    // Zero means failure, for instance when the class name is already registered; createWindow_
    // tests for that.
    return RegisterClassW(&windowClass);
}

// Fails while a window of the class still exists, so destroy the windows first.
bool VistaWindowsLayer::unregisterClass(const wchar_t* className, HINSTANCE instance)
{
    return UnregisterClassW(className, instance) != FALSE;
}

HWND VistaWindowsLayer::createWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x,
                                     int y, int width, int height, HWND parent, HMENU menu,
                                     HINSTANCE instance, LPVOID parameter)
{
    return CreateWindowExW(0, className, title, style, x, y, width, height, parent, menu, instance,
                           parameter);
}

// Windows calls the window procedure before this returns, so the procedure can't yet rely on the
// returned handle being stored. The parameter reaches it as lpCreateParams.
HWND VistaWindowsLayer::createWindowEx(DWORD extendedStyle, const wchar_t* className, const wchar_t* title,
                                       DWORD style, int x, int y, int width, int height, HWND parent,
                                       HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    return CreateWindowExW(extendedStyle, className, title, style, x, y, width, height, parent, menu,
                           instance, parameter);
}

// Must be called on the thread that created the window; WM_DESTROY is handled before it returns.
bool VistaWindowsLayer::destroyWindow(HWND window)
{
    return DestroyWindow(window) != FALSE;
}

LONG VistaWindowsLayer::setWindowLong(HWND window, int index, LONG value)
{
    return SetWindowLongW(window, index, value);
}

LONG VistaWindowsLayer::getWindowLong(HWND window, int index)
{
    return GetWindowLongW(window, index);
}

// Pointers have to go through this pair: the LONG versions hold 32 bits and would cut a 64-bit
// address.
LONG_PTR VistaWindowsLayer::setWindowLongPtr(HWND window, int index, LONG_PTR value)
{
    return SetWindowLongPtrW(window, index, value);
}

LONG_PTR VistaWindowsLayer::getWindowLongPtr(HWND window, int index)
{
    return GetWindowLongPtrW(window, index);
}

LRESULT VistaWindowsLayer::defWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

bool VistaWindowsLayer::getCurrentDirectory(std::wstring& out)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, path);
    // A folder longer than the buffer answers the size it needs and writes nothing.
    if (length == 0 || length >= MAX_PATH)
    {
        return false;
    }
    // On success length excludes the terminating zero. The added backslash lets callers append a
    // file name directly; on failure out keeps its old content.
    out.assign(path, length);
    out += L'\\';
    return true;
}

// Doesn't wait: false means that no matching message is queued. Whether a found message stays in
// the queue depends on removeFlag.
bool VistaWindowsLayer::peekMessage(MSG& message, HWND window, UINT first, UINT last, UINT removeFlag)
{
    return PeekMessageW(&message, window, first, last, removeFlag) != FALSE;
}

LRESULT VistaWindowsLayer::dispatchMessage(const MSG& message)
{
    return DispatchMessageW(&message);
}

int VistaWindowsLayer::messageBox(HWND window, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return MessageBoxW(window, text, caption, type);
}

// The size counts characters, not bytes, and a null module means the executable itself. Windows
// reports a cut path with a length equal to size, hence the strict comparison.
bool VistaWindowsLayer::getModuleFileName(HMODULE module, wchar_t* buffer, DWORD size)
{
    const DWORD length = GetModuleFileNameW(module, buffer, size);
    // A path cut short to fit the buffer is no path.
    return length != 0 && length < size;
}

bool VistaWindowsLayer::makeFormatMessage(DWORD errorCode, std::wstring& out)
{
    LPWSTR text = nullptr;
    // Windows allocates the text and writes its address to text, which explains the cast. Inserts
    // are ignored because no arguments are supplied for placeholders such as %1.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
        errorCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
    {
        return false;
    }
    out.assign(text, length);
    // The text belongs to this method, so it is freed once out holds a copy.
    LocalFree(text);
    return true;
}

// Joins the parts as they are, without adding a separator, so the folder must bring its own.
bool VistaWindowsLayer::concatenateFilePath(const const_string& folder, const const_string& file,
                                            wchar_t* out, size_t size)
{
    const size_t folderSize = folder.size();
    const size_t fileSize = file.size();
    // The joined text is converted up to its first zero: a part holding a zero byte would name another
    // path than the one asked for.
    if (std::memchr(folder.c_str(), '\0', folderSize) != nullptr ||
        std::memchr(file.c_str(), '\0', fileSize) != nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("VistaWindowsLayer::concatenateFilePath refused path '%s%s' holding a zero byte", folder.c_str(),
         file.c_str());
        return false;
    }
    // Must precede the copies, since joined has room for 259 bytes and the zero. Bytes count, not
    // letters: 130 Cyrillic letters take 260 bytes and are refused.
    if (folderSize + fileSize > MaxJoinedPath)
    {
        return false;
    }
    char joined[MaxJoinedPath + 1];
    memcpy(joined, folder.c_str(), folderSize);
    memcpy(joined + folderSize, file.c_str(), fileSize);
    joined[folderSize + fileSize] = '\0';

    UnicodeServiceInterface* unicode = getService<UnicodeServiceInterface>(m_serviceProvider);
    if (unicode == nullptr)
    {
        return false;
    }
    // Converted up to and with the terminating zero: at most `size` characters and the zero.
    return unicode->utf8ToUnicode(joined, static_cast<size_t>(-1), out, size, nullptr);
}
} // namespace Ostrel
