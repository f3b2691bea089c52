// Joins of two nodes: the settling step in each of its cases, and a join whose node died.

#include "Nodes/Join.h"
#include "Nodes/NodeTestKernel.h"

#include <gtest/gtest.h>

namespace Ostrel::Tests
{
namespace
{
void expectAt(const Node* node, const gx::vec3f& position)
{
    EXPECT_NEAR(node->getLocalPosition().x, position.x, 1e-5f) << node->getName().c_str();
    EXPECT_NEAR(node->getLocalPosition().y, position.y, 1e-5f) << node->getName().c_str();
    EXPECT_EQ(node->getLocalPosition().z, position.z) << node->getName().c_str();
}
} // namespace

TEST(Joins, InitializePutsTheRightNodeAtTheOffsetInThePlane)
{
    NodeTestKernel kernel;
    RecordingNode* left = kernel.node("left");
    RecordingNode* right = kernel.node("right");
    left->setLocalPosition(gx::vec3f(1.f, 2.f, 3.f));
    right->setLocalPosition(gx::vec3f(-4.f, 8.f, 5.f));
    Join join(left, right, gx::vec2f(10.f, 0.f));
    join.initialize();
    expectAt(left, gx::vec3f(1.f, 2.f, 3.f));
    expectAt(right, gx::vec3f(11.f, 2.f, 0.f));
    // The recorded right position is the one before the move: the right node counts as moved, but the
    // pair is within the tolerance, so the first pass does nothing.
    EXPECT_FALSE(join.update());

    // Within half a unit of the offset the right node stays where it is, z included.
    right->setLocalPosition(gx::vec3f(11.3f, 2.f, 7.f));
    Join near(left, right, gx::vec2f(10.f, 0.f));
    near.initialize();
    expectAt(right, gx::vec3f(11.3f, 2.f, 7.f));
}

TEST(Joins, ASettlingStepFollowsTheNodeThatMoved)
{
    struct Case
    {
        const char* name;
        gx::vec3f leftTo;
        gx::vec3f rightTo;
        bool moved;
        gx::vec3f leftAfter;
        gx::vec3f rightAfter;
    };
    // Both start at the offset (10, 0): left at (0, 0, 1), right at (10, 0, 2).
    const Case cases[] = {
        {"the left moved by 10: the right follows by 10, at z 0",
         {10.f, 0.f, 1.f},
         {10.f, 0.f, 2.f},
         true,
         {10.f, 0.f, 1.f},
         {20.f, 0.f, 0.f}},
        {"both moved apart by 10: re-centred around their midpoint",
         {-10.f, 0.f, 1.f},
         {20.f, 0.f, 2.f},
         true,
         {0.f, 0.f, 0.f},
         {10.f, 0.f, 0.f}},
        {"a drift of 0.4 is left alone",
         {0.f, 0.f, 1.f},
         {10.4f, 0.f, 2.f},
         false,
         {0.f, 0.f, 1.f},
         {10.4f, 0.f, 2.f}},
        {"the right moved to an error of 3: the left is pulled after it",
         {0.f, 0.f, 1.f},
         {13.f, 0.f, 2.f},
         true,
         {3.f, 0.f, 0.f},
         {13.f, 0.f, 2.f}},
        {"the left moved by 0.6, past the half unit: the right follows",
         {0.6f, 0.f, 1.f},
         {10.f, 0.f, 2.f},
         true,
         {0.6f, 0.f, 1.f},
         {10.6f, 0.f, 0.f}},
        {"both within half a unit, an error of 0.8: nothing",
         {0.4f, 0.f, 1.f},
         {9.6f, 0.f, 2.f},
         false,
         {0.4f, 0.f, 1.f},
         {9.6f, 0.f, 2.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NodeTestKernel kernel;
        RecordingNode* left = kernel.node("left");
        RecordingNode* right = kernel.node("right");
        left->setLocalPosition(gx::vec3f(0.f, 0.f, 1.f));
        right->setLocalPosition(gx::vec3f(10.f, 0.f, 2.f));
        Join join(left, right, gx::vec2f(10.f, 0.f));
        join.initialize();
        left->setLocalPosition(c.leftTo);
        right->setLocalPosition(c.rightTo);
        EXPECT_EQ(join.update(), c.moved);
        expectAt(left, c.leftAfter);
        expectAt(right, c.rightAfter);
        // Settled: the next pass moves nothing.
        EXPECT_FALSE(join.update());
    }
}

TEST(Joins, AJoinWhoseNodeDiedIsInert)
{
    NodeTestKernel kernel;
    RecordingNode* left = kernel.node("left");
    RecordingNode* right = kernel.node("right");
    Join join(left, right, gx::vec2f(10.f, 0.f));
    join.initialize();
    EXPECT_TRUE(join.isValid());
    EXPECT_EQ(join.getLeft(), left);
    EXPECT_EQ(join.getRight(), right);

    right->destroy();
    EXPECT_FALSE(join.isValid());
    EXPECT_EQ(join.getRight(), nullptr);
    EXPECT_EQ(join.getLeft(), left);
    left->setLocalPosition(gx::vec3f(5.f, 5.f, 5.f));
    EXPECT_FALSE(join.update());
    join.initialize();
    expectAt(left, gx::vec3f(5.f, 5.f, 5.f));

    // A join made with a missing node is inert from the start.
    Join lonely(nullptr, left, gx::vec2f(1.f, 1.f));
    lonely.initialize();
    EXPECT_FALSE(lonely.isValid());
    EXPECT_FALSE(lonely.update());
    expectAt(left, gx::vec3f(5.f, 5.f, 5.f));
}
} // namespace Ostrel::Tests
