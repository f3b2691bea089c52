// Error mode, the unhandled-exception filter over the fatal signals, crash files and the crash report that
// stands in for a minidump.

#include "Shims/Win32/KernelInternal.h"
#include "Shims/Win32/Win32Kernel.h"
#include "Shims/Win32/Win32Process.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
// Turns fatal signals into calls of a Windows-style exception filter and writes text crash
// reports. SetUnhandledExceptionFilter installs one handler for the fatal signals; on a crash it
// builds the exception records, calls the filter and then either resumes or lets the signal's
// default action end the process. A crash file is prepared ahead with Win32PrepareCrashFile,
// opened with Win32CreateCrashFile, filled by MiniDumpWriteDump and closed with
// Win32CloseCrashFile, so that path conversion is over before a crash. State that the handler
// reads is atomic because it cannot take a lock.
std::atomic<UINT> s_errorMode{0};
// Swapped by SetUnhandledExceptionFilter and read by the signal handler without the install mutex.
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> s_filter{nullptr};
// Zero when no crash is being handled, otherwise the id of the thread that is handling one. The id
// tells a fault inside the filter from a crash on a second thread.
std::atomic<int> s_crashing{0};

// The position of a signal here is also its position in s_previousActions.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Guards s_installed and s_previousActions, which the signal handler does not touch.
std::mutex s_installMutex;
bool s_installed = false;
struct sigaction s_previousActions[sizeof(FatalSignals) / sizeof(FatalSignals[0])];

// The alternate stack of the thread that installed the filter, so that a stack overflow can be reported.
constexpr size_t AlternateStackSize = 256 * 1024;
alignas(16) unsigned char s_alternateStack[AlternateStackSize];

// --- crash files ---------------------------------------------------------------------------------------

struct CrashFile
{
    // Already converted and null-terminated, so opening the file in a crash needs no string work
    // or allocation.
    char path[PATH_MAX];
    // -1 while the file is not open.
    std::atomic<int> descriptor{-1};
    // Set once and not cleared by closing, so a closed file can be created again through the same
    // handle.
    bool prepared = false;
};

// Slots are not given back, so this is the number of files that can be prepared in the life of the
// process; a fifth request fails.
constexpr size_t CrashFileSlots = 4;
CrashFile s_crashFiles[CrashFileSlots];
std::mutex s_crashFilesMutex;

// A crash file's handle is the address of its slot. It is compared and not followed, so any handle
// value may be passed in to ask whether it is one of these.
CrashFile* crashFileOf(HANDLE handle)
{
    for (CrashFile& file : s_crashFiles)
    {
        if (handle == static_cast<HANDLE>(&file))
        {
            return &file;
        }
    }
    return nullptr;
}

// --- async-signal-safe formatting ------------------------------------------------------------------------

// A line under construction in a fixed buffer; appends past the end are dropped.
class Line
{
public:
    // Stops at the end of the buffer without a terminator; readers go by size().
    Line& text(const char* value)
    {
        while (*value != '\0' && m_size < sizeof(m_buffer))
        {
            m_buffer[m_size++] = *value++;
        }
        return *this;
    }
    // Done by hand because the printf family is not async-signal-safe.
    Line& decimal(long long value)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose positive
        // value does not fit the signed type.
        unsigned long long magnitude =
            negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        // Digits come out lowest first, and a zero still yields one digit. For -42 the array holds
        // 2 then 4, and after the sign it is read backwards.
        do
        {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
        {
            text("-");
        }
        while (count > 0 && m_size < sizeof(m_buffer))
        {
            m_buffer[m_size++] = digits[--count];
        }
        return *this;
    }
    // Prints exactly `width` digits with leading zeros. Width 8 starts at shift 28, so 0xC0000005
    // becomes 0xc0000005; value bits above the width are not shown.
    Line& hex(unsigned long long value, int width)
    {
        static const char digits[] = "0123456789abcdef";
        text("0x");
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        {
            if (m_size < sizeof(m_buffer))
            {
                m_buffer[m_size++] = digits[(value >> shift) & 0xF];
            }
        }
        return *this;
    }
    const char* data() const { return m_buffer; }
    size_t size() const { return m_size; }

private:
    // Left uninitialised, since only the first m_size bytes are ever read.
    char m_buffer[256];
    size_t m_size = 0;
};

// Where the report goes: a descriptor (crash files, async-signal-safe) or a file handle.
class ReportSink
{
public:
    // A descriptor of 0 or more wins; the handle is used only when the descriptor is negative.
    ReportSink(int descriptor, HANDLE handle) : m_descriptor(descriptor), m_handle(handle) {}

