#include "Kernel/Core/SmallBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Tolvex;

namespace
{
// A block taken before the allocator's own start-up code runs and given back after its teardown at exit:
// the objects of the test program are made first and destroyed last. The teardown must leave the pool
// block of a class with live blocks alone; a pool block freed under this one shows as a use after free
// (AddressSanitizer) or as a broken pattern.
class HeldPastTeardown
{
public:
    static constexpr size_t Size = 100;
    static constexpr uint8_t Pattern = 0x6b;

    HeldPastTeardown() : m_block(static_cast<uint8_t*>(allocator_malloc(Size)))
    {
        if (m_block != nullptr)
        {
            std::memset(m_block, Pattern, Size);
        }
    }
    ~HeldPastTeardown()
    {
        if (m_block == nullptr)
        {
            return;
        }
        for (size_t i = 0; i != Size; ++i)
        {
            if (m_block[i] != Pattern)
            {
                std::fputs("a block still in use lost its bytes to the allocator's teardown\n", stderr);
                std::abort();
            }
        }
        allocator_free(m_block);
    }
    HeldPastTeardown(const HeldPastTeardown&) = delete;
    HeldPastTeardown& operator=(const HeldPastTeardown&) = delete;

    const uint8_t* block() const { return m_block; }

private:
    uint8_t* m_block;
};

HeldPastTeardown s_heldPastTeardown;

bool aligned16(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

struct ReportLine
{
    int blockSize = 0;
    int pools = 0;
    int live = 0;
    int liveBytes = 0;
    int poolBytes = 0;
};

struct Report
{
    std::vector<std::string> lines;
    std::vector<ReportLine> classes;
    double liveTotal = -1.0;
    double poolTotal = -1.0;
};

Report captureReport()
{
    testing::internal::CaptureStdout();
    allocator_report();
    const std::string text = testing::internal::GetCapturedStdout();
    Report report;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        report.lines.push_back(line);
        ReportLine entry;
        if (std::sscanf(line.c_str(), "block %d:%d %d alloc %d:%d", &entry.blockSize, &entry.pools,
                        &entry.live, &entry.liveBytes, &entry.poolBytes) == 5)
        {
            report.classes.push_back(entry);
        }
        std::sscanf(line.c_str(), "total %lf:%lf", &report.liveTotal, &report.poolTotal);
    }
    return report;
}
} // namespace

TEST(SmallBlockAllocator, RequestsGoToTheirClass)
{
    struct Case
    {
        size_t request;
        uint32_t cls;
    };
    const Case cases[] = {{0, 0},  {7, 0},     {8, 1},     {20, 1},      {21, 2},      {54, 3},
                          {55, 4}, {4180, 12}, {4181, 13}, {121392, 19}, {121393, 20}, {1 << 20, 20}};
    for (const Case& c : cases)
    {
        void* p = allocator_malloc(c.request);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(allocator_block_class(p), c.cls) << c.request;
        EXPECT_TRUE(aligned16(p)) << c.request;
        // The whole request is usable.
        std::memset(p, 0xab, c.request);
        allocator_free(p);
    }
}

TEST(SmallBlockAllocator, EveryBlockOfEveryClassIsAligned)
{
    std::vector<void*> blocks;
    for (uint32_t cls = 0; cls != allocator_class_count; ++cls)
    {
        const size_t largest = allocator_class_block_size(cls) - 1;
        // More than one pool block's worth for the small classes.
        for (int i = 0; i != 150; ++i)
        {
            void* p = allocator_malloc(largest);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(aligned16(p)) << "class " << cls;
            EXPECT_EQ(allocator_block_class(p), cls);
            std::memset(p, static_cast<int>(cls), largest);
            blocks.push_back(p);
            if (cls >= 12 && i == 10)
            {
                break;
            }
        }
    }
    // Neighbours did not overwrite each other.
    for (void* p : blocks)
    {
        const uint32_t cls = allocator_block_class(p);
        const size_t largest = allocator_class_block_size(cls) - 1;
        const auto* bytes = static_cast<const uint8_t*>(p);
        EXPECT_EQ(bytes[0], cls);
        EXPECT_EQ(bytes[largest - 1], cls);
    }
    for (void* p : blocks)
    {
        allocator_free(p);
    }
}

