// Operations on a file by its name in the kernel half, over POSIX: attributes, deleting, and moving in one
// step (rename(2)).

#include "Shims/Win32/KernelInternal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Win32Detail;

DWORD GetFileAttributesW(LPCWSTR path)
{
    std::string native;
    if (!nativePath(path, native))
    {
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat info;
    if (::stat(native.c_str(), &info) != 0)
    {
        setPathError(errno, native);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((info.st_mode & 0222) == 0)
    {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes;
}

BOOL DeleteFileW(LPCWSTR path)
{
    std::string native;
    if (!nativePath(path, native))
    {
        return FALSE;
    }
    struct stat info;
    if (::lstat(native.c_str(), &info) != 0)
    {
        setPathError(errno, native);
        return FALSE;
    }
    if (S_ISDIR(info.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(native.c_str()) != 0)
    {
        setPathError(errno, native);
        return FALSE;
    }
    return TRUE;
}

namespace
{
// The folder that holds a path's last name, for flushing that folder's entries.
std::string parentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// fsync of a folder: its entries (a rename into it) reach the disk. 0, or the errno that stopped it.
int flushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        return errno;
    }
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)
    {
        error = errno;
    }
    ::close(fd);
    return error;
}
} // namespace

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags)
{
    constexpr DWORD Supported = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if ((flags & ~Supported) != 0 || newName == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from;
    std::string to;
    if (!nativePath(existing, from) || !nativePath(newName, to))
    {
        return FALSE;
    }
    struct stat info;
    if (::lstat(from.c_str(), &info) != 0)
    {
        setPathError(errno, from);
        return FALSE;
    }

    int result = 0;
    if ((flags & MOVEFILE_REPLACE_EXISTING) != 0)
    {
        // Only a file is replaced; rename(2) would also put a folder over an empty folder.
        struct stat target;
        if (::lstat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        result = ::rename(from.c_str(), to.c_str());
    }
    else
    {
        result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL)
        {
            // A file system without the no-replace rename: the same check, in two steps.
            struct stat target;
            if (::lstat(to.c_str(), &target) == 0)
            {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            result = ::rename(from.c_str(), to.c_str());
        }
    }
    if (result != 0)
    {
        const int error = errno;
        if (error == EXDEV)
        {
            SetLastError(ERROR_NOT_SAME_DEVICE);
        }
        else if (error == EEXIST || error == ENOTEMPTY)
        {
            SetLastError(ERROR_ALREADY_EXISTS);
        }
        else
        {
            setPathError(error, error == ENOENT ? to : from);
        }
        return FALSE;
    }

    if ((flags & MOVEFILE_WRITE_THROUGH) != 0)
    {
        const std::string target = parentFolder(to);
        const std::string source = parentFolder(from);
        int error = flushFolder(target);
        if (error == 0 && source != target)
        {
            error = flushFolder(source);
        }
        if (error != 0)
        {
            SetLastError(Win32ErrorFromErrno(error));
            return FALSE;
        }
    }
    return TRUE;
}