    // Sends the whole line, going on after short writes. False means that part of the line may
    // already be out.
    bool write(const Line& line)
    {
        const char* data = line.data();
        size_t left = line.size();
        while (left != 0)
        {
            if (m_descriptor >= 0)
            {
                const ssize_t written = ::write(m_descriptor, data, left);
                // Interrupted before writing anything: the same bytes go again.
                if (written < 0 && errno == EINTR)
                {
                    continue;
                }
                if (written <= 0)
                {
                    return false;
                }
                data += written;
                left -= static_cast<size_t>(written);
            }
            else
            {
                DWORD written = 0;
                if (WriteFile(m_handle, data, static_cast<DWORD>(left), &written, nullptr) == FALSE)
                {
                    return false;
                }
                data += written;
                left -= written;
            }
        }
        return true;
    }
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
    HANDLE m_handle;
};

const char* signalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal";
    }
}

// The signal code matters for SIGFPE alone, where it separates integer and floating-point division
// by zero from the other arithmetic faults. SIGABRT and SIGSYS take the default.
DWORD exceptionCodeOf(int signal, int code)
{
    switch (signal)
    {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        if (code == FPE_INTDIV)
        {
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        }
        return code == FPE_FLTDIV ? EXCEPTION_FLT_DIVIDE_BY_ZERO : EXCEPTION_FLT_INVALID_OPERATION;
    case SIGTRAP:
        return EXCEPTION_BREAKPOINT;
    default:
        return STATUS_FATAL_APP_EXIT;
    }
}

