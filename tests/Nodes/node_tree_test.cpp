// The child list of nodes: walks that change the list, activity after inserts and moves, the hook order
// and the searches.

#include "Nodes/NodeTestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
std::string childNames(const Node* parent)
{
    std::string out;
    parent->getChildren().foreach ([&out](Node* child) { out += child->getName().c_str(); });
    return out;
}

std::vector<std::string> only(const std::vector<std::string>& journal, const std::string& hook)
{
    std::vector<std::string> out;
    for (const std::string& line : journal)
    {
        if (line.size() > hook.size() && line.compare(line.size() - hook.size(), hook.size(), hook) == 0 &&
            line[line.size() - hook.size() - 1] == ':')
        {
            out.push_back(line.substr(0, line.size() - hook.size() - 1));
        }
    }
    return out;
}

// An active root P with the active children A, B, C, D.
struct Family
{
    explicit Family(NodeTestKernel& kernel_) : kernel(kernel_)
    {
        parent = kernel.node("P");
        for (const char* name : {"A", "B", "C", "D"})
        {
            children.push_back(kernel.node(name));
            parent->addChildren(children.back());
        }
        EXPECT_TRUE(parent->enable());
        kernel.journal.clear();
    }
    RecordingNode* child(const char* name) const
    {
        for (RecordingNode* node : children)
        {
            if (node->getName() == kernel.str(name))
            {
                return node;
            }
        }
        return nullptr;
    }

    NodeTestKernel& kernel;
    RecordingNode* parent = nullptr;
    std::vector<RecordingNode*> children;
};
} // namespace

