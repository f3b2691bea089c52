#pragma once

#include "Kernel/Values/Math.h"

namespace Ostrel
{
// A float rectangle given by two opposite corners.
class Viewport
{
public:
    Viewport() = default;
    Viewport(const Viewport& other) = default;
    Viewport& operator=(const Viewport& other) = default;
    Viewport(const gx::vec2f& begin_, const gx::vec2f& end_) : begin(begin_), end(end_) {}
    Viewport(float beginX, float beginY, float endX, float endY) : begin(beginX, beginY), end(endX, endY) {}

    float getWidth() const { return end.x - begin.x; }
    float getHeight() const { return end.y - begin.y; }

    // Scales the begin corner by `factor` component by component and keeps the size.
    void parallax(const gx::vec2f& factor);
    // Moves both corners by -offset.
    void subtract(const gx::vec2f& offset);

    gx::vec2f begin;
    gx::vec2f end;
};
} // namespace Ostrel
