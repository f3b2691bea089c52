// Folders and paths, shell file operations and special folders of the kernel half, over POSIX.

#include "Shims/Win32/KernelInternal.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Win32Detail;

namespace
{
// mkdir of every missing folder of a path; the error code, or 0.
DWORD createFolderChain(const std::string& path)
{
    // For "/a/b" the first search starts at index 1 and finds the slash at 2, so "/a" is made. The
    // next search finds nothing, at becomes npos, substr takes the whole "/a/b", and the loop ends
    // after that pass. An empty path falls through the skip below and answers success.
    size_t at = 0;
    while (at != std::string::npos)
    {
        at = path.find('/', at + 1);
        const std::string prefix = path.substr(0, at);
        if (prefix.empty() || prefix == "/")
        {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0777) != 0)
        {
            const int error = errno;
            // A folder that already stands is no failure, whether it is an ordinary parent, the
            // repeat caused by a trailing slash ("/a" then "/a/"), or one another process made in
            // the meantime. errno was saved first because isDirectory may overwrite it.
            if (error == EEXIST && isDirectory(prefix))
            {
                continue;
            }
            if (error == EEXIST || error == ENOTDIR)
            {
                return ERROR_PATH_NOT_FOUND; // a file stands where a folder should be
            }
            return error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error);
        }
    }
    return ERROR_SUCCESS;
}

// An empty string also counts as only slashes.
bool onlySlashes(const std::string& path)
{
    return path.find_first_not_of('/') == std::string::npos;
}

// Removes one path of a shell delete: a file, a symbolic link or a folder with its tree.
DWORD removePath(const std::string& path)
{
    // lstat looks at the link itself, so a symbolic link to a folder takes the unlink branch below
    // and its target stays untouched.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
    {
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(error);
    }
    // Keeps remove_all away from the root folder, however many slashes spell it ("/" or "//").
    if (onlySlashes(path))
    {
        return ERROR_ACCESS_DENIED;
    }
    if (S_ISDIR(info.st_mode))
    {
        // The error_code overload reports failure without throwing. remove_all does not follow
        // symbolic links inside the tree, and a failure partway leaves the entries already deleted
        // gone.
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(path), error);
        return error ? Win32ErrorFromErrno(error.value()) : ERROR_SUCCESS;
    }
    if (::unlink(path.c_str()) != 0)
    {
        return Win32ErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
}

// Stamped on each list by SHGetSpecialFolderLocation and checked by SHGetPathFromIDListW before it
// uses the length.
constexpr uint32_t ItemListMagic = 0x4C444949; // "IIDL"

// Shared by both special folder calls. result is set on every path out, while out may already hold
// the path when the answer is false, so callers must go by the return value.
bool specialFolder(int folder, std::wstring& out, HRESULT& result)
{
    // The create flag is combined with the folder number and has to be masked off before
    // comparing. Both accepted kinds lead to the same userDataFolder.
    const int kind = folder & ~CSIDL_FLAG_CREATE;
    if (kind != CSIDL_APPDATA && kind != CSIDL_LOCAL_APPDATA)
    {
        result = E_INVALIDARG;
        return false;
    }
    const std::string path = userDataFolder();
    if (path.empty() || !utf8ToWide(path.data(), path.size(), out))
    {
        result = E_FAIL;
        return false;
    }
    // A missing folder is an error unless the caller passed CSIDL_FLAG_CREATE; then the whole
    // chain is made, parents included.
    if (!isDirectory(path))
    {
        if ((folder & CSIDL_FLAG_CREATE) == 0)
        {
            result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            return false;
        }
        const DWORD error = createFolderChain(path);
        if (error != ERROR_SUCCESS)
        {
            result = HRESULT_FROM_WIN32(error);
            return false;
        }
    }
    result = S_OK;
    return true;
}
} // namespace

// The shell's item list here: just the folder's path.
struct ITEMIDLIST
{
    uint32_t magic;
    // Counted in wchar_t, without the closing zero.
    uint32_t length;
    // Declared with one element, but the allocation extends it to hold the whole path and its
    // zero.
    wchar_t path[1];
};

