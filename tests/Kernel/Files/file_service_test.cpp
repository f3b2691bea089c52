#include "Kernel/Files/FileService.h"
#include "Kernel/Files/SafeOutputFile.h"
#include "Kernel/Text/StringizeService.h"
#include "Support/FileSizeLimit.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace fs = std::filesystem;

namespace
{
class FileServiceTest : public ::testing::Test
{
protected:
    FileServiceTest()
    {
        createFileEngine(&service);
        kernel.provider()->registerService("FileService", service);
        service->setServiceProvider(kernel.provider());
        service->initialize();
    }

    ~FileServiceTest() override
    {
        kernel.provider()->unregisterService("FileService");
        destroyFileEngine(service);
    }

    const_string str(const char* text) const { return kernel.str(text); }
    const_string str(const std::string& text) const { return kernel.str(text.c_str()); }
    bool mountDir(const char* name, bool create = false)
    {
        return service->mountFileSystem(str(name), const_string::none(), kernel.folder(dir.path()),
                                        str("dir"), create);
    }
    std::string readAll(const InputStreamInterfacePtr& stream)
    {
        std::string bytes(stream->size(), '\0');
        bytes.resize(stream->read(bytes.data(), bytes.size()));
        return bytes;
    }

    Win32FileTestKernel kernel;
    TempDir dir;
    FileServiceInterface* service = nullptr;
};

// The files and folders below a folder, relative to it, sorted.
std::vector<std::string> namesBelow(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        found.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}
} // namespace

TEST(FileEngineCreate, NullOutPointerIsRefused)
{
    EXPECT_FALSE(createFileEngine(nullptr));
}

