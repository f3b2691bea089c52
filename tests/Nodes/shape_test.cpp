// The textured quad of a shape: one table of corners and both texture-coordinate sets over the image's
// sizes, the visibility cuts, flips, centring, wrapping, rotation and the texture scale and offset; the
// world positions and colour of its vertices; and the percent-visibility tween that ends on its target.

#include "Kernel/Core/Factory.h"
#include "Nodes/NodeAffectors.h"
#include "Nodes/NodeTestKernel.h"
#include "Nodes/Shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Ostrel::Tests
{
namespace
{
// Checks the quad a shape builds against hand-worked corners and drives the staleness flags and a
// tween through the same vertices. The table test applies a row through the setters, asks
// getVertices() for the quad, gathers its four corners into Corners and hands them to
// expectCorners. Setters only store values and mark things stale; the work happens in
// getVertices(), so flags are read before that call and results after it. Shapes come from the
// fixture's own factory and parents from the kernel, so a test detaches and destroys its shape
// before TearDown counts what is left.
struct Corners
{
    gx::vec2f at[4];
};

// Lists the four points in corner order for failure messages. std::to_string prints six decimals,
// so a difference just over the 1e-5 tolerance is still visible.
std::string text(const Corners& c)
{
    std::string out;
    for (const gx::vec2f& p : c.at)
    {
        out += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    }
    return out;
}

// Uses EXPECT rather than ASSERT, so one wrong corner does not hide the others. The tolerance is
// absolute: near 100 neighbouring floats lie about 7.6e-6 apart, so a position may be one step off
// but not two, while texture coordinates get far more room.
void expectCorners(const Corners& got, const Corners& expected, const char* what)
{
    for (int i = 0; i != 4; ++i)
    {
        // A NaN fails both comparisons.
        EXPECT_NEAR(got.at[i].x, expected.at[i].x, 1e-5f) << what << " corner " << i << ": " << text(got);
        EXPECT_NEAR(got.at[i].y, expected.at[i].y, 1e-5f) << what << " corner " << i << ": " << text(got);
    }
}

// Corner order throughout is top left, top right, bottom right, bottom left, with y growing
// downwards. Positions and texture coordinates share it, so index i means the same corner in both.
const Corners FullUV{{{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}};

// What a case sets on a fresh shape; the rest keeps its defaults.
struct ShapeCase
{
    // The rows use designated initializers, which C++ accepts only in declaration order, so moving
    // a field here means reordering the rows that name it.
    const char* name = "";
    gx::vec2f size{};
    // Only the centring reads differently from size in the rows: the quad shifts by half of
    // maxSize but keeps the extent of size. With 100 x 50 on 120 x 60, x runs from 0 - 60 = -60 to
    // 100 - 60 = 40.
    gx::vec2f maxSize{};
    // Hidden fractions in the order left, top, right, bottom. The last two count inwards from the
    // far edge, so z = 0.75 on a width of 100 puts the right side at 100 * (1 - 0.75) = 25.
    gx::vec4f percent{};
    bool centerAlign = false;
    bool flipX = false;
    bool flipY = false;
    bool wrapX = false;
    bool wrapY = false;
    bool rotate = false;
    // Low corner in the first two components, high corner in the last two. The rows leave this one
    // at the full texture, so uv0 shows the cuts directly, while uvAlpha varies and feeds uv2.
    gx::vec4f uv{0.f, 0.f, 1.f, 1.f};
    gx::vec4f uvAlpha{0.f, 0.f, 1.f, 1.f};
    // Applied after cuts and flips as coordinate * scale + offset: a right edge of 1 with scale 2
    // and offset 0.5 becomes 2.5.
    gx::vec2f scale{1.f, 1.f};
    gx::vec2f offset{};
    Corners corners{};
    Corners uv0{};
    Corners uv2{};
};

// Made and freed on its own by the tests' factory.
class TestShape final : public Shape
{
};

class ShapeTest : public ::testing::Test
{
protected:
    // The caller has to destroy the returned shape, detached from any parent, or the count in
    // TearDown is not zero.
    Shape* shape()
    {
        auto* made = static_cast<Shape*>(m_shapes.createObject());
        made->setServiceProvider(m_kernel.provider());
        return made;
    }
    // Runs while the members are still alive, so it catches a shape that a test forgot to destroy.
    void TearDown() override { EXPECT_EQ(m_shapes.getCountObject(), 0u); }

    // Declared before the kernel: the nodes it still holds at the end go first.
    FactoryDefault<TestShape> m_shapes;
    // Members are destroyed in reverse order, so this pool too outlives the kernel and any node
    // that still holds one of its tweens.
    AffectorPool<ShapeAffectorLinearVec4> m_tweens;
    NodeTestKernel m_kernel;
};
} // namespace

TEST_F(ShapeTest, CornersAndBothTextureCoordinateSets)
{
    // The sides differ, so a mix-up of width and height shows in the corners.
    const gx::vec2f image(100.f, 50.f);
    // A cut acts on position and both coordinate sets. With the left half hidden, x starts at 100
    // * 0.5 = 50, uv0 at 0.5, and uv2 at 0.5 * 0.5 = 0.25, because its rectangle is only half as
    // wide. In the last row uv0 has u from 0.25 to 1 and v from 0 to 0.5; the flips swap the ends
    // of both, then u becomes 0.25 * 4 + 0.25 = 1.25 and 1 * 4 + 0.25 = 4.25, and v becomes 0.5
    // and 1.5.
    const ShapeCase cases[] = {
        {.name = "defaults",
         .size = image,
         .maxSize = image,
         .corners = {{{0.f, 0.f}, {100.f, 0.f}, {100.f, 50.f}, {0.f, 50.f}}},
         .uv0 = FullUV,
         .uv2 = FullUV},
        {.name = "left half hidden, second rectangle a quarter of the texture",
         .size = image,
         .maxSize = image,
         .percent = {0.5f, 0.f, 0.f, 0.f},
         .uvAlpha = {0.f, 0.f, 0.5f, 0.5f},
         .corners = {{{50.f, 0.f}, {100.f, 0.f}, {100.f, 50.f}, {50.f, 50.f}}},
         .uv0 = {{{0.5f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.5f, 1.f}}},
         .uv2 = {{{0.25f, 0.f}, {0.5f, 0.f}, {0.5f, 0.5f}, {0.25f, 0.5f}}}},
        {.name = "left and right cuts overlap: the corners cross",
         .size = image,
         .maxSize = image,
         .percent = {0.5f, 0.f, 0.75f, 0.f},
         .corners = {{{50.f, 0.f}, {25.f, 0.f}, {25.f, 50.f}, {50.f, 50.f}}},
         .uv0 = {{{0.5f, 0.f}, {0.25f, 0.f}, {0.25f, 1.f}, {0.5f, 1.f}}},
         .uv2 = {{{0.5f, 0.f}, {0.25f, 0.f}, {0.25f, 1.f}, {0.5f, 1.f}}}},
        {.name = "centred on a frame larger than the image",
         .size = image,
         .maxSize = {120.f, 60.f},
         .centerAlign = true,
         .corners = {{{-60.f, -30.f}, {40.f, -30.f}, {40.f, 20.f}, {-60.f, 20.f}}},
         .uv0 = FullUV,
         .uv2 = FullUV},
        {.name = "flip X",
         .size = image,
         .maxSize = image,
         .flipX = true,
         .corners = {{{0.f, 0.f}, {100.f, 0.f}, {100.f, 50.f}, {0.f, 50.f}}},
         .uv0 = {{{1.f, 0.f}, {0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}},
         .uv2 = {{{1.f, 0.f}, {0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}}}},
        {.name = "flip Y",
         .size = image,
         .maxSize = image,
         .flipY = true,
         .corners = {{{0.f, 0.f}, {100.f, 0.f}, {100.f, 50.f}, {0.f, 50.f}}},
         .uv0 = {{{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}, {0.f, 0.f}}},
         .uv2 = {{{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}, {0.f, 0.f}}}},
        {.name = "texture scale (2, 2) and offset (0.5, 0)",
         .size = image,
         .maxSize = image,
         .scale = {2.f, 2.f},
         .offset = {0.5f, 0.f},
         .corners = {{{0.f, 0.f}, {100.f, 0.f}, {100.f, 50.f}, {0.f, 50.f}}},
         .uv0 = {{{0.5f, 0.f}, {2.5f, 0.f}, {2.5f, 2.f}, {0.5f, 2.f}}},
         .uv2 = {{{0.5f, 0.f}, {2.5f, 0.f}, {2.5f, 2.f}, {0.5f, 2.f}}}},
        {.name = "without wrapping a cut below 0 is clamped",
         .size = image,
         .maxSize = image,
         .percent = {-0.25f, 0.f, 0.f, 0.f},
         .corners = {{{0.f, 0.f}, {100.f, 0.f}, {100.f, 50.f}, {0.f, 50.f}}},
         .uv0 = FullUV,
         .uv2 = FullUV},
        {.name = "wrap X keeps a cut below 0",
         .size = image,
         .maxSize = image,
         .percent = {-0.25f, 0.f, 0.f, 0.f},
         .wrapX = true,
         .corners = {{{-25.f, 0.f}, {100.f, 0.f}, {100.f, 50.f}, {-25.f, 50.f}}},
         .uv0 = {{{-0.25f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {-0.25f, 1.f}}},
         .uv2 = {{{-0.25f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {-0.25f, 1.f}}}},
        {.name = "wrap Y keeps a cut above 1",
         .size = image,
         .maxSize = image,
         .percent = {0.f, 0.f, 0.f, 1.5f},
         .wrapY = true,
         .corners = {{{0.f, 0.f}, {100.f, 0.f}, {100.f, -25.f}, {0.f, -25.f}}},
         .uv0 = {{{0.f, 0.f}, {1.f, 0.f}, {1.f, -0.5f}, {0.f, -0.5f}}},
         .uv2 = {{{0.f, 0.f}, {1.f, 0.f}, {1.f, -0.5f}, {0.f, -0.5f}}}},
        {.name = "an image of width 0 takes fractions 0 across",
         .size = {0.f, 50.f},
         .maxSize = image,
         .percent = {0.5f, 0.f, 0.5f, 0.f},
         .corners = {{{0.f, 0.f}, {0.f, 0.f}, {0.f, 50.f}, {0.f, 50.f}}},
         .uv0 = FullUV,
         .uv2 = FullUV},
        {.name = "a wrapping image of height 0 takes fractions 0 down",
         .size = {100.f, 0.f},
         .maxSize = image,
         .percent = {0.f, 0.5f, 0.f, 0.25f},
         .wrapY = true,
         .corners = {{{0.f, 0.f}, {100.f, 0.f}, {100.f, 0.f}, {0.f, 0.f}}},
         .uv0 = FullUV,
         .uv2 = FullUV},
        {.name = "rotated, with a left and a bottom cut",
         .size = image,
         .maxSize = image,
         .percent = {0.25f, 0.f, 0.f, 0.5f},
         .rotate = true,
         .uvAlpha = {0.f, 0.f, 0.5f, 0.5f},
         .corners = {{{25.f, 0.f}, {100.f, 0.f}, {100.f, 25.f}, {25.f, 25.f}}},
         // (uR, vT), (uR, vB), (uL, vB), (uL, vT) with uL = 0.25 and vB = 0.5.
         .uv0 = {{{1.f, 0.f}, {1.f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.f}}},
         // The cuts cross over: u from the top and bottom cuts, v from the left and right ones.
         .uv2 = {{{0.25f, 0.125f}, {0.25f, 0.5f}, {0.f, 0.5f}, {0.f, 0.125f}}}},
        {.name = "rotated and flipped both ways, scale (2, 4) and offset (0.5, 0.25)",
         .size = image,
         .maxSize = image,
         .percent = {0.25f, 0.f, 0.f, 0.5f},
         .flipX = true,
         .flipY = true,
         .rotate = true,
         .uvAlpha = {0.f, 0.f, 0.5f, 0.5f},
         .scale = {2.f, 4.f},
         .offset = {0.5f, 0.25f},
         .corners = {{{25.f, 0.f}, {100.f, 0.f}, {100.f, 25.f}, {25.f, 25.f}}},
         // u takes the y scale and offset, v the x ones.
         .uv0 = {{{1.25f, 1.5f}, {1.25f, 0.5f}, {4.25f, 0.5f}, {4.25f, 1.5f}}},
         .uv2 = {{{0.25f, 1.5f}, {0.25f, 0.75f}, {1.25f, 0.75f}, {1.25f, 1.5f}}}},
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh shape per row keeps the settings of one row out of the next, which matters
        // because a row names only what differs from the defaults.
        Shape* s = shape();
        s->setImageSize(c.size);
        s->setImageMaxSize(c.maxSize);
        // Set before the wrap switches on purpose of the check: the wrap X row still expects -0.25
        // to survive, so the setter has to keep the raw value and leave the clamping to the
        // computation of the corners.
        s->setPercentVisibility(c.percent);
        s->setCenterAlign(c.centerAlign);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        s->setWrapX(c.wrapX);
        s->setWrapY(c.wrapY);
        s->setUVRotate(c.rotate);
        s->setUV(c.uv);
        s->setUVAlpha(c.uvAlpha);
        s->setTextureUVScale(c.scale);
        s->setTextureUVOffset(c.offset);
        // The shape stands at the origin, so world and local positions agree.
        const RenderVertex2D* v = s->getVertices();
        Corners corners, uv, uv2;
        for (int i = 0; i != 4; ++i)
        {
            EXPECT_EQ(v[i].pos.z, 0.f);
            corners.at[i] = gx::vec2f(v[i].pos.x, v[i].pos.y);
            uv.at[i] = v[i].uv;
            uv2.at[i] = v[i].uv2;
            // Read after getVertices(), which has brought the local corners up to date. The
            // comparison is exact, since an identity world matrix must not disturb a single bit.
            const gx::vec3f& local = s->getLocalCorners()[i];
            EXPECT_EQ(local, v[i].pos);
        }
        expectCorners(corners, c.corners, "position");
        expectCorners(uv, c.uv0, "uv");
        expectCorners(uv2, c.uv2, "uv2");
        // Inside the loop, so the factory is empty again after the last row.
        s->destroy();
    }
}

TEST_F(ShapeTest, VerticesFollowTheWorldMatrixAndTheTotalColourOnlyWhenAskedFor)
{
    Shape* s = shape();
    Node* parent = m_kernel.node("parent");
    parent->addChildren(s);
    s->setImageSize(gx::vec2f(100.f, 50.f));
    s->setImageMaxSize(gx::vec2f(100.f, 50.f));
    s->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    s->setScale(gx::vec3f(2.f, 1.f, 1.f));
    parent->setLocalPosition(gx::vec3f(5.f, 0.f, 0.f));
    const RenderVertex2D* v = s->getVertices();
    // Scale applies before the translations: corner 0 lies at 0 * 2 + 10 + 5 = 15, and corner 2 at
    // 100 * 2 + 15 = 215 across and 50 + 20 = 70 down.
    EXPECT_EQ(v[0].pos, gx::vec3f(15.f, 20.f, 0.f));
    EXPECT_EQ(v[2].pos, gx::vec3f(215.f, 70.f, 0.f));
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_FALSE(s->isInvalidateVerticesWM());

    // The parent moves: only the world positions are stale, the local corners are not recomputed.
    parent->setLocalPosition(gx::vec3f(5.f, 100.f, 0.f));
    // Corners, world positions and colour have separate flags, so a moved parent costs only the
    // matrix step. The bounding box depends on world positions and goes stale with them.
    EXPECT_TRUE(s->isInvalidateVerticesWM());
    EXPECT_FALSE(s->isInvalidateVertices());
    EXPECT_TRUE(s->isInvalidBoundingBox());
    EXPECT_EQ(s->getVertices()[3].pos, gx::vec3f(15.f, 170.f, 0.f));

    // The parent's local colour times the shape's, tinted by the personal colour, packed as ARGB.
    parent->setLocalColor(ColourValue(1.f, 0.5f, 1.f, 0.5f));
    // Channel by channel the product is (1 * 0, 0.5 * 1, 1 * 1, 0.5 * 1) = (0, 0.5, 1, 0.5), with
    // the shape's own local colour still white.
    s->setPersonalColor(ColourValue(0.f, 1.f, 1.f, 1.f));
    EXPECT_TRUE(s->isInvalidateVerticesColor());
    v = s->getVertices();
    for (int i = 0; i != 4; ++i)
    {
        EXPECT_EQ(v[i].color, ColourValue(0.f, 0.5f, 1.f, 0.5f).getAsARGB()) << i;
    }

    // A setter marks the corners stale and changes nothing until the vertices are asked for.
    s->setPercentVisibility(gx::vec4f(0.5f, 0.f, 0.f, 0.f));
    EXPECT_TRUE(s->isInvalidateVertices());
    EXPECT_TRUE(s->isInvalidateVerticesWM());
    // The pointer from the earlier call reads the stored vertices without triggering a
    // computation, so the old 15 shows that the setter did no work. Asking again gives 100 * 0.5 *
    // 2 + 15 = 115.
    EXPECT_EQ(v[0].pos.x, 15.f);
    EXPECT_EQ(s->getVertices()[0].pos.x, 115.f);
    EXPECT_FALSE(s->isInvalidateVertices());
    // The shape belongs to the test's factory and the parent to the kernel, so they are separated
    // before the shape is destroyed.
    parent->removeChildren(s);
    s->destroy();
}

TEST_F(ShapeTest, PercentVisibilityTweenEndsOnItsTarget)
{
    Node* root = m_kernel.node("root");
    Shape* s = shape();
    root->addChildren(s);
    s->setImageSize(gx::vec2f(100.f, 50.f));
    s->setImageMaxSize(gx::vec2f(100.f, 50.f));
    // Enabling the root also activates the child, which the next line confirms before any time is
    // spent on the tween.
    ASSERT_TRUE(root->enable());
    ASSERT_TRUE(s->isActivate());

    AffectorPool<ShapeAffectorLinearVec4>& pool = m_tweens;
    const gx::vec4f from(0.f, 0.f, 0.f, 0.f);
    const gx::vec4f to(0.5f, 0.25f, 0.1f, 0.2f);
    auto* tween = static_cast<ShapeAffectorLinearVec4*>(pool.createObject());
    tween->initialize(m_kernel.provider(), nullptr, ETA_VISIBILITY);
    // The tween writes through the setter it is given, so its steps mark the corners stale like a
    // direct call. The duration is in seconds, while update() below receives milliseconds: 0.1 is
    // ten steps of 10.
    tween->start(s, &Shape::setPercentVisibility, from, to, 0.1f);
    EXPECT_NE(s->addAffector(tween), 0u);

    // Halfway through its 100 ms the cuts are half of the way; the step that passes the time gives the
    // target exactly, and the tween is gone.
    for (int frame = 0; frame != 5; ++frame)
    {
        root->update(0.f, 10.f);
    }
    // After 50 of 100 ms the cuts are 0.5 * 0.5 = 0.25 and 0.25 * 0.5 = 0.125. The position check
    // allows 1e-3 because the width of 100 magnifies an error of 1e-5 that much.
    EXPECT_NEAR(s->getPercentVisibility().x, 0.25f, 1e-5f);
    EXPECT_NEAR(s->getPercentVisibility().y, 0.125f, 1e-5f);
    EXPECT_NEAR(s->getVertices()[0].pos.x, 25.f, 1e-3f);
    // Six steps bring the total to 110 ms, clearly past the end, so the result does not hinge on
    // how the sum of ten steps compares with the duration.
    for (int frame = 0; frame != 6; ++frame)
    {
        root->update(0.f, 10.f);
    }
    // Compared exactly: a value interpolated up to the end could miss the target by a rounding
    // error.
    EXPECT_EQ(s->getPercentVisibility(), to);
    EXPECT_FALSE(s->hasAffectors());
    // The finished tween has gone back to its pool without the test freeing it, so the pointer
    // must not be used from here on.
    EXPECT_EQ(pool.getCountObject(), 0u);
    EXPECT_NEAR(s->getVertices()[0].pos.x, 50.f, 1e-4f);
    EXPECT_NEAR(s->getVertices()[0].pos.y, 12.5f, 1e-4f);
    root->removeChildren(s);
    s->destroy();
}
} // namespace Ostrel::Tests
