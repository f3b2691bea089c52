// Local and world matrices of nodes, the small-change test, angle normalisation and the invalidation
// hooks.

#include "Nodes/NodeTestKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
using Matrix = std::array<double, 16>;

// Both operands are stored row by row. Since vectors are rows, the left matrix acts first:
// multiply(a, b) applies a, then b. Swapping the arguments gives another transform as soon as
// rotation, uneven scale or an offset is involved.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    // The braces zero all sixteen elements; the innermost loop adds into them, so an uninitialised
    // matrix would give garbage sums.
    Matrix r{};
    for (int i = 0; i != 4; ++i)
    {
        for (int j = 0; j != 4; ++j)
        {
            for (int k = 0; k != 4; ++k)
            {
                r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
            }
        }
    }
    return r;
}

Matrix translation(double x, double y, double z)
{
    // With row vectors the offset sits in the bottom row, elements 12 to 14. The world position
    // test below reads the same three elements.
    return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

struct Pose
{
    gx::vec3f position;
    gx::vec3f origin;
    gx::vec3f coordinate;
    gx::vec3f scale;
    gx::vec3f angles;
};

// The local matrix written out as its four factors: T(-(origin + coordinate)) S(scale) R T(position +
// coordinate), with R the rotation of the three angles (row vectors).
Matrix reference(const Pose& p)
{
    // The angles are widened to double before the trigonometry, so the expected values carry less
    // rounding error than the float matrices they are compared with.
    const double cx = std::cos(double(p.angles.x)), sx = std::sin(double(p.angles.x));
    const double cy = std::cos(double(p.angles.y)), sy = std::sin(double(p.angles.y));
    const double cz = std::cos(double(p.angles.z)), sz = std::sin(double(p.angles.z));
    // The angle fields are not named after the axes they turn about. With y and z at zero the
    // matrix reduces to rows (cx, -sx, 0), (sx, cx, 0), (0, 0, 1), so angles.x turns within the xy
    // plane, angles.y about the y axis and angles.z about the x axis.
    const Matrix rotation{cx * cy,
                          cx * sy * sz - sx * cz,
                          cx * sy * cz + sx * sz,
                          0,
                          sx * cy,
                          sx * sy * sz + cx * cz,
                          sx * sy * cz - cx * sz,
                          0,
                          -sy,
                          cy * sz,
                          cy * cz,
                          0,
                          0,
                          0,
                          0,
                          1};
    const Matrix scale{p.scale.x, 0, 0, 0, 0, p.scale.y, 0, 0, 0, 0, p.scale.z, 0, 0, 0, 0, 1};
    // The point origin + coordinate is moved to zero, so scale and rotation leave it in place, and
    // it ends at position + coordinate. For the root pose below, x = 0.5 + 1 = 1.5 goes to 0 and
    // then to 3 + 1 = 4. The coordinate is given back at the end, the origin is not.
    const Matrix toPivot =
        translation(-(double(p.origin.x) + p.coordinate.x), -(double(p.origin.y) + p.coordinate.y),
                    -(double(p.origin.z) + p.coordinate.z));
    const Matrix toPlace =
        translation(double(p.position.x) + p.coordinate.x, double(p.position.y) + p.coordinate.y,
                    double(p.position.z) + p.coordinate.z);
    return multiply(multiply(multiply(toPivot, scale), rotation), toPlace);
}

// The angles go through the normalising setters, while reference() uses them as written. The two
// still agree, because normalisation adds or takes off whole turns and leaves sine and cosine as
// they were, apart from rounding.
void pose(Node* node, const Pose& p)
{
    node->setLocalPosition(p.position);
    node->setOrigin(p.origin);
    node->setCoordinate(p.coordinate);
    node->setScale(p.scale);
    node->setRotateX(p.angles.x);
    node->setRotateY(p.angles.y);
    node->setRotateZ(p.angles.z);
}

void expectNear(const gx::mat4f& actual, const Matrix& expected)
{
    for (int i = 0; i != 16; ++i)
    {
        // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 0.5
        // allows an error of 1e-5, an expected 20 allows 2e-4. This follows float precision, which
        // gets coarser as values grow.
        EXPECT_NEAR(actual.m[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i])))
            << "element " << i;
    }
}
} // namespace

