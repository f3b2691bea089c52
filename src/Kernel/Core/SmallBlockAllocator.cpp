#include "Kernel/Core/SmallBlockAllocator.h"

#include <sched.h>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Tolvex
{
namespace
{
// Layout. A pool block is one pointer-sized word linking it to the pool block allocated before it, then
// its slots one after another, each the block handed out and the tag byte of the next slot's block. A
// block's tag is the byte in front of it: the last byte of the slot before it, or, for the first slot,
// of the 16 bytes at the start of the pool block (the link word and padding). While a block is free its
// first word links it to the next free block of its class. Pool blocks come from the run-time heap
// aligned to 16 bytes and slot sizes are multiples of 16, so every block handed out starts on a multiple
// of 16; a slot holds the block's largest request and the next tag, its block size rounded up to 16.
// A block taken from the run-time heap has a 16-byte header whose last byte is the tag.
constexpr size_t Alignment = 16;
constexpr size_t PoolHeader = 16;
constexpr size_t HeapHeader = 16;

static_assert(alignof(std::max_align_t) >= Alignment, "the run-time heap must align to 16 bytes");

constexpr size_t BlockSizes[allocator_class_count] = {8,     21,    34,    55,    89,    144,   233,
                                                      377,   610,   987,   1597,  2584,  4181,  6765,
                                                      10946, 17711, 28657, 46368, 75025, 121393};

constexpr size_t SlotsPerPool[allocator_class_count] = {1024, 1024, 1024, 1024, 512, 512, 512, 512, 32, 32,
                                                        32,   32,   8,    8,    8,   8,   4,   4,   4,  4};

constexpr size_t slotSize(uint32_t cls)
{
    return (BlockSizes[cls] + Alignment - 1) / Alignment * Alignment;
}

static_assert(sizeof(void*) <= Alignment, "a free-list link must fit in the smallest slot");

struct FreeBlock
{
    FreeBlock* next;
};

struct PoolBlock
{
    PoolBlock* previous;
};

struct ClassRecord
{
    PoolBlock* pools;
    // Blocks given back, the most recent first.
    FreeBlock* free;
    // The blocks of the newest pool block not handed out yet (the next one's address and the end of the
    // last slot): blocks are carved from it in address order when the free list is empty, so a fresh
    // pool block is touched only as it is used.
    uint8_t* carve;
    uint8_t* carveEnd;
    size_t live;
    size_t poolCount;
};

// Zero before any code runs (constant initialisation), so the allocator may be used from any static
// initialiser.
ClassRecord s_classes[allocator_class_count] = {};

// The lock: one process-wide flag, never destroyed, held for a few instructions. Nearly every entry
// comes from the interpreter's thread, so it is almost never contended: taking it is one atomic exchange
// and releasing it one store; a waiter that finds it taken spins, and yields when the holder was
// preempted.
std::atomic<bool> s_locked{false};

class Guard
{
public:
    Guard()
    {
        while (s_locked.exchange(true, std::memory_order_acquire))
        {
            for (int spins = 0; s_locked.load(std::memory_order_relaxed); ++spins)
            {
                if (spins >= 64)
                {
                    sched_yield();
                }
            }
        }
    }
    ~Guard() { s_locked.store(false, std::memory_order_release); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

uint8_t& tagOf(void* p)
{
    return static_cast<uint8_t*>(p)[-1];
}

// Classes of the requests up to SmallRequestLimit, looked up directly; larger requests compare with
// the remaining classes' largest requests in turn.
constexpr size_t SmallRequestLimit = 4180;

struct SmallClassTable
{
    uint8_t classes[SmallRequestLimit + 1];
    constexpr SmallClassTable() : classes()
    {
        uint32_t cls = 0;
        for (size_t n = 0; n <= SmallRequestLimit; ++n)
        {
            while (n > BlockSizes[cls] - 1)
            {
                ++cls;
            }
            classes[n] = static_cast<uint8_t>(cls);
        }
    }
};

constexpr SmallClassTable s_smallClasses;

int findClass(size_t n)
{
    if (n <= SmallRequestLimit)
    {
        return s_smallClasses.classes[n];
    }
    for (uint32_t cls = 13; cls != allocator_class_count; ++cls)
    {
        if (n <= BlockSizes[cls] - 1)
        {
            return static_cast<int>(cls);
        }
    }
    return -1;
}

bool growClass(uint32_t cls)
{
    const size_t slot = slotSize(cls);
    const size_t count = SlotsPerPool[cls];
    auto* pool = static_cast<PoolBlock*>(std::malloc(PoolHeader + slot * count));
    if (pool == nullptr)
    {
        return false;
    }
    ClassRecord& record = s_classes[cls];
    pool->previous = record.pools;
    record.pools = pool;
    ++record.poolCount;
    record.carve = reinterpret_cast<uint8_t*>(pool) + PoolHeader;
    record.carveEnd = record.carve + slot * count;
    return true;
}

void* mallocLocked(size_t n)
{
    const int found = findClass(n);
    if (found < 0)
    {
        if (n > SIZE_MAX - HeapHeader)
        {
            return nullptr;
        }
        auto* base = static_cast<uint8_t*>(std::malloc(n + HeapHeader));
        if (base == nullptr)
        {
            return nullptr;
        }
        void* p = base + HeapHeader;
        tagOf(p) = allocator_heap_tag;
        return p;
    }
    const auto cls = static_cast<uint32_t>(found);
    ClassRecord& record = s_classes[cls];
    void* p = record.free;
    if (p != nullptr)
    {
        record.free = record.free->next;
    }
    else
    {
        if (record.carve == record.carveEnd && !growClass(cls))
        {
            return nullptr;
        }
        p = record.carve;
        record.carve += slotSize(cls);
    }
    ++record.live;
    tagOf(p) = static_cast<uint8_t>(cls);
    return p;
}

void freeLocked(void* p)
{
    const uint8_t tag = tagOf(p);
    if (tag < allocator_class_count)
    {
        ClassRecord& record = s_classes[tag];
        auto* node = static_cast<FreeBlock*>(p);
        node->next = record.free;
        record.free = node;
        --record.live;
        return;
    }
    std::free(static_cast<uint8_t*>(p) - HeapHeader);
}

// At exit the pool blocks of every class with no live block are given back. A class that still has
// live blocks keeps its pool blocks: a destructor that runs later may still use or free them.
void teardown()
{
    Guard guard;
    for (ClassRecord& record : s_classes)
    {
        if (record.live != 0)
        {
            continue;
        }
        PoolBlock* pool = record.pools;
        while (pool != nullptr)
        {
            PoolBlock* previous = pool->previous;
            std::free(pool);
            pool = previous;
        }
        record = ClassRecord{};
    }
}

struct TeardownRegistration
{
    TeardownRegistration() { std::atexit(&teardown); }
};

TeardownRegistration s_teardownRegistration;
} // namespace

void* allocator_malloc(size_t n)
{
    Guard guard;
    return mallocLocked(n);
}

void allocator_free(void* p)
{
    if (p == nullptr)
    {
        return;
    }
    Guard guard;
    freeLocked(p);
}

void* allocator_calloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
    {
        return nullptr;
    }
    const size_t n = count * size;
    void* p = nullptr;
    {
        Guard guard;
        p = mallocLocked(n);
    }
    if (p != nullptr)
    {
        std::memset(p, 0, n);
    }
    return p;
}

void* allocator_realloc(void* p, size_t n)
{
    Guard guard;
    if (p == nullptr)
    {
        return mallocLocked(n);
    }
    const uint8_t tag = tagOf(p);
    if (tag >= allocator_class_count)
    {
        if (n > SIZE_MAX - HeapHeader)
        {
            return nullptr;
        }
        auto* base =
            static_cast<uint8_t*>(std::realloc(static_cast<uint8_t*>(p) - HeapHeader, n + HeapHeader));
        if (base == nullptr)
        {
            return nullptr;
        }
        return base + HeapHeader;
    }
    const size_t blockSize = BlockSizes[tag];
    if (n < blockSize)
    {
        return p;
    }
    void* moved = mallocLocked(n);
    if (moved == nullptr)
    {
        return nullptr;
    }
    std::memcpy(moved, p, blockSize - 1);
    freeLocked(p);
    return moved;
}

void allocator_report()
{
    Guard guard;
    std::printf("-------------------------------------\n");
    size_t liveBytes = 0;
    size_t poolBytes = 0;
    for (uint32_t cls = 0; cls != allocator_class_count; ++cls)
    {
        const ClassRecord& record = s_classes[cls];
        const size_t live = record.live * BlockSizes[cls];
        const size_t pooled = record.poolCount * SlotsPerPool[cls] * BlockSizes[cls];
        std::printf("block %d:%d %d alloc %d:%d\n", static_cast<int>(BlockSizes[cls]),
                    static_cast<int>(record.poolCount), static_cast<int>(record.live), static_cast<int>(live),
                    static_cast<int>(pooled));
        liveBytes += live;
        poolBytes += pooled;
    }
    std::printf("-------------------------------------\n");
    std::printf("total %.3f:%.3f\n", static_cast<double>(liveBytes) / 1048576.0,
                static_cast<double>(poolBytes) / 1048576.0);
    std::fflush(stdout);
}

uint32_t allocator_block_class(const void* p)
{
    return static_cast<const uint8_t*>(p)[-1];
}

size_t allocator_class_block_size(uint32_t cls)
{
    return cls < allocator_class_count ? BlockSizes[cls] : 0;
}
} // namespace Tolvex
