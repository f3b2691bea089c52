// File handles, files and file mapping of the kernel half, over POSIX; the operations on a file by its
// name are in KernelFileNames.cpp, folders, paths, shell file operations and special folders in
// KernelFolders.cpp.

#include "Shims/Win32/KernelInternal.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Win32Detail;

namespace
{
// Carries Win32 file handles, blocking reads and writes, whole-file locks and read-only mappings
// on POSIX descriptors. CreateFileW wraps an open descriptor in a reference-counted object and
// enters it in the handle table; later calls reach it through HandleRef, which checks its kind and
// holds a reference until the call ends, so a CloseHandle on another thread cannot close the
// descriptor halfway. CreateFileMappingW duplicates the descriptor, and MapViewOfFile records its
// views in s_views, so a mapping outlives its file handle and a view outlives both.
class Win32File final : public Win32KernelObject
{
public:
    Win32File(int fd, bool readable, bool writable) : m_fd(fd), m_readable(readable), m_writable(writable) {}

    int fd() const { return m_fd; }
    bool readable() const { return m_readable; }
    bool writable() const { return m_writable; }

private:
    // Private, so that the object ends through its reference count and not by a direct delete. The
    // descriptor closes with the last reference, which may be later than CloseHandle.
    ~Win32File() override { ::close(m_fd); }

