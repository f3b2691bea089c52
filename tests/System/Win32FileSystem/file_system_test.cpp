/*
 * Runs the file system's path operations and stream factories against a real temporary directory.
 * Each test prepares files through `dir` or std::filesystem, calls the interface with root() and a
 * relative path, and then compares the returned bool with what is really on disk. Where a call is
 * expected to fail, many tests also look for the line it left in the kernel's logger, because the
 * bool alone does not say why it failed.
 */
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace fs = std::filesystem;

namespace
{
// gtest builds a new fixture for each test, so log lines, files and pooled streams of one test
// cannot influence another.
class FileSystemTest : public ::testing::Test
{
protected:
    // The folder carries its trailing separator because the path inside it is given without a
    // leading one.
    const_string root() const { return kernel.folder(dir.path()); }
    const_string str(const char* text) const { return kernel.str(text); }
    FileSystemInterface* files() const { return kernel.fileSystem(); }

    // Declared before `dir`, so it is destroyed after it; streams held in a test body are released
    // before both.
    Win32FileTestKernel kernel;
    TempDir dir;
};
} // namespace

// Either query answers true for either kind of entry, so a caller can learn from it that a path
// exists but not what it is.
TEST_F(FileSystemTest, ExistenceTestsDoNotTellFilesFromFolders)
{
    dir.write("sub/file.txt", "x");
    EXPECT_TRUE(files()->existFile(root(), str("sub/file.txt")));
    EXPECT_TRUE(files()->existFile(root(), str("sub")));
    EXPECT_TRUE(files()->existFolder(root(), str("sub")));
    EXPECT_TRUE(files()->existFolder(root(), str("sub/file.txt")));
    // A backslash works as a separator just as the slash does.
    EXPECT_TRUE(files()->existFile(root(), str("sub\\file.txt")));
    EXPECT_FALSE(files()->existFile(root(), str("sub/other.txt")));
    EXPECT_FALSE(files()->existFolder(root(), str("other")));
    // The folder alone, with an empty path inside it.
    EXPECT_TRUE(files()->existFolder(root(), const_string::none()));

    // 300 characters are too many whatever the length of the temporary directory's path. The
    // result is the same false as for a missing entry, so only the log line tells the two apart.
    const std::string tooLong(300, 'd');
    EXPECT_FALSE(files()->existFile(root(), str(tooLong.c_str())));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::existFile invlalid concatenate filePath"));
    EXPECT_FALSE(files()->existFolder(root(), str(tooLong.c_str())));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::existFolder invlalid concatenate filePath"));
}

TEST_F(FileSystemTest, CreateFolderMakesParentsAndAcceptsAnExistingFolder)
{
    // Neither `a` nor `a/b` exists yet, so this one call has to create three levels.
    EXPECT_TRUE(files()->createFolder(root(), str("a/b/c")));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
    // An existing folder counts as success, but leaves a line in the log.
    EXPECT_TRUE(files()->createFolder(root(), str("a\\b")));
    EXPECT_TRUE(kernel.logger().contains("alredy exists"));
}

TEST_F(FileSystemTest, DeleteFileDeletesOneRegularFile)
{
    dir.write("one.txt", "1");
    dir.write("sub/two.txt", "2");
    EXPECT_TRUE(files()->deleteFile(root(), str("one.txt")));
    EXPECT_FALSE(fs::exists(dir.path() / "one.txt"));

    // A missing file: the system's error in the line.
    EXPECT_FALSE(files()->deleteFile(root(), str("one.txt")));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::deleteFile one.txt error 2"));

    // A folder is no file, whatever it holds.
    EXPECT_FALSE(files()->deleteFile(root(), str("sub")));
    // Unlike the missing file above, no error number is pinned for a folder.
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::deleteFile sub error"));
    EXPECT_TRUE(fs::exists(dir.path() / "sub/two.txt"));
}