// What the update pass over A, B, C, D visits when B's update changes the list. Only a node that leaves
// the list lets the one that followed it be updated in the same pass.
TEST(NodeWalks, ChangesDuringTheUpdatePass)
{
    struct Case
    {
        const char* what;
        std::function<void(Family&, RecordingNode* b)> onB;
        std::vector<std::string> updated;
        const char* after;
    };
    const Case cases[] = {
        {"removes itself",
         [](Family&, RecordingNode* b) { b->removeFromParent(); },
         {"P", "A", "B", "C", "D"},
         "ACD"},
        {"removes the next",
         [](Family& f, RecordingNode*) { f.parent->removeChildren(f.child("C")); },
         {"P", "A", "B", "D"},
         "ABD"},
        {"appends",
         [](Family& f, RecordingNode*) { f.parent->addChildren(f.kernel.node("X")); },
         {"P", "A", "B", "C", "D", "X"},
         "ABCDX"},
        {"inserts in front of the next",
         [](Family& f, RecordingNode*) { f.parent->addChildrenAfter(f.kernel.node("X"), f.child("C")); },
         {"P", "A", "B", "X", "C", "D"},
         "ABXCD"},
        {"moves to the front",
         [](Family& f, RecordingNode* b) { f.parent->addChildrenFront(b); },
         {"P", "A", "B", "D"},
         "BACD"},
        // Appended again at each of its updates: C is passed over, B is updated twice, and the walk ends.
        {"appends itself again",
         [](Family& f, RecordingNode* b) { f.parent->addChildren(b); },
         {"P", "A", "B", "D", "B"},
         "ACDB"},
        // Destroyed inside its parent's pass, with a parent: logged, deactivated, left in the list.
        {"destroys itself",
         [](Family&, RecordingNode* b) { b->destroy(); },
         {"P", "A", "B", "C", "D"},
         "ABCD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NodeTestKernel kernel;
        Family family(kernel);
        family.child("B")->onUpdate = [&family, &c](RecordingNode* b) { c.onB(family, b); };
        family.parent->update(0.f, 16.f);
        EXPECT_EQ(only(kernel.journal, "update"), c.updated);
        EXPECT_EQ(childNames(family.parent), c.after);
    }
}

TEST(NodeWalks, ADestroyedChildWithAParentIsLoggedAndDeactivated)
{
    NodeTestKernel kernel;
    Family family(kernel);
    RecordingNode* b = family.child("B");
    b->onUpdate = [](RecordingNode* self) { self->destroy(); };
    family.parent->update(0.f, 16.f);
    EXPECT_TRUE(kernel.logger().contains("NodeManager::addHomeless: 'B' have parent 'P'"));
    EXPECT_FALSE(b->isActivate());
    EXPECT_EQ(b->getParent(), family.parent);
    // Once that pass is over it is an ordinary child again, which follows its parent's next activation.
    b->onUpdate = nullptr;
    family.parent->deactivate();
    ASSERT_TRUE(family.parent->activate());
    EXPECT_TRUE(b->isActivate());
}

// A child that leaves its parent during the parent's activation or deactivation: the child that followed
// it still follows the parent.
TEST(NodeWalks, RemovalOfSelfDuringActivationAndDeactivation)
{
    {
        NodeTestKernel kernel;
        RecordingNode* parent = kernel.node("P");
        RecordingNode* a = kernel.node("A");
        RecordingNode* b = kernel.node("B");
        RecordingNode* c = kernel.node("C");
        for (RecordingNode* child : {a, b, c})
        {
            parent->addChildren(child);
        }
        b->onActivate = [](RecordingNode* self) { self->removeFromParent(); };
        ASSERT_TRUE(parent->enable());
        EXPECT_TRUE(a->isActivate());
        EXPECT_TRUE(c->isActivate());
        EXPECT_EQ(b->getParent(), nullptr);
        EXPECT_EQ(childNames(parent), "AC");
    }
    {
        NodeTestKernel kernel;
        Family family(kernel);
        bool removed = false;
        family.child("B")->onDeactivate = [&removed](RecordingNode* self)
        {
            if (!removed)
            {
                removed = true;
                self->removeFromParent();
            }
        };
        family.parent->deactivate();
        for (const char* name : {"A", "C", "D"})
        {
            EXPECT_FALSE(family.child(name)->isActivate()) << name;
        }
        EXPECT_FALSE(family.child("B")->isActivate());
        EXPECT_EQ(childNames(family.parent), "ACD");
    }
}

// The activity of a child after it is inserted, moved or reordered follows its new parent, except that a
// disabled child stays inactive.
TEST(NodeTree, ActivityAfterInsertAndMove)
{
    struct Case
    {
        const char* what;
        bool parentActive;
        bool childEnabled;
        bool childActiveBefore;
        bool childActiveAfter;
    };
    const Case cases[] = {
        {"inactive enabled child under an active parent", true, true, false, true},
        {"disabled child under an active parent", true, false, false, false},
        {"active child under an inactive parent", false, true, true, false},
        {"inactive child under an inactive parent", false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NodeTestKernel kernel;
        RecordingNode* parent = kernel.node("P");
        RecordingNode* child = kernel.node("C");
        if (c.parentActive)
        {
            ASSERT_TRUE(parent->enable());
        }
        if (c.childActiveBefore)
        {
            ASSERT_TRUE(child->enable());
        }
        if (!c.childEnabled)
        {
            child->disable();
        }
        EXPECT_TRUE(parent->addChildren(child));
        EXPECT_EQ(child->isActivate(), c.childActiveAfter);
        EXPECT_EQ(child->isEnable(), c.childEnabled);
    }

    // Moves between an active and an inactive parent.
    NodeTestKernel kernel;
    RecordingNode* active = kernel.node("active");
    RecordingNode* inactive = kernel.node("inactive");
    RecordingNode* child = kernel.node("C");
    ASSERT_TRUE(active->enable());
    active->addChildren(child);
    ASSERT_TRUE(child->isActivate());
    kernel.journal.clear();
    inactive->addChildren(child);
    EXPECT_FALSE(child->isActivate());
    EXPECT_EQ(child->getParent(), inactive);
    EXPECT_EQ(kernel.journal,
              (std::vector<std::string>{"active:removeChildren C", "C:changeParent active>null",
                                        "C:changeParent active>inactive", "inactive:addChildren C",
                                        "C:deactivate", "C:afterDeactivate"}));
    active->addChildren(child);
    EXPECT_TRUE(child->isActivate());
}

TEST(NodeTree, AReorderSendsNoNotification)
{
    NodeTestKernel kernel;
    Family family(kernel);
    RecordingNode* c = family.child("C");
    EXPECT_TRUE(family.parent->addChildrenFront(c));
    EXPECT_EQ(childNames(family.parent), "CABD");
    EXPECT_TRUE(family.parent->addChildren(family.child("A")));
    EXPECT_EQ(childNames(family.parent), "CBDA");
    EXPECT_TRUE(family.parent->addChildrenAfter(family.child("A"), family.child("B")));
    EXPECT_EQ(childNames(family.parent), "CABD");
    // Placed in front of itself: nothing moves.
    EXPECT_TRUE(family.parent->addChildrenAfter(c, c));
    EXPECT_EQ(childNames(family.parent), "CABD");
    EXPECT_TRUE(kernel.journal.empty()) << kernel.journal.front();
    EXPECT_TRUE(c->isActivate());
}

TEST(NodeTree, InsertNotifiesTheParentBeforeTheChildActivates)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("P");
    RecordingNode* child = kernel.node("C");
    ASSERT_TRUE(parent->enable());
    kernel.journal.clear();
    parent->addChildren(child);
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"C:changeParent null>P", "P:addChildren C",
                                                        "C:compile", "C:activate", "C:afterActivate"}));
}

