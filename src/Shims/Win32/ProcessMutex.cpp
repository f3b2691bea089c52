// Named mutexes of the process half: one lock file per name, held with flock while a handle is open.

#include "Shims/Win32/KernelInternal.h"
#include "Shims/Win32/Win32Kernel.h"
#include "Shims/Win32/Win32Process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace
{
class NamedMutex final : public Win32KernelObject
{
public:
    explicit NamedMutex(int descriptor) : m_descriptor(descriptor) {}

private:
    ~NamedMutex() override { ::close(m_descriptor); }

    int m_descriptor;
};

// The folder of the lock files: $XDG_RUNTIME_DIR when it is an absolute path, else /tmp.
std::string lockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
    {
        return runtime;
    }
    return "/tmp";
}

// A file name for any mutex name: letters, digits, '.', '-' and '_' stay, every other byte of the UTF-8
// name becomes %XX, so names never reach outside the folder and different names never share a file. Very
// long names keep their start and get a hash of the whole name.
std::string lockFileName(const std::string& name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || (c == '.' && !encoded.empty());
        if (plain)
        {
            encoded.push_back(static_cast<char>(c));
        }
        else
        {
            encoded.push_back('%');
            encoded.push_back(digits[c >> 4]);
            encoded.push_back(digits[c & 0xF]);
        }
    }
    constexpr size_t MaxEncoded = 180;
    if (encoded.size() > MaxEncoded)
    {
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : name)
        {
            hash = (hash ^ c) * 1099511628211ull;
        }
        std::string suffix = "~";
        for (int shift = 60; shift >= 0; shift -= 4)
        {
            suffix.push_back(digits[(hash >> shift) & 0xF]);
        }
        encoded.resize(MaxEncoded);
        // Never cut an escape in half.
        const size_t percent = encoded.rfind('%');
        if (percent != std::string::npos && percent + 3 > encoded.size())
        {
            encoded.resize(percent);
        }
        encoded += suffix;
    }
    return "enginehost-mutex-" + encoded + ".lock";
}

int lockNoInterrupt(int descriptor, int operation)
{
    int result = 0;
    do
    {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}
} // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES /*security*/, BOOL initialOwner, LPCWSTR name)
{
    if (initialOwner != FALSE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string utf8;
    if (name == nullptr || name[0] == L'\0' || !Win32Detail::wideToUtf8(name, utf8))
    {
        SetLastError(name == nullptr || name[0] == L'\0' ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
        return nullptr;
    }

    const std::string path = lockFolder() + "/" + lockFileName(utf8);
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
    {
        Win32Detail::setLastErrorFromErrno(errno);
        return nullptr;
    }

    // Every holder keeps a shared lock; whoever gets the exclusive lock first is alone and made the name.
    DWORD error = ERROR_SUCCESS;
    if (lockNoInterrupt(descriptor, LOCK_EX | LOCK_NB) == 0)
    {
        lockNoInterrupt(descriptor, LOCK_SH);
    }
    else if (errno == EWOULDBLOCK)
    {
        error = ERROR_ALREADY_EXISTS;
        // Waits only while a new holder turns its exclusive lock into a shared one.
        if (lockNoInterrupt(descriptor, LOCK_SH) != 0)
        {
            const int failure = errno;
            ::close(descriptor);
            Win32Detail::setLastErrorFromErrno(failure);
            return nullptr;
        }
    }
    else
    {
        const int failure = errno;
        ::close(descriptor);
        Win32Detail::setLastErrorFromErrno(failure);
        return nullptr;
    }

    HANDLE handle = Win32MakeHandle(new NamedMutex(descriptor));
    SetLastError(error);
    return handle;
}
