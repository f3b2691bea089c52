// The update and render passes of nodes, their affectors, and nodes destroyed inside their own passes.

#include "Nodes/FixedVertices.h"
#include "Nodes/NodeTestKernel.h"
#include "Nodes/VectorVertices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
size_t countOf(const std::vector<std::string>& journal, const std::string& line)
{
    return static_cast<size_t>(std::count(journal.begin(), journal.end(), line));
}
} // namespace

TEST(NodePasses, AFrozenNodeRendersButUpdatesNothing)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    ASSERT_TRUE(parent->enable());
    CountingAffector* affector = kernel.affector();
    EXPECT_EQ(parent->addAffector(affector), 1u);

    parent->freeze(true);
    EXPECT_TRUE(parent->isFreeze());
    // The children's own flags stay; the hook passes the value to each child whose flag differs.
    EXPECT_FALSE(child->isFreeze());
    EXPECT_EQ(countOf(kernel.journal, "C:freeze"), 1u);
    kernel.journal.clear();
    parent->update(0.f, 16.f);
    parent->render(nullptr, 0);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:render", "C:render"}));
    EXPECT_EQ(affector->steps, 0);
    // Freezing again changes nothing.
    parent->freeze(true);
    EXPECT_EQ(countOf(kernel.journal, "C:freeze"), 0u);

    parent->freeze(false);
    kernel.journal.clear();
    parent->update(0.f, 16.f);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:update", "C:update"}));
    EXPECT_EQ(affector->steps, 1);

    // A child frozen on its own already has the value: the parent's hook passes it over.
    child->freeze(true);
    kernel.journal.clear();
    parent->freeze(true);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:freeze"}));
}

TEST(NodePasses, AffectorsRunAfterTheNodeAndBeforeItsChildren)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    ASSERT_TRUE(parent->enable());
    CountingAffector* once = kernel.affector();
    once->finishAfter = 1;
    CountingAffector* twice = kernel.affector();
    twice->finishAfter = 2;
    CountingAffector* running = kernel.affector();
    EXPECT_EQ(parent->addAffector(once), 1u);
    EXPECT_EQ(parent->addAffector(twice), 2u);
    EXPECT_EQ(parent->addAffector(running), 3u);
    kernel.journal.clear();
    // A finished affector leaves the list, completes and goes back to its factory; its follower runs.
    parent->update(0.f, 16.f);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:update", "affector 1:complete", "C:update"}));
    EXPECT_EQ(twice->steps, 1);
    EXPECT_EQ(running->steps, 1);
    parent->update(0.f, 16.f);
    EXPECT_EQ(countOf(kernel.journal, "affector 2:complete"), 1u);
    EXPECT_EQ(kernel.liveAffectors(), 1u);
    // Ids of a node keep counting up.
    EXPECT_EQ(parent->addAffector(kernel.affector()), 4u);
    // Deactivation stops every affector that is left.
    kernel.journal.clear();
    parent->deactivate();
    EXPECT_EQ(countOf(kernel.journal, "affector 3:stop"), 1u);
    EXPECT_EQ(countOf(kernel.journal, "affector 4:stop"), 1u);
    EXPECT_EQ(kernel.liveAffectors(), 0u);
    EXPECT_FALSE(parent->hasAffectors());
}

TEST(NodePasses, StopAffectorsOfOneType)
{
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("N");
    ASSERT_TRUE(node->enable());
    CountingAffector* move = kernel.affector();
    move->initialize(kernel.provider(), nullptr, 0);
    CountingAffector* colour = kernel.affector();
    colour->initialize(kernel.provider(), nullptr, 3);
    node->addAffector(move);
    node->addAffector(colour);
    kernel.journal.clear();
    node->stopAffectors(0);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"affector 1:stop"}));
    EXPECT_EQ(kernel.liveAffectors(), 1u);
    EXPECT_EQ(node->getAffectors().front(), colour);
}

TEST(NodePasses, AnOwnRenderCameraDrawsTheSubtreeAndTheCallersDrawsTheOutline)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    ASSERT_TRUE(parent->enable());
    TestCamera callers;
    TestCamera own;
    parent->setRenderCamera(&own);
    parent->render(&callers, Node::DebugMaskBoundingBox);
    EXPECT_EQ(parent->renderCameras, (std::vector<const RenderCameraInterface*>{&own}));
    EXPECT_EQ(child->renderCameras, (std::vector<const RenderCameraInterface*>{&own}));
    EXPECT_EQ(parent->debugCameras, (std::vector<const RenderCameraInterface*>{&callers}));
    EXPECT_EQ(child->debugCameras, (std::vector<const RenderCameraInterface*>{&own}));
    // Without a debug mask no outline is asked for.
    parent->render(&callers, 0);
    EXPECT_EQ(parent->debugCameras.size(), 1u);
}