TEST(NodeTree, HookOrderAroundTheChildren)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    kernel.journal.clear();
    ASSERT_TRUE(parent->enable());
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:compile", "P:activate", "C:compile", "C:activate",
                                                        "C:afterActivate", "P:afterActivate"}));
    kernel.journal.clear();
    parent->deactivate();
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:deactivate", "C:deactivate", "C:afterDeactivate",
                                                        "P:afterDeactivate"}));
    // Release goes down the tree after deactivating.
    parent->enable();
    kernel.journal.clear();
    parent->release();
    EXPECT_EQ(kernel.journal, (std::vector<std::string>{"P:deactivate", "C:deactivate", "C:afterDeactivate",
                                                        "P:afterDeactivate", "C:release", "P:release"}));
    EXPECT_FALSE(parent->isCompile());
    EXPECT_FALSE(child->isCompile());
}

TEST(NodeTree, EnableUnderAnInactiveParentOnlySetsTheFlag)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    child->disable();
    kernel.journal.clear();
    EXPECT_TRUE(child->enable());
    EXPECT_TRUE(child->isEnable());
    EXPECT_FALSE(child->isActivate());
    EXPECT_TRUE(kernel.journal.empty());
    // The parent's activation takes it along.
    ASSERT_TRUE(parent->enable());
    EXPECT_TRUE(child->isActivate());
    // A disabled child stays inactive when its parent activates again.
    child->disable();
    parent->deactivate();
    ASSERT_TRUE(parent->activate());
    EXPECT_FALSE(child->isActivate());
}

TEST(NodeTree, InvalidInsertsAndRemovalsAreRefusedWithTheirLines)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("P");
    RecordingNode* child = kernel.node("C");
    RecordingNode* grandchild = kernel.node("G");
    RecordingNode* stranger = kernel.node("S");
    parent->addChildren(child);
    child->addChildren(grandchild);
    Node* none = nullptr;
    struct Case
    {
        std::function<bool()> insert;
        const char* line;
    };
    const Case cases[] = {
        {[&] { return parent->addChildren(none); }, "Node::addChildren 'P' invalid add NULL node"},
        {[&] { return parent->addChildrenFront(none); }, "Node::addChildrenFront 'P' invalid add NULL node"},
        {[&] { return parent->addChildrenAfter(none, child); },
         "Node::addChildrenAfter 'P' invalid add NULL node (node)"},
        {[&] { return parent->addChildrenAfter(stranger, none); },
         "Node::addChildrenAfter 'P' invalid add NULL node (after)"},
        // A node under itself or under one of its descendants would make every walk endless.
        {[&] { return parent->addChildren(parent); }, "Node::addChildren 'P' invalid add 'P'"},
        {[&] { return grandchild->addChildrenFront(parent); }, "Node::addChildrenFront 'G' invalid add 'P'"},
        {[&] { return grandchild->addChildrenAfter(child, grandchild); }, nullptr},
    };
    for (const Case& c : cases)
    {
        kernel.logger().clear();
        EXPECT_FALSE(c.insert());
        if (c.line != nullptr)
        {
            EXPECT_TRUE(kernel.logger().contains(c.line)) << c.line << "\n" << kernel.logger().text();
            EXPECT_EQ(kernel.logger().lines().at(0).level, LM_ERROR);
        }
    }
    // A reference that is not a child: false, no line.
    kernel.logger().clear();
    EXPECT_FALSE(parent->addChildrenAfter(stranger, grandchild));
    EXPECT_TRUE(kernel.logger().lines().empty());
    EXPECT_EQ(childNames(parent), "C");
    EXPECT_EQ(childNames(child), "G");
    EXPECT_EQ(stranger->getParent(), nullptr);

    // Removing a node that is not a child logs and changes nothing.
    kernel.journal.clear();
    parent->removeChildren(grandchild);
    EXPECT_TRUE(kernel.logger().contains("Node::removeChildren P not found children G"));
    EXPECT_EQ(grandchild->getParent(), child);
    EXPECT_TRUE(kernel.journal.empty());
}

