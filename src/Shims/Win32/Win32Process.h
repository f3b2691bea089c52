#pragma once

// The process half of the Win32 subset (kernel32, dbghelp and the C run-time's descriptor calls): the
// console, console control events, named mutexes, the process error mode and the unhandled-exception
// filter. Built on POSIX.
//
// Console: a process has a console when it attached to its parent's (the terminal it was started from) or
// allocated one. There are no console windows here: an allocated console writes where the standard
// output already goes. Text attributes are one value per console; while the standard output is a
// terminal, setting them writes the matching ANSI colour sequence to it, otherwise they are only kept.
//
// Named mutexes: a lock file per name under $XDG_RUNTIME_DIR (when set to an absolute path) or /tmp, held
// with flock for as long as a handle to it is open in any process, so the name is taken exactly while some
// process holds a handle, as with the system's named objects.
//
// Unhandled exceptions: the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) run
// the filter on an alternate signal stack with an exception record built from the signal. Inside the
// filter only async-signal-safe work is allowed: no allocation, no locks, no stdio.

#include "Shims/Win32/Win32Base.h"

// --- console -----------------------------------------------------------------------------------------------

#define ATTACH_PARENT_PROCESS (static_cast<DWORD>(-1))

#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

#define FOREGROUND_BLUE 0x0001
#define FOREGROUND_GREEN 0x0002
#define FOREGROUND_RED 0x0004
#define FOREGROUND_INTENSITY 0x0008
#define BACKGROUND_BLUE 0x0010
#define BACKGROUND_GREEN 0x0020
#define BACKGROUND_RED 0x0040
#define BACKGROUND_INTENSITY 0x0080

struct COORD
{
    SHORT X;
    SHORT Y;
};

struct SMALL_RECT
{
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};

struct CONSOLE_SCREEN_BUFFER_INFO
{
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};
using PCONSOLE_SCREEN_BUFFER_INFO = CONSOLE_SCREEN_BUFFER_INFO*;

// Attaches to the parent's console: succeeds when one of the standard descriptors is a terminal. FALSE with
// ERROR_ACCESS_DENIED when the process has a console already, ERROR_INVALID_HANDLE when the parent has
// none. Only ATTACH_PARENT_PROCESS is supported (other ids: ERROR_INVALID_PARAMETER). Also the
// "AttachConsole" entry of the built-in "Kernel32.dll".
BOOL AttachConsole(DWORD processId);
// A console of the process's own (FALSE with ERROR_ACCESS_DENIED when it has one already).
BOOL AllocConsole();
// Leaves the console; the attributes go back to the console's first ones first.
BOOL FreeConsole();

// The handles of the standard descriptors 0, 1 and 2 (the same handle on every call; closing one closes
// nothing underneath), INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER for another number.
HANDLE GetStdHandle(DWORD which);
// Console calls on the standard output or error handle of a process with a console; FALSE with
// ERROR_INVALID_HANDLE otherwise. The buffer starts 80 wide (the terminal's width when the standard output
// is one) and 25 high, with the attributes FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE.
BOOL GetConsoleScreenBufferInfo(HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO info);
BOOL SetConsoleScreenBufferSize(HANDLE console, COORD size);
BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes);

// The C run-time's descriptor calls the console set-up uses.
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
// A new descriptor on a handle of GetStdHandle (a duplicate of the standard descriptor), -1 otherwise.
int _open_osfhandle(intptr_t handle, int flags);
// The handle of one of the standard descriptors 0, 1, 2; -1 for another.
intptr_t _get_osfhandle(int descriptor);

// --- console control events --------------------------------------------------------------------------------

// Ctrl-C in a terminal (SIGINT) is CTRL_C_EVENT; a request to end the process (SIGTERM) is CTRL_CLOSE_EVENT.
#define CTRL_C_EVENT 0
#define CTRL_BREAK_EVENT 1
#define CTRL_CLOSE_EVENT 2

using PHANDLER_ROUTINE = BOOL (*)(DWORD controlType);

// Adds (or, with add FALSE, removes the last registration of) a routine that receives the console control
// events. The routines run the last added first until one answers TRUE; when none does, the handler the
// signal had before runs (the default action ends the process, as the system's default handler does).
// While any routine is registered the process takes SIGINT and SIGTERM itself (interrupted system calls
// are restarted); removing the last one puts back the handlers there were before. The system runs the
// routines in a thread of their own, here they run inside the signal handler: only async-signal-safe work
// is allowed (setting an atomic flag). A null routine (the system's "ignore Ctrl-C") is not supported:
// ERROR_INVALID_PARAMETER. At most eight routines (ERROR_NOT_ENOUGH_MEMORY); removing one that is not
// registered is ERROR_INVALID_PARAMETER.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE routine, BOOL add);

// --- processes ---------------------------------------------------------------------------------------------

DWORD GetCurrentProcessId();

// --- named mutexes -----------------------------------------------------------------------------------------

