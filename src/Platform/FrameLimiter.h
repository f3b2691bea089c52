#pragma once

#include "Shims/Win32/Windows.h"

#include <atomic>
#include <cstdint>

namespace Ostrel
{
// Paces the main loop: a thread at time-critical priority sleeps its period (whole milliseconds) and
// then signals an auto-reset event on which the loop waits. While disabled it sleeps a second at a time.
// The flags and the period are shared with the thread without a lock, each as one atomic value.
class FrameLimiter
{
public:
    FrameLimiter();
    ~FrameLimiter();

    FrameLimiter(const FrameLimiter&) = delete;
    FrameLimiter& operator=(const FrameLimiter&) = delete;

    // Creates the two events and the thread; false when one of them cannot be made.
    bool start();
    // Ends the thread and closes the handles; does nothing when they were never all made. Takes up to
    // one sleep of the thread.
    void stop();
    void setEnabled(bool enabled);
    void setPeriod(float milliseconds);
    // Waits for the next tick while enabled; returns at once otherwise.
    void wait();

    bool isEnabled() const { return m_enabled.load(); }
    float getPeriod() const { return m_period.load(); }

private:
    static DWORD WINAPI threadProc_(LPVOID parameter);

    std::atomic<bool> m_running;
    std::atomic<bool> m_enabled;
    std::atomic<float> m_period;
    DWORD m_threadId;
    HANDLE m_tickEvent;
    HANDLE m_stopEvent;
    HANDLE m_thread;
};
} // namespace Ostrel
