// Console control handlers: the process's interrupt and termination signals (SIGINT from Ctrl-C in a
// terminal, SIGTERM from the system or another process) reach the routines of SetConsoleCtrlHandler as the
// system's Ctrl-C and close events, the last added first; when no routine takes the event, the handler
// the signal had before runs, mostly the default action: the process ends, as with the system's default
// handler.

#include "Shims/Win32/Win32Kernel.h"
#include "Shims/Win32/Win32Process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace
{
// In the order of the previous handlers kept for them.
constexpr int ControlSignals[] = {SIGINT, SIGTERM};
constexpr int ControlSignalCount = sizeof(ControlSignals) / sizeof(ControlSignals[0]);
constexpr int MaxRoutines = 8;

// The routines in the order they were added. The signal handler reads them without a lock, so every slot
// is an atomic pointer; adding and removing take the mutex.
struct ControlState
{
    std::mutex mutex;
    std::atomic<PHANDLER_ROUTINE> routines[MaxRoutines] = {};
    int count = 0;
    struct sigaction previous[ControlSignalCount];
};

ControlState& state()
{
    static ControlState control;
    return control;
}

DWORD eventOf(int signal)
{
    return signal == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
}

void controlHandler(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    ControlState& control = state();
    for (int index = MaxRoutines - 1; index >= 0; --index)
    {
        PHANDLER_ROUTINE routine = control.routines[index].load(std::memory_order_acquire);
        if (routine != nullptr && routine(eventOf(signal)) != FALSE)
        {
            errno = savedErrno;
            return;
        }
    }
    // Nobody took it: the handler there was before ours, which is mostly the default action.
    const struct sigaction& previous = control.previous[signal == SIGINT ? 0 : 1];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
    {
        previous.sa_sigaction(signal, info, context);
    }
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
    {
        previous.sa_handler(signal);
    }
    else if (previous.sa_handler == SIG_DFL)
    {
        // The signal is blocked while this handler runs, so it arrives again, with the default action,
        // when the handler returns.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    }
    errno = savedErrno;
}

void installHandlers(ControlState& control)
{
    for (int index = 0; index != ControlSignalCount; ++index)
    {
        struct sigaction action = {};
        action.sa_sigaction = &controlHandler;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on: a routine only records the event.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        ::sigaction(ControlSignals[index], &action, &control.previous[index]);
    }
}

void restoreHandlers(ControlState& control)
{
    for (int index = 0; index != ControlSignalCount; ++index)
    {
        ::sigaction(ControlSignals[index], &control.previous[index], nullptr);
    }
}
} // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add)
{
    if (routine == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ControlState& control = state();
    std::lock_guard<std::mutex> lock(control.mutex);
    if (add != FALSE)
    {
        if (control.count == MaxRoutines)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        control.routines[control.count].store(routine, std::memory_order_release);
        if (++control.count == 1)
        {
            installHandlers(control);
        }
        return TRUE;
    }

    // The most recently added registration of the routine goes; the later ones move down one slot.
    for (int index = control.count - 1; index >= 0; --index)
    {
        if (control.routines[index].load(std::memory_order_relaxed) != routine)
        {
            continue;
        }
        for (int next = index + 1; next < control.count; ++next)
        {
            control.routines[next - 1].store(control.routines[next].load(std::memory_order_relaxed),
                                             std::memory_order_release);
        }
        control.routines[--control.count].store(nullptr, std::memory_order_release);
        if (control.count == 0)
        {
            restoreHandlers(control);
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