// Each block's tag is the byte in front of it, in the slot before it, and a free block holds the link to
// the next free one: neither may reach into a neighbour's bytes, whichever blocks are in use or free.
TEST(SmallBlockAllocator, NeighboursKeepTheirBytesAndTags)
{
    constexpr uint8_t Fill = 0xee;
    for (uint32_t cls = 0; cls != allocator_class_count; ++cls)
    {
        const size_t largest = allocator_class_block_size(cls) - 1;
        std::vector<uint8_t*> blocks;
        // More than one pool block of the class.
        const int count = cls < 8 ? 1100 : cls < 12 ? 40 : 10;
        for (int i = 0; i != count; ++i)
        {
            auto* p = static_cast<uint8_t*>(allocator_malloc(largest));
            ASSERT_NE(p, nullptr);
            std::memset(p, Fill, largest);
            blocks.push_back(p);
        }
        const auto intact = [&](size_t first)
        {
            for (size_t i = first; i < blocks.size(); i += 2)
            {
                const uint8_t* p = blocks[i];
                if (allocator_block_class(p) != cls)
                {
                    ADD_FAILURE() << "class " << cls << " block " << i << " lost its tag";
                    return false;
                }
                for (size_t at = 0; at != largest; ++at)
                {
                    if (p[at] != Fill)
                    {
                        ADD_FAILURE()
                            << "class " << cls << " block " << i << " byte " << at << " overwritten";
                        return false;
                    }
                }
            }
            return true;
        };
        ASSERT_TRUE(intact(0) && intact(1));
        // Every other block given back: the free ones hold their links.
        for (size_t i = 0; i < blocks.size(); i += 2)
        {
            allocator_free(blocks[i]);
        }
        ASSERT_TRUE(intact(1));
        for (size_t i = 1; i < blocks.size(); i += 2)
        {
            allocator_free(blocks[i]);
        }
    }
}

TEST(SmallBlockAllocator, FreedBlocksComeBackLastInFirstOut)
{
    std::vector<void*> held;
    void* a = allocator_malloc(40);
    void* b = allocator_malloc(40);
    allocator_free(a);
    allocator_free(b);
    EXPECT_EQ(allocator_malloc(40), b);
    EXPECT_EQ(allocator_malloc(40), a);
    allocator_free(a);
    allocator_free(b);
}

TEST(SmallBlockAllocator, FreshPoolBlockHandsOutItsSlotsInAddressOrder)
{
    // Empty the free list of class 8 (32 slots per pool block), then the next block comes from a new pool.
    std::vector<void*> held;
    for (int i = 0; i != 64; ++i)
    {
        held.push_back(allocator_malloc(600));
    }
    const Report before = captureReport();
    const int poolsBefore = before.classes.at(8).pools;
    const int liveBefore = before.classes.at(8).live;
    // Whatever was free is taken until a new pool block is made.
    std::vector<void*> more;
    while (true)
    {
        more.push_back(allocator_malloc(600));
        const Report now = captureReport();
        if (now.classes.at(8).pools != poolsBefore)
        {
            break;
        }
        ASSERT_LT(more.size(), 100000u);
    }
    void* last = more.back();
    void* next = allocator_malloc(600);
    // The new pool block's first slot came first; its second slot follows it.
    EXPECT_EQ(static_cast<uint8_t*>(next) - static_cast<uint8_t*>(last), 624);
    EXPECT_GE(liveBefore, 64);
    allocator_free(next);
    for (void* p : more)
    {
        allocator_free(p);
    }
    for (void* p : held)
    {
        allocator_free(p);
    }
}