TEST(NodePasses, RenderFlagFollowsCompileActivityHideAndAlpha)
{
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("N");
    EXPECT_FALSE(node->isRenderable());
    ASSERT_TRUE(node->compile());
    EXPECT_FALSE(node->isRenderable());
    ASSERT_TRUE(node->enable());
    EXPECT_TRUE(node->isRenderable());
    node->hide(true);
    EXPECT_FALSE(node->isRenderable());
    node->hide(false);
    node->setLocalAlpha(0.00009f);
    EXPECT_FALSE(node->isRenderable());
    node->setLocalAlpha(1.f);
    EXPECT_TRUE(node->isRenderable());
    node->deactivate();
    EXPECT_FALSE(node->isRenderable());
    // A failed compile leaves the node inactive.
    RecordingNode* broken = kernel.node("broken");
    broken->failCompile = true;
    EXPECT_FALSE(broken->enable());
    EXPECT_FALSE(broken->isActivate());
    EXPECT_FALSE(broken->isCompile());
}

// A recompile that succeeds activates an enabled node that is not active; one that fails deactivates it.
TEST(NodePasses, RecompileFollowsItsOutcome)
{
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("N");
    ASSERT_TRUE(node->compile());
    ASSERT_FALSE(node->isActivate());
    EXPECT_TRUE(node->recompile());
    EXPECT_TRUE(node->isActivate());
    EXPECT_TRUE(node->isRenderable());
    node->failCompile = true;
    EXPECT_FALSE(node->recompile());
    EXPECT_FALSE(node->isActivate());
    EXPECT_FALSE(node->isCompile());
    EXPECT_FALSE(node->isRenderable());
    // Not compiled: nothing to recompile.
    kernel.journal.clear();
    EXPECT_TRUE(node->recompile());
    EXPECT_TRUE(kernel.journal.empty());
}

