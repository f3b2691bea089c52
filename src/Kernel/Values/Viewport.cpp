/*
 * Moves a rectangle's two corners together.
 */
#include "Kernel/Values/Viewport.h"

namespace Ostrel
{
void Viewport::parallax(const gx::vec2f& factor)
{
    // Taken before begin changes, or the old size would be lost.
    const gx::vec2f size = end - begin;
    begin = begin * factor;
    end = begin + size;
}

void Viewport::subtract(const gx::vec2f& offset)
{
    begin -= offset;
    end -= offset;
}
} // namespace Ostrel