TEST_F(FileServiceTest, DirGroupMountedByNameOpensFilesByGroupAndPath)
{
    dir.write("application.ini", "[Game]\n");
    dir.write("data/level.txt", "level one");
    ASSERT_TRUE(mountDir(""));
    ASSERT_TRUE(mountDir("pack"));
    EXPECT_TRUE(kernel.logger().contains("FileEngine:mountFileSystem _fileSystemName 'pack' _path '':'" +
                                         dir.str() + "/' _type 'dir'"));

    EXPECT_TRUE(service->hasFileGroup(str("")));
    EXPECT_TRUE(service->hasFileGroup(str("pack")));
    EXPECT_FALSE(service->hasFileGroup(str("other")));

    FileGroupInterface* group = service->getFileGroup(str("pack"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getType(), "dir");
    EXPECT_EQ(std::string(group->getPath().c_str()), dir.str() + "/");

    // The group with the empty name is an ordinary group.
    InputStreamInterfacePtr ini = service->openInputFile(str(""), str("application.ini"));
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(readAll(ini), "[Game]\n");

    InputStreamInterfacePtr level = service->openInputFile(str("pack"), str("data\\level.txt"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(readAll(level), "level one");

    FileGroupInterface* found = nullptr;
    EXPECT_TRUE(service->existFile(str("pack"), str("data/level.txt"), &found));
    EXPECT_EQ(found, group);
    EXPECT_TRUE(service->existFile(str("pack"), str("data/level.txt"), nullptr));
    found = nullptr;
    EXPECT_FALSE(service->existFile(str("pack"), str("data/missing.txt"), &found));
    EXPECT_EQ(found, nullptr);

    OutputStreamInterfacePtr out = service->openOutputFile(str("pack"), str("data/saved.bin"));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->write("saved", 5));
    out.reset();
    EXPECT_EQ(readFile(dir.path() / "data/saved.bin"), "saved");

    kernel.logger().clear();
    EXPECT_EQ(service->openInputFile(str("pack"), str("data/missing.txt")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("FileSystemDirectory::openInputFile failed open file '" + dir.str() +
                                         "/':'data/missing.txt'"));
    EXPECT_TRUE(kernel.logger().contains(
        "FileEngine::openInputFile can't open input file 'pack' 'data/missing.txt'"));

    level.reset();
    ini.reset();
    service->unmountFileSystem(str("pack"));
    EXPECT_FALSE(service->hasFileGroup(str("pack")));
    EXPECT_TRUE(service->hasFileGroup(str("")));
}

TEST_F(FileServiceTest, MountingTwiceUnderOneNameKeepsTheFirstGroup)
{
    TempDir other;
    ASSERT_TRUE(mountDir("pack"));
    FileGroupInterface* first = service->getFileGroup(str("pack"));
    EXPECT_FALSE(service->mountFileSystem(str("pack"), const_string::none(), kernel.folder(other.path()),
                                          str("dir"), false));
    EXPECT_TRUE(kernel.logger().contains("FileEngine::mountFileSystem FileSystem with name 'pack' is already "
                                         "mount\nRemount would be performed"));
    EXPECT_EQ(service->getFileGroup(str("pack")), first);
    EXPECT_EQ(std::string(first->getPath().c_str()), dir.str() + "/");

    service->unmountFileSystem(str("pack"));
    EXPECT_TRUE(service->mountFileSystem(str("pack"), const_string::none(), kernel.folder(other.path()),
                                         str("dir"), false));
    EXPECT_EQ(std::string(service->getFileGroup(str("pack"))->getPath().c_str()), other.str() + "/");

    kernel.logger().clear();
    service->unmountFileSystem(str("nothing"));
    EXPECT_TRUE(kernel.logger().contains(
        "Error: (FileEngine::unmountFileSystem) FileSystem with name 'nothing' not mount"));
}

TEST_F(FileServiceTest, MountFailures)
{
    EXPECT_FALSE(service->mountFileSystem(str("pack"), const_string::none(), kernel.folder(dir.path()),
                                          str("rar"), false));
    EXPECT_TRUE(kernel.logger().contains("FactoryManager::createObject: not registry factory 'rar'"));
    EXPECT_TRUE(
        kernel.logger().contains("FileEngine::mountFileSystem can't create fileGroup 'pack' type 'rar' for "
                                 "object '':'" +
                                 dir.str() + "/'"));
    EXPECT_FALSE(service->hasFileGroup(str("pack")));

    // A missing folder: a warning without create, the folder made with it.
    const std::string missing = dir.str() + "/user/profile/";
    kernel.logger().clear();
    EXPECT_FALSE(
        service->mountFileSystem(str("user"), const_string::none(), str(missing), str("dir"), false));
    EXPECT_TRUE(
        kernel.logger().contains("FileSystemDirectory::initialize failed to open directory " + missing));
    EXPECT_TRUE(kernel.logger().contains(
        "FileEngine::mountFileSystem can't initialize FileSystem for object '" + missing + "'"));
    EXPECT_FALSE(service->hasFileGroup(str("user")));
    EXPECT_FALSE(fs::exists(missing));

    kernel.logger().clear();
    EXPECT_TRUE(service->mountFileSystem(str("user"), const_string::none(), str(missing), str("dir"), true));
    EXPECT_EQ(kernel.logger().countContaining("FileSystemDirectory::initialize create directory " + missing),
              1u);
    for (const LogLine& line : kernel.logger().lines())
    {
        if (line.text.find("create directory") != std::string::npos)
        {
            EXPECT_EQ(line.level, LM_WARNING);
        }
    }
    EXPECT_TRUE(fs::is_directory(missing));
}

TEST_F(FileServiceTest, UnmountedGroupsAnswerNullWithTheirLines)
{
    EXPECT_EQ(service->openInputFile(str("gone"), str("a.txt")), nullptr);
    std::vector<LogLine> lines = kernel.logger().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Error: (FileEngine::createInputFile) FileSystem 'gone' not mount\n");
    EXPECT_EQ(lines[1].text, "FileEngine::openInputFile can't get group 'gone'\n");

    kernel.logger().clear();
    EXPECT_EQ(service->openOutputFile(str("gone"), str("a.txt")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("FileEngine::openOutputFile can't get group 'gone'"));
    EXPECT_FALSE(service->createDirectory(str("gone"), str("a")));
    EXPECT_TRUE(kernel.logger().contains("FileEngine::createDirectory 'gone' not mount"));
    EXPECT_FALSE(service->removeDirectory(str("gone"), str("a")));
    EXPECT_TRUE(kernel.logger().contains("FileEngine::removeDirectory 'gone' not mount"));
    EXPECT_FALSE(service->removeFile(str("gone"), str("a")));
    EXPECT_TRUE(kernel.logger().contains("FileEngine::removeFile 'gone' not mount"));
    EXPECT_FALSE(service->moveFile(str("gone"), str("a"), str("b")));
    EXPECT_TRUE(kernel.logger().contains("FileEngine::moveFile 'gone' not mount"));

    // These three ask without a word.
    kernel.logger().clear();
    FileGroupInterface* found = nullptr;
    EXPECT_FALSE(service->hasFileGroup(str("gone")));
    EXPECT_FALSE(service->existFile(str("gone"), str("a.txt"), &found));
    EXPECT_FALSE(service->existDirectory(str("gone"), str("a")));
    EXPECT_TRUE(kernel.logger().lines().empty());
}

TEST_F(FileServiceTest, FoldersAreMadeAndRemovedInsideTheGroup)
{
    ASSERT_TRUE(mountDir("user"));
    EXPECT_FALSE(service->existDirectory(str("user"), str("saves")));
    EXPECT_TRUE(service->createDirectory(str("user"), str("saves\\slot1")));
    EXPECT_TRUE(service->existDirectory(str("user"), str("saves/slot1")));
    EXPECT_TRUE(fs::is_directory(dir.path() / "saves/slot1"));

    OutputStreamInterfacePtr out = service->openOutputFile(str("user"), str("saves/slot1/game.sav"));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->write("save", 4));
    out.reset();
    dir.write("saves/other.txt", "other");

    // Removing a file removes that file only; a folder is no file.
    EXPECT_TRUE(service->removeFile(str("user"), str("saves/other.txt")));
    EXPECT_FALSE(fs::exists(dir.path() / "saves/other.txt"));
    EXPECT_FALSE(service->removeFile(str("user"), str("saves/slot1")));
    EXPECT_TRUE(fs::exists(dir.path() / "saves/slot1/game.sav"));

    // Moving replaces a file in one step; a folder is neither moved nor replaced.
    dir.write("saves/new.sav", "newer");
    EXPECT_TRUE(service->moveFile(str("user"), str("saves\\new.sav"), str("saves/slot1/game.sav")));
    EXPECT_EQ(readFile(dir.path() / "saves/slot1/game.sav"), "newer");
    EXPECT_FALSE(fs::exists(dir.path() / "saves/new.sav"));
    EXPECT_FALSE(service->moveFile(str("user"), str("saves/slot1"), str("saves/slot2")));
    EXPECT_FALSE(service->moveFile(str("user"), str("saves/slot1/game.sav"), str("saves/slot1")));
    EXPECT_EQ(readFile(dir.path() / "saves/slot1/game.sav"), "newer");

    // Removing a folder removes its tree.
    EXPECT_TRUE(service->removeDirectory(str("user"), str("saves")));
    EXPECT_FALSE(fs::exists(dir.path() / "saves"));
    EXPECT_TRUE(fs::is_directory(dir.path()));
    EXPECT_FALSE(service->existDirectory(str("user"), str("saves")));
}

TEST_F(FileServiceTest, PathsNeverLeaveTheGroup)
{
    TempDir outside;
    outside.write("secret.txt", "secret");
    fs::create_directories(dir.path() / "group/sub");
    dir.write("group/sub/inside.txt", "inside");
    dir.write("sibling.txt", "sibling");
    ASSERT_TRUE(service->mountFileSystem(str("pack"), const_string::none(), str(dir.str() + "/group/"),
                                         str("dir"), false));

    const std::string escapes[] = {"..",
                                   "../sibling.txt",
                                   "sub/../../sibling.txt",
                                   "sub\\..\\..\\sibling.txt",
                                   "..\\sibling.txt",
                                   "sub/..",
                                   "/etc/passwd",
                                   "\\etc\\passwd",
                                   outside.str() + "/secret.txt",
                                   "C:\\Windows",
                                   "c:secret.txt"};
    for (const std::string& path : escapes)
    {
        SCOPED_TRACE(path);
        kernel.logger().clear();
        EXPECT_FALSE(service->existFile(str("pack"), str(path), nullptr));
        EXPECT_TRUE(kernel.logger().contains("FileSystemDirectory::existFile refused path '" + path + "'"));
        EXPECT_EQ(service->openInputFile(str("pack"), str(path)), nullptr);
        EXPECT_TRUE(kernel.logger().contains("FileSystemDirectory::openInputFile refused path"));
        EXPECT_EQ(service->openOutputFile(str("pack"), str(path)), nullptr);
        EXPECT_FALSE(service->existDirectory(str("pack"), str(path)));
        EXPECT_FALSE(service->createDirectory(str("pack"), str(path + "/made")));
        EXPECT_FALSE(service->removeDirectory(str("pack"), str(path)));
        EXPECT_FALSE(service->removeFile(str("pack"), str(path)));
        EXPECT_FALSE(service->moveFile(str("pack"), str("sub/inside.txt"), str(path)));
        EXPECT_TRUE(kernel.logger().contains("FileSystemDirectory::moveFile refused path '" + path + "'"));
        EXPECT_FALSE(service->moveFile(str("pack"), str(path), str("sub/inside.txt")));
    }
    EXPECT_EQ(readFile(dir.path() / "sibling.txt"), "sibling");
    EXPECT_EQ(readFile(outside.path() / "secret.txt"), "secret");
    EXPECT_TRUE(fs::exists(dir.path() / "group/sub/inside.txt"));

    // Dots that stay inside are ordinary names.
    EXPECT_TRUE(service->existFile(str("pack"), str("sub/./inside.txt"), nullptr));
    EXPECT_TRUE(service->existFile(str("pack"), str("./sub/inside.txt"), nullptr));
    dir.write("group/..hidden", "dots");
    EXPECT_TRUE(service->existFile(str("pack"), str("..hidden"), nullptr));

    // The group's own folder is not removed through it.
    const std::string roots[] = {"", ".", "./", "sub/.."};
    for (const std::string& path : roots)
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(service->removeDirectory(str("pack"), str(path)));
        EXPECT_FALSE(service->removeFile(str("pack"), str(path)));
        EXPECT_FALSE(service->moveFile(str("pack"), str("sub/inside.txt"), str(path)));
    }
    EXPECT_TRUE(fs::exists(dir.path() / "group/sub/inside.txt"));
}

TEST_F(FileServiceTest, PathsHoldingAZeroByteAreRefused)
{
    // The platform reads a path up to its first zero: "..\0" would name the group's parent, ".\0" and
    // "sub/..\0x" the group itself.
    fs::create_directories(dir.path() / "group/sub");
    dir.write("group/sub/inside.txt", "inside");
    dir.write("group/top.txt", "top");
    dir.write("sibling.txt", "sibling");
    dir.write("other/deep.txt", "deep");
    ASSERT_TRUE(service->mountFileSystem(str("pack"), const_string::none(), str(dir.str() + "/group/"),
                                         str("dir"), false));

    const std::string paths[] = {std::string("..\0", 3), std::string(".\0", 2), std::string("sub/..\0x", 8),
                                 std::string("top.txt\0", 8)};
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path.size());
        const const_string text = Helper::stringizeStringSize(kernel.provider(), path.data(), path.size());
        const std::string refused = "refused path '" + std::string(path.c_str()) + "' outside group";
        const auto expectRefused = [&](const char* operation)
        {
            EXPECT_TRUE(
                kernel.logger().contains(std::string("FileSystemDirectory::") + operation + " " + refused))
                << operation;
            kernel.logger().clear();
        };
        kernel.logger().clear();
        EXPECT_FALSE(service->existFile(str("pack"), text, nullptr));
        expectRefused("existFile");
        EXPECT_EQ(service->openInputFile(str("pack"), text), nullptr);
        expectRefused("openInputFile");
        EXPECT_EQ(service->openOutputFile(str("pack"), text), nullptr);
        expectRefused("openOutputFile");
        EXPECT_FALSE(service->existDirectory(str("pack"), text));
        expectRefused("existDirectory");
        EXPECT_FALSE(service->createDirectory(str("pack"), text));
        expectRefused("createDirectory");
        EXPECT_FALSE(service->removeFile(str("pack"), text));
        expectRefused("removeFile");
        EXPECT_FALSE(service->removeDirectory(str("pack"), text));
        expectRefused("removeDirectory");
        EXPECT_FALSE(service->moveFile(str("pack"), str("top.txt"), text));
        expectRefused("moveFile");
    }
    EXPECT_EQ(readFile(dir.path() / "sibling.txt"), "sibling");
    EXPECT_EQ(readFile(dir.path() / "other/deep.txt"), "deep");
    EXPECT_EQ(readFile(dir.path() / "group/top.txt"), "top");
    EXPECT_EQ(readFile(dir.path() / "group/sub/inside.txt"), "inside");

    // The platform's join refuses such a text too, so a mapped stream opened past the groups cannot be
    // cut short either.
    kernel.logger().clear();
    EXPECT_EQ(service->openMappedInputStream(const_string::none(),
                                             Helper::stringizeStringSize(kernel.provider(), "x\0", 2)),
              nullptr);
    EXPECT_TRUE(kernel.logger().contains("VistaWindowsLayer::concatenateFilePath refused path 'x' holding a "
                                         "zero byte"));
}