// The program counter at the moment of the signal, taken from the saved registers. On other
// processors the result is null and the report shows an address of zeros.
void* instructionOf(const void* systemContext)
{
    if (systemContext == nullptr)
    {
        return nullptr;
    }
    const ucontext_t* context = static_cast<const ucontext_t*>(systemContext);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

// 1 for a write, 0 for a read, -1 when the system does not tell.
int accessOf(const void* systemContext)
{
#if defined(__x86_64__)
    if (systemContext != nullptr)
    {
        const ucontext_t* context = static_cast<const ucontext_t*>(systemContext);
        // Bit 1 of the x86 page-fault error code is set for a write: code 6 gives 1, code 4 gives
        // 0.
        return (context->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;
    }
#else
    (void)systemContext;
#endif
    return -1;
}

// Ends the process with the signal's default action: raised now, delivered when the handler returns (a
// fault would also come again at the faulting instruction).
void endWithSignal(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    // The default action must be in place before the raise, or the signal would come back to
    // crashHandler.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// Runs on the crashing thread. The first thread to claim s_crashing calls the filter; the process
// then resumes or ends according to the answer.
void crashHandler(int signal, siginfo_t* info, void* systemContext)
{
    // Restored only on the path that resumes, where the interrupted code may be about to read
    // errno.
    const int savedErrno = errno;
    const int thread = static_cast<int>(::syscall(SYS_gettid));
    int expected = 0;
    // On failure the exchange puts the id of the thread already in charge into `expected`, which
    // the next test uses.
    if (!s_crashing.compare_exchange_strong(expected, thread))
    {
        if (expected == thread)
        {
            // A fault inside the filter itself.
            endWithSignal(signal);
            return;
        }
        // Another thread is writing its report; it ends the process.
        for (;;)
        {
            // The length of one sleep is unimportant, as the loop has no exit. Keeping this thread
            // here stops it from running the filter a second time or going on past its own fault.
            struct timespec second = {1, 0};
            ::nanosleep(&second, nullptr);
        }
    }

    // Both records live on this stack frame, so the pointers given to the filter are valid only
    // during its call.
    EXCEPTION_RECORD record;
    std::memset(&record, 0, sizeof(record));
    CONTEXT context;
    std::memset(&context, 0, sizeof(context));
    const int code = info != nullptr ? info->si_code : 0;
    void* const address = info != nullptr ? info->si_addr : nullptr;

    record.ExceptionCode = exceptionCodeOf(signal, code);
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = instructionOf(systemContext);
    if (signal == SIGSEGV || signal == SIGBUS)
    {
        // Follows the Windows layout for access faults: first 1 for a write or 0 for a read, then
        // the address. An access that is not known (-1) is stored as 0.
        const int access = accessOf(systemContext);
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = access > 0 ? 1 : 0;
        record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(address);
    }
    // The raw signal data goes along in the context, from which writeReport prints the signal
    // line.
    context.Signal = signal;
    context.SignalCode = code;
    context.FaultAddress = address;
    context.SystemContext = systemContext;

    EXCEPTION_POINTERS pointers = {&record, &context};
    // Read once, so the null test and the call see the same filter even if another thread swaps it
    // in between. Without a filter the crash takes its default course.
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = s_filter.load();
    const LONG answer = filter != nullptr ? filter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (answer == EXCEPTION_CONTINUE_EXECUTION)
    {
        // Given up before returning, so that a later fault is handled as a new one. After a memory
        // fault the same instruction runs again, so the filter must have removed the cause.
        s_crashing.store(0);
        errno = savedErrno;
        return;
    }

    if ((s_errorMode.load() & SEM_NOGPFAULTERRORBOX) != 0)
    {
        // No system crash report: no core dump.
        struct rlimit none = {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    // s_crashing stays set from here on, which holds other crashing threads in their wait until
    // the process is gone.
    endWithSignal(signal);
}

void installAlternateStack()
{
    stack_t current;
    // The alternate stack can't be replaced while the thread is running on it, so a call from
    // inside the handler leaves it as it is.
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK) != 0)
    {
        return;
    }
    stack_t stack;
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof(s_alternateStack);
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

// The crash report: plain text lines, written with async-signal-safe calls only when `sink` is a
// descriptor.
bool writeReport(ReportSink& sink, DWORD processId, PMINIDUMP_EXCEPTION_INFORMATION exception)
{
    // Each write stands before `&& ok`, so it is tried even after an earlier one failed. The
    // report keeps as many lines as possible, and one failure still makes the result false.
    bool ok = sink.write(Line().text("Crash report\n"));
    ok = sink.write(Line().text("process ").decimal(processId).text("\n")) && ok;
    if (exception != nullptr)
    {
        ok = sink.write(Line().text("thread ").decimal(exception->ThreadId).text("\n")) && ok;
    }
    // The exception information, its pointers and either record may be missing. Their lines are
    // then left out, and the process line and back-trace remain.
    const EXCEPTION_POINTERS* pointers = exception != nullptr ? exception->ExceptionPointers : nullptr;
    if (pointers != nullptr && pointers->ContextRecord != nullptr)
    {
        const CONTEXT* context = pointers->ContextRecord;
        ok = sink.write(Line()
                            .text("signal ")
                            .decimal(context->Signal)
                            .text(" ")
                            .text(signalName(context->Signal))
                            .text(" code ")
                            .decimal(context->SignalCode)
                            .text("\n")) &&
             ok;
    }
    if (pointers != nullptr && pointers->ExceptionRecord != nullptr)
    {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        ok = sink.write(Line().text("exception ").hex(record->ExceptionCode, 8).text("\n")) && ok;
        ok = sink.write(Line()
                            .text("instruction ")
                            .hex(reinterpret_cast<uintptr_t>(record->ExceptionAddress), 16)
                            .text("\n")) &&
             ok;
        // Memory faults carry their address and direction in the record's parameters. Other
        // exceptions have none, so their address comes from the signal data in the context.
        if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
            record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR)
        {
            ok = sink.write(Line()
                                .text("address ")
                                .hex(record->ExceptionInformation[1], 16)
                                .text(record->ExceptionInformation[0] != 0 ? " write\n" : " read\n")) &&
                 ok;
        }
        else if (pointers->ContextRecord != nullptr)
        {
            ok = sink.write(Line()
                                .text("address ")
                                .hex(reinterpret_cast<uintptr_t>(pointers->ContextRecord->FaultAddress), 16)
                                .text("\n")) &&
                 ok;
        }
    }

    ok = sink.write(Line().text("backtrace\n")) && ok;
    void* frames[64];
    // Frames are those of the thread making the report, up to 64.
    const int count = ::backtrace(frames, 64);
    // backtrace_symbols_fd returns nothing, so a failure while it writes does not show in the
    // result.
    if (sink.descriptor() >= 0)
    {
        // Writes straight to the descriptor without allocating.
        ::backtrace_symbols_fd(frames, count, sink.descriptor());
    }
    else
    {
        // A file handle gets bare addresses with their frame numbers, without symbol names.
        for (int index = 0; index < count; ++index)
        {
            ok = sink.write(Line()
                                .text("#")
                                .decimal(index)
                                .text(" ")
                                .hex(reinterpret_cast<uintptr_t>(frames[index]), 16)
                                .text("\n")) &&
                 ok;
        }
    }
    return ok;
}
} // namespace

UINT SetErrorMode(UINT mode)
{
    // Exchanged in one step, so two threads setting the mode each get the value they really
    // replaced.
    return s_errorMode.exchange(mode);
}

UINT GetErrorMode()
{
    return s_errorMode.load();
}

// Swaps the filter and returns the earlier one. Setting A from null installs the handlers,
// changing A to B only swaps the pointer, and going back to null restores the earlier signal
// actions.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    Win32RegisterProcessSymbols();
    // The first back-trace loads the unwinder, which allocates: done here, not in a crash.
    void* frames[4];
    ::backtrace(frames, 4);
    // Comes before the handlers are installed, because they ask to run on this stack.
    installAlternateStack();

    std::lock_guard<std::mutex> lock(s_installMutex);
    // Stored before the handlers go in, so that the first signal caught already finds its filter.
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = s_filter.exchange(filter);
    constexpr size_t Count = sizeof(FatalSignals) / sizeof(FatalSignals[0]);
    // Installing a second time would save crashHandler as its own predecessor and lose the actions
    // to be restored.
    if (filter != nullptr && !s_installed)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        sigemptyset(&action.sa_mask);
        action.sa_sigaction = &crashHandler;
        // SA_ONSTACK lets the handler run when the normal stack is used up; SA_SIGINFO brings the
        // fault address and the saved registers.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        for (size_t index = 0; index != Count; ++index)
        {
            ::sigaction(FatalSignals[index], &action, &s_previousActions[index]);
        }
        s_installed = true;
    }
    else if (filter == nullptr && s_installed)
    {
        // The handlers there were before come back.
        for (size_t index = 0; index != Count; ++index)
        {
            ::sigaction(FatalSignals[index], &s_previousActions[index], nullptr);
        }
        s_installed = false;
    }
    return previous;
}

