#pragma once

// The kernel half of the Win32 subset (kernel32, shell32, ole32): files and folders, file mapping,
// threads, events, critical sections, clocks, text conversion, error texts, the module path, the current
// folder, special folders and dynamic libraries. Built on POSIX.
//
// Paths: every `\` in a path handed to these functions becomes `/` before POSIX sees it. Paths answered by
// them (module file name, current folder, special folders) are native, with `/` separators.
// Wide text: wchar_t is 32 bits here, so wide text is UTF-32.

#include "Shims/Win32/Win32Base.h"

#include <atomic>
#include <string>

// --- errors ------------------------------------------------------------------------------------------------

#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_FILE_INVALID 1006L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_MAPPED_ALIGNMENT 1132L
#define ERROR_TIMEOUT 1460L

DWORD GetLastError();
void SetLastError(DWORD error);

// The Win32 error code that stands for a POSIX errno value.
DWORD Win32ErrorFromErrno(int error);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))

// The system's text of a message id, ended by "\r\n" as the system's texts are. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a `LPWSTR*` that receives a LocalAlloc'ed text
// (free it with LocalFree) and `size` is the least number of characters to allocate. Answers the number
// of characters stored without the terminating zero, 0 on failure (ERROR_MR_MID_NOT_FOUND for an
// unknown id). Only FORMAT_MESSAGE_FROM_SYSTEM texts are known; inserts are never expanded.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, void* arguments);

using HLOCAL = void*;
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

// --- handles -----------------------------------------------------------------------------------------------

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF

// The kernel object behind a HANDLE. Every half of the layer derives its waitable or closable objects from
// it, so that CloseHandle and WaitForSingleObject work on all of them. Objects are reference counted: the
// handle holds one reference, and so does whoever is inside a call on the object (a wait, a running
// thread), so closing a handle never frees an object still in use.
class Win32KernelObject
{
public:
    Win32KernelObject() = default;
    Win32KernelObject(const Win32KernelObject&) = delete;
    Win32KernelObject& operator=(const Win32KernelObject&) = delete;

    void addRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            delete this;
        }
    }

    // WAIT_OBJECT_0 when signalled within the time, WAIT_TIMEOUT otherwise; WAIT_FAILED (with the last
    // error set) for objects that cannot be waited for.
    virtual DWORD wait(DWORD milliseconds);

protected:
    virtual ~Win32KernelObject() = default;

private:
    std::atomic<int> m_references{1};
};

// Makes a handle for an object, taking over the reference the caller holds.
HANDLE Win32MakeHandle(Win32KernelObject* object);
// The object of a live handle with one more reference (release it when done), or null with
// ERROR_INVALID_HANDLE set.
Win32KernelObject* Win32AcquireHandle(HANDLE handle);

// Closes a handle: FALSE with ERROR_INVALID_HANDLE for a null, invalid or already closed handle.
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// --- files -------------------------------------------------------------------------------------------------

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

#define INVALID_FILE_SIZE (static_cast<DWORD>(0xFFFFFFFF))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define MAXDWORD 0xFFFFFFFFu

struct OVERLAPPED
{
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// Opens or creates a regular file. Folders and other non-regular files are refused with
// ERROR_ACCESS_DENIED, as the system does for a folder. Share modes, attributes and the template are not
// used. CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with ERROR_ALREADY_EXISTS set.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Reads until `count` bytes or the end of the file; TRUE with fewer bytes at the end. Overlapped reads are
// not supported (ERROR_INVALID_PARAMETER).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
// Writes all `count` bytes; a write the system cuts short is FALSE (ERROR_DISK_FULL when the disk is full)
// with the bytes that were written reported.
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// The low 32 bits of the size; the high 32 bits go to `sizeHigh` when given. INVALID_FILE_SIZE on failure
// (a size whose low part is all ones answers it too, with NO_ERROR set).
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Without `distanceHigh` the distance is a signed 32-bit value. Answers the low 32 bits of the new
// position (the high ones go to `distanceHigh`), INVALID_SET_FILE_POINTER on failure (ERROR_NEGATIVE_SEEK
// for a position before the start). Positions past the end are allowed.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// Times in 100-nanosecond steps since 1601-01-01 UTC, from stat: creation is the status-change time.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// FALSE with ERROR_ACCESS_DENIED on a handle opened without write access.
BOOL FlushFileBuffers(HANDLE file);

#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002

// Locks the whole file: the overlapped record's offset 0 and the length MAXDWORD, MAXDWORD only (other
// ranges: ERROR_INVALID_PARAMETER). The lock is flock's: advisory, between handles of this and other
// processes, held until the handle is closed; unlike the system's byte-range locks it keeps no write of
// another handle out, only other locks. With LOCKFILE_FAIL_IMMEDIATELY a lock held elsewhere answers
// FALSE with ERROR_LOCK_VIOLATION at once; otherwise the call waits for it.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh,
                LPOVERLAPPED overlapped);

