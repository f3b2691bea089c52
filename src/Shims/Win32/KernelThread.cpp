// Threads, priorities, affinity, events, critical sections and Sleep of the kernel half, over pthreads.

#include "Shims/Win32/KernelInternal.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Implements Win32 threads, events and critical sections with pthreads and the standard condition
// variables. Threads and events are reference-counted objects behind handles: a call acquires the
// object, works under its mutex and releases it. A created thread publishes its kernel id before
// CreateThread returns, and priority and affinity calls use that id while holding the mutex that
// the thread needs in order to finish. The pseudo-handle of the current thread bypasses the handle
// lookup. Critical sections keep their mutex inside the caller's structure and must be initialized
// before use.
#define PSEUDO_CURRENT_THREAD (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)))

pid_t currentTid()
{
    // The kernel's id for this one thread, as setpriority and sched_setaffinity expect; a
    // pthread_t would not do.
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The level asked of the calling thread through its pseudo-handle, when it was not made by CreateThread.
thread_local int t_requestedPriority = THREAD_PRIORITY_NORMAL;

// A higher nice value means less processor time, so the scale runs opposite to the Win32 levels.
int niceOf(int priority)
{
    switch (priority)
    {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_NORMAL:
        return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

// The idle and time-critical levels lie apart from the consecutive range of lowest to highest, so
// they are tested separately.
bool validPriority(int priority)
{
    return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
           (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

// Gives a thread the nice value of a level. When the system refuses (raising a thread needs privileges
// here), the thread gets the nearest value it may have (the soft limit of RLIMIT_NICE allows down to
// 20 - limit) or keeps its own, and one line per level tells so on stderr.
void applyPriority(pid_t tid, int priority)
{
    const int wanted = niceOf(priority);
    // On Linux, PRIO_PROCESS with a thread id changes that thread alone, not the whole process.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted) == 0)
    {
        return;
    }
    // Kept now because the calls below overwrite errno, and the report needs the original reason.
    const int error = errno;
    // The thread no longer exists, so there is nothing to adjust or report.
    if (error == ESRCH)
    {
        return;
    }
    // Lowering the nice value below the current one is what needs the privilege: go as far as the soft
    // limit of RLIMIT_NICE allows (down to 20 - limit), never above the current value.
    errno = 0;
    // -1 is a legitimate nice value, so errno is cleared before the call and is the only sign of
    // failure.
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    bool applied = false;
    struct rlimit limit;
    if (errno == 0 && wanted < current && ::getrlimit(RLIMIT_NICE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY)
    {
        // With a limit of 25 the lowest allowed value is -5: a request for -10 from 0 then ends at
        // -5. A limit of 0 gives 20, which is no improvement, and the thread keeps its value.
        const int lowest = 20 - static_cast<int>(limit.rlim_cur);
        if (lowest > wanted && lowest < current)
        {
            applied = ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), lowest) == 0;
        }
    }

    static std::mutex reportMutex;
    static bool reported[32] = {};
    std::lock_guard<std::mutex> lock(reportMutex);
    // Adding 16 maps the levels to separate slots, for instance -15 to 1, 0 to 16 and 15 to 31;
    // the mask keeps the index inside the table. reportMutex guards the table and the output.
    bool& once = reported[(priority + 16) & 31];
    if (!once)
    {
        once = true;
        errno = 0;
        const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        fprintf(
            stderr,
            "Win32 layer: thread priority %d (nice %d) refused by the system (%s); the thread %s nice %d\n",
            priority, wanted, strerror(error), applied ? "runs at" : "stays at", now);
    }
}

// A thread made by CreateThread. It is kept alive by the creation reference, which passes to the
// handle, and by one held by the running thread, so either may go first.
class Win32Thread final : public Win32KernelObject
{
public:
    Win32Thread(LPTHREAD_START_ROUTINE routine, LPVOID parameter) : m_routine(routine), m_parameter(parameter)
    {
    }

    DWORD wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (milliseconds == INFINITE)
        {
            // Both the start and the end of the thread signal this condition variable, so the
            // predicate must separate them.
            m_changed.wait(lock, [this] { return m_finished; });
            return WAIT_OBJECT_0;
        }
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return m_finished; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }

    // Runs on the new thread.
    static void* start(void* argument)
    {
        Win32Thread* thread = static_cast<Win32Thread*>(argument);
        {
            std::lock_guard<std::mutex> lock(thread->m_mutex);
            // The id can only be learned on the new thread itself, so it is stored here and the
            // creator waits for m_started.
            thread->m_tid = currentTid();
            thread->m_started = true;
        }
        thread->m_changed.notify_all();
        // Lets calls through the pseudo-handle find this object. A plain pointer is enough because
        // the running thread holds a reference until after it is cleared.
        t_current = thread;
        const DWORD code = thread->m_routine(thread->m_parameter);
        t_current = nullptr;
        {
            // Taking the mutex here holds the thread back while setPriority or withLiveTid uses
            // its id, so the id cannot be reused under them.
            std::lock_guard<std::mutex> lock(thread->m_mutex);
            thread->m_exitCode = code;
            thread->m_finished = true;
        }
        thread->m_changed.notify_all();
        // Gives back the reference taken in CreateThread. The object may be gone afterwards, so
        // nothing may touch it below.
        thread->release();
        return nullptr;
    }

    // Until this returns m_tid may still be 0, which the priority and affinity system calls would
    // take as the calling thread.
    void waitStarted()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }

    DWORD tid()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<DWORD>(m_tid);
    }

    void setPriority(int priority)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored whether or not the system grants it, so GetThreadPriority returns the level asked
        // for; Win32GetAppliedThreadNice tells the real one.
        m_priority = priority;
        // Only while the thread runs: a finished thread's id may already belong to another thread.
        if (!m_finished)
        {
            applyPriority(m_tid, priority);
        }
    }

    int priority()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_priority;
    }

    // Runs `action(tid)` while the thread is known to be alive; false when it has finished.
    template <class Action> bool withLiveTid(Action action)
    {
        // The mutex is held during the action and is not recursive, so the action must not call
        // other locking methods of this thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished)
        {
            return false;
        }
        action(m_tid);
        return true;
    }

    DWORD exitCode()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished ? m_exitCode : static_cast<DWORD>(STILL_ACTIVE);
    }

    // Null on threads that CreateThread did not make, such as the main thread; those keep their
    // level in t_requestedPriority.
    static thread_local Win32Thread* t_current;