TEST(Transformation, WorldMatricesOfAChainEqualTheProductOfTheLocalOnes)
{
    NodeTestKernel kernel;
    const auto [root, child, grandchild] = kernel.chain({"root", "child", "grandchild"});
    // Every pose has uneven scale and three non-zero angles, so its factors do not commute and a
    // product taken in the wrong order shows up in the comparison.
    const Pose poses[3] = {
        {{3.f, -2.f, 0.5f}, {0.5f, 0.25f, 0.f}, {1.f, 1.f, 0.f}, {1.5f, 0.75f, 1.f}, {0.3f, 0.2f, -0.4f}},
        {{-1.f, 4.f, 0.f}, {2.f, -1.f, 0.5f}, {0.f, 0.5f, 0.f}, {0.5f, 2.f, 1.25f}, {1.1f, -0.7f, 0.25f}},
        {{0.25f, 0.5f, -1.f}, {-0.5f, 0.f, 0.f}, {0.75f, -0.25f, 0.1f}, {2.f, 2.f, 0.5f}, {5.5f, 0.1f, 2.f}},
    };
    pose(root, poses[0]);
    pose(child, poses[1]);
    pose(grandchild, poses[2]);
    const Matrix local[3] = {reference(poses[0]), reference(poses[1]), reference(poses[2])};
    expectNear(root->getLocalMatrix(), local[0]);
    expectNear(root->getWorldMatrix(), local[0]);
    // The node's own matrix stands on the left and the parent's on the right: a point goes through
    // the child first, then through the root.
    expectNear(child->getWorldMatrix(), multiply(local[1], local[0]));
    const Matrix world = multiply(local[2], multiply(local[1], local[0]));
    expectNear(grandchild->getWorldMatrix(), world);
    const gx::vec3f position = grandchild->getWorldPosition();
    EXPECT_NEAR(position.x, world[12], 1e-5 * std::max(1.0, std::fabs(world[12])));
    EXPECT_NEAR(position.y, world[13], 1e-5 * std::max(1.0, std::fabs(world[13])));
    EXPECT_NEAR(position.z, world[14], 1e-5 * std::max(1.0, std::fabs(world[14])));

    // Moving the root moves the world of the whole chain.
    Pose moved = poses[0];
    moved.position = gx::vec3f(-6.f, 1.f, 0.f);
    root->setLocalPosition(moved.position);
    // The flag has to be read before the matrix, since getWorldMatrix rebuilds it and clears the
    // flag. Only the root's setter was called, so this also shows that the invalidation reaches
    // two levels down.
    EXPECT_TRUE(grandchild->isInvalidWorldMatrix());
    expectNear(grandchild->getWorldMatrix(), multiply(local[2], multiply(local[1], reference(moved))));
    // A detached node's world is its local matrix again.
    root->removeChildren(child);
    expectNear(child->getWorldMatrix(), local[1]);
}

TEST(Transformation, ChangesBelowTheEpsilonKeepTheMatricesValid)
{
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("n");
    const gx::vec3f start(1.f, 2.f, 3.f);
    node->setLocalPosition(start);
    node->getWorldMatrix();
    // Both flags must be clear here, otherwise the checks after each small change would say
    // nothing about that change. Asking for the world matrix clears the local flag as well.
    ASSERT_FALSE(node->isInvalidWorldMatrix());
    ASSERT_FALSE(node->isInvalidLocalMatrix());
    node->setLocalPosition(start + gx::vec3f(0.000009f, 0.000009f, 0.000009f));
    EXPECT_FALSE(node->isInvalidWorldMatrix());
    EXPECT_FALSE(node->isInvalidLocalMatrix());
    // A change that is too small is dropped rather than stored without a flag. The steps are
    // 0.000009 here and 0.00002 in the loop below, so the limit lies between these two.
    EXPECT_EQ(node->getLocalPosition(), start);
    node->translate(gx::vec3f(0.000009f, 0.f, -0.000009f));
    EXPECT_FALSE(node->isInvalidWorldMatrix());
    node->setScale(gx::vec3f(1.000009f, 1.f, 1.f));
    node->setRotateX(0.000009f);
    EXPECT_FALSE(node->isInvalidWorldMatrix());

    for (int axis = 0; axis != 3; ++axis)
    {
        SCOPED_TRACE(axis);
        // Each pass starts from the stored position and moves one component, which shows that a
        // single axis over the limit is enough to invalidate.
        gx::vec3f changed = node->getLocalPosition();
        (axis == 0 ? changed.x : axis == 1 ? changed.y : changed.z) += 0.00002f;
        node->setLocalPosition(changed);
        EXPECT_TRUE(node->isInvalidWorldMatrix());
        EXPECT_TRUE(node->isInvalidLocalMatrix());
        // Rebuilding clears both flags again; without it the next axis would pass on the flags
        // left by this one.
        node->getWorldMatrix();
    }
    // The five vectors at once skip the test.
    node->getWorldMatrix();
    // The node gets back exactly the values it already has, and still the world matrix becomes
    // invalid.
    node->setTransformation(node->getLocalPosition(), node->getOrigin(), node->getCoordinate(),
                            node->getScale(), node->getOrientation());
    EXPECT_TRUE(node->isInvalidWorldMatrix());
    node->resetTransformation();
    EXPECT_EQ(node->getLocalPosition(), gx::vec3f());
    EXPECT_EQ(node->getScale(), gx::vec3f(1.f, 1.f, 1.f));
}

