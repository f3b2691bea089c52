// World, total and solid colours of nodes, the invisibility thresholds, hiding, and the resource holder.

#include "Nodes/NodeTestKernel.h"
#include "Nodes/ResourceHolder.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageSolid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
void expectColour(const ColourValue& actual, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(actual.getR(), r);
    EXPECT_FLOAT_EQ(actual.getG(), g);
    EXPECT_FLOAT_EQ(actual.getB(), b);
    EXPECT_FLOAT_EQ(actual.getA(), a);
}

size_t renders(const std::vector<std::string>& journal, const std::string& name)
{
    size_t count = 0;
    for (const std::string& line : journal)
    {
        count += line == name + ":render" ? 1 : 0;
    }
    return count;
}
} // namespace

TEST(NodeColour, WorldColourOverThreeLevels)
{
    NodeTestKernel kernel;
    const auto [root, child, grandchild] = kernel.chain({"root", "child", "grandchild"});
    root->setLocalColor(ColourValue(0.5f, 1.f, 0.8f, 1.f));
    child->setLocalColor(ColourValue(0.5f, 0.5f, 1.f, 0.5f));
    grandchild->setLocalColor(ColourValue(1.f, 0.5f, 0.5f, 0.5f));
    // Without a parent the world colour is the local colour.
    expectColour(root->getWorldColor(), 0.5f, 1.f, 0.8f, 1.f);
    expectColour(grandchild->getWorldColor(), 0.25f, 0.25f, 0.4f, 0.25f);
    expectColour(child->getWorldColor(), 0.25f, 0.5f, 0.8f, 0.5f);
    // A change of the root's colour reaches every descendant before the next read.
    root->setLocalColor(ColourValue(1.f, 1.f, 1.f, 0.5f));
    EXPECT_TRUE(child->isInvalidateColor());
    EXPECT_TRUE(grandchild->isInvalidateColor());
    expectColour(grandchild->getWorldColor(), 0.5f, 0.25f, 0.5f, 0.125f);

    // The personal colour tints only the node's own total colour.
    child->setPersonalColor(ColourValue(0.5f, 1.f, 1.f, 0.5f));
    expectColour(child->calcTotalColor(), 0.25f, 0.5f, 1.f, 0.125f);
    expectColour(grandchild->getWorldColor(), 0.5f, 0.25f, 0.5f, 0.125f);
    EXPECT_FALSE(child->calcTotalColor().isIdentity());
    EXPECT_FALSE(child->isSolidColor());
    EXPECT_TRUE(kernel.node("alone")->isSolidColor());
}

// The parent's colour marked as identity is not multiplied in: the child's world colour is a copy of its
// local colour, flags included.
TEST(NodeColour, AnIdentityParentIsSkipped)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("parent");
    RecordingNode* child = kernel.node("child");
    parent->addChildren(child);
    ColourValue white;
    white.setAsARGB(0xFFFFFFFFu);
    child->setLocalColor(ColourValue(0.2f, 0.2f, 0.2f, 1.f));
    child->setLocalColor(white);
    ASSERT_TRUE(child->getLocalColor().isIdentity());
    parent->setLocalColor(ColourValue(0.5f, 0.5f, 0.5f, 0.5f));
    parent->setLocalColor(white);
    EXPECT_TRUE(child->getWorldColor().isIdentity());
    // A white parent not marked as identity is multiplied in: the product is not marked.
    parent->setLocalColor(ColourValue(1.f, 1.f, 1.f, 0.9f));
    parent->setLocalColor(ColourValue(1.f, 1.f, 1.f, 1.f));
    ASSERT_FALSE(parent->getLocalColor().isIdentity());
    EXPECT_FALSE(child->getWorldColor().isIdentity());
    expectColour(child->getWorldColor(), 1.f, 1.f, 1.f, 1.f);
}

// A node's world colour follows the parent it gets, changes to or loses.
TEST(NodeColour, WorldColourFollowsInsertMoveAndRemoval)
{
    NodeTestKernel kernel;
    RecordingNode* red = kernel.node("red");
    RecordingNode* white = kernel.node("white");
    RecordingNode* child = kernel.node("child");
    RecordingNode* grandchild = kernel.node("grandchild");
    red->setLocalColor(ColourValue(1.f, 0.5f, 0.5f, 1.f));
    child->addChildren(grandchild);
    // Read once as a free-standing subtree, so the grandchild's cache holds white.
    expectColour(grandchild->getWorldColor(), 1.f, 1.f, 1.f, 1.f);

    red->addChildren(child);
    expectColour(child->getWorldColor(), 1.f, 0.5f, 0.5f, 1.f);
    expectColour(grandchild->getWorldColor(), 1.f, 0.5f, 0.5f, 1.f);
    expectColour(grandchild->calcTotalColor(), 1.f, 0.5f, 0.5f, 1.f);

    white->addChildren(child);
    expectColour(child->getWorldColor(), 1.f, 1.f, 1.f, 1.f);
    expectColour(grandchild->getWorldColor(), 1.f, 1.f, 1.f, 1.f);

    red->setLocalAlpha(0.5f);
    red->addChildren(child);
    EXPECT_FALSE(grandchild->isSolidColor());
    expectColour(grandchild->calcTotalColor(), 1.f, 0.5f, 0.5f, 0.5f);
    red->removeChildren(child);
    EXPECT_TRUE(grandchild->isSolidColor());
    expectColour(grandchild->getWorldColor(), 1.f, 1.f, 1.f, 1.f);

    // Detached with all its siblings, the same.
    red->addChildren(child);
    expectColour(grandchild->getWorldColor(), 1.f, 0.5f, 0.5f, 0.5f);
    red->removeAllChild();
    expectColour(grandchild->getWorldColor(), 1.f, 1.f, 1.f, 1.f);
    // The personal alpha counts in whether a node is solid.
    grandchild->setPersonalAlpha(0.5f);
    EXPECT_FALSE(grandchild->isSolidColor());
}

