/*
 * A worker thread turns a sleep period into ticks, and wait blocks the caller until the next one.
 * The thread reads the enabled flag and the period afresh on each round, so a change takes effect
 * after the current sleep. start comes before wait, which returns at once without a tick event;
 * stop joins the thread and is also run by the destructor.
 */
#include "Platform/FrameLimiter.h"

namespace Ostrel
{
FrameLimiter::FrameLimiter()
    : m_running(true), m_enabled(false), m_period(100.f), m_threadId(0), m_tickEvent(nullptr),
      m_stopEvent(nullptr), m_thread(nullptr)
{
}

FrameLimiter::~FrameLimiter()
{
    stop();
}

bool FrameLimiter::start()
{
    // Auto-reset and unsignalled: ticks that pass while the loop is busy collapse into one, so a
    // late frame goes on at once without a backlog.
    m_tickEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_tickEvent == nullptr || m_stopEvent == nullptr)
    {
        return false;
    }
    m_thread = CreateThread(nullptr, 0, &FrameLimiter::threadProc_, this, 0, &m_threadId);
    if (m_thread == nullptr)
    {
        return false;
    }
    SetThreadPriority(m_thread, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

DWORD WINAPI FrameLimiter::threadProc_(LPVOID parameter)
{
    FrameLimiter* limiter = static_cast<FrameLimiter*>(parameter);
    for (;;)
    {
        if (limiter->m_running.load() == false)
        {
            SetEvent(limiter->m_stopEvent);
            return 0;
        }
        if (limiter->m_enabled.load() == true)
        {
            float period = limiter->m_period.load();
            // The fraction is cut off, so 16.7 sleeps 16 ms; a period below 1 becomes Sleep(0),
            // which only yields the time slice.
            Sleep(period > 0.f ? static_cast<DWORD>(period) : 0);
            SetEvent(limiter->m_tickEvent);
        }
        else
        {
            Sleep(1000);
        }
    }
}

void FrameLimiter::stop()
{
    if (m_tickEvent == nullptr || m_stopEvent == nullptr || m_thread == nullptr)
    {
        // A half-made limiter: close what exists (no thread runs).
        if (m_tickEvent != nullptr)
        {
            CloseHandle(m_tickEvent);
            m_tickEvent = nullptr;
        }
        if (m_stopEvent != nullptr)
        {
            CloseHandle(m_stopEvent);
            m_stopEvent = nullptr;
        }
        return;
    }
    m_running.store(false);
    WaitForSingleObject(m_stopEvent, INFINITE);
    // The thread sets the stop event while it is still running; waiting for its end ensures that
    // it no longer uses the events when they are closed.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_tickEvent);
    CloseHandle(m_stopEvent);
    CloseHandle(m_thread);
    m_tickEvent = nullptr;
    m_stopEvent = nullptr;
    m_thread = nullptr;
}

void FrameLimiter::setEnabled(bool enabled)
{
    m_enabled.store(enabled);
}

void FrameLimiter::setPeriod(float milliseconds)
{
    m_period.store(milliseconds);
}

void FrameLimiter::wait()
{
    if (m_enabled.load() == true && m_tickEvent != nullptr)
    {
        WaitForSingleObject(m_tickEvent, INFINITE);
    }
}
} // namespace Ostrel
