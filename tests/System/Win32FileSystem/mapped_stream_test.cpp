/*
 * Checks the memory-mapped input stream and the memory streams that read windows of it. A mapped
 * stream is opened on a file; createInputMemory() then gives an unbound memory stream, and
 * openInputMemory() points it at an offset and length of the mapping. The tests compare what both
 * kinds deliver with the source bytes, and require ranges beyond the file, foreign memory streams
 * and files that cannot be mapped to be refused with a log line.
 */
#include "System/Win32FileSystem/MemoryProxyInput.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
class MappedStreamTest : public ::testing::Test
{
protected:
    // Returns null when the stream cannot be opened, which lets the failure tests check the result
    // in one line.
    MappedFileInputStreamInterfacePtr open(const std::string& name)
    {
        MappedFileInputStreamInterfacePtr stream = kernel.fileSystem()->createMappedInputStream();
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

std::string readSome(InputStreamInterface& stream, size_t count)
{
    std::string bytes(count, '\0');
    bytes.resize(stream.read(bytes.data(), count));
    return bytes;
}
} // namespace

TEST_F(MappedStreamTest, ReadsSeeksAndTellsOverTheMapping)
{
    const std::string data = patternBytes(70000);
    dir.write("data.bin", data);
    MappedFileInputStreamInterfacePtr stream = open("data.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size(), data.size());

    EXPECT_EQ(readSome(*stream, 0), "");
    EXPECT_EQ(readSome(*stream, 5), data.substr(0, 5));
    EXPECT_EQ(stream->tell(), 5u);
    ASSERT_TRUE(stream->seek(65536));
    // Only 4464 of the requested 10000 bytes remain after position 65536, so the read is cut at
    // the end of the file.
    EXPECT_EQ(readSome(*stream, 10000), data.substr(65536));
    EXPECT_EQ(stream->tell(), data.size());
    EXPECT_EQ(readSome(*stream, 1), "");

    // A seek past the end lands on the end.
    EXPECT_TRUE(stream->seek(data.size() + 1000));
    // The buffered file stream would keep the position past the end here; callers cannot rely on
    // one behaviour for both.
    EXPECT_EQ(stream->tell(), data.size());
    EXPECT_EQ(readSome(*stream, 1), "");

    ASSERT_TRUE(stream->seek(0));
    EXPECT_EQ(readSome(*stream, data.size() + 1), data);

    uint64_t time = 0;
    EXPECT_TRUE(stream->time(time));
    EXPECT_NE(time, 0u);
}

TEST_F(MappedStreamTest, MemoryWindowsReadTheirRangeOnly)
{
    const std::string data = patternBytes(10000);
    dir.write("data.bin", data);
    MappedFileInputStreamInterfacePtr stream = open("data.bin");
    ASSERT_NE(stream, nullptr);

    InputStreamInterfacePtr first = stream->createInputMemory();
    InputStreamInterfacePtr second = stream->createInputMemory();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Until it is bound to a window, a memory stream is empty and reads nothing.
    EXPECT_EQ(first->size(), 0u);
    EXPECT_EQ(readSome(*first, 10), "");

    // Offset comes first, then length: `first` covers the bytes 100 to 399, `second` 9000 to 9999.
    stream->openInputMemory(first, kernel.str("first"), 100, 300);
    stream->openInputMemory(second, kernel.str("second"), 9000, 1000);

    EXPECT_EQ(first->size(), 300u);
    EXPECT_EQ(readSome(*first, 50), data.substr(100, 50));
    EXPECT_EQ(second->size(), 1000u);
    EXPECT_EQ(readSome(*second, 2000), data.substr(9000));
    // Reading `second` in between has not moved `first`: it continues at its own position 50, file
    // offset 150, and delivers the 250 bytes left.
    EXPECT_EQ(readSome(*first, 1000), data.substr(150, 250));
    EXPECT_EQ(first->tell(), 300u);

    EXPECT_TRUE(first->seek(10));
    // Positions count from the start of the window, so 10 means offset 110 in the file.
    EXPECT_EQ(readSome(*first, 5), data.substr(110, 5));
    EXPECT_TRUE(first->seek(5000));
    EXPECT_EQ(first->tell(), 300u);
    EXPECT_EQ(readSome(*first, 1), "");

    uint64_t time = 7;
    // A window has no file time. The call fails and leaves the caller's variable as it was, which
    // the starting value 7 makes visible.
    EXPECT_FALSE(first->time(time));
    EXPECT_EQ(time, 7u);

    // The window is the mapping itself: no copy.
    size_t size = 0;
    // getMemory() is reached through the concrete class, so this cast depends on
    // createInputMemory() returning a MemoryProxyInput.
    const void* memory = static_cast<MemoryProxyInput*>(first.get())->getMemory(size);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(std::string(static_cast<const char*>(memory), size), data.substr(100, 300));

    // The whole file and an empty window at its end are in range.
    stream->openInputMemory(second, kernel.str("whole"), 0, data.size());
    // Binding the same memory stream again starts it at position 0, although its earlier window
    // had been read to the end.
    EXPECT_EQ(readSome(*second, data.size()), data);
    stream->openInputMemory(second, kernel.str("end"), data.size(), 0);
    EXPECT_EQ(second->size(), 0u);
    EXPECT_FALSE(kernel.logger().contains("openInputMemory"));
}

TEST_F(MappedStreamTest, WindowsOutsideTheFileAreRefused)
{
    const std::string data = patternBytes(1000);
    dir.write("data.bin", data);
    MappedFileInputStreamInterfacePtr stream = open("data.bin");
    ASSERT_NE(stream, nullptr);
    InputStreamInterfacePtr memory = stream->createInputMemory();

    // The first three ranges miss by one byte or start behind the end. In the last two, offset
    // plus length wraps around to 1, which a plain comparison of the sum with 1000 would accept.
    const std::pair<size_t, size_t> ranges[] = {{0, 1001}, {1001, 0}, {999, 2}, {SIZE_MAX, 2}, {2, SIZE_MAX}};
    for (const auto& range : ranges)
    {
        kernel.logger().clear();
        stream->openInputMemory(memory, kernel.str("entry"), range.first, range.second);
        EXPECT_TRUE(kernel.logger().contains("Win32MappedInputStream::openInputMemory entry range"))
            << range.first;
        // A refused range leaves the memory stream empty rather than shortened to what would fit.
        EXPECT_EQ(memory->size(), 0u);
        EXPECT_EQ(readSome(*memory, 10), "");
    }

    // A memory stream of another mapped stream is not pointed into this one.
    MappedFileInputStreamInterfacePtr other = open("data.bin");
    ASSERT_NE(other, nullptr);
    InputStreamInterfacePtr foreign = other->createInputMemory();
    kernel.logger().clear();
    // The range 0 to 10 is valid in both files, so only the stream's origin can be the reason for
    // the refusal.
    stream->openInputMemory(foreign, kernel.str("foreign"), 0, 10);
    EXPECT_TRUE(kernel.logger().contains("Win32MappedInputStream::openInputMemory foreign"));
    EXPECT_EQ(foreign->size(), 0u);
}

TEST_F(MappedStreamTest, OpenFailuresAreLogged)
{
    EXPECT_EQ(open("missing.bin"), nullptr);
    EXPECT_TRUE(kernel.logger().contains("missing.bin invalid open"));

    // An empty file cannot be mapped.
    dir.write("empty.bin", "");
    EXPECT_EQ(open("empty.bin"), nullptr);
    // The message differs from that of a missing file: here the open works and the mapping step
    // fails.
    EXPECT_TRUE(kernel.logger().contains("empty.bin invalid create file mapping"));

    const std::string tooLong(300, 'c');
    EXPECT_EQ(open(tooLong), nullptr);
    EXPECT_TRUE(kernel.logger().contains("Win32MappedInputStream::open invlalid concatenate filePath"));
}