BOOL MiniDumpWriteDump(HANDLE /*process*/, DWORD processId, HANDLE file, MINIDUMP_TYPE /*type*/,
                       PMINIDUMP_EXCEPTION_INFORMATION exception,
                       PMINIDUMP_USER_STREAM_INFORMATION /*userStream*/,
                       PMINIDUMP_CALLBACK_INFORMATION /*callback*/)
{
    // Stays -1 for an ordinary file handle, which makes the sink use WriteFile.
    int descriptor = -1;
    if (CrashFile* crashFile = crashFileOf(file))
    {
        descriptor = crashFile->descriptor.load();
        // The slot is known, but its file has not been created or is closed again.
        if (descriptor < 0)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    else if (file == nullptr || file == INVALID_HANDLE_VALUE)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ReportSink sink(descriptor, file);
    return writeReport(sink, processId, exception) ? TRUE : FALSE;
}

HANDLE Win32PrepareCrashFile(LPCWSTR path)
{
    std::string native;
    // The length must stay below PATH_MAX to leave room for the terminating null in the slot.
    if (path == nullptr || !Win32Detail::nativePath(path, native) || native.size() >= PATH_MAX)
    {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // Keeps two threads from taking the same free slot. Creating and closing take no lock, so the
    // filter can call them during a crash.
    std::lock_guard<std::mutex> lock(s_crashFilesMutex);
    for (CrashFile& file : s_crashFiles)
    {
        if (!file.prepared)
        {
            // The extra byte copies the terminating null.
            std::memcpy(file.path, native.c_str(), native.size() + 1);
            file.prepared = true;
            return static_cast<HANDLE>(&file);
        }
    }
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
}

// Opens the path stored earlier. It may be called again for the same handle, which empties the
// file and starts over.
BOOL Win32CreateCrashFile(HANDLE handle)
{
    CrashFile* file = crashFileOf(handle);
    if (file == nullptr || !file->prepared)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // O_TRUNC discards an older report at this path, and mode 0600 lets only the owner read a
    // newly created one.
    const int descriptor = ::open(file->path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        return FALSE;
    }
    // The new descriptor is put in place before the old one is closed, so the slot at no time
    // holds a number that has been closed.
    const int previous = file->descriptor.exchange(descriptor);
    if (previous >= 0)
    {
        ::close(previous);
    }
    return TRUE;
}

BOOL Win32CloseCrashFile(HANDLE handle)
{
    CrashFile* file = crashFileOf(handle);
    if (file == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Taking the descriptor and marking the slot closed is one step, so of two simultaneous calls
    // only one closes it and the other fails.
    const int descriptor = file->descriptor.exchange(-1);
    if (descriptor < 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ::close(descriptor);
    return TRUE;
}

void Win32RegisterProcessSymbols()
{
    // Registration is asked for at start-up and again by SetUnhandledExceptionFilter, and the flag
    // lets it happen once. As a local static it can be used during the construction of other
    // files' static objects.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       Win32RegisterSystemSymbol(L"Kernel32.dll", "AttachConsole", &AttachConsole);
                       Win32RegisterSystemSymbol(L"dbghelp.dll", "MiniDumpWriteDump", &MiniDumpWriteDump);
                   });
}
