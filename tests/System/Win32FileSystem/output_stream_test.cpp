/*
 * Checks the output stream by writing through it and reading the file back independently with
 * readFile(). Covered are creating and emptying a file, flushing, a missing parent folder, and a
 * write that the system completes only in part.
 */
#include "Support/FileSizeLimit.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
class OutputStreamTest : public ::testing::Test
{
protected:
    FileOutputStreamInterfacePtr open(const std::string& name)
    {
        FileOutputStreamInterfacePtr stream = kernel.fileSystem()->createOutputFile();
        EXPECT_NE(stream, nullptr);
        if (!stream->open(kernel.folder(dir.path()), kernel.str(name.c_str())))
        {
            return nullptr;
        }
        return stream;
    }

    Win32FileTestKernel kernel;
    TempDir dir;
};
} // namespace

TEST_F(OutputStreamTest, WritesCreateAndEmptyFiles)
{
    const std::string data = patternBytes(100000);
    {
        FileOutputStreamInterfacePtr stream = open("out.bin");
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->write(data.data(), 10));
        // A write of no bytes succeeds and leaves no gap between its neighbours.
        EXPECT_TRUE(stream->write(data.data() + 10, 0));
        EXPECT_TRUE(stream->write(data.data() + 10, data.size() - 10));
        EXPECT_TRUE(stream->flush());
        // The stream is still open, so this sees only what flush() has handed to the system.
        EXPECT_EQ(readFile(dir.path() / "out.bin"), data);
    }
    EXPECT_EQ(readFile(dir.path() / "out.bin"), data);

    // Opening an existing file empties it.
    {
        FileOutputStreamInterfacePtr stream = open("out.bin");
        ASSERT_NE(stream, nullptr);
        // The old content goes at the open itself, before anything is written.
        EXPECT_EQ(readFile(dir.path() / "out.bin"), "");
        EXPECT_TRUE(stream->write("abc", 3));
    }
    EXPECT_EQ(readFile(dir.path() / "out.bin"), "abc");
}

TEST_F(OutputStreamTest, OpenInAMissingFolderFails)
{
    EXPECT_EQ(open("missing/out.bin"), nullptr);
    EXPECT_TRUE(kernel.logger().contains("missing/out.bin invalid open"));
    // The open does not create missing parent folders.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST_F(OutputStreamTest, AShortWriteIsAFailedWrite)
{
    FileOutputStreamInterfacePtr stream = open("limited.bin");
    ASSERT_NE(stream, nullptr);

    // The system cuts the write short at the process's file size limit.
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.active());

    const std::string data = patternBytes(4096);
    bool first = stream->write(data.data(), 600);
    // The first write fills 600 of the 1000 bytes allowed, so only 400 of these 600 fit and the
    // call must report failure.
    bool second = stream->write(data.data(), 600);

    // Lifted before the checks, so that nothing the test framework writes runs into the limit.
    limit.restore();

    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(kernel.logger().contains("Win32OutputStream::write invalid 600"));
    // The 400 bytes that did fit stay in the file; a failed write is not rolled back.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "limited.bin"), 1000u);
}
