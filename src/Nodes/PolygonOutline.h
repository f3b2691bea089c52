#pragma once

#include "Kernel/Values/Math.h"
#include "Kernel/Values/Polygon.h"
#include "Nodes/VectorVertices.h"

#include <cstdint>

namespace Ostrel
{
// The debug outline of a pick polygon: one vertex per point of the outer ring through the world matrix
// (z 0) in the colour, and the first once more to close an outline of two or more points.
inline void polygonOutline(TVectorRenderVertex2D& out, const Polygon& polygon, const gx::mat4f& world,
                           uint32_t color)
{
    out.clear();
    const Polygon::ring_type& ring = polygon.outer();
    out.reserve(ring.size() + 1);
    for (const gx::vec2f& point : ring)
    {
        out.push_back(RenderVertex2D{gx::vec3f(gx::transformPoint(point, world), 0.f), color, gx::vec2f(),
                                     gx::vec2f()});
    }
    if (ring.size() >= 2)
    {
        out.push_back(out.front());
    }
}
} // namespace Ostrel