TEST(SmallBlockAllocator, ReallocKeepsMovesAndNeverShrinks)
{
    auto* p = static_cast<uint8_t*>(allocator_malloc(10));
    ASSERT_EQ(allocator_block_class(p), 1u);
    for (int i = 0; i != 20; ++i)
    {
        p[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(allocator_realloc(p, 20), p);
    auto* moved = static_cast<uint8_t*>(allocator_realloc(p, 21));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    EXPECT_EQ(allocator_block_class(moved), 2u);
    for (int i = 0; i != 20; ++i)
    {
        EXPECT_EQ(moved[i], i + 1);
    }

    void* big = allocator_malloc(100);
    ASSERT_EQ(allocator_block_class(big), 5u);
    EXPECT_EQ(allocator_realloc(big, 10), big);

    // A heap block stays a heap block however small it becomes, and keeps its bytes.
    auto* heap = static_cast<uint8_t*>(allocator_realloc(nullptr, 200000));
    ASSERT_EQ(allocator_block_class(heap), allocator_heap_tag);
    std::memset(heap, 0x5a, 200000);
    heap = static_cast<uint8_t*>(allocator_realloc(heap, 16));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(allocator_block_class(heap), allocator_heap_tag);
    EXPECT_TRUE(aligned16(heap));
    EXPECT_EQ(heap[15], 0x5a);
    heap = static_cast<uint8_t*>(allocator_realloc(heap, 300000));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap[0], 0x5a);
    EXPECT_TRUE(aligned16(heap));

    allocator_free(heap);
    allocator_free(big);
    allocator_free(moved);
}

TEST(SmallBlockAllocator, CallocZeroesAndRefusesOverflow)
{
    // A recycled block is dirty before calloc hands it out again.
    void* dirty = allocator_malloc(60);
    std::memset(dirty, 0xff, 60);
    allocator_free(dirty);
    auto* p = static_cast<uint8_t*>(allocator_calloc(6, 10));
    ASSERT_EQ(p, dirty);
    for (int i = 0; i != 60; ++i)
    {
        EXPECT_EQ(p[i], 0);
    }
    allocator_free(p);

    EXPECT_EQ(allocator_calloc(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(allocator_calloc(3, SIZE_MAX / 2), nullptr);
    EXPECT_EQ(allocator_malloc(SIZE_MAX - 4), nullptr);
    void* zero = allocator_calloc(0, 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(allocator_block_class(zero), 0u);
    allocator_free(zero);
}

TEST(SmallBlockAllocator, FreeNullAndReallocNull)
{
    allocator_free(nullptr);
    void* p = allocator_realloc(nullptr, 30);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(allocator_block_class(p), 2u);
    allocator_free(p);
}

TEST(SmallBlockAllocator, ReportListsEveryClassAndCountsLiveBlocks)
{
    const Report before = captureReport();
    ASSERT_EQ(before.classes.size(), 20u);
    ASSERT_EQ(before.lines.size(), 23u);
    EXPECT_EQ(before.lines.front(), "-------------------------------------");
    EXPECT_EQ(before.lines[21], "-------------------------------------");
    EXPECT_EQ(before.classes[0].blockSize, 8);
    EXPECT_EQ(before.classes[1].blockSize, 21);
    EXPECT_EQ(before.classes[19].blockSize, 121393);

    std::vector<void*> held;
    for (int i = 0; i != 3; ++i)
    {
        held.push_back(allocator_malloc(1000)); // class 10, block size 1597
    }
    held.push_back(allocator_malloc(500000)); // heap blocks are not counted
    const Report during = captureReport();
    const ReportLine& c10 = during.classes[10];
    EXPECT_EQ(c10.live, before.classes[10].live + 3);
    EXPECT_EQ(c10.liveBytes, c10.live * 1597);
    EXPECT_GE(c10.pools, 1);
    EXPECT_EQ(c10.poolBytes, c10.pools * 32 * 1597);
    double liveBytes = 0;
    double poolBytes = 0;
    for (const ReportLine& line : during.classes)
    {
        liveBytes += line.liveBytes;
        poolBytes += line.poolBytes;
    }
    EXPECT_NEAR(during.liveTotal, liveBytes / 1048576.0, 0.0006);
    EXPECT_NEAR(during.poolTotal, poolBytes / 1048576.0, 0.0006);
    for (void* p : held)
    {
        allocator_free(p);
    }
    EXPECT_EQ(captureReport().classes[10].live, before.classes[10].live);
}

TEST(SmallBlockAllocator, BlocksTakenBeforeStartUpOutliveTheExitTeardown)
{
    // The block of the object above was served before the allocator's own start-up code ran; its
    // destructor, which runs after the teardown, checks and frees it.
    const uint8_t* block = s_heldPastTeardown.block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator_block_class(block), 5u);
    EXPECT_TRUE(aligned16(block));
    EXPECT_EQ(block[0], HeldPastTeardown::Pattern);
    EXPECT_EQ(block[HeldPastTeardown::Size - 1], HeldPastTeardown::Pattern);
}
