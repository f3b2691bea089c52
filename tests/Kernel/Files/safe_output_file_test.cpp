#include "Kernel/Files/FileService.h"
#include "Kernel/Files/SafeOutputFile.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace fs = std::filesystem;

namespace
{
class SafeOutputFileTest : public ::testing::Test
{
protected:
    SafeOutputFileTest()
    {
        createFileEngine(&service);
        kernel.provider()->registerService("FileService", service);
        service->setServiceProvider(kernel.provider());
        service->initialize();
        service->mountFileSystem(str("user"), const_string::none(), kernel.folder(dir.path()), str("dir"),
                                 false);
    }

    ~SafeOutputFileTest() override
    {
        kernel.provider()->unregisterService("FileService");
        destroyFileEngine(service);
    }

    const_string str(const char* text) const { return kernel.str(text); }
    // The files of the folder, by name.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path()))
        {
            found.push_back(fs::relative(entry.path(), dir.path()).string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    Win32FileTestKernel kernel;
    TempDir dir;
    FileServiceInterface* service = nullptr;
};
} // namespace

TEST_F(SafeOutputFileTest, TheOldFileStaysUntilTheNewOneIsComplete)
{
    dir.write("slot/save.bin", "old save");
    SafeOutputFile file(kernel.provider());
    ASSERT_TRUE(file.open(str("user"), str("slot\\save.bin")));
    EXPECT_EQ(std::string(file.getTemporaryPath().c_str()), "slot\\save.bin~:tmp");
    EXPECT_TRUE(file.write("new ", 4));
    EXPECT_TRUE(file.write("save", 4));
    EXPECT_EQ(readFile(dir.path() / "slot/save.bin"), "old save");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(readFile(dir.path() / "slot/save.bin"), "new save");
    EXPECT_EQ(names(), (std::vector<std::string>{"slot", "slot/save.bin"}));

    // A write given up (here by the destructor) removes its temporary file and leaves the file.
    {
        SafeOutputFile abandoned(kernel.provider());
        ASSERT_TRUE(abandoned.open(str("user"), str("slot/save.bin")));
        EXPECT_TRUE(abandoned.write("x", 1));
    }
    EXPECT_EQ(readFile(dir.path() / "slot/save.bin"), "new save");
    EXPECT_EQ(names(), (std::vector<std::string>{"slot", "slot/save.bin"}));

    // A temporary file left by a crash is reused, and a new file is made where none was.
    dir.write("slot/fresh.bin~:tmp", "left over by a crash");
    EXPECT_TRUE(Helper::writeFileSafely(kernel.provider(), str("user"), str("slot/fresh.bin"), "fresh", 5));
    EXPECT_EQ(readFile(dir.path() / "slot/fresh.bin"), "fresh");
    EXPECT_EQ(names(), (std::vector<std::string>{"slot", "slot/fresh.bin", "slot/save.bin"}));
}

TEST_F(SafeOutputFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string old = patternBytes(4000, 3);
    dir.write("save.bin", old);

    // The system cuts the write short at the process's file size limit.
    struct sigaction ignore = {};
    struct sigaction previousAction = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit previous = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit limited = previous;
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string data = patternBytes(3000, 4);
    const bool written = Helper::writeFileSafely(kernel.provider(), str("user"), str("save.bin"), data.data(),
                                                 data.size());
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    EXPECT_FALSE(written);
    EXPECT_TRUE(kernel.logger().contains("Helper::writeFileSafely can't write 3000 bytes to 'user' 'save.bin'"));
    EXPECT_EQ(readFile(dir.path() / "save.bin"), old);
    EXPECT_EQ(names(), (std::vector<std::string>{"save.bin"}));
}

TEST_F(SafeOutputFileTest, FailuresBeforeTheMoveLeaveNothingBehind)
{
    dir.write("save.bin", "old");
    fs::create_directories(dir.path() / "taken");

    // A folder of the file's name is not replaced; a missing folder cannot hold the temporary file; a
    // path outside the group is refused.
    const char* paths[] = {"taken", "missing/save.bin", "../save.bin"};
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Helper::writeFileSafely(kernel.provider(), str("user"), str(path), "new", 3));
    }
    EXPECT_TRUE(kernel.logger().contains("SafeOutputFile::commit can't move 'taken~:tmp' over 'taken' in 'user'"));
    EXPECT_TRUE(kernel.logger().contains("SafeOutputFile::open can't open 'user' 'missing/save.bin~:tmp'"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
    EXPECT_EQ(readFile(dir.path() / "save.bin"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"save.bin", "taken"}));

    // Nothing is written through a stream that was never opened.
    SafeOutputFile file(kernel.provider());
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.commit());
}