TEST(NodeColour, AlphaThresholds)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    ASSERT_TRUE(parent->enable());
    struct Case
    {
        const char* what;
        float localAlpha;
        float personalAlpha;
        size_t parentRenders;
        size_t childRenders;
    };
    const Case cases[] = {
        {"local alpha at the threshold is visible", 0.0001f, 1.f, 1, 1},
        {"local alpha below the threshold hides the subtree", 0.00009f, 1.f, 0, 0},
        {"personal alpha below the threshold hides the node's own drawing", 1.f, 0.00009f, 0, 1},
        {"personal alpha at the threshold is visible", 1.f, 0.0001f, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // From opaque, so that no step is below the 0.00001 change test.
        parent->setLocalAlpha(1.f);
        parent->setPersonalAlpha(1.f);
        parent->setLocalAlpha(c.localAlpha);
        parent->setPersonalAlpha(c.personalAlpha);
        kernel.journal.clear();
        parent->render(nullptr, 0);
        EXPECT_EQ(renders(kernel.journal, "P"), c.parentRenders);
        EXPECT_EQ(renders(kernel.journal, "C"), c.childRenders);
    }
}

TEST(NodeColour, HideAndLocalHide)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    ASSERT_TRUE(parent->enable());
    parent->hide(true);
    parent->hide(true);
    EXPECT_EQ(parent->hides, 1);
    EXPECT_TRUE(parent->isHide());
    kernel.journal.clear();
    parent->render(nullptr, 0);
    EXPECT_TRUE(kernel.journal.empty());
    parent->hide(false);
    EXPECT_EQ(parent->hides, 2);

    parent->localHide(true);
    parent->localHide(true);
    EXPECT_EQ(parent->localHides, 2);
    EXPECT_TRUE(parent->isLocalHide());
    kernel.journal.clear();
    parent->render(nullptr, 0);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"C:render"}));
}

TEST(ResourceHolderOfANode, CompileTakesAReferenceAndReleaseGivesItBack)
{
    NodeTestKernel kernel;
    FactoryDefault<ResourceImageDefault> images;
    FactoryDefault<ResourceImageSolid> solids;

    // An image whose file is not there fails its compile: the holder answers false and stays as it was.
    auto* missing = static_cast<ResourceImageDefault*>(images.createObject());
    missing->setServiceProvider(kernel.provider());
    missing->setName(kernel.str("missing"));
    missing->setImagePath(kernel.str("nowhere.png"));
    ResourceHolder<ResourceImageDefault> broken;
    EXPECT_FALSE(broken.compile());
    broken.set(missing);
    EXPECT_FALSE(broken.compile());
    EXPECT_FALSE(broken.isCompile());
    EXPECT_EQ(missing->countReference(), 0);
    EXPECT_FALSE(missing->isCompile());
    EXPECT_TRUE(kernel.logger().contains("ResourceImage::loadImageFrame_: 'missing' can't load image file"));
    broken.release();
    EXPECT_EQ(missing->countReference(), 0);

    auto* solid = static_cast<ResourceImageSolid*>(solids.createObject());
    solid->setServiceProvider(kernel.provider());
    ResourceHolder<ResourceImageSolid> holder;
    holder.set(solid);
    EXPECT_EQ(holder.get(), solid);
    EXPECT_TRUE(holder.compile());
    EXPECT_TRUE(solid->isCompile());
    EXPECT_EQ(solid->countReference(), 1);
    // A second compile takes no second reference.
    EXPECT_TRUE(holder.compile());
    EXPECT_EQ(solid->countReference(), 1);
    holder.release();
    EXPECT_EQ(solid->countReference(), 0);
    EXPECT_FALSE(solid->isCompile());
    // Setting another resource gives the reference back first.
    EXPECT_TRUE(holder.compile());
    holder.set(nullptr);
    EXPECT_EQ(solid->countReference(), 0);
    EXPECT_FALSE(holder.isCompile());

    missing->destroy();
    solid->destroy();
}
} // namespace Ostrel::Tests