DWORD GetFileAttributesW(LPCWSTR path);
// FALSE with ERROR_ACCESS_DENIED for a folder.
BOOL DeleteFileW(LPCWSTR path);

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

// Renames a file or folder in one step (rename(2)). Without MOVEFILE_REPLACE_EXISTING an existing target
// is refused with ERROR_ALREADY_EXISTS; with it an existing file is replaced, a folder refused with
// ERROR_ACCESS_DENIED. MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk: the folders of
// both names are flushed after it. Moves between devices (ERROR_NOT_SAME_DEVICE) and every other flag
// (ERROR_INVALID_PARAMETER) are not supported.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);

// --- file mapping ------------------------------------------------------------------------------------------

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004

// A read-only mapping of a file (PAGE_READONLY only). A size of 0 maps the whole file; an empty file cannot
// be mapped (ERROR_FILE_INVALID). Names are not supported.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// Maps `bytes` bytes (0: up to the end of the mapping) from the offset, which must be a multiple of 65536
// (ERROR_MAPPED_ALIGNMENT). The view stays valid after both handles are closed, until UnmapViewOfFile.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);

// --- folders and paths -------------------------------------------------------------------------------------

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// FALSE with ERROR_DIR_NOT_EMPTY for a folder with entries.
BOOL RemoveDirectoryW(LPCWSTR path);
// Creates the folder and every missing parent. ERROR_SUCCESS, ERROR_ALREADY_EXISTS when the path exists
// already, or the error that stopped it (also set as the last error). Relative paths are taken from the
// current folder.
int SHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES* security);

// Length without the terminating zero when the folder fits into `size` characters, otherwise the size
// needed with the zero (nothing written); 0 on failure.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);

// Length without the zero; when the path does not fit, the first `size` - 1 characters and a zero are
// written, `size` is answered and ERROR_INSUFFICIENT_BUFFER set. A null module is the executable; any
// other module is a loaded library (its path as loaded).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// The executable's module for a null name; other names are not supported (null, ERROR_MOD_NOT_FOUND).
HMODULE GetModuleHandleW(LPCWSTR name);

// There are no short names here: the short form of an existing path is the path itself. Answers as
// GetCurrentDirectoryW; 0 with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a missing path.
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size);

// Length without the zero when the value fits into `size` characters, otherwise the size needed with the
// zero; 0 with ERROR_ENVVAR_NOT_FOUND for an unset variable.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);

// Shell file operations: FO_DELETE only. Every path of the list (each ended by a zero, the list by a second
// zero) is removed: a file, or a folder with its whole tree; symbolic links are removed, never followed.
// Paths are taken literally, with no wildcard expansion. Answers 0 on success, otherwise the Win32 error
// of the first path that failed (ERROR_FILE_NOT_FOUND for a missing one); later paths are still tried.
#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_MULTIDESTFILES 0x0001
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400

using FILEOP_FLAGS = WORD;

struct SHFILEOPSTRUCTW
{
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom;
    LPCWSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

int SHFileOperationW(LPSHFILEOPSTRUCTW operation);

// Special folders. CSIDL_APPDATA (and CSIDL_LOCAL_APPDATA) is the per-user data folder: $XDG_DATA_HOME when
// set to an absolute path, else ~/.local/share. CSIDL_FLAG_CREATE creates it when missing.
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// S_OK with an item list (free it with CoTaskMemFree), E_INVALIDARG for an unknown folder, or the failure
// as an HRESULT of the Win32 error (0x8007xxxx).
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* list);
// Writes the item list's path (at most MAX_PATH characters with the zero); FALSE for a null list or a
// longer path.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
// The folder's path into `path` (MAX_PATH characters), S_OK or an HRESULT failure.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
void CoTaskMemFree(LPVOID memory);

#define HRESULT_FROM_WIN32(x)                                                                                \
    (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)                                                  \
                                  : static_cast<HRESULT>((static_cast<DWORD>(x) & 0x0000FFFF) | 0x80070000))

// --- dynamic libraries -------------------------------------------------------------------------------------

// The system libraries the engine loads by name ("d3d9.dll", "user32.dll", "Kernel32.dll", "dbghelp.dll",
// compared without regard to letter case) are built-in symbol tables; any other path is a shared object
// opened with dlopen. Unknown libraries fail with ERROR_MOD_NOT_FOUND, unknown symbols with
// ERROR_PROC_NOT_FOUND. Freeing a built-in library does nothing.
HMODULE LoadLibraryW(LPCWSTR path);
HMODULE LoadLibraryA(LPCSTR path);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Adds (or replaces) an entry point of a built-in system library; a library name that is not built in yet
// becomes one. The other layers register their entry points this way (the Direct3D 9 layer its
// "Direct3DCreate9", the process half "AttachConsole"...). Register from code the program is sure to run
// (a start-up call), not from a static initialiser: the linker drops unreferenced objects of a static
// library together with their initialisers.
void Win32RegisterSystemSymbol(LPCWSTR library, LPCSTR name, FARPROC function);

