#include "Kernel/Values/Polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Ostrel
{
namespace
{
// A polygon whose outer ring holds `points` and, when `close` is set, the first point again.
Polygon makePolygon(std::vector<gx::vec2f> points, bool close = true)
{
    Polygon polygon;
    if (close && !points.empty())
    {
        points.push_back(points.front());
    }
    polygon.outer().assign(points.begin(), points.end());
    return polygon;
}

std::vector<gx::vec2f> reversed(std::vector<gx::vec2f> points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

double cross(const gx::vec2f& a, const gx::vec2f& b, const gx::vec2f& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Strictly inside a counter-clockwise triangle.
bool strictlyInside(const gx::vec2f& a, const gx::vec2f& b, const gx::vec2f& c, const gx::vec2f& p)
{
    return cross(a, b, p) > 0 && cross(b, c, p) > 0 && cross(c, a, p) > 0;
}

TEST(PolygonToBox2f, EmptyPolygonLeavesTheBox)
{
    gx::box2f box(gx::vec2f(7.f, 8.f), gx::vec2f(9.f, 10.f));
    EXPECT_FALSE(polygonToBox2f(box, Polygon()));
    EXPECT_EQ(box, gx::box2f(gx::vec2f(7.f, 8.f), gx::vec2f(9.f, 10.f)));
}

struct BoxCase
{
    std::vector<gx::vec2f> points;
    gx::box2f box;
};

TEST(PolygonToBox2f, BoxOfTheOuterRing)
{
    const BoxCase cases[] = {
        {{{3.f, 4.f}}, {{3.f, 4.f}, {3.f, 4.f}}},
        {{{0.f, 0.f}, {0.f, 2.f}, {3.f, 2.f}, {3.f, 0.f}}, {{0.f, 0.f}, {3.f, 2.f}}},
        {{{5.f, -1.f}, {-2.f, 7.f}, {1.f, -6.f}}, {{-2.f, -6.f}, {5.f, 7.f}}},
        // The first point is the maximum in x and the minimum in y: both corners start there.
        {{{10.f, -10.f}, {0.f, 0.f}, {5.f, 3.f}}, {{0.f, -10.f}, {10.f, 3.f}}},
    };
    for (const BoxCase& c : cases)
    {
        gx::box2f box;
        ASSERT_TRUE(polygonToBox2f(box, makePolygon(c.points)));
        EXPECT_EQ(box, c.box);
    }

    // Holes do not widen the box.
    Polygon withHole = makePolygon({{0.f, 0.f}, {0.f, 2.f}, {2.f, 2.f}, {2.f, 0.f}});
    withHole.inners().push_back({{-5.f, -5.f}, {-5.f, 50.f}, {50.f, 50.f}, {-5.f, -5.f}});
    gx::box2f box;
    ASSERT_TRUE(polygonToBox2f(box, withHole));
    EXPECT_EQ(box, gx::box2f(gx::vec2f(0.f, 0.f), gx::vec2f(2.f, 2.f)));
}

TEST(PolygonTransform, AppendsTransformedOuterPointsInOrder)
{
    // Scale by (2, 3), then move by (10, 20).
    const gx::mat4f matrix =
        gx::makeScale(gx::vec3f(2.f, 3.f, 1.f)) * gx::makeTranslation(gx::vec3f(10.f, 20.f, 0.f));
    Polygon input = makePolygon({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}});
    input.inners().push_back({{0.2f, 0.2f}, {0.2f, 0.4f}, {0.4f, 0.4f}, {0.2f, 0.2f}});

    Polygon out = makePolygon({{-1.f, -1.f}}, false);
    polygonTransform(out, input, matrix);
    const std::vector<gx::vec2f> expected = {
        {-1.f, -1.f}, {10.f, 20.f}, {10.f, 23.f}, {12.f, 23.f}, {10.f, 20.f}};
    EXPECT_EQ(std::vector<gx::vec2f>(out.outer().begin(), out.outer().end()), expected);
    EXPECT_TRUE(out.inners().empty()) << "holes are not transformed";

    // Rotation terms: (x, y) -> (x * m00 + y * m10 + m30, x * m01 + y * m11 + m31).
    gx::mat4f shear = gx::mat4f::identity();
    shear(0, 1) = 0.5f; // m01
    shear(1, 0) = 2.f;  // m10
    Polygon sheared;
    polygonTransform(sheared, makePolygon({{1.f, 1.f}}, false), shear);
    ASSERT_EQ(sheared.outer().size(), 1u);
    EXPECT_EQ(sheared.outer()[0], gx::vec2f(3.f, 1.5f));
}

TEST(PolygonTransform, IntoItselfReadsOnlyTheOriginalPoints)
{
    Polygon polygon = makePolygon({{1.f, 2.f}, {3.f, 4.f}}, false);
    polygonTransform(polygon, polygon, gx::makeTranslation(gx::vec3f(1.f, 1.f, 0.f)));
    const std::vector<gx::vec2f> expected = {{1.f, 2.f}, {3.f, 4.f}, {2.f, 3.f}, {4.f, 5.f}};
    EXPECT_EQ(std::vector<gx::vec2f>(polygon.outer().begin(), polygon.outer().end()), expected);
}

struct TriangulateCase
{
    std::string name;
    std::vector<gx::vec2f> corners; // without the closing point
    double area;                    // expected total area of the triangles
    std::vector<gx::vec2f> outside; // points of the plane the polygon does not cover
};

// The L: a 2x2 square without its top-right unit square, whose centre is the notch.
const std::vector<gx::vec2f> LShape = {{0.f, 0.f}, {0.f, 2.f}, {1.f, 2.f},
                                       {1.f, 1.f}, {2.f, 1.f}, {2.f, 0.f}};

std::vector<TriangulateCase> triangulateCases()
{
    const std::vector<gx::vec2f> square = {{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}};
    const std::vector<gx::vec2f> triangle = {{0.f, 0.f}, {0.f, 3.f}, {4.f, 0.f}};
    const std::vector<gx::vec2f> lNotch = {{1.5f, 1.5f}, {1.1f, 1.9f}, {1.9f, 1.1f}, {1.99f, 1.99f}};
    // A "U": 3 wide, 2 high, with a 1x1 slot cut from the middle of the top edge.
    const std::vector<gx::vec2f> uShape = {{0.f, 0.f}, {0.f, 2.f}, {1.f, 2.f}, {1.f, 1.f},
                                           {2.f, 1.f}, {2.f, 2.f}, {3.f, 2.f}, {3.f, 0.f}};
    const std::vector<gx::vec2f> uSlot = {{1.5f, 1.5f}, {1.1f, 1.9f}, {1.9f, 1.9f}, {1.5f, 1.01f}};
    std::vector<gx::vec2f> hexagon;
    for (int i = 0; i != 6; ++i)
    {
        const float angle = static_cast<float>(i) * std::acos(-1.f) / 3.f;
        hexagon.push_back({10.f * std::cos(angle), 10.f * std::sin(angle)});
    }
    const double hexagonArea = 6.0 * std::sqrt(3.0) / 4.0 * 100.0;

    return {
        {"square clockwise", square, 1.0, {}},
        {"square counter-clockwise", reversed(square), 1.0, {}},
        {"triangle clockwise", triangle, 6.0, {}},
        {"triangle counter-clockwise", reversed(triangle), 6.0, {}},
        {"L clockwise", LShape, 3.0, lNotch},
        {"L counter-clockwise", reversed(LShape), 3.0, lNotch},
        {"U clockwise", uShape, 5.0, uSlot},
        {"U counter-clockwise", reversed(uShape), 5.0, uSlot},
        {"hexagon", hexagon, hexagonArea, {}},
    };
}

TEST(PolygonTriangulate, EarClippingCoversThePolygonExactly)
{
    for (const TriangulateCase& c : triangulateCases())
    {
        SCOPED_TRACE(c.name);
        std::vector<gx::vec2f> triangles;
        ASSERT_TRUE(polygonTriangulate(makePolygon(c.corners), triangles));
        ASSERT_EQ(triangles.size(), 3 * (c.corners.size() - 2));

        double total = 0.0;
        for (size_t t = 0; t != triangles.size(); t += 3)
        {
            const gx::vec2f& a = triangles[t];
            const gx::vec2f& b = triangles[t + 1];
            const gx::vec2f& cc = triangles[t + 2];
            const double twiceArea = cross(a, b, cc);
            EXPECT_GT(twiceArea, 0.0) << "triangle " << t / 3 << " is not counter-clockwise";
            total += twiceArea / 2.0;
            for (const gx::vec2f& corner : {a, b, cc})
            {
                EXPECT_NE(std::find(c.corners.begin(), c.corners.end(), corner), c.corners.end());
            }
            for (const gx::vec2f& p : c.outside)
            {
                EXPECT_FALSE(strictlyInside(a, b, cc, p))
                    << "triangle " << t / 3 << " covers (" << p.x << ", " << p.y << ")";
            }
        }
        EXPECT_NEAR(total, c.area, 1e-4 * c.area);
    }
}

TEST(PolygonTriangulate, ClosedSquareGivesTheExpectedTwoTriangles)
{
    std::vector<gx::vec2f> triangles;
    ASSERT_TRUE(polygonTriangulate(makePolygon({{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}}), triangles));
    // The clockwise ring is walked backwards, (1, 0) (1, 1) (0, 1) (0, 0), and the first corner tried is the
    // one after the last of that list.
    const std::vector<gx::vec2f> expected = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f},
                                             {1.f, 1.f}, {0.f, 1.f}, {0.f, 0.f}};
    EXPECT_EQ(triangles, expected);
}

TEST(PolygonTriangulate, RefusesWhatHasNoTriangles)
{
    const std::vector<std::vector<gx::vec2f>> cases = {
        {},
        {{0.f, 0.f}},
        {{0.f, 0.f}, {1.f, 1.f}},
        {{0.f, 0.f}, {1.f, 1.f}, {2.f, 2.f}}, // collinear corners
        {{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}}, // one repeated point
    };
    for (const std::vector<gx::vec2f>& corners : cases)
    {
        SCOPED_TRACE(corners.size());
        std::vector<gx::vec2f> triangles;
        EXPECT_FALSE(polygonTriangulate(makePolygon(corners), triangles));
        EXPECT_TRUE(triangles.empty());
    }

    // An open ring of three points has only two corners once its last point is taken as the closing one.
    std::vector<gx::vec2f> triangles;
    EXPECT_FALSE(polygonTriangulate(makePolygon({{0.f, 0.f}, {0.f, 1.f}, {1.f, 0.f}}, false), triangles));
}

TEST(PolygonTriangulate, AppendsToWhatTheOutputHolds)
{
    std::vector<gx::vec2f> triangles = {{42.f, 42.f}};
    ASSERT_TRUE(polygonTriangulate(makePolygon({{0.f, 0.f}, {0.f, 3.f}, {4.f, 0.f}}), triangles));
    ASSERT_EQ(triangles.size(), 4u);
    EXPECT_EQ(triangles[0], gx::vec2f(42.f, 42.f));
}

TEST(PolygonTriangulate, PolygonWithHolesIsRefusedWithoutReadingPastTheRing)
{
    Polygon polygon = makePolygon({{0.f, 0.f}, {0.f, 4.f}, {4.f, 4.f}, {4.f, 0.f}});
    polygon.inners().push_back({{1.f, 1.f}, {3.f, 1.f}, {3.f, 3.f}, {1.f, 3.f}, {1.f, 1.f}});
    std::vector<gx::vec2f> triangles;
    EXPECT_FALSE(polygonTriangulate(polygon, triangles));
    EXPECT_TRUE(triangles.empty());

    // An inner ring without points is no hole.
    polygon.inners().back().clear();
    EXPECT_TRUE(polygonTriangulate(polygon, triangles));
    EXPECT_EQ(triangles.size(), 6u);
}
} // namespace
} // namespace Ostrel
