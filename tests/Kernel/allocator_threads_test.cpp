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