TEST_F(FileServiceTest, DestroyingTheServiceReturnsMountedGroups)
{
    ASSERT_TRUE(mountDir("a"));
    ASSERT_TRUE(mountDir("b"));
    ASSERT_TRUE(mountDir("c"));
    service->unmountFileSystem(str("b"));
    // The fixture destroys the service with two groups still mounted; a group left behind would make the
    // factory report a leak and abort.
}

TEST_F(FileServiceTest, SafeWritesKeepTheOldFileUntilTheNewOneIsComplete)
{
    ASSERT_TRUE(mountDir("user"));
    dir.write("slot/save.bin", "old save");
    SafeOutputFile file(kernel.provider());
    ASSERT_TRUE(file.open(str("user"), str("slot\\save.bin")));
    EXPECT_EQ(std::string(file.getTemporaryPath().c_str()), "slot\\save.bin~:tmp");
    EXPECT_TRUE(file.write("new ", 4));
    EXPECT_TRUE(file.write("save", 4));
    EXPECT_EQ(readFile(dir.path() / "slot/save.bin"), "old save");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(readFile(dir.path() / "slot/save.bin"), "new save");
    EXPECT_EQ(namesBelow(dir.path()), (std::vector<std::string>{"slot", "slot/save.bin"}));

    // A write given up (here by the destructor) removes its temporary file and leaves the file.
    {
        SafeOutputFile abandoned(kernel.provider());
        ASSERT_TRUE(abandoned.open(str("user"), str("slot/save.bin")));
        EXPECT_TRUE(abandoned.write("x", 1));
    }
    EXPECT_EQ(readFile(dir.path() / "slot/save.bin"), "new save");
    EXPECT_EQ(namesBelow(dir.path()), (std::vector<std::string>{"slot", "slot/save.bin"}));

    // A temporary file left by a crash is reused, and a new file is made where none was.
    dir.write("slot/fresh.bin~:tmp", "left over by a crash");
    EXPECT_TRUE(Helper::writeFileSafely(kernel.provider(), str("user"), str("slot/fresh.bin"), "fresh", 5));
    EXPECT_EQ(readFile(dir.path() / "slot/fresh.bin"), "fresh");
    EXPECT_EQ(namesBelow(dir.path()), (std::vector<std::string>{"slot", "slot/fresh.bin", "slot/save.bin"}));
}

