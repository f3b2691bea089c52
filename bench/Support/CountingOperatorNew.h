#pragma once

// Replaces the global operator new and delete of a benchmark program by ones that count every
// allocation made through operator new in BenchAllocations::g_count. Include it in one source file of the
// program only: the replacements are definitions.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace BenchAllocations
{
inline std::atomic<size_t> g_count{0};
} // namespace BenchAllocations

void* operator new(size_t size)
{
    BenchAllocations::g_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
