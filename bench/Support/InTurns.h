#pragma once

// Both sides of a benchmark timed in turns within one iteration: each turn times the engine's work, then the
// user's baseline, then runs any untimed step between turns. The iteration's manual time is the total of the
// engine's side; the best turn of each side gives the per-call counters and their ratio.

#include "Support/SecondsOf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <type_traits>

namespace Ostrel::Bench
{
// The best time of one turn of each side over a run.
struct TurnBests
{
    double ours = 1e9;
    double baseline = 1e9;

    // Sets counters `unit` and "baseline_<unit>" to the best turn of each side times `scale` (for instance
    // 1e9 / calls for nanoseconds a call), and "ratio" to ours over the baseline.
    void report(benchmark::State& state, const std::string& unit, double scale) const
    {
        state.counters[unit] = ours * scale;
        state.counters["baseline_" + unit] = baseline * scale;
        state.counters["ratio"] = ours / baseline;
    }
};

namespace Detail
{
template <class F> void runTurn(F& work, int turn)
{
    if constexpr (std::is_invocable_v<F&, int>)
    {
        work(turn);
    }
    else
    {
        work();
    }
}
} // namespace Detail

// `turns` turns of `ours` then `theirs` (each given the turn's index when it takes one), then `between`
// outside the timing; keeps the best of each side in `bests` and sets the iteration's time.
template <class Ours, class Theirs, class Between>
void timeInTurns(benchmark::State& state, int turns, TurnBests& bests, Ours&& ours, Theirs&& theirs,
                 Between&& between)
{
    double total = 0.0;
    for (int turn = 0; turn != turns; ++turn)
    {
        const double oursSeconds = secondsOf([&] { Detail::runTurn(ours, turn); });
        const double theirSeconds = secondsOf([&] { Detail::runTurn(theirs, turn); });
        between();
        total += oursSeconds;
        bests.ours = std::min(bests.ours, oursSeconds);
        bests.baseline = std::min(bests.baseline, theirSeconds);
    }
    state.SetIterationTime(total);
}

template <class Ours, class Theirs>
void timeInTurns(benchmark::State& state, int turns, TurnBests& bests, Ours&& ours, Theirs&& theirs)
{
    timeInTurns(state, turns, bests, ours, theirs, [] {});
}
} // namespace Ostrel::Bench
