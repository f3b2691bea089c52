#pragma once

// A fresh folder for a benchmark's files under the system's temporary folder ($TMPDIR, else /tmp),
// removed with its content on every way out of the program: when the object is destroyed, at the
// program's normal end (for an object that nothing destroys, a fixture made once and kept), and when a
// signal ends the program (Ctrl-C, kill, hang-up, a crash). The signals are taken only where they would
// end the program anyway (their action is the default one when the first folder is made): the handler
// removes the folders, puts the default action back and raises the signal again, so the program ends as
// it would have.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace Ostrel::Bench
{
namespace TempDirDetail
{
// The folders alive, in fixed storage that a signal handler can read without allocating.
constexpr int Slots = 32;
constexpr size_t PathCapacity = 4096;

struct Registry
{
    char paths[Slots][PathCapacity];
    std::atomic<bool> live[Slots];
    std::atomic<bool> installed;
};

inline Registry g_registry{};

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Removes a folder from a signal handler: only calls that are safe there (a fresh process that runs rm).
inline void removeFromHandler(const char* path)
{
    const pid_t child = _Fork();
    if (child == 0)
    {
        char program[] = "/bin/rm";
        char flags[] = "-rf";
        char end[] = "--";
        char* const argv[] = {program, flags, end, const_cast<char*>(path), nullptr};
        char* const envp[] = {nullptr};
        execve(program, argv, envp);
        _exit(127);
    }
    if (child > 0)
    {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
}

inline void onSignal(int signal)
{
    for (int slot = 0; slot != Slots; ++slot)
    {
        if (g_registry.live[slot].exchange(false))
        {
            removeFromHandler(g_registry.paths[slot]);
        }
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

inline void removeAll()
{
    for (int slot = 0; slot != Slots; ++slot)
    {
        if (g_registry.live[slot].exchange(false))
        {
            std::error_code ignored;
            std::filesystem::remove_all(g_registry.paths[slot], ignored);
        }
    }
}

inline void installOnce()
{
    if (g_registry.installed.exchange(true))
    {
        return;
    }
    std::atexit(&removeAll);
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : Signals)
    {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : Signals)
    {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
            previous.sa_handler == SIG_DFL)
        {
            sigaction(signal, &action, nullptr);
        }
    }
}

// A slot for the path, or -1 when every slot is taken (the folder is then removed by its owner only).
inline int registerPath(const std::string& path)
{
    if (path.size() >= PathCapacity)
    {
        return -1;
    }
    installOnce();
    for (int slot = 0; slot != Slots; ++slot)
    {
        if (!g_registry.live[slot].load())
        {
            std::memcpy(g_registry.paths[slot], path.c_str(), path.size() + 1);
            g_registry.live[slot].store(true);
            return slot;
        }
    }
    return -1;
}
} // namespace TempDirDetail

struct BenchTempDir
{
    BenchTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "enginehost-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
        {
            path = pattern;
            m_slot = TempDirDetail::registerPath(pattern);
        }
    }
    ~BenchTempDir()
    {
        if (m_slot >= 0 && !TempDirDetail::g_registry.live[m_slot].exchange(false))
        {
            // Already removed, at the program's end.
            return;
        }
        std::error_code error;
        if (!path.empty())
        {
            std::filesystem::remove_all(path, error);
        }
    }
    BenchTempDir(const BenchTempDir&) = delete;
    BenchTempDir& operator=(const BenchTempDir&) = delete;

    // Empty when no folder could be made.
    std::filesystem::path path;

private:
    int m_slot = -1;
};
} // namespace Ostrel::Bench