// A node destroyed by a hook of one of its own passes answers false, is parked with the node service and
// freed when the service clears its homeless nodes.
TEST(NodePasses, DestroyedInsideItsOwnPassIsParkedAndFreedLater)
{
    struct Case
    {
        const char* pass;
        std::function<void(RecordingNode*, std::function<void(RecordingNode*)>)> arm;
        std::function<void(RecordingNode*)> run;
        // A hook that must not run once the node is parked.
        const char* notRun;
    };
    const Case cases[] = {
        {"update", [](RecordingNode* n, auto hook) { n->onUpdate = hook; },
         [](RecordingNode* n)
         {
             ASSERT_TRUE(n->enable());
             n->update(0.f, 16.f);
         },
         nullptr},
        {"_activate", [](RecordingNode* n, auto hook) { n->onActivate = hook; },
         [](RecordingNode* n) { n->enable(); }, "child:activate"},
        {"_afterActivate", [](RecordingNode* n, auto hook) { n->onAfterActivate = hook; },
         [](RecordingNode* n) { n->enable(); }, nullptr},
        {"compile", [](RecordingNode* n, auto hook) { n->onCompile = hook; },
         [](RecordingNode* n) { n->enable(); }, "doomed:activate"},
        {"_deactivate", [](RecordingNode* n, auto hook) { n->onDeactivate = hook; },
         [](RecordingNode* n)
         {
             ASSERT_TRUE(n->enable());
             n->deactivate();
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        NodeTestKernel kernel;
        RecordingNode* node = kernel.node("doomed");
        RecordingNode* child = kernel.node("child");
        node->addChildren(child);
        NodeWeak weak(node);
        int destroys = 0;
        c.arm(node,
              [&destroys](RecordingNode* self)
              {
                  if (destroys++ == 0)
                  {
                      self->destroy();
                  }
              });
        c.run(node);
        ASSERT_TRUE(weak) << "freed inside its own pass";
        ASSERT_NE(node->getParent(), nullptr);
        EXPECT_STREQ(node->getParent()->getName().c_str(), "Homeless");
        // Parked under the inactive holder, the node and its subtree are inactive: nothing of theirs runs
        // until they are freed.
        EXPECT_FALSE(node->isActivate());
        EXPECT_FALSE(child->isActivate());
        if (c.notRun != nullptr)
        {
            EXPECT_EQ(countOf(kernel.journal, c.notRun), 0u) << c.notRun;
        }
        EXPECT_EQ(kernel.liveNodes(), 2u);
        kernel.nodes()->clearHomeless();
        EXPECT_FALSE(weak);
        EXPECT_EQ(kernel.liveNodes(), 0u);
    }
}

// A child destroyed inside the activation its insert under an active parent starts: it keeps its parent,
// as a node destroyed inside its update does, logged and inactive.
TEST(NodePasses, DestroyedInsideItsActivationUnderAParentStaysInactive)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("P");
    ASSERT_TRUE(parent->enable());
    RecordingNode* child = kernel.node("C");
    RecordingNode* grandchild = kernel.node("G");
    child->addChildren(grandchild);
    child->onActivate = [](RecordingNode* self) { self->destroy(); };
    kernel.journal.clear();
    EXPECT_TRUE(parent->addChildren(child));
    EXPECT_TRUE(kernel.logger().contains("NodeManager::addHomeless: 'C' have parent 'P'"));
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_FALSE(child->isActivate());
    EXPECT_FALSE(grandchild->isActivate());
    // What its `_activate` set up is taken down again; the children and `_afterActivate` never run.
    EXPECT_EQ(kernel.journal,
              (std::vector<std::string>{"C:changeParent null>P", "P:addChildren C", "C:compile", "C:activate",
                                        "C:deactivate", "C:afterDeactivate"}));
    kernel.journal.clear();
    parent->update(0.f, 16.f);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:update"}));
}

// Being added is a pass of the child too: a child destroyed by a hook of its insert (as a scene's script
// may do when it hears of its new parent scene) is not freed under the insert, stays with its new parent,
// logged, and does not activate.
TEST(NodePasses, DestroyedWhileBeingAddedStaysWithItsParentInactive)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("P");
    ASSERT_TRUE(parent->enable());
    RecordingNode* child = kernel.node("C");
    child->onChangeParent = [](RecordingNode* self)
    {
        if (self->getParent() != nullptr)
        {
            self->destroy();
        }
    };
    EXPECT_TRUE(parent->addChildren(child));
    EXPECT_TRUE(kernel.logger().contains("NodeManager::addHomeless: 'C' have parent 'P'"));
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_FALSE(child->isActivate());
    EXPECT_EQ(kernel.liveNodes(), 2u);
}

// A hook that destroys its node at every call, as a script handler may: the node is parked once, and the
// deactivation that parking runs does not park it again (which would recurse without end).
TEST(NodePasses, DestroyedAgainWhileBeingParkedIsParkedOnce)
{
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("doomed");
    ASSERT_TRUE(node->enable());
    int destroys = 0;
    node->onDeactivate = [&destroys](RecordingNode* self)
    {
        ++destroys;
        ASSERT_LT(destroys, 10) << "parked again at every deactivation";
        self->destroy();
    };
    node->deactivate();
    EXPECT_FALSE(node->isActivate());
    ASSERT_NE(node->getParent(), nullptr);
    EXPECT_STREQ(node->getParent()->getName().c_str(), "Homeless");
    EXPECT_FALSE(kernel.logger().contains("NodeManager::addHomeless: 'doomed' have parent"));
    node->onDeactivate = nullptr;
    kernel.nodes()->clearHomeless();
    EXPECT_EQ(kernel.liveNodes(), 0u);
}

