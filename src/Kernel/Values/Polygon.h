#pragma once

#include "Kernel/Values/Math.h"

#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/register/point.hpp>

#include <vector>

BOOST_GEOMETRY_REGISTER_POINT_2D(gx::vec2f, float, boost::geometry::cs::cartesian, x, y)

namespace Ostrel
{
// An outer ring and its holes; each ring closed (the last point repeats the first) and clockwise.
using Polygon = boost::geometry::model::polygon<gx::vec2f>;

// The bounding box of the outer ring's points; false (and `out` untouched) for an empty outer ring.
bool polygonToBox2f(gx::box2f& out, const Polygon& polygon);

// Appends every outer-ring point of `polygon`, transformed by `matrix` as a row vector, to the outer ring of
// `out`. Holes are not transformed. `out` may be `polygon` itself.
void polygonTransform(Polygon& out, const Polygon& polygon, const gx::mat4f& matrix);

// Ear-clipping triangulation of the outer ring: appends three points per triangle to `out`, each triangle
// counter-clockwise in a y-up frame.
// False when the ring has fewer than three corners, when no ear can be found (a degenerate or
// self-intersecting ring) or when the polygon has holes, which this triangulation does not handle; the
// triangles appended before a failure stay in `out`.
bool polygonTriangulate(const Polygon& polygon, std::vector<gx::vec2f>& out);
} // namespace Ostrel
