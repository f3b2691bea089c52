/*
 * Checks the buffered input stream against files whose bytes are known. Tests open a file through
 * the fixture, pull bytes with readSome() and compare them with the matching part of the source
 * string; the two longer sequences keep a Model in step with the stream and compare content and
 * position after every step. The remaining tests cover what is served from the buffer and what
 * from the file, the end of the file, refused paths, file times and offsets beyond 32 bits.
 */
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Has to equal the size of the stream's own buffer. The steps around the boundary are computed
// from it, and the test that rewrites the file behind the stream relies on one small read fetching
// exactly this much.
constexpr size_t Buffer = 8192;

class InputStreamTest : public ::testing::Test
{
protected:
    // Turns a failed open into a null pointer, so that tests can compare the result directly; the
    // unopened stream is released on return.
    FileInputStreamInterfacePtr open(const std::string& name)
    {
        FileInputStreamInterfacePtr stream = kernel.fileSystem()->createInputFile();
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

// Follows a stream against the bytes it should deliver.
struct Model
{
    // A reference, so the string must outlive the model.
    const std::string& data;
    // May lie beyond the end of the data after a seek; read() clamps its start but leaves this
    // value alone.
    size_t position = 0;

    // With 25810 bytes of data and position 25910, `start` becomes 25810, the result is empty and
    // the position stays 25910. Otherwise the position advances by the bytes delivered, not by the
    // bytes asked for.
    std::string read(size_t count)
    {
        size_t start = std::min(position, data.size());
        std::string expected = data.substr(start, std::min(count, data.size() - start));
        position += expected.size();
        return expected;
    }
};

// Cuts the string to the count the stream reports, so a short read shows up as a shorter string in
// the comparison.
std::string readSome(InputStreamInterface& stream, size_t count)
{
    std::string bytes(count, '\0');
    size_t got = stream.read(bytes.data(), count);
    bytes.resize(got);
    return bytes;
}
} // namespace

TEST_F(InputStreamTest, MixedReadsAndSeeksGiveTheFileBytesAtEveryBufferBoundary)
{
    const std::string data = patternBytes(3 * Buffer + 1234);
    dir.write("data.bin", data);
    FileInputStreamInterfacePtr stream = open("data.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size(), data.size());

    struct Step
    {
        // True makes `value` an absolute position to seek to, false makes it a number of bytes to
        // read.
        bool seek;
        size_t value;
    };
    // Reads that end exactly on, just before and just after the buffer's end; seeks into the buffer, to
    // its ends, behind it and past the file's end; reads larger than the buffer and of the whole size.
    const std::vector<Step> steps = {
        {false, 0},
        {false, 1},
        {false, 3},
        {false, Buffer - 4},
        {false, 1},
        {true, Buffer - 1},
        {false, 2},
        {true, Buffer},
        {false, Buffer},
        {false, Buffer},
        {true, 2 * Buffer - 1},
        {false, Buffer + 1},
        {false, 7},
        {true, 5},
        {false, data.size()},
        {true, 100},
        {false, 50},
        {true, 120},
        {false, 10},
        {true, 60},
        {false, 9000},
        {false, 4},
        {true, data.size() - 3},
        {false, 8},
        {false, 8},
        {true, data.size()},
        {false, 1},
        {true, data.size() + 100},
        {false, 10},
        {true, 0},
        {false, data.size()},
        {false, 1},
    };

    // The first reads of 0, 1, 3 and 8188 bytes add up to 8192, so the following one-byte read is
    // the first that needs a second fetch.
    Model model{data};
    for (size_t index = 0; index != steps.size(); ++index)
    {
        const Step& step = steps[index];
        SCOPED_TRACE("step " + std::to_string(index));
        if (step.seek)
        {
            // A seek past the end succeeds and tell() reports the requested position, here up to
            // 100 bytes behind the last one. The mapped stream clamps instead.
            ASSERT_TRUE(stream->seek(step.value));
            model.position = step.value;
        }
        else
        {
            ASSERT_EQ(readSome(*stream, step.value), model.read(step.value));
        }
        // Checked after seeks as well as reads, so a wrong position is reported at the step that
        // caused it.
        ASSERT_EQ(stream->tell(), model.position);
    }
}

TEST_F(InputStreamTest, RandomReadsAndSeeksMatchTheFile)
{
    const std::string data = patternBytes(5 * Buffer + 777, 7);
    dir.write("data.bin", data);
    FileInputStreamInterfacePtr stream = open("data.bin");
    ASSERT_NE(stream, nullptr);

    // Sizes just below, at and above 4096 and 8192, plus one that covers the whole file from any
    // position.
    const std::vector<size_t> sizes = {1, 2, 3, 4, 7, 64, 4095, 4096, 8191, 8192, 8193, 20000, data.size()};
    // The fixed seed makes every run take the same steps, so the step number in a failure can be
    // reproduced.
    std::mt19937 random(12345);
    Model model{data};
    for (int step = 0; step != 3000; ++step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        // About a quarter of the steps seek. A third of those go anywhere up to 49 bytes past the
        // end, the others up to 8999 bytes back. The subtraction is signed because position 100
        // minus 500 would wrap around as size_t; as long it gives -400, which the maximum turns
        // into 0.
        if (random() % 4 == 0)
        {
            // Mostly near the current position, so that many seeks land inside the buffer.
            size_t target = random() % 3 == 0 ? random() % (data.size() + 50)
                                              : std::max<long>(0, static_cast<long>(model.position) -
                                                                      static_cast<long>(random() % 9000));
            ASSERT_TRUE(stream->seek(target));
            model.position = target;
        }
        else
        {
            size_t count = sizes[random() % sizes.size()];
            ASSERT_EQ(readSome(*stream, count), model.read(count));
        }
        ASSERT_EQ(stream->tell(), model.position);
    }
}

TEST_F(InputStreamTest, SeekInsideTheBufferUsesTheBufferAndSeekToItsEndGoesToTheFile)
{
    // The two seeds give different bytes, so each later read reveals whether it came from the old
    // buffer or from the rewritten file.
    const std::string first = patternBytes(2 * Buffer, 1);
    const std::string second = patternBytes(2 * Buffer, 2);
    std::filesystem::path file = dir.write("data.bin", first);
    FileInputStreamInterfacePtr stream = open("data.bin");
    ASSERT_NE(stream, nullptr);
    // Asks for 16 bytes, but the stream fetches a full buffer, positions 0 to 8191.
    ASSERT_EQ(readSome(*stream, 16), first.substr(0, 16));

    // The same file gets other bytes behind the stream's back; only what the stream fetches anew shows them.
    {
        // Opening for both input and output keeps the file and its length instead of truncating
        // it. The block's end closes the stream, which flushes the new bytes before the reads
        // below.
        std::fstream rewrite(file, std::ios::in | std::ios::out | std::ios::binary);
        rewrite.write(second.data(), static_cast<std::streamsize>(second.size()));
    }

    ASSERT_TRUE(stream->seek(4));
    EXPECT_EQ(stream->tell(), 4u);
    EXPECT_EQ(readSome(*stream, 8), first.substr(4, 8));
    // Position 8191 is the last one still in the buffer, so the old byte comes back.
    ASSERT_TRUE(stream->seek(Buffer - 1));
    EXPECT_EQ(readSome(*stream, 1), first.substr(Buffer - 1, 1));

    // A seek to exactly the end of what was fetched goes to the file and empties the buffer.
    ASSERT_TRUE(stream->seek(Buffer));
    EXPECT_EQ(readSome(*stream, 8), second.substr(Buffer, 8));
    // Position 0 was buffered before, but the seek to the buffer's end dropped those bytes; the
    // new content proves they are fetched again.
    ASSERT_TRUE(stream->seek(0));
    EXPECT_EQ(readSome(*stream, 8), second.substr(0, 8));
}

TEST_F(InputStreamTest, EndOfFileAndWholeSizeReads)
{
    const std::string data = patternBytes(Buffer + 100, 3);
    dir.write("data.bin", data);
    FileInputStreamInterfacePtr stream = open("data.bin");
    ASSERT_NE(stream, nullptr);

    // A whole-size read after a partial read delivers the bytes from the position on.
    ASSERT_EQ(readSome(*stream, 10), data.substr(0, 10));
    // Asks for 8292 bytes with 8282 left. The request equals the file size although the position
    // is 10, so a shortcut for whole-file reads must still respect the position.
    EXPECT_EQ(readSome(*stream, data.size()), data.substr(10));
    EXPECT_EQ(stream->tell(), data.size());
    EXPECT_EQ(readSome(*stream, 1), "");
    EXPECT_EQ(readSome(*stream, 100), "");

    // A refill that meets the end leaves the buffer empty; the position stays at the end.
    ASSERT_TRUE(stream->seek(data.size() - 5));
    EXPECT_EQ(readSome(*stream, 100), data.substr(data.size() - 5));
    EXPECT_EQ(readSome(*stream, 100), "");
    EXPECT_EQ(stream->tell(), data.size());
    // After a refill that found nothing, a seek back must make the stream deliver again.
    ASSERT_TRUE(stream->seek(data.size() - 1));
    EXPECT_EQ(readSome(*stream, 1), data.substr(data.size() - 1));

    // An empty file.
    dir.write("empty.bin", "");
    FileInputStreamInterfacePtr empty = open("empty.bin");
    ASSERT_NE(empty, nullptr);
    // An empty file opens normally here, while the mapped stream refuses it.
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_EQ(readSome(*empty, 0), "");
    EXPECT_EQ(readSome(*empty, 10), "");
    EXPECT_EQ(empty->tell(), 0u);
}

TEST_F(InputStreamTest, OpenFailuresAreLogged)
{
    EXPECT_EQ(open("missing.bin"), nullptr);
    // Prefix and file name are looked for separately because the temporary directory's path stands
    // between them.
    EXPECT_TRUE(kernel.logger().contains("Win32InputStream::open "));
    EXPECT_TRUE(kernel.logger().contains("missing.bin invalid open"));

    // A folder is no input file.
    std::filesystem::create_directories(dir.path() / "sub");
    EXPECT_EQ(open("sub"), nullptr);
}

TEST_F(InputStreamTest, JoinedPathsLongerThan259BytesAreRefused)
{
    const std::string folder = dir.str() + "/";
    // Keeps the two subtractions below from wrapping around and leaves more than ten characters
    // for the name.
    ASSERT_LT(folder.size(), 259u - 10u);
    // The limit counts folder, separator and name together. With a folder of 20 characters the
    // names get 239 and 240, so the joined paths have 259 and 260.
    const std::string fits(259 - folder.size(), 'a');
    const std::string tooLong(260 - folder.size(), 'b');
    dir.write(fits, "fits");
    // The file really exists, so the refusal below can only come from the path's length.
    dir.write(tooLong, "too long");

    FileInputStreamInterfacePtr stream = open(fits);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readSome(*stream, 10), "fits");

    kernel.logger().clear();
    EXPECT_EQ(open(tooLong), nullptr);
    EXPECT_TRUE(kernel.logger().contains("Win32InputStream::open invlalid concatenate filePath '" + folder +
                                         "':'" + tooLong + "'"));
    // The path is rejected before any attempt to open it, so the message of a failed open must not
    // appear.
    EXPECT_FALSE(kernel.logger().contains("invalid open"));
}

TEST_F(InputStreamTest, TimeIsWholeSecondsSince1970RoundedDown)
{
    std::filesystem::path file = dir.write("data.bin", "x");
    struct Case
    {
        time_t seconds;
        long nanoseconds;
        int64_t expected;
    };
    // The third case is -2 s plus half a second, that is -1.5: rounding down gives -2, cutting
    // towards zero would give -1. The first shows that 999999999 ns are not rounded up.
    const Case cases[] = {{1000000000, 999999999, 1000000000}, {0, 0, 0}, {-2, 500000000, -2}, {-1, 0, -1}};
    for (const Case& c : cases)
    {
        // Access and modification time get the same value, so the result does not depend on which
        // of them is read.
        struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        FileInputStreamInterfacePtr stream = open("data.bin");
        ASSERT_NE(stream, nullptr);
        uint64_t out = 0;
        ASSERT_TRUE(stream->time(out));
        // Times before 1970 arrive wrapped in the unsigned value; the cast brings -2 back.
        EXPECT_EQ(static_cast<int64_t>(out), c.expected) << c.seconds;
    }
}

TEST_F(InputStreamTest, SizesAndPositionsPast4GiBStayExact)
{
    // A sparse file of 5 GiB with a marker past the 32-bit range.
    const uint64_t size = 5ull << 30;
    // Cut to 32 bits this offset would be 100, where the file holds zeros, so a truncated seek
    // could not find the marker.
    const uint64_t marker = (4ull << 30) + 100;
    std::filesystem::path file = dir.write("big.bin", "");
    // Extends the file without writing the bytes; the gap reads as zeros.
    std::filesystem::resize_file(file, size);
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(marker));
        out.write("MARKER", 6);
    }

    FileInputStreamInterfacePtr stream = open("big.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size(), size);
    ASSERT_TRUE(stream->seek(marker));
    EXPECT_EQ(stream->tell(), marker);
    EXPECT_EQ(readSome(*stream, 6), "MARKER");
    EXPECT_EQ(stream->tell(), marker + 6);
    ASSERT_TRUE(stream->seek(marker - 2));
    // The length is given because the text starts with null characters; without it the string
    // would be empty.
    EXPECT_EQ(readSome(*stream, 4), std::string("\0\0MA", 4));
    ASSERT_TRUE(stream->seek(size - 1));
    // Ten bytes are asked for at the last position and one is delivered.
    EXPECT_EQ(readSome(*stream, 10), std::string(1, '\0'));
    EXPECT_EQ(stream->tell(), size);
}
