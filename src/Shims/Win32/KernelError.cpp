// Last error, error texts, local memory and the handle table of the kernel half.

#include "Shims/Win32/KernelInternal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace
{
// Keeps a last-error value for each thread, turns codes into message text, translates errno, and
// owns the table that decides which handle values are live. A handle is the address of its
// Win32KernelObject: Win32MakeHandle enters it in the table, Win32AcquireHandle looks it up and
// adds a reference, and CloseHandle removes it and drops one. The table is searched before the
// pointer is followed, so a value that is not in it ends in ERROR_INVALID_HANDLE without being
// dereferenced. One mutex guards the table and is held just for the lookup, not while an object
// waits or is destroyed.
thread_local DWORD t_lastError = 0;

struct MessageText
{
    DWORD id;
    const wchar_t* text;
};

// The system's texts for the codes this layer sets.
const MessageText s_messages[] = {
    {0, L"The operation completed successfully.\r\n"},
    {1, L"Incorrect function.\r\n"},
    {2, L"The system cannot find the file specified.\r\n"},
    {3, L"The system cannot find the path specified.\r\n"},
    {4, L"The system cannot open the file.\r\n"},
    {5, L"Access is denied.\r\n"},
    {6, L"The handle is invalid.\r\n"},
    {8, L"Not enough memory resources are available to process this command.\r\n"},
    {14, L"Not enough memory resources are available to complete this operation.\r\n"},
    {19, L"The media is write protected.\r\n"},
    {32, L"The process cannot access the file because it is being used by another process.\r\n"},
    {38, L"Reached the end of the file.\r\n"},
    {50, L"The request is not supported.\r\n"},
    {80, L"The file exists.\r\n"},
    {87, L"The parameter is incorrect.\r\n"},
    {109, L"The pipe has been ended.\r\n"},
    {111, L"The file name is too long.\r\n"},
    {112, L"There is not enough space on the disk.\r\n"},
    {120, L"This function is not supported on this system.\r\n"},
    {122, L"The data area passed to a system call is too small.\r\n"},
    {123, L"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, L"The specified module could not be found.\r\n"},
    {127, L"The specified procedure could not be found.\r\n"},
    {131, L"An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {145, L"The directory is not empty.\r\n"},
    {161, L"The specified path is invalid.\r\n"},
    {183, L"Cannot create a file when that file already exists.\r\n"},
    {203, L"The system could not find the environment option that was entered.\r\n"},
    {206, L"The filename or extension is too long.\r\n"},
    {267, L"The directory name is invalid.\r\n"},
    {487, L"Attempt to access invalid address.\r\n"},
    {1006,
     L"The volume for a file has been externally altered so that the opened file is no longer valid.\r\n"},
    {1113, L"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1132, L"The base address or the file offset specified does not have the proper alignment.\r\n"},
    {1400, L"Invalid window handle.\r\n"},
    {1402, L"Invalid cursor handle.\r\n"},
    {1407, L"Cannot find window class.\r\n"},
    {1410, L"Class already exists.\r\n"},
    {1411, L"Class does not exist.\r\n"},
    {1412, L"Class still has open windows.\r\n"},
    {1413, L"Invalid index.\r\n"},
    {1460, L"This operation returned because the timeout period expired.\r\n"},
    {1814, L"The specified resource name cannot be found in the image file.\r\n"},
};

// Returns a pointer to static text that must not be freed, or null when the code is not in the
// list.
const wchar_t* findMessage(DWORD id)
{
    // HRESULTs of Win32 errors carry the error in their low word.
    if ((id & 0xFFFF0000u) == 0x80070000u)
    {
        // 0x80070005 becomes 5 here and so finds "Access is denied."
        id &= 0xFFFFu;
    }
    for (const MessageText& message : s_messages)
    {
        if (message.id == id)
        {
            return message.text;
        }
    }
    return nullptr;
}

// A function-local static is built on first use, so a handle made during another file's static
// initialisation still finds a working mutex.
std::mutex& handleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch the set only with handleMutex() held. Being in it adds no reference to the object; it only
// marks the address as an open handle.
std::unordered_set<Win32KernelObject*>& handleTable()
{
    static std::unordered_set<Win32KernelObject*> table;
    return table;
}
} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

// Only translates and leaves the last error alone. ENOENT is "file not found" here; telling a
// missing folder apart needs the path, which setPathError has. Codes without a case fall to
// ERROR_INVALID_FUNCTION.
DWORD Win32ErrorFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ELOOP:
        return ERROR_INVALID_NAME;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Handles system messages only; source, language and arguments are ignored, so no inserts are
// expanded. Returns the length without the terminator but with the closing line break, or 0 on
// failure.
DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/, LPWSTR buffer,
                     DWORD size, void* /*arguments*/)
{
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const wchar_t* text = findMessage(messageId);
    if (text == nullptr)
    {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const size_t length = wcslen(text);
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0)
    {
        // In this mode size is a minimum, not a limit. The text for code 5 has 19 characters, so
        // size 0 allocates 20 and size 64 allocates 64.
        const size_t chars = length + 1 > size ? length + 1 : size;
        wchar_t* memory = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, chars * sizeof(wchar_t)));
        if (memory == nullptr)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // Here buffer is really the address of the caller's pointer, which receives the block; the
        // caller frees it with LocalFree.
        wmemcpy(memory, text, length + 1);
        *reinterpret_cast<LPWSTR*>(buffer) = memory;
        return static_cast<DWORD>(length);
    }
    // The terminator must fit too: the 19 characters of code 5 need a size of 20, and nothing is
    // written when they do not fit.
    if (length + 1 > size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    wmemcpy(buffer, text, length + 1);
    return static_cast<DWORD>(length);
}

// Looks at LMEM_ZEROINIT alone among the flags. A request for zero bytes gets one byte, so that
// null can only mean that memory ran out.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    void* memory =
        (flags & LMEM_ZEROINIT) != 0 ? calloc(bytes == 0 ? 1 : bytes, 1) : malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return memory;
}