// --- folders and paths -------------------------------------------------------------------------------------

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/)
{
    std::string native;
    if (!nativePath(path, native))
    {
        return FALSE;
    }
    if (::mkdir(native.c_str(), 0777) != 0)
    {
        // mkdir makes just the last folder, so ENOENT and ENOTDIR both mean that the parent is
        // missing or is no folder. That is always "path not found", which is why setPathError is
        // not used here.
        const int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(error));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    std::string native;
    if (!nativePath(path, native))
    {
        return FALSE;
    }
    if (::rmdir(native.c_str()) != 0)
    {
        // Saved because the access call below may change errno.
        const int error = errno;
        // POSIX lets rmdir report a folder with entries by either of these two codes.
        if (error == ENOTEMPTY || error == EEXIST)
        {
            SetLastError(ERROR_DIR_NOT_EMPTY);
        }
        else if (error == ENOTDIR && ::access(native.c_str(), F_OK) == 0)
        {
            // ENOTDIR has two causes. If "/a/file" exists, access succeeds and the name itself is
            // no folder; for "/a/file/b" access fails too, and the fault lies in a parent, which
            // setPathError reports.
            SetLastError(ERROR_DIRECTORY);
        }
        else
        {
            setPathError(error, native);
        }
        return FALSE;
    }
    return TRUE;
}