TEST(NodeTree, AddChildrenAfterInsertsInFront)
{
    NodeTestKernel kernel;
    RecordingNode* parent = kernel.node("P");
    RecordingNode* a = kernel.node("A");
    RecordingNode* b = kernel.node("B");
    parent->addChildren(a);
    parent->addChildrenFront(b);
    EXPECT_EQ(childNames(parent), "BA");
    EXPECT_TRUE(parent->addChildrenAfter(kernel.node("X"), a));
    EXPECT_EQ(childNames(parent), "BXA");
}

TEST(NodeTree, RemoveAllChildDetachesWithoutDestroying)
{
    NodeTestKernel kernel;
    Family family(kernel);
    family.parent->removeAllChild();
    EXPECT_TRUE(family.parent->emptyChild());
    for (RecordingNode* child : family.children)
    {
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_FALSE(child->isActivate());
        EXPECT_EQ(child->getRelationTransformation(), nullptr);
    }
    // No removal notification to the parent: only the children hear of it.
    for (const std::string& line : kernel.journal)
    {
        EXPECT_EQ(line.find("P:removeChildren"), std::string::npos) << line;
    }
    EXPECT_EQ(std::count(kernel.journal.begin(), kernel.journal.end(), "B:changeParent P>null"), 1);
    EXPECT_EQ(kernel.liveNodes(), 5u);
}

// While the parent lets go of its children, C's deactivation puts A, already let go of, and D, not yet
// reached, into another node: each stands in that node's list alone, and the parent keeps none of them.
TEST(NodeTree, ChildrenMovedElsewhereWhileRemoveAllChildRuns)
{
    NodeTestKernel kernel;
    Family family(kernel);
    RecordingNode* other = kernel.node("Q");
    ASSERT_TRUE(other->enable());
    family.child("C")->onDeactivate = [&](RecordingNode* self)
    {
        self->onDeactivate = nullptr;
        EXPECT_TRUE(other->addChildren(family.child("A")));
        EXPECT_TRUE(other->addChildren(family.child("D")));
    };
    family.parent->removeAllChild();
    EXPECT_TRUE(family.parent->emptyChild());
    EXPECT_EQ(childNames(other), "AD");
    for (const char* name : {"A", "D"})
    {
        EXPECT_EQ(family.child(name)->getParent(), other) << name;
        EXPECT_TRUE(family.child(name)->isActivate()) << name;
    }
    EXPECT_EQ(family.child("B")->getParent(), nullptr);
    EXPECT_EQ(family.child("C")->getParent(), nullptr);
    // Both lists stay sound when they change again.
    other->removeAllChild();
    EXPECT_EQ(childNames(other), "");
    family.parent->addChildren(family.child("A"));
    EXPECT_EQ(childNames(family.parent), "A");
}

// While the parent deactivates, C's deactivation enables A again (the walk has passed it) and adds E in
// front of the children: neither becomes active under the parent that goes, and every child is inactive
// with it.
TEST(NodeTree, ChildrenEnabledOrAddedWhileTheParentDeactivatesStayInactive)
{
    NodeTestKernel kernel;
    Family family(kernel);
    RecordingNode* added = kernel.node("E");
    family.child("A")->disable();
    ASSERT_TRUE(family.child("A")->enable());
    family.child("C")->onDeactivate = [&](RecordingNode* self)
    {
        self->onDeactivate = nullptr;
        EXPECT_TRUE(family.child("A")->enable());
        EXPECT_TRUE(family.parent->addChildrenFront(added));
    };
    family.parent->disable();
    EXPECT_FALSE(family.parent->isActivate());
    EXPECT_EQ(childNames(family.parent), "EABCD");
    family.parent->getChildren().foreach ([](Node* child)
                                          { EXPECT_FALSE(child->isActivate()) << child->getName().c_str(); });
    EXPECT_TRUE(family.child("A")->isEnable());
    // They follow the parent when it comes back.
    ASSERT_TRUE(family.parent->enable());
    family.parent->getChildren().foreach ([](Node* child)
                                          { EXPECT_TRUE(child->isActivate()) << child->getName().c_str(); });
}

