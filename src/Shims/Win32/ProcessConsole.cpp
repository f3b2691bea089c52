// The console of the process half: attaching to the parent's terminal or making a console of the
// process's own, the standard handles, the screen buffer and text attributes as ANSI colours.

#include "Shims/Win32/Win32Kernel.h"
#include "Shims/Win32/Win32Process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
// Keeps one process-wide picture of a console over the three standard descriptors and answers the
// console calls from it. AttachConsole or AllocConsole marks the console present. Until one of
// them succeeds, and again after FreeConsole, the buffer and attribute calls fail with
// ERROR_INVALID_HANDLE. GetStdHandle works without a console and hands out cached handle objects,
// which the other calls turn back into descriptor numbers. The shared state is read and changed
// under one mutex, and colour changes go to standard output as escape sequences while that mutex
// is held.
constexpr WORD DefaultAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// The handle of one standard descriptor. Closing it closes nothing underneath.
class StdHandle final : public Win32KernelObject
{
public:
    explicit StdHandle(int descriptor) : m_descriptor(descriptor) {}
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

struct ConsoleState
{
    // Guards the fields below. It is not recursive, so helpers called with it held, such as
    // showAttributes, must not take it again.
    std::mutex mutex;
    // Indexed by descriptor number (0, 1, 2) and filled by GetStdHandle on first request.
    HANDLE handles[3] = {nullptr, nullptr, nullptr};
    bool present = false;
    bool allocated = false;
    WORD attributes = DefaultAttributes;
    // Columns and rows as reported to callers. Setting it changes this record and leaves the
    // terminal's real size alone.
    COORD size = {80, 25};
};

ConsoleState& state()
{
    // Built on first use, so a call made while other static objects are still being constructed
    // finds a ready state.
    static ConsoleState console;
    return console;
}

// The standard descriptor behind a handle of GetStdHandle, or -1.
int descriptorOf(HANDLE handle)
{
    // A successful acquire takes a reference that must be released on the way out.
    Win32KernelObject* object = Win32AcquireHandle(handle);
    if (object == nullptr)
    {
        return -1;
    }
    // The handle may belong to another kind of kernel object. The cast then yields null and the
    // answer is -1.
    const StdHandle* std = dynamic_cast<const StdHandle*>(object);
    // The number is copied out before release, because the object may be gone afterwards.
    const int descriptor = std != nullptr ? std->descriptor() : -1;
    object->release();
    return descriptor;
}

// The ANSI sequence for console attributes: the console's first attributes are the terminal's own colours.
std::string sequenceOf(WORD attributes)
{
    // A full reset is used instead of code 37, because white on the terminal may differ from its
    // own default colour.
    if (attributes == DefaultAttributes)
    {
        return "\x1b[0m";
    }
    // Console colour bits are blue 1, green 2, red 4; ANSI numbers are red 1, green 2, blue 4.
    auto ansi = [](WORD bits)
    { return ((bits & 4) != 0 ? 1 : 0) | ((bits & 2) != 0 ? 2 : 0) | ((bits & 1) != 0 ? 4 : 0); };
    // The leading 0 resets first, so nothing of the earlier colours stays. Attributes 0x1F (blue
    // background, bright white text) give foreground bits 7, so 90 + 7 = 97, and background bits
    // 1, so 40 + 4 = 44: the sequence is ESC[0;97;44m.
    std::string sequence = "\x1b[0;";
    const int foreground = ansi(attributes & 0x7);
    sequence += std::to_string(((attributes & FOREGROUND_INTENSITY) != 0 ? 90 : 30) + foreground);
    const WORD background = static_cast<WORD>((attributes >> 4) & 0xF);
    // A background of 0 is left out, which keeps the terminal's own background instead of forcing
    // black.
    if (background != 0)
    {
        sequence += ";";
        sequence += std::to_string(((background & 8) != 0 ? 100 : 40) + ansi(background & 0x7));
    }
    sequence += "m";
    return sequence;
}

// Shows attributes on the terminal behind the standard output, where the console's text goes.
void showAttributes(WORD attributes)
{
    // With output sent to a file or pipe nothing is written, so escape codes don't end up in the
    // data. The caller's recorded attributes still change.
    if (::isatty(STDOUT_FILENO) != 1)
    {
        return;
    }
    // Text still in the run-time's buffer was written with the earlier attributes.
    std::fflush(stdout);
    // Written past stdio with the raw call, which is why the flush has to come first: the other
    // order would colour text printed earlier.
    const std::string sequence = sequenceOf(attributes);
    size_t done = 0;
    while (done < sequence.size())
    {
        const ssize_t written = ::write(STDOUT_FILENO, sequence.data() + done, sequence.size() - done);
        // A signal before any byte was written is not a failure; the same bytes are tried again.
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        // The colour is only decoration, so a failed write is dropped without telling the caller.
        if (written <= 0)
        {
            return;
        }
        // A short write moves the start forward, and the next round sends the rest of the
        // sequence.
        done += static_cast<size_t>(written);
    }
}

bool isConsoleOutput(HANDLE handle)
{
    const int descriptor = descriptorOf(handle);
    return descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO;
}

// The entry points that the engine looks up by name; the object that defines the console calls is linked
// whenever one of them is used, so registering here at start-up is enough.
struct ProcessSymbolRegistration
{
    ProcessSymbolRegistration() { Win32RegisterProcessSymbols(); }
} s_registration;
} // namespace

