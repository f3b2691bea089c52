#include "Kernel/Core/SmallBlockAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace Tolvex;

namespace
{
// One thread's share of the work: blocks of many classes, filled with a pattern of the thread, grown,
// checked and freed in an order that mixes the free lists of both threads. One thread also takes the
// statistics pass now and then.
void churn(uint8_t pattern, int rounds, bool report, std::atomic<int>& errors)
{
    std::vector<uint8_t*> held;
    uint32_t seed = pattern * 2654435761u;
    for (int round = 0; round != rounds; ++round)
    {
        seed = seed * 1664525u + 1013904223u;
        const size_t size = 1 + (seed >> 8) % (round % 50 == 0 ? 200000 : 700);
        auto* p = static_cast<uint8_t*>(round % 3 == 0 ? allocator_calloc(1, size) : allocator_malloc(size));
        if (p == nullptr || reinterpret_cast<uintptr_t>(p) % 16 != 0)
        {
            ++errors;
            continue;
        }
        std::memset(p, pattern, size);
        if (round % 7 == 0)
        {
            auto* grown = static_cast<uint8_t*>(allocator_realloc(p, size * 2 + 1));
            if (grown == nullptr)
            {
                ++errors;
                continue;
            }
            std::memset(grown, pattern, size * 2 + 1);
            p = grown;
        }
        if (p[0] != pattern)
        {
            ++errors;
        }
        held.push_back(p);
        if (held.size() > 64)
        {
            for (size_t i = 0; i < held.size(); i += 2)
            {
                allocator_free(held[i]);
                held[i] = nullptr;
            }
            std::vector<uint8_t*> kept;
            for (uint8_t* q : held)
            {
                if (q != nullptr)
                {
                    if (q[0] != pattern)
                    {
                        ++errors;
                    }
                    kept.push_back(q);
                }
            }
            held.swap(kept);
        }
        if (report && round % 1000 == 0)
        {
            testing::internal::CaptureStdout();
            allocator_report();
            testing::internal::GetCapturedStdout();
        }
    }
    for (uint8_t* p : held)
    {
        allocator_free(p);
    }
}
} // namespace

TEST(SmallBlockAllocatorThreads, TwoThreadsNeverCorruptEachOther)
{
    std::atomic<int> errors{0};
    std::thread streaming([&] { churn(0x3c, 20000, false, errors); });
    churn(0xc3, 20000, true, errors);
    streaming.join();
    EXPECT_EQ(errors.load(), 0);
}

// Both threads take and give back blocks of one class, the main thread for as long as the other one
// runs, so that their entries overlap all the time: a block must go to one thread at a time, which would
// not hold if both were inside the allocator at once (two of them handed the same block from the free
// list, or a block lost from it).
TEST(SmallBlockAllocatorThreads, EachBlockOfABusyClassHasOneOwnerAtATime)
{
    std::atomic<int> errors{0};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    const auto round = [&](uint64_t pattern)
    {
        auto* first = static_cast<uint64_t*>(allocator_malloc(40));
        auto* second = static_cast<uint64_t*>(allocator_malloc(40));
        if (first == nullptr || second == nullptr || first == second)
        {
            ++errors;
            return false;
        }
        first[0] = first[4] = pattern;
        second[0] = second[4] = ~pattern;
        if (first[0] != pattern || first[4] != pattern || second[0] != ~pattern || second[4] != ~pattern)
        {
            ++errors;
        }
        allocator_free(first);
        allocator_free(second);
        return true;
    };
    std::thread other(
        [&]
        {
            started = true;
            for (int i = 0; i != 3000 && round(0x5555555555555555u); ++i)
            {
            }
            done = true;
        });
    while (!started.load())
    {
    }
    while (!done.load() && round(0x3333333333333333u))
    {
    }
    other.join();
    EXPECT_EQ(errors.load(), 0);
}