TEST(NodeTree, Searches)
{
    NodeTestKernel kernel;
    RecordingNode* root = kernel.node("root");
    RecordingNode* first = kernel.node("first");
    RecordingNode* deep = kernel.node("x");
    RecordingNode* direct = kernel.node("x");
    root->addChildren(first);
    first->addChildren(deep);
    root->addChildren(direct);
    deep->setTag(kernel.str("t"));
    direct->setTag(kernel.str("u"));

    // A direct child wins over an earlier subtree.
    EXPECT_EQ(root->findChildren(kernel.str("x"), true), direct);
    EXPECT_EQ(root->findChildren(kernel.str("x"), false), direct);
    EXPECT_EQ(first->findChildren(kernel.str("x"), false), deep);
    EXPECT_EQ(root->findChildren(kernel.str("missing"), true), nullptr);
    // Only a recursive search looks below the direct children.
    RecordingNode* deeper = kernel.node("deeper");
    deep->addChildren(deeper);
    EXPECT_EQ(root->findChildren(kernel.str("deeper"), true), deeper);
    EXPECT_EQ(root->findChildren(kernel.str("deeper"), false), nullptr);
    EXPECT_TRUE(root->hasChildren(kernel.str("deeper"), true));
    EXPECT_FALSE(root->hasChildren(kernel.str("deeper"), false));
    // Tags are only looked for among the direct children.
    EXPECT_EQ(root->findTag(kernel.str("u")), direct);
    EXPECT_EQ(root->findTag(kernel.str("t")), nullptr);
    EXPECT_EQ(first->findTag(kernel.str("t")), deep);
    EXPECT_FALSE(root->emptyChild());
    EXPECT_TRUE(deeper->emptyChild());
}

TEST(NodeTree, WithoutTheDebugGroupActivationFailsAndTheNodeStaysCompiled)
{
    NodeTestKernel kernel(false);
    RecordingNode* node = kernel.node("lonely");
    EXPECT_FALSE(node->enable());
    EXPECT_TRUE(kernel.logger().contains("Node::_activate lonely m_debugMaterial Debug not found"));
    EXPECT_FALSE(node->isActivate());
    EXPECT_TRUE(node->isCompile());
    EXPECT_FALSE(node->isRenderable());
}

TEST(NodeTree, VisitReachesTheVisitorOfNodes)
{
    struct NodeVisitor final : Visitor, ConcreteVisitor<Node>
    {
        void accept(Node* node) override { visited.push_back(node); }
        std::vector<Node*> visited;
    };
    struct OtherVisitor final : Visitor
    {
    };
    NodeTestKernel kernel;
    RecordingNode* node = kernel.node("n");
    NodeVisitor visitor;
    node->visit(&visitor);
    OtherVisitor other;
    node->visit(&other);
    node->visit(nullptr);
    EXPECT_EQ(visitor.visited, (std::vector<Node*>{node}));
}

TEST(NodeWeakHandle, EmptiedWhenTheNodeDies)
{
    NodeTestKernel kernel;
    const auto [parent, child] = kernel.chain({"P", "C"});
    NodeWeak onChild(child);
    NodeWeak copy = onChild;
    NodeWeak onParent;
    onParent = parent;
    EXPECT_EQ(copy.get(), child);
    {
        NodeWeak shortLived(child);
    }
    parent->destroy();
    EXPECT_EQ(onChild.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_FALSE(onParent);
    // A handle pointed elsewhere no longer hears of its old node.
    RecordingNode* a = kernel.node("A");
    RecordingNode* b = kernel.node("B");
    NodeWeak moving(a);
    moving.reset(b);
    a->destroy();
    EXPECT_EQ(moving.get(), b);
    moving.reset(nullptr);
    b->destroy();
    EXPECT_EQ(moving.get(), nullptr);
}
} // namespace Ostrel::Tests
