/*
 * Pins down the arithmetic, storage and state of the value types: colours, viewports, rectangles,
 * resolutions, and the vectors and matrices of gx. The colour tests depend on call order, because
 * a colour keeps a packed word and an identity flag beside its components: setters clear the flag,
 * and getAsARGB, though callable on a const colour, packs changed components and can set the flag
 * again. Most inputs are chosen so that float results can be compared exactly; a tolerance appears
 * where a ratio or an angle is rounded.
 */
#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Rect.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace Ostrel
{
namespace
{
// Starts from the default white colour, so the packed result is right only if the setters make the
// colour pack again. The same rows also go through the component constructor, and both ways must
// agree.
ColourValue colourFromSetters(float r, float g, float b, float a)
{
    ColourValue colour;
    colour.setR(r);
    colour.setG(g);
    colour.setB(b);
    colour.setA(a);
    return colour;
}

TEST(ColourValue, DefaultIsOpaqueWhiteIdentity)
{
    const ColourValue colour;
    EXPECT_EQ(colour.getR(), 1.f);
    EXPECT_EQ(colour.getG(), 1.f);
    EXPECT_EQ(colour.getB(), 1.f);
    EXPECT_EQ(colour.getA(), 1.f);
    EXPECT_EQ(colour.getAsARGB(), 0xFFFFFFFFu);
    EXPECT_TRUE(colour.isIdentity());
}

struct PackCase
{
    float r, g, b, a;
    // Alpha is in the top byte, then red, green and blue, unlike the r, g, b, a order of the
    // fields above.
    uint32_t argb;
};

TEST(ColourValue, PacksComponentsByTruncationAndWraps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each component is multiplied by 255, cut toward zero and reduced to its low byte, with no
    // clamping to the range 0 to 1. For 1.5 that is 382.5, then 382, then 382 - 256 = 126, or
    // 0x7E.
    const PackCase cases[] = {
        {1.f, 1.f, 1.f, 1.f, 0xFFFFFFFFu},
        {0.f, 0.f, 0.f, 0.f, 0x00000000u},
        {1.f, 0.f, 0.f, 1.f, 0xFFFF0000u},
        {0.f, 1.f, 0.f, 0.5f, 0x7F00FF00u},     // 127.5 truncates to 127
        {0.5f, 0.25f, 0.75f, 1.f, 0xFF7F3FBFu}, // 127.5, 63.75, 191.25
        {1.5f, 0.f, 0.f, 1.f, 0xFF7E0000u},     // 382 wraps to 126
        {-0.5f, 0.f, 0.f, 1.f, 0xFF810000u},    // -127 keeps its low byte 0x81
        {0.f, 0.f, 2.f, 1.f, 0xFF0000FEu},      // 510 wraps to 254
        {0.f, 0.f, 0.f, -1.f, 0x01000000u},     // -255 is 0x...01 in its low byte
        {0.f, 0.002f, 0.f, 1.f, 0xFF000000u},   // 0.51 truncates to 0
        // Products without an integer value pack to 0 instead of an undefined conversion.
        {nan, 1.f, 1.f, 1.f, 0xFF00FFFFu},
        {1e30f, 1.f, 1.f, 1.f, 0xFF00FFFFu},
        {-1e30f, 1.f, 1.f, 1.f, 0xFF00FFFFu},
    };
    for (const PackCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.r << ", " << c.g << ", " << c.b << ", " << c.a);
        const ColourValue fromSetters = colourFromSetters(c.r, c.g, c.b, c.a);
        EXPECT_EQ(fromSetters.getAsARGB(), c.argb);
        const ColourValue fromComponents(c.r, c.g, c.b, c.a);
        EXPECT_EQ(fromComponents.getAsARGB(), c.argb);
        // Must come after getAsARGB: a colour built from components learns that it is white only
        // when it is packed.
        EXPECT_EQ(fromComponents.isIdentity(), c.argb == 0xFFFFFFFFu);
    }
}

TEST(ColourValue, SettersClearIdentityAndPackingToWhiteSetsItAgain)
{
    ColourValue colour;
    colour.setR(1.f);
    EXPECT_FALSE(colour.isIdentity()) << "a setter clears identity even for an unchanged value";
    colour.setG(1.f);
    colour.setB(1.f);
    colour.setA(1.f);
    EXPECT_FALSE(colour.isIdentity());
    // This call is what turns the flag back on; four components of 1 are not enough until they are
    // packed.
    EXPECT_EQ(colour.getAsARGB(), 0xFFFFFFFFu);
    EXPECT_TRUE(colour.isIdentity());

    colour.setA(0.5f);
    EXPECT_FALSE(colour.isIdentity());
    // Packing a colour that is not white leaves the flag off. Half alpha is 127.5, cut to 0x7F.
    EXPECT_EQ(colour.getAsARGB(), 0x7FFFFFFFu);
    EXPECT_FALSE(colour.isIdentity());

    const ColourValue fromComponents(1.f, 1.f, 1.f, 1.f);
    EXPECT_FALSE(fromComponents.isIdentity()) << "the packed word is not computed yet";
    EXPECT_EQ(fromComponents.getAsARGB(), 0xFFFFFFFFu);
    EXPECT_TRUE(fromComponents.isIdentity());
}

struct UnpackCase
{
    uint32_t argb;
    float r, g, b, a;
};

TEST(ColourValue, SetAsARGBUnpacksBytes)
{
    // In 0x12345678 the top byte 0x12 becomes alpha and 0x34, 0x56 and 0x78 become red, green and
    // blue, each divided by 255. The expected values use the same float division, so equality can
    // be exact.
    const UnpackCase cases[] = {
        {0x80FF0000u, 1.f, 0.f, 0.f, 128.f / 255.f},
        {0x00000000u, 0.f, 0.f, 0.f, 0.f},
        {0x12345678u, 0x34 / 255.f, 0x56 / 255.f, 0x78 / 255.f, 0x12 / 255.f},
        {0xFFFFFFFEu, 1.f, 1.f, 254.f / 255.f, 1.f},
    };
    for (const UnpackCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        // A default colour has the identity flag set, so the check below also proves that
        // unpacking another word clears it.
        ColourValue colour;
        colour.setAsARGB(c.argb);
        EXPECT_EQ(colour.getR(), c.r);
        EXPECT_EQ(colour.getG(), c.g);
        EXPECT_EQ(colour.getB(), c.b);
        EXPECT_EQ(colour.getA(), c.a);
        EXPECT_FALSE(colour.isIdentity());
        // Since the word is handed back as given, the result does not hang on a float surviving
        // division and multiplication by 255.
        EXPECT_EQ(colour.getAsARGB(), c.argb) << "the given word is the cached packed form";
    }
}

TEST(ColourValue, SetAsARGBOfWhiteRestoresExactOnesAndIdentity)
{
    // None of the starting components is 1, so the ones read below must come from the unpacked
    // word.
    ColourValue colour(0.2f, 0.4f, 0.6f, 0.8f);
    colour.setAsARGB(0xFFFFFFFFu);
    EXPECT_EQ(colour.getR(), 1.f);
    EXPECT_EQ(colour.getG(), 1.f);
    EXPECT_EQ(colour.getB(), 1.f);
    EXPECT_EQ(colour.getA(), 1.f);
    // Here the flag is set by setAsARGB itself, before any packing, unlike after the component
    // constructor.
    EXPECT_TRUE(colour.isIdentity());
    EXPECT_EQ(colour.getAsARGB(), 0xFFFFFFFFu);

    // A later component change is packed again rather than served from the stale word.
    colour.setB(0.f);
    EXPECT_EQ(colour.getAsARGB(), 0xFFFFFF00u);
}

TEST(ColourValue, EqualityComparesComponentsOnly)
{
    ColourValue packed;
    packed.setAsARGB(0xFF000000u);
    // Same components as the colour above, but reached without a given word, so the two differ
    // only in their inner state.
    const ColourValue black(0.f, 0.f, 0.f, 1.f);
    EXPECT_TRUE(packed == black) << "flags and the cached word do not take part";
    EXPECT_FALSE(packed != black);
    EXPECT_TRUE(ColourValue(0.f, 0.f, 0.f, 0.5f) != black);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ColourValue withNaN(nan, 0.f, 0.f, 1.f);
    // NaN is unequal to itself, so a shortcut that compares addresses would fail here, and the two
    // operators must stay opposites.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
}

struct ParallaxCase
{
    Viewport viewport;
    gx::vec2f factor;
    gx::vec2f begin;
    gx::vec2f end;
};

TEST(Viewport, ParallaxScalesBeginAndKeepsSize)
{
    // Begin is multiplied by the factor on each axis and end becomes the new begin plus the old
    // size. In the last row the size is 40 by 40 and begin moves from (-10, 20) to (-20, -20), so
    // end is (20, 20). Scaling end as well would change the size.
    const ParallaxCase cases[] = {
        {Viewport(100.f, 50.f, 300.f, 150.f), {0.5f, 0.5f}, {50.f, 25.f}, {250.f, 125.f}},
        {Viewport(100.f, 50.f, 300.f, 150.f), {1.f, 1.f}, {100.f, 50.f}, {300.f, 150.f}},
        {Viewport(100.f, 50.f, 300.f, 150.f), {0.f, 0.f}, {0.f, 0.f}, {200.f, 100.f}},
        {Viewport(-10.f, 20.f, 30.f, 60.f), {2.f, -1.f}, {-20.f, -20.f}, {20.f, 20.f}},
    };
    for (const ParallaxCase& c : cases)
    {
        // parallax changes the viewport in place, so it works on a copy and the row keeps the
        // original size for comparison.
        Viewport viewport = c.viewport;
        viewport.parallax(c.factor);
        EXPECT_EQ(viewport.begin, c.begin);
        EXPECT_EQ(viewport.end, c.end);
        EXPECT_EQ(viewport.getWidth(), c.viewport.getWidth());
        EXPECT_EQ(viewport.getHeight(), c.viewport.getHeight());
    }
}

TEST(Viewport, ConstructorsSizeAndSubtract)
{
    EXPECT_EQ(Viewport().begin, gx::vec2f(0.f, 0.f));
    EXPECT_EQ(Viewport().end, gx::vec2f(0.f, 0.f));

    const Viewport fromVectors(gx::vec2f(1.f, 2.f), gx::vec2f(11.f, 22.f));
    const Viewport fromFloats(1.f, 2.f, 11.f, 22.f);
    const Viewport copy(fromFloats);
    EXPECT_EQ(fromVectors.begin, fromFloats.begin);
    EXPECT_EQ(fromVectors.end, fromFloats.end);
    EXPECT_EQ(copy.begin, gx::vec2f(1.f, 2.f));
    EXPECT_EQ(copy.end, gx::vec2f(11.f, 22.f));
    EXPECT_EQ(copy.getWidth(), 10.f);
    EXPECT_EQ(copy.getHeight(), 20.f);

    Viewport moved = copy;
    // Both corners move by the same vector, and subtracting -3 adds 3: begin goes from (1, 2) to
    // (0, 5), end from (11, 22) to (10, 25).
    moved.subtract(gx::vec2f(1.f, -3.f));
    EXPECT_EQ(moved.begin, gx::vec2f(0.f, 5.f));
    EXPECT_EQ(moved.end, gx::vec2f(10.f, 25.f));
}

TEST(Rect, MembersAreStoredTopBottomLeftRight)
{
    // The storage order differs from the constructor's argument order. Reordering the members
    // would stop compilation here instead of silently changing the layout in memory.
    static_assert(offsetof(Rect, top) == 0);
    static_assert(offsetof(Rect, bottom) == 4);
    static_assert(offsetof(Rect, left) == 8);
    static_assert(offsetof(Rect, right) == 12);
    static_assert(sizeof(Rect) == 16);

    // Four different values make any swapped pair of arguments visible.
    const Rect rect(1, 2, 3, 4); // left, top, right, bottom
    EXPECT_EQ(rect.top, 2u);
    EXPECT_EQ(rect.bottom, 4u);
    EXPECT_EQ(rect.left, 1u);
    EXPECT_EQ(rect.right, 3u);

    const Rect empty;
    EXPECT_EQ(empty.top, 0u);
    EXPECT_EQ(empty.bottom, 0u);
    EXPECT_EQ(empty.left, 0u);
    EXPECT_EQ(empty.right, 0u);
}

TEST(Resolution, AccessorsEqualityAndRatios)
{
    Resolution resolution;
    EXPECT_EQ(resolution.getWidth(), 0u);
    EXPECT_EQ(resolution.getHeight(), 0u);
    resolution.setWidth(1920);
    resolution.setHeight(1080);
    EXPECT_TRUE(resolution == Resolution(1920, 1080));
    EXPECT_FALSE(resolution == Resolution(1920, 1081));
    EXPECT_FALSE(resolution == Resolution(1921, 1080));
    EXPECT_FLOAT_EQ(resolution.getAspectRatio(), 16.f / 9.f);
    EXPECT_EQ(Resolution(1024, 768).getAspectRatio(), 4.f / 3.f);

    // Divides the first resolution by the second on each axis: 1024 / 2048 is 0.5 and 768 / 384 is
    // 2.
    EXPECT_EQ(Resolution::calcScale(Resolution(1024, 768), Resolution(2048, 384)), gx::vec2f(0.5f, 2.f));
    // The largest 32-bit width is not exact as a float, but both sides round alike, so the ratio
    // is still 1.
    EXPECT_EQ(Resolution::calcScale(Resolution(4294967295u, 3), Resolution(4294967295u, 4)),
              gx::vec2f(1.f, 0.75f));
}

TEST(GxMath, RowVectorConventionAndProducts)
{
    // The two matrices do not commute, which makes the order of a product visible. Translating (1,
    // 1) first gives (11, 21), then scaling gives (22, 63); scaling first gives (2, 3), then
    // translating gives (12, 23).
    const gx::mat4f translate = gx::makeTranslation(gx::vec3f(10.f, 20.f, 0.f));
    const gx::mat4f scale = gx::makeScale(gx::vec3f(2.f, 3.f, 1.f));
    const gx::vec2f p(1.f, 1.f);

    EXPECT_EQ(gx::transformPoint(p, gx::mat4f::identity()), p);
    // The left factor of a product applies first.
    EXPECT_EQ(gx::transformPoint(p, translate * scale), gx::vec2f(22.f, 63.f));
    EXPECT_EQ(gx::transformPoint(p, scale * translate), gx::vec2f(12.f, 23.f));
    EXPECT_EQ(gx::transformPoint(gx::transformPoint(p, translate), scale), gx::vec2f(22.f, 63.f));
    // The vector stands on the left as a row, and its w of 1 lets the translation take effect.
    EXPECT_EQ(gx::vec4f(1.f, 1.f, 0.f, 1.f) * (translate * scale), gx::vec4f(22.f, 63.f, 0.f, 1.f));
    EXPECT_EQ(translate * gx::mat4f::identity(), translate);
    EXPECT_EQ(translate(3, 0), 10.f) << "translation sits in the fourth row";

    // A quarter turn takes the x axis to the positive y axis, which fixes the direction of
    // positive angles. Pi is rounded as a float, hence the tolerance below.
    const gx::vec2f turned =
        gx::transformPoint(gx::vec2f(1.f, 0.f), gx::makeRotationZ(std::acos(-1.f) / 2.f));
    EXPECT_NEAR(turned.x, 0.f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.f, 1e-6f);

    // The constructor's argument order is not x, y, z, w, so each component gets its own value to
    // catch a mix-up.
    const gx::quatf q(4.f, 1.f, 2.f, 3.f); // w first
    EXPECT_EQ(q.x, 1.f);
    EXPECT_EQ(q.y, 2.f);
    EXPECT_EQ(q.z, 3.f);
    EXPECT_EQ(q.w, 4.f);

    EXPECT_EQ(gx::vec2f(1.f, 2.f) + gx::vec2f(3.f, 4.f) * 2.f, gx::vec2f(7.f, 10.f));
    // The products 4, 10 and 18 add up to 32.
    EXPECT_EQ(gx::dot(gx::vec3f(1.f, 2.f, 3.f), gx::vec3f(4.f, 5.f, 6.f)), 32.f);
    EXPECT_EQ(gx::length(gx::vec2f(3.f, 4.f)), 5.f);
}
} // namespace
} // namespace Ostrel
