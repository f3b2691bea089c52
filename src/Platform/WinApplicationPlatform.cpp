/*
 * Carries out what the engine asks of its host: window mode, cursor, paths, sizes, web addresses
 * and shell commands. Cursor positions and clip areas arrive in client coordinates and are turned
 * into screen coordinates once a window exists. Cursor names and web addresses are checked before
 * they become a file path or reach another program. The methods share the window handle, the
 * cursor map and the vsync flag with the start-up and the main loop, and several of them also
 * work, in part, before the window is created.
 */
#include "Platform/WinApplication.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Text/UnicodeService.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "Platform/FrameLimiter.h"
#include "Platform/WinTimer.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves the declaration of this variable to the program. The spawned opener gets the host's
// environment through it.
extern char** environ;

namespace Ostrel
{
namespace
{
std::string toUtf8(ServiceProviderInterface* provider, const std::wstring& text)
{
    std::string out;
    Helper::unicodeToUtf8(provider, text.c_str(), text.size(), out);
    return out;
}

// A cursor name from a script names a file under the cursor cache; it must stay inside it.
bool isSafeCursorName(const std::wstring& name)
{
    if (name.empty() == true)
    {
        return false;
    }
    // A wide null would end the path early in calls that take a C string, so the file used would
    // differ from the name checked here.
    if (name.find(L'\0') != std::wstring::npos)
    {
        return false;
    }
    if (name[0] == L'/' || name[0] == L'\\')
    {
        return false;
    }
    // Refuses drive prefixes such as "C:x", which do not begin with a slash and would pass the
    // test above.
    if (name.size() >= 2 && name[1] == L':')
    {
        return false;
    }
    std::wstring::size_type begin = 0;
    // Walks the segments between slashes of both kinds. For "a/../b" the segments are "a", ".."
    // and "b", and the second refuses the name; "a..b" is one segment and passes. The `<=` also
    // lets an empty last segment through, as in "a/", after which `begin` is past the end and the
    // loop stops.
    while (begin <= name.size())
    {
        std::wstring::size_type end = name.find_first_of(L"/\\", begin);
        if (end == std::wstring::npos)
        {
            end = name.size();
        }
        std::wstring segment = name.substr(begin, end - begin);
        if (segment == L".." || segment == L".")
        {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// Only web and mail addresses are handed to the desktop's opener, never anything with control characters.
bool isOpenableUrl(const std::wstring& url)
{
    for (wchar_t c : url)
    {
        if (c < 0x20 || c == 0x7F)
        {
            return false;
        }
    }
    std::wstring lower;
    for (wchar_t c : url)
    {
        lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0 ||
           lower.rfind(L"mailto:", 0) == 0;
}
} // namespace

// --- platform operations -----------------------------------------------------------------------------------

void WinApplication::setServiceProvider(ServiceProviderInterface*)
{
    // The host owns the registry it made.
}

ServiceProviderInterface* WinApplication::getServiceProvider() const
{
    return m_serviceProvider;
}

void WinApplication::stop()
{
    m_running = false;
    if (m_window != nullptr)
    {
        // The main loop ends at its next test of `m_running`. CloseWindow minimises the window in
        // Win32 and does not destroy it, so the handle remains valid for the rest of the pass.
        CloseWindow(m_window);
    }
}

void WinApplication::getDesktopResolution(Resolution& out) const
{
    // These metrics describe the primary monitor, whichever monitor the window is on.
    out = Resolution(static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
                     static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
}

const std::string& WinApplication::getCurrentPath() const
{
    // The text is converted again at each call into one mutable member, so the returned reference
    // shows the newest result and must not be kept across calls. A failed conversion gives an
    // empty string.
    if (Helper::unicodeToUtf8(m_serviceProvider, m_currentPath.c_str(), m_currentPath.size(),
                              m_currentPathUtf8) == false)
    {
        m_currentPathUtf8.clear();
    }
    return m_currentPathUtf8;
}

void WinApplication::minimizeWindow()
{
    if (m_window != nullptr)
    {
        ShowWindow(m_window, SW_MINIMIZE);
    }
}

void WinApplication::setCursorPosition(const gx::vec2f& position)
{
    // The position is relative to the client area. Without a window it is used as a screen
    // position unchanged.
    POINT point{static_cast<LONG>(position.x), static_cast<LONG>(position.y)};
    if (m_window != nullptr)
    {
        ClientToScreen(m_window, &point);
    }
    SetCursorPos(point.x, point.y);
}

TimerInterface* WinApplication::getTimer() const
{
    return m_timer;
}

void WinApplication::showKeyboard() {}

void WinApplication::hideKeyboard() {}

void WinApplication::notifyWindowModeChanged(const Resolution& resolution, bool fullscreen)
{
    LOGGER_WARNING(m_serviceProvider)
    ("WinApplication::notifyWindowModeChanged %d:%d %d", static_cast<int>(resolution.getWidth()),
     static_cast<int>(resolution.getHeight()), fullscreen == true ? 1 : 0);
    // The resolution is recorded even before there is a window; the style and position changes
    // need one and are skipped.
    m_windowResolution = resolution;
    RECT rect = calcWindowRect_(resolution, fullscreen);
    if (m_window == nullptr)
    {
        return;
    }

    LONG extendedStyle = m_windowsLayer->getWindowLong(m_window, GWL_EXSTYLE);
    if (fullscreen == true)
    {
        m_windowsLayer->setWindowLong(m_window, GWL_EXSTYLE, extendedStyle | WS_EX_TOPMOST);
        m_windowsLayer->setWindowLong(m_window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
        // Win32 changes the topmost state through this insert-after value, not through the style
        // bit alone. SWP_NOACTIVATE keeps a mode switch from taking the focus.
        SetWindowPos(m_window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE);
    }
    else
    {
        // Clears the topmost bit alone, so the other extended styles survive the switch back.
        m_windowsLayer->setWindowLong(m_window, GWL_EXSTYLE,
                                      extendedStyle & ~static_cast<LONG>(WS_EX_TOPMOST));
        m_windowsLayer->setWindowLong(m_window, GWL_STYLE, static_cast<LONG>(windowedStyle_() | WS_VISIBLE));
        SetWindowPos(m_window, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}

void WinApplication::setVSync(bool vsync)
{
    m_vsync = vsync;
    if (m_frameLimiter != nullptr)
    {
        // Vsync and the limiter are alternatives: running both would make a frame wait twice. The
        // limiter is null until start-up has created it.
        m_frameLimiter->setEnabled(vsync == false);
    }
}

void WinApplication::setCursorMode(bool mode)
{
    m_cursorMode = mode;
    HCURSOR arrow = m_cursor;
    if (arrow == nullptr || mode == true)
    {
        arrow = LoadCursorW(nullptr, IDC_ARROW);
    }
    // Turning the mode on puts back the system arrow, even if a custom icon was current. Turning
    // it off leaves null, and SetCursor with null removes the cursor from the screen.
    m_cursor = mode == true ? arrow : nullptr;
    SetCursor(m_cursor);
}

void WinApplication::notifyCursorIconSetup(const const_string& name, const void* data, size_t size)
{
    std::wstring wideName;
    if (Helper::utf8ToUnicode(m_serviceProvider, name.c_str(), name.size(), wideName) == false)
    {
        return;
    }

    // A known name is answered from the map and `data` is ignored, so sending new image data under
    // the same name doesn't replace the icon.
    auto found = m_cursors.find(wideName);
    if (found != m_cursors.end())
    {
        m_cursor = found->second;
        SetCursor(m_cursor);
        return;
    }

    // The length test refuses names with an embedded null byte: the narrow name would then be
    // longer than what strlen counts.
    if (isSafeCursorName(wideName) == false || name.size() != std::strlen(name.c_str()))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::notifyCursorIconSetup refused cursor name '%s'", name.c_str());
        return;
    }

    std::wstring folder = m_userPath + L"IconCache";
    m_windowsLayer->createDirectory(folder.c_str());

    std::wstring file = folder + L"\\" + wideName;
    std::wstring::size_type slash = file.find_last_of(L'/');
    std::wstring::size_type backslash = file.find_last_of(L'\\');
    std::wstring::size_type separator = slash == std::wstring::npos       ? backslash
                                        : backslash == std::wstring::npos ? slash
                                                                          : std::max(slash, backslash);
    if (separator != std::wstring::npos)
    {
        std::wstring parent = file.substr(0, separator);
        m_windowsLayer->createDirectory(parent.c_str());
    }

    std::string utf8File = toUtf8(m_serviceProvider, file);
    // fopen works on a POSIX path, where a backslash is an ordinary character, so the separators
    // are turned round. The wide path used below keeps its backslashes.
    for (char& c : utf8File)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    FILE* stream = std::fopen(utf8File.c_str(), "wb");
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::notifyCursorIconSetup can't create cursor cach file %ls", file.c_str());
        return;
    }
    if (size > 0 && data != nullptr)
    {
        std::fwrite(data, size, 1, stream);
    }
    std::fclose(stream);

    HCURSOR cursor = LoadCursorFromFileW(file.c_str());
    if (cursor == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::notifyCursorIconSetup errCode %d", static_cast<int>(GetLastError()));
        return;
    }
    // Stored only after it loaded, so a failed icon is tried again at the next request.
    m_cursors.emplace(wideName, cursor);
    m_cursor = cursor;
    SetCursor(m_cursor);
}

void WinApplication::setCursorClip(const Viewport& viewport)
{
    POINT begin{static_cast<LONG>(viewport.begin.x), static_cast<LONG>(viewport.begin.y)};
    POINT end{static_cast<LONG>(viewport.end.x), static_cast<LONG>(viewport.end.y)};
    if (m_window != nullptr)
    {
        ClientToScreen(m_window, &begin);
        ClientToScreen(m_window, &end);
    }
    m_clipRect = RECT{begin.x, begin.y, end.x, end.y};
    // Remembers whether the clip was really applied, along with its rectangle in screen
    // coordinates.
    m_clipCursor = ClipCursor(&m_clipRect) == TRUE ? 1 : 0;
}

void WinApplication::removeCursorClip()
{
    m_clipCursor = 0;
    ClipCursor(nullptr);
}

// This platform has no events of its own.
void WinApplication::onEvent(const const_string&, const TMapParams&) {}

size_t WinApplication::getShortPathName(const std::string& path, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
    {
        return 0;
    }
    std::wstring widePath;
    if (Helper::utf8ToUnicode(m_serviceProvider, path.c_str(), path.size(), widePath) == false)
    {
        return 0;
    }
    wchar_t shortPath[MAX_PATH] = {0};
    DWORD length = GetShortPathNameW(widePath.c_str(), shortPath, MAX_PATH);
    // On success the length excludes the terminator. A value of MAX_PATH or more is the size that
    // would have been needed, and the buffer then holds no usable path.
    if (length == 0 || length >= MAX_PATH)
    {
        return 0;
    }
    std::string utf8;
    if (Helper::unicodeToUtf8(m_serviceProvider, shortPath, length, utf8) == false)
    {
        return 0;
    }
    // One byte is kept for the terminator: a buffer of 8 takes at most 7 bytes of text. The
    // returned count leaves the terminator out.
    size_t count = std::min(utf8.size(), size - 1);
    std::memcpy(buffer, utf8.data(), count);
    buffer[count] = '\0';
    return count;
}

void WinApplication::getMaxClientResolution(Resolution& out) const
{
    RECT workArea{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame = workArea;
    // Treats the work area as a client area and grows it by the window frame; the growth on each
    // side is the border's thickness. With a work area of 1920 by 1040 and borders of 8, plus 31
    // at the top, the client size is 1920 - 16 = 1904 by 1040 - 39 = 1001.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    LONG width =
        (workArea.right - workArea.left) - ((workArea.left - frame.left) + (frame.right - workArea.right));
    LONG height =
        (workArea.bottom - workArea.top) - ((workArea.top - frame.top) + (frame.bottom - workArea.bottom));
    // A negative size would become a huge number in the unsigned cast, so it is raised to 0 first.
    out = Resolution(static_cast<uint32_t>(std::max<LONG>(width, 0)),
                     static_cast<uint32_t>(std::max<LONG>(height, 0)));
}

bool WinApplication::isDevelopmentMode() const
{
    return m_developmentMode;
}

bool WinApplication::openUrlInDefaultBrowser(const std::wstring& url)
{
    if (isOpenableUrl(url) == false)
    {
        LOGGER_WARNING(m_serviceProvider)("WinApplication::openUrlInDefaultBrowser %ls %d", url.c_str(), 0);
        return false;
    }
    std::string utf8Url = toUtf8(m_serviceProvider, url);
    char program[] = "xdg-open";
    // The argument array takes pointers to writable characters, so the address is copied with its
    // own terminator. It is passed as one argument and no shell reads it.
    std::vector<char> argument(utf8Url.begin(), utf8Url.end());
    argument.push_back('\0');
    char* argv[] = {program, argument.data(), nullptr};
    // Openers of earlier calls that have ended are reaped, so none is left behind as a zombie.
    for (auto it = m_openers.begin(); it != m_openers.end();)
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the opener still runs, and only then is it kept.
        // Its pid, or -1 on an error, removes the entry.
        it = waitpid(*it, &status, WNOHANG) == 0 ? it + 1 : m_openers.erase(it);
    }
    pid_t pid = 0;
    int result = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    // posix_spawnp returns an error number directly, and 0 means the process was created. The
    // result says nothing about whether the address was opened.
    bool started = result == 0;
    if (started == true)
    {
        m_openers.push_back(pid);
    }
    LOGGER_WARNING(m_serviceProvider)
    ("WinApplication::openUrlInDefaultBrowser %ls %d", url.c_str(), started == true ? 1 : 0);
    return started;
}

bool WinApplication::cmd(const std::wstring& command)
{
    std::string utf8Command = toUtf8(m_serviceProvider, command);
    // Runs the command through the shell and blocks the caller until it has ended.
    int result = std::system(utf8Command.c_str());
    if (result == 0)
    {
        return true;
    }
    int status = result;
    // system returns a wait status, not the exit code: a command that exits with 3 gives 768, from
    // which WEXITSTATUS takes 3. For -1 or a command ended by a signal the raw value is logged.
    if (result != -1 && WIFEXITED(result))
    {
        status = WEXITSTATUS(result);
    }
    LOGGER_ERROR(m_serviceProvider)("WinApplication::cmd: command:\n%ls\nerror: %d", command.c_str(), status);
    return false;
}
} // namespace Ostrel