TEST_F(FileSystemTest, MoveFileReplacesAFileAndMovesNoFolder)
{
    dir.write("sub/new.bin", "new");
    dir.write("old.bin", "old");
    // The inner folder makes `folder` non-empty, so the check at the end can show that its content
    // survived too.
    fs::create_directories(dir.path() / "folder/inner");
    // The target already exists and is replaced; the caller need not delete it first.
    EXPECT_TRUE(files()->moveFile(root(), str("sub\\new.bin"), str("old.bin")));
    EXPECT_EQ(readFile(dir.path() / "old.bin"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "sub/new.bin"));

    // A folder is neither moved nor replaced; a missing file fails with the system's error.
    EXPECT_FALSE(files()->moveFile(root(), str("folder"), str("moved")));
    // When the source is a folder the line names the source alone; the two failures below name
    // both source and target.
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::moveFile folder error 5"));
    EXPECT_FALSE(files()->moveFile(root(), str("old.bin"), str("folder")));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::moveFile old.bin to folder error 5"));
    EXPECT_FALSE(files()->moveFile(root(), str("missing.bin"), str("old.bin")));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::moveFile missing.bin to old.bin error 2"));
    // Three failed moves later the target still holds the bytes of the one that succeeded.
    EXPECT_EQ(readFile(dir.path() / "old.bin"), "new");
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder/inner"));

    const std::string tooLong(300, 'd');
    // Here only the target is too long. The source must still be in place afterwards, so the
    // refusal has no side effect.
    EXPECT_FALSE(files()->moveFile(root(), str("old.bin"), str(tooLong.c_str())));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::moveFile invlalid concatenate filePath"));
    EXPECT_EQ(readFile(dir.path() / "old.bin"), "new");
}

TEST_F(FileSystemTest, DeleteFolderDeletesItsTreeAndNothingElse)
{
    // The tree holds a direct file, a nested one and a link to a folder outside it. A recursive
    // delete that followed the link would take keep/outside.txt along.
    dir.write("keep/outside.txt", "keep");
    dir.write("tree/a.txt", "a");
    dir.write("tree/deep/er/b.txt", "b");
    fs::create_symlink(dir.path() / "keep", dir.path() / "tree/link");

    EXPECT_TRUE(files()->deleteFolder(root(), str("tree")));
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    // The link went, not what it pointed at.
    EXPECT_TRUE(fs::exists(dir.path() / "keep/outside.txt"));

    // Deleting a folder that is already gone is a failure, not a silent success.
    EXPECT_FALSE(files()->deleteFolder(root(), str("tree")));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::deleteFolder tree error"));

    // A file is no folder.
    kernel.logger().clear();
    EXPECT_FALSE(files()->deleteFolder(root(), str("keep/outside.txt")));
    EXPECT_TRUE(kernel.logger().contains("Win32FileSystem::deleteFolder keep/outside.txt error"));
    EXPECT_TRUE(fs::exists(dir.path() / "keep/outside.txt"));
}

// Each pattern would match two existing entries, and `*` all of them, so an expansion anywhere on
// the way would remove something the last four checks look for.
TEST_F(FileSystemTest, PathsAreTakenLiterallyWithoutWildcards)
{
    dir.write("x1.txt", "1");
    dir.write("x2.txt", "2");
    fs::create_directories(dir.path() / "f1");
    fs::create_directories(dir.path() / "f2");
    EXPECT_FALSE(files()->deleteFile(root(), str("x*.txt")));
    EXPECT_FALSE(files()->deleteFile(root(), str("x?.txt")));
    EXPECT_FALSE(files()->deleteFolder(root(), str("f*")));
    EXPECT_FALSE(files()->deleteFolder(root(), str("*")));
    EXPECT_TRUE(fs::exists(dir.path() / "x1.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "x2.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "f1"));
    EXPECT_TRUE(fs::exists(dir.path() / "f2"));
}

TEST_F(FileSystemTest, StreamsComeFromPoolsAndGoBack)
{
    dir.write("data.bin", "data");
    // Repeated so that later rounds can meet streams that were used before. Each round's pointers
    // release their streams at the closing brace, and a stream that came back with old state would
    // fail to open or show a wrong count.
    for (int round = 0; round != 20; ++round)
    {
        FileInputStreamInterfacePtr input = files()->createInputFile();
        ASSERT_NE(input, nullptr);
        // The pointer returned is the sole owner; a recycled stream must start again at one
        // reference.
        EXPECT_EQ(input->getReference(), 1);
        ASSERT_TRUE(input->open(root(), str("data.bin")));
        FileOutputStreamInterfacePtr output = files()->createOutputFile();
        ASSERT_TRUE(output->open(root(), str("out.bin")));
        MappedFileInputStreamInterfacePtr mapped = files()->createMappedInputStream();
        // data.bin is still open through `input`, so both kinds of reader must be able to share a
        // file.
        ASSERT_TRUE(mapped->open(root(), str("data.bin")));
    }
}