TEST(NodePasses, DestroyOutsideAPassFreesTheSubtreeAndLeavesTheParent)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("P");
    RecordingNode* child = kernel.node("C");
    RecordingNode* grandchild = kernel.node("G");
    parent->addChildren(child);
    child->addChildren(grandchild);
    ASSERT_TRUE(parent->enable());
    kernel.journal.clear();
    child->destroy();
    EXPECT_TRUE(parent->emptyChild());
    EXPECT_EQ(kernel.liveNodes(), 1u);
    // Released first (deactivated on the way), then the subtree goes; the parent hears of the removal.
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"C:deactivate", "G:deactivate", "G:afterDeactivate",
                                                        "C:afterDeactivate", "G:release", "C:release",
                                                        "G:changeParent C>null", "P:removeChildren C",
                                                        "C:changeParent P>null"}));
}
// The total box joins the boxes of the children that are compiled and enabled, and of theirs.
TEST(NodeBoxes, TheTotalBoxTakesTheCompiledAndEnabledChildren)
{
    NodeTestKernel kernel;
    RecordingNode* root = kernel.node("root");
    RecordingNode* shown = kernel.node("shown");
    RecordingNode* below = kernel.node("below");
    RecordingNode* disabled = kernel.node("disabled");
    RecordingNode* broken = kernel.node("broken");
    for (RecordingNode* child : {shown, disabled, broken})
    {
        root->addChildren(child);
    }
    shown->addChildren(below);
    shown->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    below->setLocalPosition(gx::vec3f(5.f, -30.f, 0.f));
    disabled->setLocalPosition(gx::vec3f(-50.f, -50.f, 0.f));
    broken->setLocalPosition(gx::vec3f(90.f, 90.f, 0.f));
    // Compiled but disabled, and enabled but failing its compile.
    ASSERT_TRUE(disabled->compile());
    disabled->disable();
    broken->failCompile = true;
    ASSERT_TRUE(root->enable());
    EXPECT_EQ(root->getTotalBoundingBox(), gx::box2f(gx::vec2f(0.f, -10.f), gx::vec2f(15.f, 20.f)));
}

// The vertex arrays are rebuilt with the stale bits when asked for after a change, and only then.
TEST(NodeVertices, RebuiltOnRequestWithTheStaleBits)
{
    struct Quad final : FixedVertices<4>
    {
        std::vector<int> masks;
        void _updateVertices(TArrayRenderVertex2D& vertices, uint8_t mask) override
        {
            masks.push_back(mask);
            vertices[0].color = 0xFF00FF00u;
        }
    };
    struct Strip final : VectorVertices
    {
        std::vector<int> masks;
        void _updateVertices(TVectorRenderVertex2D& vertices, uint8_t mask) override
        {
            masks.push_back(mask);
            vertices.resize(3);
        }
    };
    Quad quad;
    EXPECT_EQ(quad.getInvalidateVertices(), 0xFF);
    EXPECT_EQ(quad.getVertices()[0].color, 0xFF00FF00u);
    quad.getVertices();
    quad.invalidateVertices(2);
    quad.invalidateVertices(4);
    quad.getVertices();
    EXPECT_EQ(quad.masks, (std::vector<int>{0xFF, 6}));
    EXPECT_EQ(quad.getInvalidateVertices(), 0);
    EXPECT_EQ(Quad::vertexCount, 4u);

    Strip strip;
    EXPECT_EQ(strip.getVertices().size(), 3u);
    strip.getVertices();
    // An explicit rebuild runs with whatever the mask holds, also 0.
    strip.updateVertices();
    EXPECT_EQ(strip.masks, (std::vector<int>{0xFF, 0}));
}

// A child whose deactivation destroys the parent that lets go of its children: the parent is parked until
// the homeless nodes go, instead of being freed under its walk over the children.
TEST(NodePasses, AChildThatDestroysItsParentWhileTheParentLetsGoOfItsChildren)
{
    const struct
    {
        const char* name;
        void (Node::*letGo)();
    } cases[] = {
        {"removeAllChild", &Node::removeAllChild},
        {"destroyAllChild", &Node::destroyAllChild},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NodeTestKernel kernel;
        const auto [parent, first] = kernel.chain({"P", "A"});
        RecordingNode* second = kernel.node("B");
        ASSERT_TRUE(parent->addChildren(second));
        ASSERT_TRUE(parent->enable());
        first->onDeactivate = [parent = parent](RecordingNode* self)
        {
            self->onDeactivate = nullptr;
            parent->destroy();
        };
        NodeWeak kept(parent);
        NodeWeak other(second);
        (parent->*c.letGo)();
        ASSERT_TRUE(kept);
        EXPECT_TRUE(parent->emptyChild());
        EXPECT_FALSE(parent->isActivate());
        // Let go of, or destroyed.
        ASSERT_EQ(static_cast<bool>(other), std::string(c.name) == "removeAllChild");
        if (other)
        {
            EXPECT_EQ(second->getParent(), nullptr);
        }
        kernel.nodes()->clearHomeless();
        EXPECT_FALSE(kept);
    }
}
} // namespace Ostrel::Tests
