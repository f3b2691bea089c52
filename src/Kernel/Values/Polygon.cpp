#include "Kernel/Values/Polygon.h"

#include <cstddef>

namespace Ostrel
{
bool polygonToBox2f(gx::box2f& out, const Polygon& polygon)
{
    const Polygon::ring_type& ring = polygon.outer();
    if (ring.empty())
    {
        return false;
    }

    gx::box2f box(ring.front(), ring.front());
    for (size_t i = 1; i != ring.size(); ++i)
    {
        const gx::vec2f& p = ring[i];
        if (p.x > box.maximum.x)
        {
            box.maximum.x = p.x;
        }
        if (p.y > box.maximum.y)
        {
            box.maximum.y = p.y;
        }
        if (p.x < box.minimum.x)
        {
            box.minimum.x = p.x;
        }
        if (p.y < box.minimum.y)
        {
            box.minimum.y = p.y;
        }
    }
    out = box;
    return true;
}

void polygonTransform(Polygon& out, const Polygon& polygon, const gx::mat4f& matrix)
{
    const Polygon::ring_type& ring = polygon.outer();
    // Indexes and copies so that transforming a polygon into itself reads only the original points.
    const size_t count = ring.size();
    out.outer().reserve(out.outer().size() + count);
    for (size_t i = 0; i != count; ++i)
    {
        const gx::vec2f p = ring[i];
        out.outer().push_back(gx::transformPoint(p, matrix));
    }
}

namespace
{
constexpr double EarEpsilon = 1e-10;

// True when the corner b of the triangle (a, b, c) is convex and not degenerate (counter-clockwise turn).
// The two differences along a->b are taken in float, the rest in double.
bool isConvexCorner(const gx::vec2f& a, const gx::vec2f& b, const gx::vec2f& c)
{
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const double turn = static_cast<double>(abx) * (static_cast<double>(c.y) - a.y) -
                        static_cast<double>(aby) * (static_cast<double>(c.x) - a.x);
    return turn >= EarEpsilon;
}

// True when p lies inside the counter-clockwise triangle (a, b, c) or on its border.
bool insideTriangle(const gx::vec2f& a, const gx::vec2f& b, const gx::vec2f& c, const gx::vec2f& p)
{
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y, px = p.x, py = p.y;
    const double acrossBP = (cx - bx) * (py - by) - (cy - by) * (px - bx);
    const double bcrossCP = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
    const double ccrossAP = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    return acrossBP >= 0.0 && bcrossCP >= 0.0 && ccrossAP >= 0.0;
}

// Signed area of a closed ring, positive when it is clockwise in a y-up frame (the orientation the polygon
// type declares). Rings of fewer than four points have no area.
double ringArea(const Polygon::ring_type& ring)
{
    if (ring.size() < 4)
    {
        return 0.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i + 1 != ring.size(); ++i)
    {
        const gx::vec2f& p = ring[i];
        const gx::vec2f& q = ring[i + 1];
        sum += static_cast<double>(p.y) * q.x - static_cast<double>(p.x) * q.y;
    }
    return sum / 2.0;
}

bool isEar(const Polygon::ring_type& ring, const std::vector<size_t>& work, size_t u, size_t v, size_t w)
{
    const gx::vec2f& a = ring[work[u]];
    const gx::vec2f& b = ring[work[v]];
    const gx::vec2f& c = ring[work[w]];
    if (!isConvexCorner(a, b, c))
    {
        return false;
    }
    for (size_t p = 0; p != work.size(); ++p)
    {
        if (p == u || p == v || p == w)
        {
            continue;
        }
        if (insideTriangle(a, b, c, ring[work[p]]))
        {
            return false;
        }
    }
    return true;
}
} // namespace

bool polygonTriangulate(const Polygon& polygon, std::vector<gx::vec2f>& out)
{
    // Only the outer ring is read, so holes cannot be honoured: refuse rather than cover them.
    for (const Polygon::ring_type& inner : polygon.inners())
    {
        if (!inner.empty())
        {
            return false;
        }
    }

    const Polygon::ring_type& ring = polygon.outer();
    // The closing point repeats the first one and is not a corner of its own.
    if (ring.size() < 4)
    {
        return false;
    }
    const size_t n = ring.size() - 1;

    // Work through the corners counter-clockwise: the declared orientation is clockwise, so a positive
    // area means the points must be taken in reverse.
    const double area = ringArea(ring);
    std::vector<size_t> work(n);
    for (size_t i = 0; i != n; ++i)
    {
        work[i] = area < 0.0 ? i : n - 1 - i;
    }

    size_t budget = 2 * n;
    size_t v = n - 1;
    while (work.size() > 2)
    {
        const size_t m = work.size();
        if (budget == 0)
        {
            return false;
        }

        const size_t u = v < m ? v : 0;
        v = u + 1 < m ? u + 1 : 0;
        const size_t w = v + 1 < m ? v + 1 : 0;

        if (isEar(ring, work, u, v, w))
        {
            out.push_back(ring[work[u]]);
            out.push_back(ring[work[v]]);
            out.push_back(ring[work[w]]);
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(v));
            budget = 2 * work.size();
        }
        else
        {
            --budget;
        }
    }
    return true;
}
} // namespace Ostrel
