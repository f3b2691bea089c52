#pragma once

// The wall-clock time of one run of a piece of work, for the benchmarks that time both sides in turns, and
// the calling thread's processor time of one run, for those whose drawing threads must not count.

#include <chrono>

#include <time.h>

namespace Ostrel::Bench
{
template <class F> double secondsOf(F&& work)
{
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

template <class F> double threadSecondsOf(F&& work)
{
    timespec begin{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - begin.tv_sec) + double(end.tv_nsec - begin.tv_nsec) * 1e-9;
}
} // namespace Ostrel::Bench