TEST_F(FileServiceTest, ASafeWriteCutShortLeavesTheOldFileAndNoTemporaryFile)
{
    ASSERT_TRUE(mountDir("user"));
    const std::string old = patternBytes(4000, 3);
    dir.write("save.bin", old);

    // The system cuts the write short at the process's file size limit.
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.active());
    const std::string data = patternBytes(3000, 4);
    const bool written = Helper::writeFileSafely(kernel.provider(), str("user"), str("save.bin"), data.data(),
                                                 data.size());
    limit.restore();

    EXPECT_FALSE(written);
    EXPECT_TRUE(kernel.logger().contains("Helper::writeFileSafely can't write 3000 bytes to 'user' 'save.bin'"));
    EXPECT_EQ(readFile(dir.path() / "save.bin"), old);
    EXPECT_EQ(namesBelow(dir.path()), (std::vector<std::string>{"save.bin"}));
}

TEST_F(FileServiceTest, SafeWritesThatFailBeforeTheMoveLeaveNothingBehind)
{
    ASSERT_TRUE(mountDir("user"));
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
    EXPECT_EQ(namesBelow(dir.path()), (std::vector<std::string>{"save.bin", "taken"}));

    // Nothing is written through a stream that was never opened.
    SafeOutputFile file(kernel.provider());
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.commit());
}
