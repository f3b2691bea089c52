#pragma once

#include <cstdint>

namespace Ostrel
{
// An integer rectangle. The members are stored top, bottom, left, right; the four-value constructor takes
// them in the order left, top, right, bottom.
struct Rect
{
    uint32_t top = 0;
    uint32_t bottom = 0;
    uint32_t left = 0;
    uint32_t right = 0;

    Rect() = default;
    Rect(uint32_t left_, uint32_t top_, uint32_t right_, uint32_t bottom_)
        : top(top_), bottom(bottom_), left(left_), right(right_)
    {
    }

    uint32_t getWidth() const { return right - left; }
    uint32_t getHeight() const { return bottom - top; }
};
} // namespace Ostrel
