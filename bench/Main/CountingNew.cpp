// The counting operator new and delete of bench_sample_game, in a file of their own so that the
// compiler does not inline them into the benchmark's code, and the count they keep.

#include "Support/CountingOperatorNew.h"

long long allocationsSoFar()
{
    return static_cast<long long>(BenchAllocations::g_count.load(std::memory_order_relaxed));
}