// A named mutex. The handle is answered whether the name was free or not; the last error tells them apart:
// ERROR_SUCCESS for a new one, ERROR_ALREADY_EXISTS when another handle (of this or another process) holds
// the name. Initial ownership and waiting are not supported (the engine only tests the name): an initial
// owner is ERROR_INVALID_PARAMETER. A null or empty name, or a lock file that cannot be opened, fails with
// a null handle. Close the handle with CloseHandle.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);

// --- error mode and unhandled exceptions -------------------------------------------------------------------

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

// Answers the previous mode. With SEM_NOGPFAULTERRORBOX a crash leaves no core dump (the system's own
// crash report here).
UINT SetErrorMode(UINT mode);
UINT GetErrorMode();

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

#define EXCEPTION_ACCESS_VIOLATION (static_cast<DWORD>(0xC0000005L))
#define EXCEPTION_IN_PAGE_ERROR (static_cast<DWORD>(0xC0000006L))
#define EXCEPTION_ILLEGAL_INSTRUCTION (static_cast<DWORD>(0xC000001DL))
#define EXCEPTION_INT_DIVIDE_BY_ZERO (static_cast<DWORD>(0xC0000094L))
#define EXCEPTION_FLT_DIVIDE_BY_ZERO (static_cast<DWORD>(0xC000008EL))
#define EXCEPTION_FLT_INVALID_OPERATION (static_cast<DWORD>(0xC0000090L))
#define EXCEPTION_BREAKPOINT (static_cast<DWORD>(0x80000003L))
#define STATUS_FATAL_APP_EXIT (static_cast<DWORD>(0x40000015L))
#define EXCEPTION_NONCONTINUABLE 0x1
#define EXCEPTION_MAXIMUM_PARAMETERS 15

struct EXCEPTION_RECORD
{
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;
    DWORD NumberParameters;
    // For an access violation: [0] 0 for a read, 1 for a write; [1] the address.
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD*;

// The processor state at the fault: here the signal and the system's own context record.
struct CONTEXT
{
    int Signal;
    int SignalCode;
    PVOID FaultAddress;
    PVOID SystemContext; // the ucontext_t of the signal
};
using PCONTEXT = CONTEXT*;

struct EXCEPTION_POINTERS
{
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;
using LPEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* pointers);

// Installs the filter for the fatal signals (a null filter puts back the handlers there were before) and
// answers the previous one. The filter's answer: EXCEPTION_CONTINUE_EXECUTION returns to the faulting code;
// EXCEPTION_EXECUTE_HANDLER and EXCEPTION_CONTINUE_SEARCH end the process with the signal. The alternate
// signal stack is set up for the calling thread.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// --- crash dumps (dbghelp) ---------------------------------------------------------------------------------

enum MINIDUMP_TYPE
{
    MiniDumpNormal = 0x00000000,
    MiniDumpWithDataSegs = 0x00000001,
    MiniDumpWithFullMemory = 0x00000002,
};

struct MINIDUMP_EXCEPTION_INFORMATION
{
    DWORD ThreadId;
    PEXCEPTION_POINTERS ExceptionPointers;
    BOOL ClientPointers;
};
using PMINIDUMP_EXCEPTION_INFORMATION = MINIDUMP_EXCEPTION_INFORMATION*;
struct MINIDUMP_USER_STREAM_INFORMATION;
struct MINIDUMP_CALLBACK_INFORMATION;
using PMINIDUMP_USER_STREAM_INFORMATION = MINIDUMP_USER_STREAM_INFORMATION*;
using PMINIDUMP_CALLBACK_INFORMATION = MINIDUMP_CALLBACK_INFORMATION*;

// Writes a crash report into the file: the process and thread, the signal, the exception code, the
// faulting instruction and address, and a back-trace of the calling thread. Async-signal-safe when the file
// is a crash file (below), so it may run inside the filter; other files are written with WriteFile. Also the
// "MiniDumpWriteDump" entry of the built-in "dbghelp.dll".
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception,
                       PMINIDUMP_USER_STREAM_INFORMATION userStream, PMINIDUMP_CALLBACK_INFORMATION callback);

using MINIDUMPWRITEDUMP = BOOL (*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                   PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Crash files: a file prepared outside the crash (the path converted, the slot taken) and created only when
// the crash happens, with async-signal-safe calls. The system has no such thing: its filter runs in an
// ordinary thread, ours inside a signal handler, where CreateFileW and CloseHandle may not be called.
//
// Takes one of a few process-wide slots for the path (backslashes become slashes); null when the path does
// not convert or no slot is free.
HANDLE Win32PrepareCrashFile(LPCWSTR path);
// Creates the file anew (CREATE_ALWAYS, write access); FALSE when it cannot be created.
BOOL Win32CreateCrashFile(HANDLE file);
// Closes the file created by Win32CreateCrashFile; the slot stays prepared.
BOOL Win32CloseCrashFile(HANDLE file);

// Registers "AttachConsole" in "Kernel32.dll" and "MiniDumpWriteDump" in "dbghelp.dll". The console and
// crash calls above register them too, so a program that uses them finds them by name.
void Win32RegisterProcessSymbols();