// Null is accepted, as free ignores it. The null result is the Win32 sign of success.
HLOCAL LocalFree(HLOCAL memory)
{
    free(memory);
    return nullptr;
}

// Fallback for kinds of object that cannot be waited on; it fails at once whatever the timeout.
DWORD Win32KernelObject::wait(DWORD /*milliseconds*/)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

// A null object gives a null handle and leaves the last error as it was.
HANDLE Win32MakeHandle(Win32KernelObject* object)
{
    if (object == nullptr)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(handleMutex());
    handleTable().insert(object);
    return object;
}

// The caller must release the object it gets, once, when done with it.
Win32KernelObject* Win32AcquireHandle(HANDLE handle)
{
    Win32KernelObject* object = static_cast<Win32KernelObject*>(handle);
    {
        std::lock_guard<std::mutex> lock(handleMutex());
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && handleTable().count(object) != 0)
        {
            // The reference is taken under the lock. Otherwise another thread could close the
            // handle between the lookup and this line, and the object might already be gone.
            object->addRef();
            return object;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// The result of erase decides who closes: a second close of the same handle, or the slower of two
// threads, removes nothing and fails.
BOOL CloseHandle(HANDLE handle)
{
    Win32KernelObject* object = static_cast<Win32KernelObject*>(handle);
    {
        std::lock_guard<std::mutex> lock(handleMutex());
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || handleTable().erase(object) == 0)
        {
            object = nullptr;
        }
    }
    if (object == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Released after the lock is dropped, so a destructor does not run under the table's mutex. A
    // call still using the object holds its own reference and keeps it alive.
    object->release();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    Win32KernelObject* object = Win32AcquireHandle(handle);
    if (object == nullptr)
    {
        return WAIT_FAILED;
    }
    // The reference keeps the object alive during the wait even if another thread closes the
    // handle meanwhile.
    const DWORD result = object->wait(milliseconds);
    object->release();
    return result;
}

namespace Win32Detail
{
DWORD setLastErrorFromErrno(int error)
{
    const DWORD code = Win32ErrorFromErrno(error);
    SetLastError(code);
    return code;
}

// The result has two meanings. For "abc", a size of 4 copies the text and returns 3, the length; a
// size of 3 copies nothing and returns 4, the size needed with the terminator. The last error is
// not touched.
DWORD copyOut(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || text.size() + 1 > size)
    {
        return static_cast<DWORD>(text.size() + 1);
    }
    wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
} // namespace Win32Detail