private:
    LPTHREAD_START_ROUTINE m_routine;
    LPVOID m_parameter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Written once by the new thread and kept after it ends, when the number may belong to another
    // thread. Check m_finished under m_mutex before passing it to the system.
    pid_t m_tid = 0;
    bool m_started = false;
    bool m_finished = false;
    DWORD m_exitCode = STILL_ACTIVE;
    int m_priority = THREAD_PRIORITY_NORMAL;
};

thread_local Win32Thread* Win32Thread::t_current = nullptr;

// A flag that waiters block on. A manual-reset event stays set until reset() and lets every waiter
// through; an auto-reset event lets one through and clears itself.
class Win32Event final : public Win32KernelObject
{
public:
    Win32Event(bool manual, bool signalled) : m_manual(manual), m_signalled(signalled) {}

    DWORD wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ready = [this] { return m_signalled; };
        if (milliseconds == INFINITE)
        {
            m_changed.wait(lock, ready);
        }
        else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        {
            return WAIT_TIMEOUT;
        }
        // Cleared under the same lock that saw the flag set, so two waiters cannot both consume
        // one signal.
        if (!m_manual)
        {
            m_signalled = false;
        }
        return WAIT_OBJECT_0;
    }

    void set()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The flag does not count: two calls to set() before a wait let only one waiter of an
            // auto-reset event through.
            m_signalled = true;
        }
        // An auto-reset signal can satisfy only one waiter, so waking the others would merely send
        // them back to sleep.
        if (m_manual)
        {
            m_changed.notify_all();
        }
        else
        {
            m_changed.notify_one();
        }
    }

    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_manual;
    bool m_signalled;
};

// Turns a handle into an object of the expected kind. On success the caller owns a reference and
// must release it; a handle of another kind gives null and ERROR_INVALID_HANDLE.
template <class T> T* acquireAs(HANDLE handle)
{
    Win32KernelObject* object = Win32AcquireHandle(handle);
    if (object == nullptr)
    {
        return nullptr;
    }
    if (T* typed = dynamic_cast<T*>(object))
    {
        return typed;
    }
    object->release();
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// The mutex is built inside the caller's structure, so the build must fail if it would not fit
// there.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque), "critical section storage");
static_assert(alignof(pthread_mutex_t) <= 8, "critical section alignment");

pthread_mutex_t* mutexOf(LPCRITICAL_SECTION section)
{
    // The mutex was created in raw storage by placement new, and std::launder gives a valid
    // pointer to it. InitializeCriticalSection must have run first.
    return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque));
}

