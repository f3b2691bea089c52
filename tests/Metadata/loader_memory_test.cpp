// The memory a load takes: the records that a file's counts would build are counted against a budget of
// 1 GiB before they are made, and the loader's buffers above 4 MiB go back after every load while smaller
// ones stay for the next. Files are written by tools/make_metadata.py (its raw form repeats a piece of
// bytes for the hostile bodies); the heap is read from the allocator.

#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaTexts.h"
#include "MetadataTestKernel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's allocator, which takes the place of malloc's (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace Ostrel;
using namespace Ostrel::Tests;
using Quorbin::Meta_DataBlock;

namespace
{
constexpr size_t MiB = size_t(1) << 20;

// The bytes the program holds allocated on the heap now.
size_t liveHeap()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::string repeated(const char* hex, size_t times)
{
    return "{\"hex\": \"" + std::string(hex) + "\", \"times\": " + std::to_string(times) + "}";
}

class LoaderMemoryTest : public ::testing::Test
{
protected:
    MetadataTestKernel kernel;
};
} // namespace

// Each count is backed by the bytes of its elements, yet the records cost many times those bytes: the
// records and strings such counts ask for pass the budget and the load is refused, from the counts,
// before they are made.
TEST_F(LoaderMemoryTest, CountsWhoseRecordsPassTheBudgetAreRefused)
{
    struct Case
    {
        const char* name;
        std::string raw;
    };
    const size_t typed = 17000000;   // image records of three zero counts, four bytes each: 68 MB
    const size_t layers = 7000000;   // layer records of a movie, three zero counts each: 21 MB
    const size_t strings = 11000000; // strings of one byte: 22 MB
    const std::vector<Case> cases = {
        {"typed elements", R"({"root": {"typed": [{"id": 3, "count": {"long": )" + std::to_string(typed) +
                               R"(}}]}, "after_root": [)" + repeated("04 00 00 00", typed) + "]}"},
        {"include elements",
         R"({"root": {"typed": [{"id": 3, "elements": [{"type": 13, "record": {"groups": [{"id": 9, "count": {"long": )" +
             std::to_string(layers) + R"(}}], "no_typed_count": true}}]}]}, "after_root": [)" +
             repeated("00 00 00", layers) + R"(, "00"]})"},
        {"strings", R"({"string_count": )" + std::to_string(strings) + R"(, "after_root": [)" +
                        repeated("01 61", strings) + R"(, "00 00 00"]})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kernel.make("hostile.bin", "{\"raw\": " + c.raw + "}");
        Meta_DataBlock block;
        EXPECT_FALSE(kernel.load("hostile.bin", block));
        EXPECT_EQ(kernel.errors(),
                  std::vector<std::string>{"LoaderEngine::load 'pack':'hostile.bin' refused: its "
                                           "records pass the memory budget of 1073741824 bytes"});
        EXPECT_TRUE(block.get_Resources().empty());
    }

    // A file of many real records is far within the budget.
    std::string records;
    for (int index = 0; index != 2000; ++index)
    {
        records += (index != 0 ? ", " : "") +
                   std::string(R"({"record": "ResourceImageDefault", "Name": "i)") + std::to_string(index) +
                   R"(", "Type": "ResourceImageDefault", "FilePath": "a.png"})";
    }
    kernel.make("many.bin",
                R"({"record": "Meta_DataBlock", "Name": "Many", "Resources": [)" + records + "]}");
    Meta_DataBlock many;
    ASSERT_TRUE(kernel.load("many.bin", many)) << kernel.logger().text();
    EXPECT_EQ(many.get_Resources().size(), 2000u);
}

// After a load the loader holds no buffer above 4 MiB (the body, the packed body, the string table, the
// wide-text scratch), whether the load passed or failed; smaller buffers stay for the next load.
TEST_F(LoaderMemoryTest, BuffersAboveFourMiBGoBackAfterEveryLoad)
{
    // A string table of one string of the given size, which the empty root does not use, then `after`.
    const auto oneString = [](uint32_t bytes, const char* after)
    {
        char length[16];
        std::snprintf(length, sizeof(length), "%02x %02x %02x %02x", bytes & 0xFF, (bytes >> 8) & 0xFF,
                      (bytes >> 16) & 0xFF, bytes >> 24);
        return R"({"raw": {"body": ["01 00 00 00 ff )" + std::string(length) + "\", " +
               repeated("61", bytes) + ", \"" + after + "\"]}}";
    };
    kernel.make("small.bin", oneString(1 * MiB, ""));
    kernel.make("large.bin", oneString(8 * MiB, ""));
    // The root ends a byte before the body does.
    kernel.make("failing.bin", oneString(8 * MiB, "00 00 00 00"));
    kernel.make("texts.bin", R"({"record": "Meta_Texts", "Text": [{"Key": "long", "Value": ")" +
                                 std::string(5 * MiB, 'w') + "\"}]}");
    // A table of 600 000 empty strings: its entries take more than 4 MiB, its body (kept) 600 kB.
    kernel.make("table.bin", R"({"raw": {"body": ["c0 27 09 00", )" + repeated("00", 600000) + "]}}");
    // A packed body of 5 MiB that does not inflate (zlib takes no stream of zero bytes).
    kernel.make("packed.bin",
                R"({"raw": {"body": "00 00 00 00", "packed": [)" + repeated("00", 5 * MiB) + "]}}");

    const size_t before = liveHeap();
    Meta_DataBlock small;
    ASSERT_TRUE(kernel.load("small.bin", small)) << kernel.logger().text();
    const size_t afterSmall = liveHeap();
    // The body of 1 MiB is kept, and the next load of it takes nothing more.
    EXPECT_GE(afterSmall, before + 1 * MiB);
    Meta_DataBlock again;
    ASSERT_TRUE(kernel.load("small.bin", again));
    EXPECT_LT(liveHeap(), afterSmall + 64 * 1024);

    {
        Meta_DataBlock large;
        ASSERT_TRUE(kernel.load("large.bin", large)) << kernel.logger().text();
    }
    EXPECT_LT(liveHeap(), before + 1 * MiB) << "after a body of 8 MiB";
    {
        Quorbin::Meta_Texts texts;
        ASSERT_TRUE(kernel.load("texts.bin", texts)) << kernel.logger().text();
        ASSERT_EQ(texts.get_Text().size(), 1u);
        EXPECT_EQ(texts.get_Text()[0].get_Value().size(), 5 * MiB);
    }
    EXPECT_LT(liveHeap(), before + 1 * MiB) << "after a wide text of 5 MiB";
    {
        Meta_DataBlock failing;
        EXPECT_FALSE(kernel.load("failing.bin", failing));
        EXPECT_EQ(kernel.errors(),
                  std::vector<std::string>{"LoaderEngine::loadBinary invlid parse (read != archive)"});
    }
    EXPECT_LT(liveHeap(), before + 1 * MiB) << "after a failed load of 8 MiB";
    {
        Meta_DataBlock table;
        ASSERT_TRUE(kernel.load("table.bin", table)) << kernel.logger().text();
    }
    EXPECT_LT(liveHeap(), before + 1 * MiB) << "after a string table of 600 000 entries";
    {
        Meta_DataBlock packed;
        EXPECT_FALSE(kernel.load("packed.bin", packed));
        EXPECT_EQ(kernel.errors(),
                  (std::vector<std::string>{"ArchiveService::uncompress invalid uncompress code [-3]",
                                            "LoaderEngine::loadBinary invlid uncompress"}));
    }
    EXPECT_LT(liveHeap(), before + 1 * MiB) << "after a packed body of 5 MiB";
}