BOOL AttachConsole(DWORD processId)
{
    // Only the parent's terminal can be attached; a real process id is refused.
    if (processId != ATTACH_PARENT_PROCESS)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ConsoleState& console = state();
    std::lock_guard<std::mutex> lock(console.mutex);
    if (console.present)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // One terminal among the three descriptors is enough, so a process with redirected output can
    // still attach through its input or error stream.
    if (::isatty(STDIN_FILENO) != 1 && ::isatty(STDOUT_FILENO) != 1 && ::isatty(STDERR_FILENO) != 1)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    console.present = true;
    console.allocated = false;
    console.attributes = DefaultAttributes;
    struct winsize window = {};
    // This size stays when standard output is no terminal or reports zero columns. A terminal
    // reporting 120 columns and 0 rows gives 120 by 25.
    console.size = {80, 25};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col != 0)
    {
        console.size = {static_cast<SHORT>(window.ws_col),
                        static_cast<SHORT>(window.ws_row != 0 ? window.ws_row : 25)};
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL AllocConsole()
{
    ConsoleState& console = state();
    std::lock_guard<std::mutex> lock(console.mutex);
    if (console.present)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // No window or terminal is opened here: the console is just this record, and its text still
    // goes to the existing standard output.
    console.present = true;
    console.allocated = true;
    console.attributes = DefaultAttributes;
    console.size = {80, 25};
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL FreeConsole()
{
    ConsoleState& console = state();
    std::lock_guard<std::mutex> lock(console.mutex);
    if (!console.present)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Puts the terminal's own colours back before the console goes, or the shell would carry on in
    // the last colour set. Nothing is sent when they are already in force.
    if (console.attributes != DefaultAttributes)
    {
        showAttributes(DefaultAttributes);
    }
    console.present = false;
    console.allocated = false;
    console.attributes = DefaultAttributes;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE GetStdHandle(DWORD which)
{
    int descriptor = -1;
    switch (which)
    {
    case STD_INPUT_HANDLE:
        descriptor = STDIN_FILENO;
        break;
    case STD_OUTPUT_HANDLE:
        descriptor = STDOUT_FILENO;
        break;
    case STD_ERROR_HANDLE:
        descriptor = STDERR_FILENO;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ConsoleState& console = state();
    std::lock_guard<std::mutex> lock(console.mutex);
    // A reference into the table, so the handle made below is also what later calls find. The lock
    // keeps two threads from each making one for the same descriptor.
    HANDLE& handle = console.handles[descriptor];
    // A handle that was closed is made again.
    Win32KernelObject* object = handle != nullptr ? Win32AcquireHandle(handle) : nullptr;
    // The acquire was only a test that the handle is still open; its reference is given back at
    // once.
    if (object != nullptr)
    {
        object->release();
    }
    else
    {
        handle = Win32MakeHandle(new StdHandle(descriptor));
    }
    return handle;
}

BOOL GetConsoleScreenBufferInfo(HANDLE handle, PCONSOLE_SCREEN_BUFFER_INFO info)
{
    if (info == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Standard input and handles of other objects fail here. Output and error both pass, as they
    // share one console.
    const bool output = isConsoleOutput(handle);
    ConsoleState& console = state();
    std::lock_guard<std::mutex> lock(console.mutex);
    if (!output || !console.present)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *info = {};
    info->dwSize = console.size;
    info->wAttributes = console.attributes;
    // The window is at most 25 rows high and its edges are inclusive. A buffer of 80 by 300 gives
    // right 79 and bottom 24; one of 80 by 10 gives bottom 9.
    info->srWindow = {0, 0, static_cast<SHORT>(console.size.X - 1),
                      static_cast<SHORT>((console.size.Y < 25 ? console.size.Y : 25) - 1)};
    info->dwMaximumWindowSize = {console.size.X,
                                 static_cast<SHORT>(console.size.Y < 25 ? console.size.Y : 25)};
    return TRUE;
}

BOOL SetConsoleScreenBufferSize(HANDLE handle, COORD size)
{
    const bool output = isConsoleOutput(handle);
    ConsoleState& console = state();
    std::lock_guard<std::mutex> lock(console.mutex);
    if (!output || !console.present)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // COORD members are signed, so negative sizes are refused along with zero.
    if (size.X <= 0 || size.Y <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    console.size = size;
    return TRUE;
}

BOOL SetConsoleTextAttribute(HANDLE handle, WORD attributes)
{
    const bool output = isConsoleOutput(handle);
    ConsoleState& console = state();
    std::lock_guard<std::mutex> lock(console.mutex);
    if (!output || !console.present)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Repeating the current attributes costs neither a flush nor a write.
    if (attributes != console.attributes)
    {
        console.attributes = attributes;
        showAttributes(attributes);
    }
    return TRUE;
}

int _open_osfhandle(intptr_t handle, int /*flags*/)
{
    const int descriptor = descriptorOf(reinterpret_cast<HANDLE>(handle));
    if (descriptor < 0)
    {
        errno = EBADF;
        return -1;
    }
    // The caller gets a duplicate numbered 3 or higher, so closing it leaves the standard stream
    // open. A failed duplication returns -1 with errno set by fcntl.
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
}

intptr_t _get_osfhandle(int descriptor)
{
    // Only the three standard descriptors have handles here. Going through GetStdHandle returns
    // the same cached handle that other callers get.
    switch (descriptor)
    {
    case STDIN_FILENO:
        return reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
    case STDOUT_FILENO:
        return reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
    case STDERR_FILENO:
        return reinterpret_cast<intptr_t>(GetStdHandle(STD_ERROR_HANDLE));
    default:
        errno = EBADF;
        return -1;
    }
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}
