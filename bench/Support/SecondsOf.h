#pragma once

// The wall-clock time of one run of a piece of work, for the benchmarks that time both sides in turns.

#include <chrono>

namespace Ostrel::Bench
{
template <class F> double secondsOf(F&& work)
{
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}
} // namespace Ostrel::Bench
