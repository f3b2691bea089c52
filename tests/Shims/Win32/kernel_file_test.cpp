// Files, mapping, folders, shell deletion, special folders and error texts of the Win32 layer.

#include "Shims/Win32/Windows.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Ostrel::Tests::readFile;
using Ostrel::Tests::TempDir;

namespace
{
// Keeps forward slashes, so tests can use both separator styles.
std::wstring wide(const fs::path& path)
{
    return path.wstring();
}

// The path in the engine's style: every separator a backslash.
std::wstring windowsStyle(const fs::path& path)
{
    std::wstring text = path.wstring();
    for (wchar_t& c : text)
    {
        if (c == L'/')
        {
            c = L'\\';
        }
    }
    return text;
}

std::wstring errorText(DWORD code)
{
    // With the allocate flag the function expects the address of a pointer in place of a text
    // buffer, hence the cast. It stores the new buffer there, and the caller has to free it.
    LPWSTR buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // The text is copied before the buffer is freed. A failed lookup has length 0 and gives an
    // empty string.
    std::wstring text = length == 0 ? std::wstring() : std::wstring(buffer, length);
    LocalFree(buffer);
    return text;
}

// Puts an environment variable back when the scope ends, also after a failed ASSERT. Create it
// before the first change. The name is kept as a pointer, so it must outlive the guard, as a
// literal does.
struct EnvGuard
{
    explicit EnvGuard(const char* name) : m_name(name)
    {
        const char* value = getenv(name);
        // Unset and empty are different states: an unset variable must be removed again, not set
        // to "".
        m_had = value != nullptr;
        if (m_had)
        {
            // Copied, because a later setenv may invalidate the pointer that getenv returned.
            m_value = value;
        }
    }
    ~EnvGuard()
    {
        if (m_had)
        {
            setenv(m_name, m_value.c_str(), 1);
        }
        else
        {
            unsetenv(m_name);
        }
    }
    const char* m_name;
    bool m_had = false;
    std::string m_value;
};
} // namespace