template <class Function>
inline void Win32RegisterSystemSymbol(LPCWSTR library, LPCSTR name, Function* function)
{
    Win32RegisterSystemSymbol(library, name,
                              reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function)));
}

// An entry point from GetProcAddress as its real type (through `void (*)()`, the cast the compiler accepts
// between function types without a warning).
template <class Function> inline Function Win32ProcCast(FARPROC procedure)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(procedure));
}

// --- text conversion ---------------------------------------------------------------------------------------

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

// UTF-8 to wide (UTF-32) text; CP_ACP is taken as UTF-8 too. A source size of -1 converts up to and with
// the terminating zero. With `wideCount` 0 the size needed is answered. Fails (0) with
// ERROR_INVALID_PARAMETER for a source size of 0 or a bad argument, ERROR_INSUFFICIENT_BUFFER for a short
// buffer and, with MB_ERR_INVALID_CHARS, ERROR_NO_UNICODE_TRANSLATION for invalid UTF-8 (overlong forms,
// surrogates, values above U+10FFFF, truncated sequences); without that flag each invalid byte becomes
// U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceSize, LPWSTR wide,
                        int wideCount);
// Wide (UTF-32) to UTF-8 text, the same conventions; values that are no Unicode scalar value become U+FFFD,
// or fail with ERROR_NO_UNICODE_TRANSLATION under WC_ERR_INVALID_CHARS. The default-character arguments
// must be null for CP_UTF8.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideSize, LPSTR target, int targetCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

// --- threads -----------------------------------------------------------------------------------------------

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN (0x7FFFFFFF)

// A thread over pthreads, running at once (CREATE_SUSPENDED is not supported: ERROR_INVALID_PARAMETER).
// The handle is signalled when the routine has returned; closing it does not stop the thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// The pseudo-handle of the calling thread (valid for the priority and affinity calls).
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
// The pseudo-handle of the process (the same value as INVALID_HANDLE_VALUE, as on the system).
HANDLE GetCurrentProcess();
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Priorities map to the thread's nice value (LOWEST +10, BELOW_NORMAL +5, NORMAL 0, ABOVE_NORMAL -5,
// HIGHEST -10, TIME_CRITICAL -20, IDLE +19). Where the system refuses a level (raising needs privileges
// here), the thread keeps the nearest level it may have, the call still succeeds as it does on the system,
// and one line goes to stderr. GetThreadPriority answers the level asked for.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// The nice value the system really applied for a thread, for tests; THREAD_PRIORITY_ERROR_RETURN when
// unknown.
int Win32GetAppliedThreadNice(HANDLE thread);

// Affinity masks of the calling thread and the process (one bit per processor).
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);

void Sleep(DWORD milliseconds);

// --- events and critical sections --------------------------------------------------------------------------

// Unnamed events only (a name: ERROR_INVALID_PARAMETER). Auto-reset events release one waiter per signal;
// signals while nobody waits merge into one.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A recursive mutex: the owning thread may enter again and leaves as often as it entered.
struct CRITICAL_SECTION
{
    alignas(8) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// --- clocks and system information -------------------------------------------------------------------------

// The performance counter: CLOCK_MONOTONIC in nanoseconds (frequency 1000000000).
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds of CLOCK_MONOTONIC, wrapping at 32 bits.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

struct OSVERSIONINFOEXW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

// The running kernel's version (the numbers of its release, platform VER_PLATFORM_WIN32_NT) with the
// system's name and release as the service-pack text. The size field must be that of one of the two
// records (ERROR_INSUFFICIENT_BUFFER otherwise).
BOOL GetVersionExW(LPOSVERSIONINFOW info);

struct MEMORYSTATUSEX
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;

struct MEMORYSTATUS
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;

// Physical memory and swap from sysinfo: the page file is physical memory plus swap, as on the system.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
void GlobalMemoryStatus(LPMEMORYSTATUS status);

// --- processes ---------------------------------------------------------------------------------------------

#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_NO_WINDOW 0x08000000
#define STARTF_USESHOWWINDOW 0x00000001

struct STARTUPINFOW
{
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program without a shell. The command line is split as the system's C run-time splits it
// (blanks separate, double quotes group, backslashes escape quotes) into the new program's arguments; the
// program is `applicationName`, or the first argument searched on PATH when that is null. The process
// handle is signalled when the program ends; the thread handle only needs closing. Window, desktop,
// environment and inheritance settings are not used. FALSE with ERROR_FILE_NOT_FOUND for a program that
// cannot be started.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the program runs, then its exit status (128 + the signal for a killed one).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// Test hooks of the kernel half.
namespace Win32KernelHooks
{
// The path GetModuleFileNameW answers for the executable (empty: the real one), so that a host run inside
// a test process finds its files in a folder of the test's own.
void setExecutablePath(const std::string& path);
} // namespace Win32KernelHooks