TEST(Transformation, AnglesAreNormalised)
{
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("n");
    const float pi = 3.14159265f;
    struct Case
    {
        float angle;
        float stored;
    };
    // Stored angles differ from the given ones by whole turns. -pi/2 gains one turn and becomes
    // 3pi/2, about 4.712; -7 gains two and becomes about 5.566; 7 loses two and becomes about
    // -5.566, so a stored angle can be negative. TwoPi itself is kept and not folded to 0.
    const Case cases[] = {
        {-pi / 2.f, 3.f * pi / 2.f},
        {7.f, 7.f - 4.f * pi},
        {1.f, 1.f},
        {-7.f, -7.f + 4.f * pi},
        {Transformation3D::TwoPi, Transformation3D::TwoPi},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        node->setAngle(c.angle);
        EXPECT_NEAR(node->getRotateX(), c.stored, 1e-5f);
        EXPECT_EQ(node->getAngle(), node->getRotateX());
        node->setRotateY(c.angle);
        EXPECT_NEAR(node->getRotateY(), c.stored, 1e-5f);
        node->setRotateZ(c.angle);
        EXPECT_NEAR(node->getRotateZ(), c.stored, 1e-5f);
    }
    // The two names act on one value: setting it again through the other name is no change.
    node->setRotateX(0.5f);
    // Clears the flag set by the change to 0.5, so the next check sees just the effect of
    // setAngle.
    node->getWorldMatrix();
    node->setAngle(0.5f);
    EXPECT_FALSE(node->isInvalidWorldMatrix());
    node->setAngle(0.6f);
    EXPECT_FLOAT_EQ(node->getRotateX(), 0.6f);
    EXPECT_TRUE(node->isInvalidWorldMatrix());
}

TEST(Transformation, InvalidationHooksRunDeepestFirst)
{
    NodeTestKernel kernel;
    const auto [root, a, a1] = kernel.chain({"root", "a", "a1"});
    RecordingNode* b = kernel.node("b");
    root->addChildren(b);
    for (RecordingNode* node : {root, a, a1, b})
    {
        node->noteMatrix = true;
    }
    // Recording was switched on after the tree was built, and the journal is emptied here, so the
    // entries compared below come from the move alone.
    kernel.journal.clear();
    root->setLocalPosition(gx::vec3f(1.f, 0.f, 0.f));
    EXPECT_EQ(kernel.journal,
              (std::vector<std::string>{"a1:invalidateWorldMatrix", "a:invalidateWorldMatrix",
                                        "b:invalidateWorldMatrix", "root:invalidateWorldMatrix"}));
    // Every call walks the subtree again, also when the flags are already set.
    kernel.journal.clear();
    // No matrix was read since the move, so all four nodes are still invalid, yet each of them
    // reports again.
    root->invalidateWorldMatrix();
    EXPECT_EQ(kernel.journal.size(), 4u);
}

TEST(Transformation, SetWorldPositionPlacesTheNodeInTheWorld)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("parent");
    RecordingNode* child = kernel.node("child");
    parent->addChildren(child);
    parent->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    child->setLocalPosition(gx::vec3f(1.f, 2.f, 0.f));
    child->setWorldPosition(gx::vec3f(50.f, 60.f, 0.f));
    // The parent is neither turned nor scaled yet, so the local position is the plain difference:
    // 50 - 10 = 40 and 60 - 20 = 40.
    EXPECT_EQ(child->getLocalPosition(), gx::vec3f(40.f, 40.f, 0.f));
    EXPECT_EQ(child->getWorldPosition(), gx::vec3f(50.f, 60.f, 0.f));

    // Under a scaled and turned parent the offset is taken back through the parent's matrix.
    parent->setScale(gx::vec3f(2.f, 0.5f, 1.f));
    parent->setAngle(0.7f);
    child->setWorldPosition(gx::vec3f(-30.f, 15.f, 0.f));
    const gx::vec3f world = child->getWorldPosition();
    EXPECT_NEAR(world.x, -30.f, 1e-4f);
    EXPECT_NEAR(world.y, 15.f, 1e-4f);
    EXPECT_NEAR(world.z, 0.f, 1e-4f);
    // Already there: no change.
    child->getWorldMatrix();
    // The position just read is handed back unchanged. Whatever rounding the way through the
    // parent's inverse brings in must stay small enough not to count as a change.
    child->setWorldPosition(world);
    EXPECT_FALSE(child->isInvalidWorldMatrix());
}
} // namespace Ostrel::Tests