TEST(KernelFiles, WriteReadSeekWithBackslashPaths)
{
    TempDir dir;
    fs::create_directories(dir.path() / "sub");
    const std::wstring path = windowsStyle(dir.path() / "sub" / "data.bin");

    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS reports through the error code whether the file existed, so a new file must
    // clear it.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    EXPECT_TRUE(FlushFileBuffers(out));
    DWORD dummy = 0;
    // The arguments are valid, so the missing read right is what makes this fail.
    EXPECT_FALSE(ReadFile(out, &dummy, 1, &dummy, nullptr)) << "a write-only handle reads nothing";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(out));
    // A closed handle is recognised as such and reported, not closed a second time.
    EXPECT_FALSE(CloseHandle(out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Read back through the normal path, which proves that the backslashes were taken as
    // separators and not as part of a file name.
    EXPECT_EQ(readFile(dir.path() / "sub" / "data.bin"), "0123456789");

    HANDLE in = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    // Starts at a value other than 0, so the check below shows that the high half was really
    // written.
    DWORD high = 77;
    EXPECT_EQ(GetFileSize(in, &high), 10u);
    EXPECT_EQ(high, 0u);

    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(in, buffer, 4, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "0123");
    // Seeks from the start, leaving bytes 8 and 9: of the 16 requested, two arrive.
    EXPECT_EQ(SetFilePointer(in, 8, nullptr, FILE_BEGIN), 8u);
    ASSERT_TRUE(ReadFile(in, buffer, 16, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "89") << "a read over the end delivers the rest";
    ASSERT_TRUE(ReadFile(in, buffer, 16, &read, nullptr));
    EXPECT_EQ(read, 0u) << "at the end a read succeeds with nothing";

    EXPECT_EQ(SetFilePointer(in, 100, nullptr, FILE_BEGIN), 100u) << "positions past the end are allowed";
    // A position before the start is an error, unlike one past the end.
    EXPECT_EQ(SetFilePointer(in, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // Counted from the end, 10 - 3 = 7. This also shows that seeking to 100 did not lengthen the
    // file.
    EXPECT_EQ(SetFilePointer(in, -3, nullptr, FILE_END), 7u);
    // Flushing needs write access, just as writing does.
    EXPECT_FALSE(FlushFileBuffers(in));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WriteFile(in, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(in);
}

TEST(KernelFiles, OpenFailuresAndDispositions)
{
    TempDir dir;
    const fs::path file = dir.write("present.txt", "old content");

    struct Case
    {
        fs::path path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // A missing file and a missing parent folder give different errors. A folder opened as a file
    // is denied, for reading and for creating alike. The last row uses a disposition that does not
    // exist, on a file that does.
    const Case cases[] = {
        {dir.path() / "missing.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {dir.path() / "nofolder" / "x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {dir.path() / "nofolder" / "x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {dir.path(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {dir.path(), GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {file, GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {file, GENERIC_READ, 9, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        // Clears the code so that an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(CreateFileW(wide(c.path).c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    EXPECT_EQ(CreateFileW(L"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);

    // A named pipe is no file: refused at once instead of blocking until a writer comes.
    const fs::path fifo = dir.path() / "pipe";
    // No process has the other end open, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CreateFileW(wide(fifo).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // CREATE_ALWAYS empties an existing file and says it existed.
    HANDLE out = CreateFileW(wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(out);
    // The old text is gone although nothing was written.
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(KernelFiles, SizesAndPositionsBeyondFourGiB)
{
    TempDir dir;
    const fs::path file = dir.path() / "sparse.bin";
    {
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, so a file of 5 GiB plus 3 bytes takes hardly any
        // disk space.
        ASSERT_EQ(ftruncate(fd, (5ll << 30) + 3), 0) << "sparse file";
        close(fd);
    }
    HANDLE in = CreateFileW(wide(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    DWORD high = 0;
    // 5 GiB + 3 is 4 GiB (high half 1) plus 1 GiB + 3 in the low half. A size cut to 32 bits would
    // lose the high part.
    EXPECT_EQ(GetFileSize(in, &high), (1u << 30) + 3);
    EXPECT_EQ(high, 1u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(in, &size));
    EXPECT_EQ(size.QuadPart, (5ll << 30) + 3);

    // The high half goes in and comes back through the same variable: 1 * 2^32 + 16 = 4294967312.
    // The return value holds just the low half, 16.
    LONG positionHigh = 1;
    EXPECT_EQ(SetFilePointer(in, 16, &positionHigh, FILE_BEGIN), 16u);
    EXPECT_EQ(positionHigh, 1);
    CloseHandle(in);
}

TEST(KernelFiles, ShortWriteFails)
{
    TempDir dir;
    const fs::path file = dir.path() / "limited.bin";
    const std::wstring path = wide(file);
    // In a child: a file size limit makes the system cut the write short.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The limit applies to the whole process, so it is set in the child to keep it away from the
    // other tests.
    if (child == 0)
    {
        // By default, exceeding the limit kills the process with this signal. Ignored, the write
        // returns and its result can be judged.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE)
        {
            // _exit skips the destructors and exit handlers inherited from the parent, so the
            // child does not clean up or report on the parent's behalf.
            _exit(10);
        }
        char data[300] = {};
        DWORD written = 0;
        const BOOL result = WriteFile(out, data, sizeof(data), &written, nullptr);
        // Fetched before CloseHandle, which may replace the code.
        const DWORD error = GetLastError();
        CloseHandle(out);
        // The first failed check decides the exit code. Of 300 bytes 100 fit, so the correct
        // result is a failed write with a count of 100 and a full-disk error, which exits with 0.
        _exit(result != FALSE ? 11 : written != 100 ? 12 : error != ERROR_DISK_FULL ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to examine.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: reported success, 12: wrong count, 13: wrong error";
}

TEST(KernelFiles, FileTimeFromStat)
{
    TempDir dir;
    const fs::path file = dir.write("t.txt", "x");
    struct Case
    {
        time_t seconds;
        long nanoseconds;
    };
    // One time after 1970 with a fraction of a second, and one a day before 1970, where the
    // seconds are negative.
    for (const Case c : {Case{1000000000, 500}, Case{-86400, 0}})
    {
        // The first entry is the access time, the second the modification time. Both get the same
        // value.
        struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        HANDLE in = CreateFileW(wide(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(in, INVALID_HANDLE_VALUE);
        FILETIME creation, access, write;
        ASSERT_TRUE(GetFileTime(in, &creation, &access, &write));
        CloseHandle(in);
        // A FILETIME is split into two 32-bit halves. The high one is widened before the shift so
        // that no bits are lost.
        const int64_t ticks = (static_cast<int64_t>(write.dwHighDateTime) << 32) | write.dwLowDateTime;
        // A tick is 100 ns and counting starts in 1601; the large constant is the distance to
        // 1970. For the first case 500 ns are 5 ticks, giving 126444736000000005. For the second,
        // 864000000000 ticks are subtracted, giving 116443872000000000.
        EXPECT_EQ(ticks,
                  static_cast<int64_t>(c.seconds) * 10000000 + c.nanoseconds / 100 + 116444736000000000LL);
        const int64_t accessTicks =
            (static_cast<int64_t>(access.dwHighDateTime) << 32) | access.dwLowDateTime;
        EXPECT_EQ(accessTicks, ticks);
    }
}

TEST(KernelFiles, AttributesAndDeletion)
{
    TempDir dir;
    const fs::path file = dir.write("f.txt", "x");
    fs::create_directories(dir.path() / "folder");
    // Masked, because other attribute bits may be set as well.
    EXPECT_EQ(GetFileAttributesW(wide(dir.path() / "folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    const DWORD fileAttributes = GetFileAttributesW(windowsStyle(file).c_str());
    // The failure value has all bits set, the folder bit included, so it has to be ruled out
    // before single bits are tested.
    EXPECT_NE(fileAttributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(fileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesW(wide(dir.path() / "none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(DeleteFileW(wide(dir.path() / "folder").c_str())) << "DeleteFileW removes no folder";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::exists(dir.path() / "folder"));
    EXPECT_TRUE(DeleteFileW(wide(file).c_str()));
    EXPECT_FALSE(fs::exists(file));
    // The second attempt finds nothing and says so, instead of counting an absent file as deleted.
    EXPECT_FALSE(DeleteFileW(wide(file).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(KernelFiles, MoveReplacesFilesInOneStep)
{
    TempDir dir;
    const fs::path old = dir.write("save.bin", "old content");
    const fs::path fresh = dir.write("save.bin~new", "new content");
    fs::create_directories(dir.path() / "folder");

    // Without the replace flag an existing target stays.
    EXPECT_FALSE(MoveFileExW(windowsStyle(fresh).c_str(), windowsStyle(old).c_str(), 0));
    // The refused move must leave the target's content as it was.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(readFile(old), "old content");

    // A file held open for reading keeps its bytes while the new one takes its name.
    const int reader = ::open(old.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(MoveFileExW(windowsStyle(fresh).c_str(), windowsStyle(old).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    char bytes[16] = {};
    // The descriptor belongs to the old file, not to its name, so all 11 bytes of "old content"
    // are still readable after the replacement.
    EXPECT_EQ(::read(reader, bytes, sizeof(bytes)), 11);
    // The buffer has 16 zeroed bytes and 11 are filled, so the text is terminated.
    EXPECT_EQ(std::string(bytes), "old content");
    ::close(reader);
    EXPECT_EQ(readFile(old), "new content");
    // A move leaves nothing under the source name.
    EXPECT_FALSE(fs::exists(fresh));

    // A move without a target folder's flush, into another folder, and back under a free name.
    EXPECT_TRUE(MoveFileExW(wide(old).c_str(), wide(dir.path() / "folder" / "moved.bin").c_str(), 0));
    EXPECT_EQ(readFile(dir.path() / "folder" / "moved.bin"), "new content");

    struct Case
    {
        fs::path from;
        fs::path to;
        DWORD flags;
        DWORD error;
    };
    const fs::path moved = dir.path() / "folder" / "moved.bin";
    // A missing source and a missing target folder give different errors. MOVEFILE_COPY_ALLOWED is
    // refused as a parameter, although source and target would otherwise do.
    const Case cases[] = {
        {dir.path() / "missing.bin", dir.path() / "any.bin", MOVEFILE_REPLACE_EXISTING, ERROR_FILE_NOT_FOUND},
        {moved, dir.path() / "none" / "any.bin", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND},
        // A folder is never replaced, not even an empty one.
        {moved, dir.path() / "folder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {moved, dir.path() / "any.bin", MOVEFILE_COPY_ALLOWED, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        // Resets the code so that each row has to set its own.
        SetLastError(NO_ERROR);
        EXPECT_FALSE(MoveFileExW(wide(c.from).c_str(), wide(c.to).c_str(), c.flags)) << c.from << " " << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.from << " " << c.to;
    }
    // None of the refused moves may have touched the source, since the later rows use it again.
    EXPECT_EQ(readFile(moved), "new content");
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

TEST(KernelFiles, WholeFileLocksKeepOtherLocksOut)
{
    TempDir dir;
    const fs::path file = dir.write("held.log", "kept");
    // OPEN_ALWAYS opens an existing file without emptying it, which the final content check relies
    // on. Both handles share reading and writing so that the second open succeeds.
    auto open = [&]()
    {
        return CreateFileW(windowsStyle(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE first = open();
    HANDLE second = open();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // Without the fail-immediately flag, the second lock request would wait for the first handle
    // and the test would hang.
    const DWORD exclusive = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED whole{};
    // The length is given in two halves; both at their maximum, from offset 0, mean the whole
    // file.
    ASSERT_TRUE(LockFileEx(first, exclusive, 0, MAXDWORD, MAXDWORD, &whole));
    // Another handle (of this or another process) cannot lock it while the first holds it.
    EXPECT_FALSE(LockFileEx(second, exclusive, 0, MAXDWORD, MAXDWORD, &whole));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    // Without the exclusive flag this asks for a shared lock, which an exclusive one also keeps
    // out.
    EXPECT_FALSE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
    // Only the whole file can be locked.
    EXPECT_FALSE(LockFileEx(second, exclusive, 0, 16, 0, &whole));
    // The first handle still holds its lock, yet the answer is a bad parameter and not a lock
    // violation: the range is checked first.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(LockFileEx(second, exclusive, 0, MAXDWORD, MAXDWORD, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Closing the handle gives the lock up; opening without truncating kept the bytes.
    EXPECT_TRUE(CloseHandle(first));
    // The same request that failed before now succeeds; closing the first handle was the only
    // change.
    EXPECT_TRUE(LockFileEx(second, exclusive, 0, MAXDWORD, MAXDWORD, &whole));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(readFile(file), "kept");
}

TEST(KernelFiles, MappingViews)
{
    TempDir dir;
    // At 200000 bytes the file extends past offset 65536, so a view from there still has 134464
    // bytes.
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
    {
        content[i] = static_cast<char>(i * 7);
    }
    const fs::path file = dir.write("map.bin", content);
    const fs::path empty = dir.write("empty.bin", "");

    HANDLE in =
        CreateFileW(wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    // Size 0 in both halves means the file's current size.
    HANDLE mapping = CreateFileMappingW(in, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    // View offsets must be multiples of 65536, so this one is accepted and the offset of 100 below
    // is not. Length 0 means up to the end of the mapping.
    const void* tail = MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 100, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, content.size() + 1), nullptr)
        << "a view longer than the mapping";
    // A read-only mapping gives out no writable view.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);

    // The views outlive both handles.
    CloseHandle(mapping);
    CloseHandle(in);
    // Read after both handles are closed, so the views themselves must keep the mapping alive.
    EXPECT_EQ(memcmp(view, content.data(), content.size()), 0);
    EXPECT_EQ(memcmp(tail, content.data() + 65536, content.size() - 65536), 0);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    // The address no longer belongs to a view. It is passed for lookup and not read.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);

    HANDLE emptyFile = CreateFileW(wide(empty).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(emptyFile, INVALID_HANDLE_VALUE);
    // Size 0 stands for the file's size, and here that is zero too, so nothing is left to map.
    EXPECT_EQ(CreateFileMappingW(emptyFile, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    CloseHandle(emptyFile);
    // On Windows this handle asks for memory without a file behind it. This layer refuses it.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(KernelFolders, CreateAndRemove)
{
    TempDir dir;
    const fs::path nested = dir.path() / "a" / "b" / "c";
    // Creates the missing parents a and b as well, and returns the error code itself instead of a
    // BOOL.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, windowsStyle(nested).c_str(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, wide(nested).c_str(), nullptr), ERROR_ALREADY_EXISTS);
    // The code is also left for GetLastError, so callers can use either way.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    const fs::path file = dir.write("plain.txt", "x");
    // The parent exists but is a plain file, which counts as a path that cannot be found.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, wide(file / "below").c_str(), nullptr), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"", nullptr), ERROR_BAD_PATHNAME);

    EXPECT_FALSE(CreateDirectoryW(wide(nested).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Folder x does not exist yet. The call must not create it on the way, or the creation of x
    // below would fail.
    EXPECT_FALSE(CreateDirectoryW(wide(dir.path() / "x" / "y").c_str(), nullptr)) << "no parents are made";
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CreateDirectoryW(wide(dir.path() / "x").c_str(), nullptr));

    // Folder a still contains b, and this call removes only empty folders.
    EXPECT_FALSE(RemoveDirectoryW(wide(dir.path() / "a").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryW(wide(file).c_str()));
    // A plain file gets its own error, different from a missing or a filled folder.
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_TRUE(RemoveDirectoryW(wide(dir.path() / "x").c_str()));
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST(KernelFolders, ShellDeleteRemovesTreesLiterally)
{
    TempDir dir;
    // A second folder outside the deleted tree; its file would be lost if the link were followed.
    TempDir outside;
    const fs::path keep = outside.write("keep.txt", "precious");
    dir.write("tree/one.txt", "1");
    dir.write("tree/sub/two.txt", "2");
    fs::create_directory_symlink(outside.path(), dir.path() / "tree" / "link");
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");

    auto shellDelete = [](const std::wstring& list)
    {
        SHFILEOPSTRUCTW operation = {};
        operation.wFunc = FO_DELETE;
        // The source is a list of paths, each ended by a zero, with one more zero after the last.
        // A list with a single zero would be read beyond its end.
        operation.pFrom = list.c_str();
        operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        return SHFileOperationW(&operation);
    };
    // Adds the zero that ends the path. The string's own terminator, reached through c_str,
    // supplies the one that ends the list, so two results can simply be joined.
    auto listOf = [](const fs::path& path) { return windowsStyle(path) + std::wstring(1, L'\0'); };

    EXPECT_EQ(shellDelete(listOf(dir.path() / "tree")), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    EXPECT_EQ(readFile(keep), "precious") << "a link inside the tree is removed, not followed";

    // The star is taken as part of the name, and no such file exists. Both text files must
    // survive.
    EXPECT_EQ(shellDelete(listOf(dir.path() / "*.txt")), ERROR_FILE_NOT_FOUND) << "no wildcard expansion";
    EXPECT_TRUE(fs::exists(dir.path() / "a.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "b.txt"));

    EXPECT_EQ(shellDelete(listOf(dir.path() / "a.txt")), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "b.txt"));
    EXPECT_EQ(shellDelete(listOf(dir.path() / "a.txt")), ERROR_FILE_NOT_FOUND);

    // Joined, this is a list of two entries, the first of which does not exist.
    std::wstring two = listOf(dir.path() / "missing") + listOf(dir.path() / "b.txt");
    EXPECT_EQ(shellDelete(two), ERROR_FILE_NOT_FOUND) << "the first failure is answered";
    EXPECT_FALSE(fs::exists(dir.path() / "b.txt")) << "later entries are still removed";

    SHFILEOPSTRUCTW copy = {};
    copy.wFunc = FO_COPY;
    // Kept in a variable because the operation stores just a pointer into it.
    const std::wstring from = listOf(dir.path());
    copy.pFrom = from.c_str();
    // Copying is not offered: the call reports failure and leaves the source in place.
    EXPECT_NE(SHFileOperationW(&copy), 0);
    EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(KernelFolders, CurrentDirectoryAndPaths)
{
    TempDir dir;
    // The current folder belongs to the whole process, so it is remembered here and put back
    // below, before the temporary folder goes away.
    const fs::path previous = fs::current_path();
    ASSERT_TRUE(SetCurrentDirectoryW(windowsStyle(dir.path()).c_str()));
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    // The system reports the folder with links resolved, so the expected path is resolved too.
    const std::wstring expected = fs::canonical(dir.path()).wstring();
    EXPECT_EQ(std::wstring(buffer, length), expected);
    // On success the length leaves out the terminator; when the buffer is too small, the size
    // needed includes it, hence the + 1.
    EXPECT_EQ(GetCurrentDirectoryW(2, buffer), expected.size() + 1) << "too small: the size needed";
    fs::current_path(previous);
    EXPECT_FALSE(SetCurrentDirectoryW(wide(dir.path() / "none").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    const DWORD moduleLength = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    ASSERT_GT(moduleLength, 0u);
    EXPECT_EQ(fs::path(std::wstring(buffer, moduleLength)), fs::canonical("/proc/self/exe"));
    wchar_t small[4];
    // Four places hold three characters and the terminator. The answer is the buffer size, and the
    // error code tells that the path was cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The large buffer still holds the full module path from above, so nothing may overwrite it
    // before this line.
    EXPECT_EQ(std::wstring(small), std::wstring(buffer, 3));

    const fs::path file = dir.write("long name.txt", "x");
    // There are no short names here, so the path comes back unchanged, even with a space in it.
    EXPECT_EQ(GetShortPathNameW(wide(file).c_str(), buffer, MAX_PATH), wide(file).size());
    EXPECT_EQ(std::wstring(buffer), wide(file));
    EXPECT_EQ(GetShortPathNameW(wide(dir.path() / "none").c_str(), buffer, MAX_PATH), 0u);

    // Must come before unsetenv, or the original value would be lost.
    EnvGuard guard("COMSPEC");
    unsetenv("COMSPEC");
    EXPECT_EQ(GetEnvironmentVariableW(L"COMSPEC", buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    setenv("COMSPEC", "/bin/sh", 1);
    EXPECT_EQ(GetEnvironmentVariableW(L"COMSPEC", buffer, MAX_PATH), 7u);
    EXPECT_EQ(std::wstring(buffer), L"/bin/sh");
    // "/bin/sh" has 7 characters. With enough room the answer is 7; with 3 places it is the size
    // needed, 8, terminator included.
    EXPECT_EQ(GetEnvironmentVariableW(L"COMSPEC", buffer, 3), 8u);
}

TEST(KernelFolders, PerUserDataFolder)
{
    TempDir dir;
    // Both variables are guarded because the second half of the test falls back from one to the
    // other.
    EnvGuard data("XDG_DATA_HOME");
    EnvGuard home("HOME");

    // Neither xdg nor data exists yet, so creation has to make two levels.
    setenv("XDG_DATA_HOME", (dir.str() + "/xdg/data").c_str(), 1);
    PIDLIST_ABSOLUTE list = nullptr;
    EXPECT_NE(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list), S_OK)
        << "missing, not asked to create";
    // A failed call hands out no list, so there is nothing to free.
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, &list), S_OK);
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(list, path));
    // The caller owns the list and frees it once the path has been taken out.
    CoTaskMemFree(list);
    EXPECT_EQ(fs::path(path), dir.path() / "xdg" / "data");
    EXPECT_TRUE(fs::is_directory(dir.path() / "xdg" / "data"));

    // A relative path is not accepted for this variable, so the folder is derived from HOME
    // instead, as .local/share.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", dir.str().c_str(), 1);
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(fs::path(path), dir.path() / ".local" / "share");

    // An id other than the application data folder is refused as an argument.
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x0005, &list), E_INVALIDARG);
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

TEST(KernelErrors, MessageTexts)
{
    // System texts end with a carriage return and a line feed, which callers have to expect.
    EXPECT_EQ(errorText(ERROR_FILE_NOT_FOUND), L"The system cannot find the file specified.\r\n");
    EXPECT_EQ(errorText(ERROR_NO_UNICODE_TRANSLATION),
              L"No mapping for the Unicode character exists in the target multi-byte code page.\r\n");
    // This HRESULT wraps an ordinary system error, and the text is found through it.
    EXPECT_EQ(errorText(static_cast<DWORD>(E_INVALIDARG)), L"The parameter is incorrect.\r\n");
    EXPECT_EQ(errorText(999999), L"");
    // Read after errorText has already called LocalFree, so this also relies on LocalFree leaving
    // the error code alone.
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);

    wchar_t small[8];
    // Without the allocate flag the caller's buffer is used. Eight places are too few, so the call
    // fails instead of cutting the text.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, 8, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    wchar_t enough[64];
    // "Access is denied." has 17 characters and the line end adds 2, giving 19 without the
    // terminator.
    EXPECT_EQ(
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, enough, 64, nullptr),
        19u);
    EXPECT_EQ(std::wstring(enough), L"Access is denied.\r\n");
}