// Bit n stands for processor n, so processors 0 and 2 give 5. Processors from 64 up have no bit
// and are left out.
uint64_t cpuMask(const cpu_set_t& set)
{
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
    {
        if (CPU_ISSET(cpu, &set))
        {
            mask |= uint64_t(1) << cpu;
        }
    }
    return mask;
}
} // namespace

// --- threads -----------------------------------------------------------------------------------------------

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*security*/, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD threadId)
{
    // Starting suspended is refused instead of ignored, because the routine would otherwise run
    // before the caller expects it.
    if (routine == nullptr || (flags & CREATE_SUSPENDED) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Win32Thread* thread = new Win32Thread(routine, parameter);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // No one joins the thread; its end is observed through the object's condition variable, and
    // the system reclaims its resources by itself.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0)
    {
        // Small requests are raised to 64 KiB, so 4096 becomes 65536. A size of 0 keeps the
        // default of the pthread library.
        const size_t minimum = 64 * 1024;
        pthread_attr_setstacksize(&attributes, stackSize < minimum ? minimum : stackSize);
    }
    // Must come before pthread_create, since a short routine may finish and release its reference
    // before that call returns here.
    thread->addRef(); // the running thread's reference
    pthread_t id;
    const int error = pthread_create(&id, &attributes, &Win32Thread::start, thread);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        // The thread never ran, so both its reference and the one from construction are given back
        // here.
        thread->release();
        thread->release();
        SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(error));
        return nullptr;
    }
    // Ensures the id is known before it is written to threadId and before a caller can use the
    // handle for priority or affinity.
    thread->waitStarted();
    if (threadId != nullptr)
    {
        *threadId = thread->tid();
    }
    return Win32MakeHandle(thread);
}

HANDLE GetCurrentThread()
{
    return PSEUDO_CURRENT_THREAD;
}

DWORD GetCurrentThreadId()
{
    // The same kernel id that CreateThread reports through threadId, so the two can be compared.
    return static_cast<DWORD>(currentTid());
}

HANDLE GetCurrentProcess()
{
    // A constant that stands for this process and is recognized by comparison in
    // GetProcessAffinityMask.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    if (exitCode == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Win32Thread* object = acquireAs<Win32Thread>(thread);
    if (object == nullptr)
    {
        return FALSE;
    }
    *exitCode = object->exitCode();
    object->release();
    return TRUE;
}