    int m_fd;
    // The rights asked for at opening. They are checked before the system call, so a missing right
    // gives ERROR_ACCESS_DENIED and not the EBADF of read or write.
    bool m_readable;
    bool m_writable;
};

// Owns a descriptor of its own, separate from that of the Win32File it was made from.
class Win32FileMapping final : public Win32KernelObject
{
public:
    Win32FileMapping(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    int fd() const { return m_fd; }
    uint64_t size() const { return m_size; }

private:
    ~Win32FileMapping() override { ::close(m_fd); }

    int m_fd;
    // Bytes covered, fixed at creation; MapViewOfFile checks against this and not against the
    // file's present size.
    uint64_t m_size;
};

// The object of a handle as the wanted kind, with a reference; null with ERROR_INVALID_HANDLE otherwise.
template <class T> class HandleRef
{
public:
    explicit HandleRef(HANDLE handle) : m_object(Win32AcquireHandle(handle))
    {
        // A live handle of another kind, such as a mapping passed to ReadFile, is found in the
        // table but fails this cast. Its reference must be given back here, since the destructor
        // skips a null pointer.
        if (m_object != nullptr && dynamic_cast<T*>(m_object) == nullptr)
        {
            m_object->release();
            m_object = nullptr;
            SetLastError(ERROR_INVALID_HANDLE);
        }
    }
    ~HandleRef()
    {
        if (m_object != nullptr)
        {
            m_object->release();
        }
    }
    // A copy would release the same reference twice.
    HandleRef(const HandleRef&) = delete;
    HandleRef& operator=(const HandleRef&) = delete;

    // The static cast holds because the constructor dropped objects of other kinds. It is null
    // after a failure, so test the HandleRef before using it.
    T* get() const { return static_cast<T*>(m_object); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return m_object != nullptr; }

private:
    Win32KernelObject* m_object;
};

// Views made by MapViewOfFile, by address, with their lengths for munmap.
std::mutex s_viewMutex;
// UnmapViewOfFile is given only an address, while munmap also needs the length. Guarded by
// s_viewMutex.
std::map<const void*, size_t> s_views;

// View offsets must be multiples of this, as on Windows. That also meets mmap's demand for
// page-aligned offsets with pages of up to 64 KB.
constexpr uint64_t MappingGranularity = 65536;
constexpr int64_t FileTimeEpochOffset = 116444736000000000LL; // 1601-01-01 to 1970-01-01 in 100 ns

// The error for a path that is missing: "file not found" when its folder exists, "path not found"
// otherwise, as the system tells them apart.
DWORD missingError(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
    {
        return ERROR_FILE_NOT_FOUND;
    }
    // "/data/a.txt" asks about "/data". For "/a.txt" the slash is at 0 and the substring would be
    // empty, so the root is named outright.
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    return isDirectory(parent) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

FILETIME toFileTime(const struct timespec& time)
{
    // One second after 1970 gives 10000000 + 116444736000000000 = 116444736010000000. Nanoseconds
    // below a full 100 are cut off.
    int64_t ticks = static_cast<int64_t>(time.tv_sec) * 10000000LL + time.tv_nsec / 100 + FileTimeEpochOffset;
    if (ticks < 0)
    {
        ticks = 0; // before 1601: not representable
    }
    FILETIME out;
    out.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    out.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return out;
}
} // namespace

namespace Win32Detail
{
// Follows symbolic links. A failing stat of any kind counts as "not a folder", and it may
// overwrite errno.
bool isDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The error is passed in as a value because the folder check behind ENOENT runs stat, which can
// change errno.
DWORD setPathError(int error, const std::string& path)
{
    const DWORD code = error == ENOENT ? missingError(path) : Win32ErrorFromErrno(error);
    SetLastError(code);
    return code;
}
} // namespace Win32Detail

// --- files -------------------------------------------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD /*share*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/)
{
    std::string native;
    if (!nativePath(path, native))
    {
        return INVALID_HANDLE_VALUE;
    }
    // With neither right requested the file is opened read-only but both flags stay false: size
    // and time queries work, while ReadFile and WriteFile are refused.
    const bool readable = (access & GENERIC_READ) != 0;
    const bool writable = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC | O_NONBLOCK | (readable && writable ? O_RDWR : writable ? O_WRONLY : O_RDONLY);
    switch (disposition)
    {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // POSIX leaves O_TRUNC on a read-only descriptor undefined, so write access is required
        // first.
        if (!writable)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // Whether the file existed must be learned before open, since O_CREAT succeeds either way. The
    // answer chooses the last error at the end.
    struct stat before;
    const bool existed = ::stat(native.c_str(), &before) == 0;
    // A read-only open of a folder would succeed under POSIX, so folders are turned away here.
    if (existed && S_ISDIR(before.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking so that a named pipe cannot hold the caller; cleared again below.
    const int fd = ::open(native.c_str(), flags, 0666);
    if (fd < 0)
    {
        // Saved at once, before further calls can overwrite errno.
        const int error = errno;
        if (error == EEXIST && disposition == CREATE_NEW)
        {
            SetLastError(ERROR_FILE_EXISTS);
        }
        else
        {
            setPathError(error, native);
        }
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    // Checked on the descriptor, so it describes what was really opened. Pipes, devices and
    // sockets are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // From here the object owns the descriptor.
    HANDLE handle = Win32MakeHandle(new Win32File(fd, readable, writable));
    // Set last, because callers read it after success too: opening an existing file with
    // OPEN_ALWAYS returns a good handle together with ERROR_ALREADY_EXISTS.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

// Reads on until count bytes have arrived or the file ends. Asking for 16 bytes of a 10-byte file
// reads 10, then 0, and returns TRUE with 10 in read; at the very end it is TRUE with 0.
// Overlapped reads are refused.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (read != nullptr)
    {
        *read = 0;
    }
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return FALSE;
    }
    if (overlapped != nullptr || (buffer == nullptr && count != 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!object->readable())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD total = 0;
    while (total < count)
    {
        const ssize_t got = ::read(object->fd(), static_cast<char*>(buffer) + total, count - total);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            // The bytes read before the failure are still reported, as the file position has
            // already moved past them.
            setLastErrorFromErrno(errno);
            if (read != nullptr)
            {
                *read = total;
            }
            return FALSE;
        }
        if (got == 0)
        {
            break;
        }
        total += static_cast<DWORD>(got);
    }
    if (read != nullptr)
    {
        *read = total;
    }
    return TRUE;
}

// Repeats short writes until all is written. On failure, written tells how much went out before
// it.
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written != nullptr)
    {
        *written = 0;
    }
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return FALSE;
    }
    if (overlapped != nullptr || (data == nullptr && count != 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!object->writable())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD total = 0;
    BOOL result = TRUE;
    while (total < count)
    {
        const ssize_t put = ::write(object->fd(), static_cast<const char*>(data) + total, count - total);
        if (put < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            setLastErrorFromErrno(errno);
            result = FALSE;
            break;
        }
        // No progress with bytes still to write; going on could loop for ever, so it is reported
        // as a full disk.
        if (put == 0)
        {
            SetLastError(ERROR_DISK_FULL);
            result = FALSE;
            break;
        }
        total += static_cast<DWORD>(put);
    }
    if (written != nullptr)
    {
        *written = total;
    }
    return result;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return FALSE;
    }
    if (size == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat info;
    if (::fstat(object->fd(), &info) != 0)
    {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    size->QuadPart = static_cast<LONGLONG>(info.st_size);
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
    {
        return INVALID_FILE_SIZE;
    }
    const uint64_t value = static_cast<uint64_t>(size.QuadPart);
    if (sizeHigh != nullptr)
    {
        *sizeHigh = static_cast<DWORD>(value >> 32);
    }
    // A file of 0xFFFFFFFF bytes has a low word equal to INVALID_FILE_SIZE. Clearing the last
    // error lets the caller tell that size from a failure.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(value & 0xFFFFFFFFu);
}

// distanceHigh is both input and output: the upper half of the distance on entry, the upper half
// of the new position on return. Seeking beyond the end is allowed and does not grow the file by
// itself.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method)
{
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return INVALID_SET_FILE_POINTER;
    }
    int whence = SEEK_SET;
    switch (method)
    {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high word the distance is a signed 32-bit number, so -10 stays -10.
    int64_t offset = distance;
    if (distanceHigh != nullptr)
    {
        // The low half goes in unsigned, or its sign would flood the high half. For -10 the caller
        // passes high -1 and low 0xFFFFFFF6, which join to -10 again.
        offset = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                      static_cast<uint32_t>(distance));
    }
    const off_t result = ::lseek(object->fd(), static_cast<off_t>(offset), whence);
    if (result < 0)
    {
        // The method was checked above, so EINVAL here means that the position would fall before
        // the start of the file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Win32ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    const uint64_t position = static_cast<uint64_t>(result);
    if (distanceHigh != nullptr)
    {
        *distanceHigh = static_cast<LONG>(position >> 32);
    }
    // The low half of a valid position can equal INVALID_SET_FILE_POINTER; the cleared last error
    // marks it as success.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(position & 0xFFFFFFFFu);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return FALSE;
    }
    struct stat info;
    if (::fstat(object->fd(), &info) != 0)
    {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    // Each output is optional. POSIX stat has no creation time, so st_ctim stands in, which also
    // moves when the file's mode, owner or links change.
    if (creation != nullptr)
    {
        *creation = toFileTime(info.st_ctim);
    }
    if (lastAccess != nullptr)
    {
        *lastAccess = toFileTime(info.st_atim);
    }
    if (lastWrite != nullptr)
    {
        *lastWrite = toFileTime(info.st_mtim);
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return FALSE;
    }
    if (!object->writable())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // EINVAL means that the descriptor cannot be synchronised at all; that counts as success.
    if (::fsync(object->fd()) != 0 && errno != EINVAL)
    {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// flock covers whole files only, so just the range from offset 0 with both length words at
// MAXDWORD is accepted. The lock belongs to the opening and not to the process: two CreateFileW
// handles on one file can block each other even within a program.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh,
                LPOVERLAPPED overlapped)
{
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return FALSE;
    }
    if (reserved != 0 || overlapped == nullptr || overlapped->Offset != 0 || overlapped->OffsetHigh != 0 ||
        lengthLow != MAXDWORD || lengthHigh != MAXDWORD)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int operation = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0 ? LOCK_EX : LOCK_SH;
    if ((flags & LOCKFILE_FAIL_IMMEDIATELY) != 0)
    {
        operation |= LOCK_NB;
    }
    // Without LOCKFILE_FAIL_IMMEDIATELY this blocks until the lock is free; a signal merely
    // restarts the wait.
    while (::flock(object->fd(), operation) != 0)
    {
        const int error = errno;
        if (error == EINTR)
        {
            continue;
        }
        SetLastError(error == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : Win32ErrorFromErrno(error));
        return FALSE;
    }
    return TRUE;
}

// --- file mapping ------------------------------------------------------------------------------------------

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name)
{
    // Only unnamed read-only mappings are supported. Failure is a null handle here, not
    // INVALID_HANDLE_VALUE as with CreateFileW.
    if (name != nullptr || protect != PAGE_READONLY)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HandleRef<Win32File> object(file);
    if (!object)
    {
        return nullptr;
    }
    if (!object->readable())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info;
    if (::fstat(object->fd(), &info) != 0)
    {
        setLastErrorFromErrno(errno);
        return nullptr;
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    // Zero asks for the whole file. An empty file is refused because mmap cannot map a length of
    // zero.
    if (size == 0)
    {
        if (fileSize == 0)
        {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    }
    else if (size > fileSize)
    {
        // A read-only mapping cannot grow its file.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // With its own descriptor the mapping stays usable after the file handle is closed.
    const int fd = ::fcntl(object->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
    {
        setLastErrorFromErrno(errno);
        return nullptr;
    }
    HANDLE handle = Win32MakeHandle(new Win32FileMapping(fd, size));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    HandleRef<Win32FileMapping> object(mapping);
    if (!object)
    {
        return nullptr;
    }
    // Write access is refused; read and copy access both get a PROT_READ view.
    if ((access & (FILE_MAP_WRITE)) != 0 || (access & (FILE_MAP_READ | FILE_MAP_COPY)) == 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % MappingGranularity != 0)
    {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    const uint64_t size = object->size();
    // The offset is tested first so that size - offset cannot wrap. With size 100000 and offset
    // 65536, 34464 bytes remain: asking for 40000 fails, and asking for 0 maps all 34464.
    if (offset >= size || (bytes != 0 && static_cast<uint64_t>(bytes) > size - offset))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const uint64_t length = bytes != 0 ? static_cast<uint64_t>(bytes) : size - offset;
    // Can only be true where size_t is narrower than 64 bits.
    if (length > SIZE_MAX)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* view = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, object->fd(),
                        static_cast<off_t>(offset));
    if (view == MAP_FAILED)
    {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(errno));
        return nullptr;
    }
    // A view does not depend on the descriptor, so it lasts until UnmapViewOfFile even if both
    // handles are closed.
    std::lock_guard<std::mutex> lock(s_viewMutex);
    s_views[view] = static_cast<size_t>(length);
    return view;
}

// Takes exactly the address that MapViewOfFile returned; one inside a view is not found and fails.
BOOL UnmapViewOfFile(LPCVOID address)
{
    size_t length = 0;
    {
        std::lock_guard<std::mutex> lock(s_viewMutex);
        auto found = s_views.find(address);
        if (found == s_views.end())
        {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = found->second;
        // Removed before munmap. The other way round, another thread could be given the freed
        // address by mmap and record it, and this erase would then delete the new view's entry.
        s_views.erase(found);
    }
    ::munmap(const_cast<void*>(address), length);
    return TRUE;
}
