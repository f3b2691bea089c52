// The archive service: zlib one-shot compression of whole buffers, its bound and its failures.

#include "Kernel/Files/ArchiveService.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

using namespace Ostrel;

namespace
{
// Each test gets its own kernel and archive service. The tests call the service directly through
// the pointer and read its error messages back from the kernel's logger.
struct ArchiveFixture : ::testing::Test
{
    ArchiveFixture()
    {
        createArchiveService(&archive);
        kernel.provider()->registerService("ArchiveService", archive);
    }
    ~ArchiveFixture() override
    {
        // Unregistering comes first so that the provider never holds a pointer to a destroyed
        // service. The kernel, being a member, is destroyed only after this body has run.
        kernel.provider()->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }
    Tests::TestKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
};

// Text-like data that compresses, with enough variety that every block differs.
std::vector<unsigned char> sampleData(size_t size)
{
    std::vector<unsigned char> data(size);
    // The fixed seed gives the same bytes for a given size on every run.
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        // The string has 14 characters before its terminator, so the index never reaches the null.
        // The higher bits of the state are used because the low bits of such a generator repeat
        // after short periods.
        data[i] = static_cast<unsigned char>("etaoin shrdlu\n"[(state >> 16) % 14]);
    }
    return data;
}
} // namespace

TEST_F(ArchiveFixture, CompressBoundIsZlibs)
{
    EXPECT_EQ(archive->compressBound(0), 13u);
    // 4096 + (4096 >> 12) + 13 = 4110; the terms with larger shifts are still zero here.
    EXPECT_EQ(archive->compressBound(4096), 4110u);
    // The last size needs more than 32 bits: where uLong has 64, a length cut to 32 bits would
    // become 7 and give a far smaller bound.
    for (size_t size : {size_t(1), size_t(1000), size_t(1) << 20, (size_t(1) << 32) + 7})
    {
        EXPECT_EQ(archive->compressBound(size),
                  static_cast<size_t>(::compressBound(static_cast<uLong>(size))))
            << size;
    }
}

TEST_F(ArchiveFixture, OneMebibyteRoundTrip)
{
    const std::vector<unsigned char> data = sampleData(1 << 20);
    std::vector<unsigned char> packed(archive->compressBound(data.size()));
    size_t packedSize = 0;
    ASSERT_TRUE(archive->compress(packed.data(), packed.size(), &packedSize, data.data(), data.size()));
    EXPECT_LT(packedSize, data.size());

    std::vector<unsigned char> unpacked(data.size());
    size_t unpackedSize = 0;
    ASSERT_TRUE(
        archive->uncompress(unpacked.data(), unpacked.size(), &unpackedSize, packed.data(), packedSize));
    EXPECT_EQ(unpackedSize, data.size());
    EXPECT_EQ(unpacked, data);
    EXPECT_TRUE(kernel.logger().lines().empty());

    // The stream is plain zlib: zlib itself reads it back.
    uLongf zlibSize = static_cast<uLongf>(unpacked.size());
    // zlibSize carries the buffer's capacity in and the unpacked length out.
    EXPECT_EQ(::uncompress(unpacked.data(), &zlibSize, packed.data(), static_cast<uLong>(packedSize)), Z_OK);
}

TEST_F(ArchiveFixture, BuffersOneByteShortFailWithTheZlibCode)
{
    const std::vector<unsigned char> data = sampleData(100000);
    std::vector<unsigned char> packed(archive->compressBound(data.size()));
    size_t packedSize = 0;
    ASSERT_TRUE(archive->compress(packed.data(), packed.size(), &packedSize, data.data(), data.size()));

    // The same input packs to the same length again, so this buffer lacks exactly one byte.
    std::vector<unsigned char> small(packedSize - 1);
    // A marker value: both failing calls must leave the caller's size as it was.
    size_t untouched = 777;
    EXPECT_FALSE(archive->compress(small.data(), small.size(), &untouched, data.data(), data.size()));
    EXPECT_EQ(untouched, 777u);

    std::vector<unsigned char> unpacked(data.size() - 1);
    EXPECT_FALSE(
        archive->uncompress(unpacked.data(), unpacked.size(), &untouched, packed.data(), packedSize));
    EXPECT_EQ(untouched, 777u);

    const std::vector<Tests::LogLine> lines = kernel.logger().lines();
    ASSERT_EQ(lines.size(), 2u);
    // -5 is zlib's Z_BUF_ERROR, the output buffer being too small.
    EXPECT_EQ(lines[0].text, "ArchiveService::compress invalid compress code [-5]\n");
    EXPECT_EQ(lines[1].text, "ArchiveService::uncompress invalid uncompress code [-5]\n");
    EXPECT_EQ(lines[0].level, LM_ERROR);
    EXPECT_EQ(lines[1].level, LM_ERROR);
}

TEST_F(ArchiveFixture, DamagedInputIsRefused)
{
    const std::vector<unsigned char> data = sampleData(5000);
    std::vector<unsigned char> packed(archive->compressBound(data.size()));
    size_t packedSize = 0;
    ASSERT_TRUE(archive->compress(packed.data(), packed.size(), &packedSize, data.data(), data.size()));

    std::vector<unsigned char> out(data.size());
    size_t outSize = 0;
    // Trimmed to the stream's real length, and a copy, so that packed stays intact for the
    // truncation check below.
    std::vector<unsigned char> corrupt(packed.begin(), packed.begin() + static_cast<long>(packedSize));
    // The low four bits of the first byte name the method, 8 for deflate; flipping them gives 7,
    // which zlib rejects with Z_DATA_ERROR (-3).
    corrupt[0] ^= 0xFF; // not a zlib header any more
    EXPECT_FALSE(archive->uncompress(out.data(), out.size(), &outSize, corrupt.data(), corrupt.size()));
    EXPECT_TRUE(kernel.logger().contains("ArchiveService::uncompress invalid uncompress code [-3]"));

    // Without this, the message from the corrupt header would satisfy the next check as well.
    kernel.logger().clear();
    // The output buffer has room for all the data, so the input runs out first; with a full output
    // buffer zlib would report -5 instead.
    EXPECT_FALSE(archive->uncompress(out.data(), out.size(), &outSize, packed.data(), packedSize / 2))
        << "a truncated stream";
    EXPECT_TRUE(kernel.logger().contains("ArchiveService::uncompress invalid uncompress code [-3]"))
        << "zlib reports input that ends early as damaged";
}