// Succeeds even when the system refuses the nice value; applyPriority then settles for less and
// reports it on stderr.
BOOL SetThreadPriority(HANDLE thread, int priority)
{
    if (!validPriority(priority))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (thread == PSEUDO_CURRENT_THREAD)
    {
        // A created thread keeps its level in its object, so other threads see it through a
        // handle. Other threads have no object and use a thread-local variable.
        if (Win32Thread::t_current != nullptr)
        {
            Win32Thread::t_current->setPriority(priority);
        }
        else
        {
            t_requestedPriority = priority;
            applyPriority(currentTid(), priority);
        }
        return TRUE;
    }
    Win32Thread* object = acquireAs<Win32Thread>(thread);
    if (object == nullptr)
    {
        return FALSE;
    }
    object->setPriority(priority);
    object->release();
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    if (thread == PSEUDO_CURRENT_THREAD)
    {
        return Win32Thread::t_current != nullptr ? Win32Thread::t_current->priority() : t_requestedPriority;
    }
    Win32Thread* object = acquireAs<Win32Thread>(thread);
    if (object == nullptr)
    {
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    const int priority = object->priority();
    object->release();
    return priority;
}

int Win32GetAppliedThreadNice(HANDLE thread)
{
    // Stays the result when the handle is wrong, the thread has finished or the system call fails.
    int nice = THREAD_PRIORITY_ERROR_RETURN;
    auto read = [&nice](pid_t tid)
    {
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        // Only errno separates a failure from a nice value of -1.
        if (errno == 0)
        {
            nice = value;
        }
    };
    if (thread == PSEUDO_CURRENT_THREAD)
    {
        read(currentTid());
        return nice;
    }
    Win32Thread* object = acquireAs<Win32Thread>(thread);
    if (object == nullptr)
    {
        return nice;
    }
    object->withLiveTid(read);
    object->release();
    return nice;
}

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask)
{
    if (mask == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Set by the lambda below and returned on success, as the function answers with the mask in
    // force before the change.
    DWORD_PTR previous = 0;
    bool done = false;
    auto apply = [&](pid_t tid)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        // The old mask is read before the new one is set; if that fails, nothing is changed.
        if (::sched_getaffinity(tid, sizeof(set), &set) != 0)
        {
            Win32Detail::setLastErrorFromErrno(errno);
            return;
        }
        previous = static_cast<DWORD_PTR>(cpuMask(set));
        cpu_set_t wanted;
        CPU_ZERO(&wanted);
        for (int cpu = 0; cpu < 64; ++cpu)
        {
            // A mask of 5 selects processors 0 and 2.
            if ((static_cast<uint64_t>(mask) >> cpu) & 1)
            {
                CPU_SET(cpu, &wanted);
            }
        }
        if (::sched_setaffinity(tid, sizeof(wanted), &wanted) != 0)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            previous = 0;
            return;
        }
        done = true;
    };
    if (thread == PSEUDO_CURRENT_THREAD)
    {
        apply(currentTid());
    }
    else
    {
        Win32Thread* object = acquireAs<Win32Thread>(thread);
        if (object == nullptr)
        {
            return 0;
        }
        // A finished thread is skipped, which leaves done false and makes the function return 0.
        object->withLiveTid(apply);
        object->release();
    }
    return done ? previous : 0;
}

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask)
{
    if (process != GetCurrentProcess() || processMask == nullptr || systemMask == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // The process id is also the id of the main thread, so this reads the main thread's mask.
    if (::sched_getaffinity(::getpid(), sizeof(set), &set) != 0)
    {
        Win32Detail::setLastErrorFromErrno(errno);
        return FALSE;
    }
    *processMask = static_cast<DWORD_PTR>(cpuMask(set));
    // With 8 configured processors the system mask is 0xFF. From 64 up all bits are set directly,
    // because shifting a 64-bit value by 64 is undefined. An unknown count is taken as 1.
    long count = ::sysconf(_SC_NPROCESSORS_CONF);
    if (count <= 0)
    {
        count = 1;
    }
    *systemMask = count >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << count) - 1;
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    // A zero sleep gives up the rest of the turn without setting a timer.
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE)
    {
        // pause() returns after a handled signal, so the loop is what makes the sleep endless.
        for (;;)
        {
            ::pause();
        }
    }
    struct timespec remaining;
    remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
    // 1500 ms become 1 second and 500000000 nanoseconds, which keeps the nanosecond part below one
    // second as nanosleep requires.
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // An interrupted call writes back the time left, so repeated signals do not restart the full
    // interval.
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

// --- events ------------------------------------------------------------------------------------------------

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES /*security*/, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    // Events exist only inside this process, so a name, which would share one with others, is
    // refused.
    if (name != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = Win32MakeHandle(new Win32Event(manualReset != FALSE, initialState != FALSE));
    // Callers commonly check the last error after creating an event to learn whether it already
    // existed; clearing it keeps an old error from misleading them.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SetEvent(HANDLE event)
{
    Win32Event* object = acquireAs<Win32Event>(event);
    if (object == nullptr)
    {
        return FALSE;
    }
    // The acquired reference keeps the event alive during the call even if another thread closes
    // the handle.
    object->set();
    object->release();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    Win32Event* object = acquireAs<Win32Event>(event);
    if (object == nullptr)
    {
        return FALSE;
    }
    // Affects later waits only; a waiter that has already returned is not called back.
    object->reset();
    object->release();
    return TRUE;
}

// --- critical sections -------------------------------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // A thread may enter a Win32 critical section it already owns; with a default mutex that
    // second entry could deadlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    // Begins the mutex's lifetime inside the caller's storage, so no memory is allocated. The
    // structure must not be moved or copied while in use.
    pthread_mutex_t* mutex = ::new (static_cast<void*>(section->opaque)) pthread_mutex_t;
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_lock(mutexOf(section));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    // The owning thread succeeds again and must leave once more. Any error, such as EBUSY when
    // another thread owns the section, gives FALSE.
    return pthread_mutex_trylock(mutexOf(section)) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    // Must be called by the owner, once for each successful entry, before another thread can get
    // in.
    pthread_mutex_unlock(mutexOf(section));
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    // No thread may own or await the section at this point. The storage itself stays with the
    // caller, who may initialize it again.
    pthread_mutex_destroy(mutexOf(section));
}
