#pragma once

// The median of a benchmark's figures (the upper middle one of an even count), for the interleaved
// comparisons that report each side's median and their ratio.

#include <algorithm>
#include <vector>

namespace Ostrel::Bench
{
inline double median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0.0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}
} // namespace Ostrel::Bench
