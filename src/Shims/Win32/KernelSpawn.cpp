// CreateProcessW of the kernel half, over posix_spawn.

#include "Shims/Win32/KernelInternal.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts a program from a Win32 command line and lets the caller wait for it and read its exit
// code through a handle. CreateProcessW splits the line into arguments, converts them to UTF-8,
// spawns the program and wraps its pid in a reference-counted object. A detached thread collects
// the exit status and publishes it under the object's mutex, where waiting and GetExitCodeProcess
// find it. The reaper holds its own reference, so the caller may close the handle while the
// program is still running.
extern char** environ;

using namespace Win32Detail;

namespace
{
// A started program. A reaper thread waits for it, so the program never stays a zombie however its
// handles are used.
class Win32Process final : public Win32KernelObject
{
public:
    explicit Win32Process(pid_t pid) : m_pid(pid) {}

    void startReaper()
    {
        // Taken before the thread exists, because the thread may finish and call release() before
        // this method returns.
        addRef(); // the reaper's reference
        std::thread(
            [this]
            {
                int status = 0;
                pid_t result;
                do
                {
                    // A signal can interrupt waitpid with EINTR before the program has ended, so
                    // only that error is retried.
                    result = ::waitpid(m_pid, &status, 0);
                } while (result < 0 && errno == EINTR);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // A normal exit gives its own status, and death by signal gives 128 plus the
                    // signal number: exit(3) gives 3, SIGKILL (9) gives 137. A failed waitpid
                    // leaves no usable status and reports 1.
                    m_exitCode = result < 0            ? 1u
                                 : WIFEXITED(status)   ? static_cast<DWORD>(WEXITSTATUS(status))
                                 : WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status))
                                                       : 1u;
                    m_finished = true;
                }
                m_changed.notify_all();
                // Must stay the last use of the object, since this may drop the final reference
                // and destroy the mutex and condition variable.
                release();
            })
            .detach();
    }

    DWORD wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // INFINITE has its own branch because as a plain number, 0xFFFFFFFF milliseconds, it would
        // time out after about 49.7 days.
        if (milliseconds == INFINITE)
        {
            m_changed.wait(lock, [this] { return m_finished; });
            return WAIT_OBJECT_0;
        }
        // The predicate guards against spurious wakeups and is tested first, so a finished program
        // answers at once and a timeout of 0 is a poll.
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return m_finished; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }

    // Until the reaper has stored a result the answer is STILL_ACTIVE, so a caller can poll
    // without blocking.
    DWORD exitCode()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished ? m_exitCode : static_cast<DWORD>(STILL_ACTIVE);
    }

private:
    // Fixed at construction and read by the reaper without the lock; m_finished and m_exitCode are
    // guarded by m_mutex.
    pid_t m_pid;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    DWORD m_exitCode = STILL_ACTIVE;
};

// The primary thread's handle: nothing to wait for or ask, only to close.
class Win32ProcessThread final : public Win32KernelObject
{
};

// Splits a command line as the C run-time does: blanks separate; "..." groups; 2n backslashes before a
// quote give n backslashes and the quote toggles grouping; 2n+1 give n backslashes and a literal quote;
// "" inside a group is a literal quote.
std::vector<std::wstring> splitCommandLine(const wchar_t* line)
{
    std::vector<std::wstring> arguments;
    if (line == nullptr)
    {
        return arguments;
    }
    const wchar_t* at = line;
    for (;;)
    {
        while (*at == L' ' || *at == L'\t')
        {
            ++at;
        }
        if (*at == L'\0')
        {
            break;
        }
        std::wstring argument;
        bool quoted = false;
        // A blank ends the argument only outside a group. An unclosed quote therefore runs to the
        // end of the line, and its text still becomes an argument.
        while (*at != L'\0' && (quoted || (*at != L' ' && *at != L'\t')))
        {
            if (*at == L'\\')
            {
                // Backslashes are counted as a run because their meaning depends on what follows:
                // in C:\dir\x they stay as they are, while a\"b becomes a"b.
                size_t backslashes = 0;
                while (*at == L'\\')
                {
                    ++backslashes;
                    ++at;
                }
                if (*at == L'"')
                {
                    argument.append(backslashes / 2, L'\\');
                    // With an even count the quote is left in place, and the next turn of the loop
                    // handles it as a grouping quote.
                    if (backslashes % 2 == 1)
                    {
                        argument.push_back(L'"');
                        ++at;
                    }
                }
                else
                {
                    argument.append(backslashes, L'\\');
                }
            }
            else if (*at == L'"')
            {
                // Reading at[1] stays within the string because at[0] is not the terminator.
                // "a""b" gives a"b, while a lone "" opens and closes a group and gives an empty
                // argument.
                if (quoted && at[1] == L'"')
                {
                    argument.push_back(L'"');
                    at += 2;
                }
                else
                {
                    quoted = !quoted;
                    ++at;
                }
            }
            else
            {
                argument.push_back(*at++);
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}
} // namespace

// Security attributes, handle inheritance, creation flags and the environment block are ignored;
// the program gets this process's environment. A working directory is refused instead of ignored,
// and at least one of applicationName and commandLine must be given.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES /*processAttributes*/,
                    LPSECURITY_ATTRIBUTES /*threadAttributes*/, BOOL /*inheritHandles*/,
                    DWORD /*creationFlags*/, LPVOID /*environment*/, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation)
{
    if (startupInfo == nullptr || processInformation == nullptr ||
        (applicationName == nullptr && commandLine == nullptr) || currentDirectory != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> arguments;
    for (const std::wstring& argument : splitCommandLine(commandLine))
    {
        std::string narrow;
        if (!wideToUtf8(argument.data(), argument.size(), narrow))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        arguments.push_back(narrow);
    }
    std::string program;
    const bool search = applicationName == nullptr;
    if (!search)
    {
        // nativePath sets the last error itself, so this only passes the failure on.
        if (!nativePath(applicationName, program))
        {
            return FALSE;
        }
    }
    else if (!arguments.empty())
    {
        program = arguments.front();
    }
    // Reached with a blank command line and no application name, or when the first argument is an
    // empty pair of quotes.
    if (program.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // A null or blank command line beside an application name still needs an argv[0], so the
    // program path takes that place.
    if (arguments.empty())
    {
        arguments.push_back(program);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
    {
        // These pointers refer into the strings of arguments, which must not be changed or resized
        // until the spawn call has returned.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // Without an application name the first argument is looked up in PATH if it has no slash; a
    // given name is used as a path. Both calls return the error number instead of setting errno.
    const int error = search ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                             : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
    {
        SetLastError(error == ENOENT || error == EACCES || error == ENOEXEC ? ERROR_FILE_NOT_FOUND
                                                                            : Win32ErrorFromErrno(error));
        return FALSE;
    }
    Win32Process* process = new Win32Process(pid);
    process->startReaper();
    processInformation->hProcess = Win32MakeHandle(process);
    processInformation->hThread = Win32MakeHandle(new Win32ProcessThread());
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    // On Linux the first thread of a process has the process's own id, so one number serves for
    // both.
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    if (exitCode == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Win32KernelObject* object = Win32AcquireHandle(process);
    if (object == nullptr)
    {
        return FALSE;
    }
    // Handles of other kinds, such as the one returned in hThread, fail this cast. The acquired
    // reference must be released on that path too.
    Win32Process* typed = dynamic_cast<Win32Process*>(object);
    if (typed == nullptr)
    {
        object->release();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = typed->exitCode();
    object->release();
    return TRUE;
}