int SHCreateDirectoryExW(HWND /*window*/, LPCWSTR path, const SECURITY_ATTRIBUTES* /*security*/)
{
    std::string native;
    // Tested before nativePath, which would report an empty or null path as ERROR_PATH_NOT_FOUND
    // instead.
    if (path == nullptr || path[0] == L'\0')
    {
        SetLastError(ERROR_BAD_PATHNAME);
        return ERROR_BAD_PATHNAME;
    }
    if (!nativePath(path, native))
    {
        const int error = static_cast<int>(GetLastError());
        return error;
    }
    // createFolderChain counts an existing folder as success, so this check is what lets the
    // caller learn that nothing was created. A file of that name gets the same answer.
    if (::access(native.c_str(), F_OK) == 0)
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return ERROR_ALREADY_EXISTS;
    }
    const DWORD error = createFolderChain(native);
    // The code is both returned and stored, so a success resets the last error to 0.
    SetLastError(error);
    return static_cast<int>(error);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer)
{
    std::vector<char> path(4096);
    // ERANGE means the buffer is too small, so it doubles (4096, 8192 and so on) until the path
    // fits. Any other error ends the call.
    while (::getcwd(path.data(), path.size()) == nullptr)
    {
        if (errno != ERANGE)
        {
            setLastErrorFromErrno(errno);
            return 0;
        }
        path.resize(path.size() * 2);
    }
    std::wstring wide;
    if (!utf8ToWide(path.data(), strlen(path.data()), wide))
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    return copyOut(wide, buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path)
{
    std::string native;
    if (!nativePath(path, native))
    {
        return FALSE;
    }
    if (::chdir(native.c_str()) != 0)
    {
        const int error = errno;
        // Same split as in RemoveDirectoryW: the path exists but is no folder, or a parent is at
        // fault.
        if (error == ENOTDIR && ::access(native.c_str(), F_OK) == 0)
        {
            SetLastError(ERROR_DIRECTORY);
        }
        else
        {
            setPathError(error, native);
        }
        return FALSE;
    }
    return TRUE;
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size)
{
    std::string native;
    if (!nativePath(longPath, native))
    {
        return 0;
    }
    struct stat info;
    if (::stat(native.c_str(), &info) != 0)
    {
        setPathError(errno, native);
        return 0;
    }
    // There are no short names here: once stat has shown that the path exists, the caller's own
    // text goes back unchanged, backslashes included.
    return copyOut(std::wstring(longPath), shortPath, size);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    std::string key;
    if (name == nullptr || !wideToUtf8(name, key))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* value = ::getenv(key.c_str());
    std::wstring wide;
    if (value == nullptr)
    {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    if (!utf8ToWide(value, strlen(value), wide))
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A variable that is set but empty has length 0 and so answers 0 when the buffer has room, the
    // same value as a failure.
    return copyOut(wide, buffer, size);
}

int SHFileOperationW(LPSHFILEOPSTRUCTW operation)
{
    if (operation == nullptr || operation->pFrom == nullptr)
    {
        return ERROR_INVALID_PARAMETER;
    }
    operation->fAnyOperationsAborted = FALSE;
    if (operation->wFunc != FO_DELETE)
    {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    if (operation->pFrom[0] == L'\0')
    {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD result = ERROR_SUCCESS;
    // pFrom holds several names, each ended by a zero, with one more zero closing the list:
    // "a\0b\0\0" gives "a", then "b", then stops. The caller must supply that second zero, as
    // nothing else ends the loop.
    for (LPCWSTR entry = operation->pFrom; *entry != L'\0'; entry += wcslen(entry) + 1)
    {
        std::string native;
        DWORD error = nativePath(entry, native) ? removePath(native) : GetLastError();
        // Later entries are still deleted after a failure; the first error is the one returned.
        if (error != ERROR_SUCCESS && result == ERROR_SUCCESS)
        {
            result = error;
        }
    }
    return static_cast<int>(result);
}

// --- special folders ---------------------------------------------------------------------------------------

HRESULT SHGetSpecialFolderLocation(HWND /*owner*/, int folder, PIDLIST_ABSOLUTE* list)
{
    if (list == nullptr)
    {
        return E_INVALIDARG;
    }
    *list = nullptr;
    std::wstring path;
    HRESULT result = S_OK;
    if (!specialFolder(folder, path, result))
    {
        return result;
    }
    // The header takes 8 bytes and each wchar_t 4, so a path of 10 characters needs 8 + 11 * 4 =
    // 52 bytes. The caller owns the block and releases it with CoTaskMemFree, hence malloc.
    ITEMIDLIST* item =
        static_cast<ITEMIDLIST*>(malloc(offsetof(ITEMIDLIST, path) + (path.size() + 1) * sizeof(wchar_t)));
    if (item == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    item->magic = ItemListMagic;
    item->length = static_cast<uint32_t>(path.size());
    wmemcpy(item->path, path.c_str(), path.size() + 1);
    *list = item;
    return S_OK;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path)
{
    // The call has no size parameter, so the caller's buffer must hold MAX_PATH characters, and a
    // longer path is refused rather than cut.
    if (list == nullptr || path == nullptr || list->magic != ItemListMagic || list->length + 1 > MAX_PATH)
    {
        if (path != nullptr)
        {
            path[0] = L'\0';
        }
        return FALSE;
    }
    wmemcpy(path, list->path, list->length + 1);
    return TRUE;
}

HRESULT SHGetFolderPathW(HWND /*owner*/, int folder, HANDLE /*token*/, DWORD /*flags*/, LPWSTR path)
{
    if (path == nullptr)
    {
        return E_INVALIDARG;
    }
    // Cleared first so that every failure below leaves an empty string in the caller's buffer.
    path[0] = L'\0';
    std::wstring text;
    HRESULT result = S_OK;
    if (!specialFolder(folder, text, result))
    {
        return result;
    }
    if (text.size() + 1 > MAX_PATH)
    {
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    wmemcpy(path, text.c_str(), text.size() + 1);
    return S_OK;
}

void CoTaskMemFree(LPVOID memory)
{
    // Must stay paired with the malloc in SHGetSpecialFolderLocation.
    free(memory);
}

namespace Win32Detail
{
std::string userDataFolder()
{
    const char* data = ::getenv("XDG_DATA_HOME");
    // A relative value is ignored, and so is a relative HOME below; either would make the folder
    // depend on the current directory.
    if (data != nullptr && data[0] == '/')
    {
        return data;
    }
    const char* home = ::getenv("HOME");
    std::string base;
    if (home != nullptr && home[0] == '/')
    {
        base = home;
    }
    else
    {
        struct passwd entry;
        struct passwd* found = nullptr;
        // The strings in entry point into this buffer, so pw_dir is copied to base before the
        // buffer goes away.
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr)
        {
            base = found->pw_dir;
        }
    }
    if (base.empty())
    {
        return std::string();
    }
    // "/home/u/" becomes "/home/u", giving "/home/u/.local/share". The size test keeps a lone "/"
    // from being emptied.
    while (base.size() > 1 && base.back() == '/')
    {
        base.pop_back();
    }
    return base + "/.local/share";
}
} // namespace Win32Detail
