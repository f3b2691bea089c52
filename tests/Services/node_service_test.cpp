/*
 * Runs the node service against a real kernel, constants and prototype service, with light test
 * nodes in place of scene-graph nodes. The fixture registers the services, and a test calls
 * initialize itself when it needs the holder node, which the service makes through the
 * createPlainNode defined here. Parked nodes are found through their parent pointer, and log lines
 * are cleared before a step so that a match can only come from it. Destruction is followed through
 * static counters and a static name list, which are shared between tests and reset by the fixture
 * constructor.
 */
#include "Kernel/Core/FactoryPool.h"
#include "Services/NodeInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeGenerator.h"
#include "Services/Consts.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
// A node with the little of a scene-graph node that the node service uses.
class TestNode : public NodeInterface
{
public:
    // Notes its own name before it destroys its children, so the list reads parent first:
    // destroying "c" with a child "c child" gives "c", "c child". The order checks below depend on
    // this.
    ~TestNode()
    {
        ++s_destroyed;
        s_destroyedNames.push_back(m_name.c_str());
        destroyAllChild();
    }

    void setServiceProvider(ServiceProviderInterface* provider) override { m_provider = provider; }
    void setName(const const_string& name) override { m_name = name; }
    const const_string& getName() const override { return m_name; }
    void setType(const const_string& type) override { m_type = type; }

    // Counts every call, even on a node that is already inactive, so a count of zero proves the
    // service never touched the node. The call goes down the whole subtree.
    void deactivate() override
    {
        ++deactivations;
        active = false;
        for (TestNode* child : m_children)
        {
            child->deactivate();
        }
    }
    NodeInterface* getParent() const override { return m_parent; }
    bool addChildren(NodeInterface* node) override
    {
        // The cast is unchecked, so each node handed in must be a TestNode.
        auto* child = static_cast<TestNode*>(node);
        // A node has one parent at a time. Leaving the old one first keeps the child out of two
        // lists, which would destroy it twice.
        if (child->m_parent != nullptr)
        {
            child->m_parent->removeChild_(child);
        }
        child->m_parent = this;
        m_children.push_back(child);
        // A child of an active parent becomes active; the holder is never active.
        if (active)
        {
            // Only the child itself is switched on; nodes already below it keep their state.
            child->active = true;
        }
        return true;
    }
    void destroyAllChild() override
    {
        std::vector<TestNode*> children;
        // The list is emptied before any child is destroyed, so nothing that happens during
        // destruction can change the vector being walked.
        children.swap(m_children);
        for (TestNode* child : children)
        {
            // With no parent set, a dying child has no link back to a node that may itself be in
            // its destructor.
            child->m_parent = nullptr;
            child->destroy();
        }
    }

    const const_string& getType() const { return m_type; }
    ServiceProviderInterface* getProvider() const { return m_provider; }
    const std::vector<TestNode*>& children() const { return m_children; }

    bool active = false;
    int deactivations = 0;

    static int s_destroyed;
    static std::vector<std::string> s_destroyedNames;

private:
    void removeChild_(TestNode* child)
    {
        // The child must be in the list: erasing the end iterator is undefined. addChildren keeps
        // this true by setting the parent and the list entry together.
        m_children.erase(std::find(m_children.begin(), m_children.end(), child));
    }

    ServiceProviderInterface* m_provider = nullptr;
    const_string m_name;
    const_string m_type;
    TestNode* m_parent = nullptr;
    std::vector<TestNode*> m_children;
};

int TestNode::s_destroyed = 0;
std::vector<std::string> TestNode::s_destroyedNames;

struct Sprite final : TestNode
{
};

struct PlainNode final : TestNode
{
};

// A node whose construction runs out of memory: its pool gives nothing.
struct UnmakeableNode final : TestNode
{
    UnmakeableNode() { throw std::bad_alloc(); }
};

FactoryDefault<PlainNode> s_plainNodes;
// Makes createPlainNode answer null. It is static and the fixture does not reset it, so a test
// that sets it must clear it again.
bool s_plainFails = false;
} // namespace

namespace Ostrel
{
// Sits outside the unnamed namespace so that the node service can link to it. The tests' own plain
// nodes come from the same pool, which lets one count cover them and the holder.
NodeInterface* createPlainNode(ServiceProviderInterface* provider)
{
    if (s_plainFails)
    {
        return nullptr;
    }
    auto* node = static_cast<TestNode*>(s_plainNodes.createObject());
    node->setServiceProvider(provider);
    return node;
}
} // namespace Ostrel

namespace
{
// Something that is not a node, registered under the node category by mistake.
struct NotANode : Factorable
{
    void setType(const const_string&) {}
    void setServiceProvider(ServiceProviderInterface*) {}
};

struct NodeFixture : ::testing::Test
{
    // Consts is registered and initialized before the services that follow. The node service is
    // left uninitialized on purpose, since some tests check what it does in that state.
    NodeFixture()
    {
        TestNode::s_destroyed = 0;
        TestNode::s_destroyedNames.clear();
        createConsts(&consts);
        kernel.provider()->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        kernel.provider()->registerService("PrototypeService", prototypes);
        createNodeManager(&nodes);
        kernel.provider()->registerService("NodeService", nodes);
    }
    // Takes the services down in the reverse order of the constructor, each unregistered before it
    // is destroyed. The kernel is a member, so it outlives this body.
    ~NodeFixture() override
    {
        kernel.provider()->unregisterService("NodeService");
        destroyNodeManager(nodes);
        kernel.provider()->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        kernel.provider()->unregisterService("Consts");
        destroyConsts(consts);
    }
    TestNode* plain(const char* name)
    {
        auto* node = static_cast<TestNode*>(createPlainNode(kernel.provider()));
        node->setName(kernel.str(name));
        return node;
    }
    // Needs an initialized service; before that the probe is not parked and the result is null.
    // Each call leaves one more probe under the holder.
    TestNode* homeless()
    {
        // The holder is the parent of every parked node; park a probe to find it.
        TestNode* probe = plain("probe");
        nodes->addHomeless(probe);
        auto* holder = static_cast<TestNode*>(probe->getParent());
        return holder;
    }

    Tests::TestKernel kernel;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    NodeServiceInterface* nodes = nullptr;
};
} // namespace

TEST_F(NodeFixture, HomelessIsANamedInactiveNode)
{
    ASSERT_TRUE(nodes->initialize());
    TestNode* holder = homeless();
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder->getName().c_str(), "Homeless");
    EXPECT_STREQ(holder->getType().c_str(), "Node");
    EXPECT_EQ(holder->getProvider(), kernel.provider());
    EXPECT_FALSE(holder->active);
    // Initialising again keeps the holder.
    EXPECT_TRUE(nodes->initialize());
    TestNode* again = homeless();
    EXPECT_EQ(again, holder);
    // Two calls of homeless() parked two probes. Both being here shows that the second initialize
    // did not empty the holder either.
    EXPECT_EQ(holder->children().size(), 2u);
}

TEST_F(NodeFixture, InitializeWithoutAPlainNodeFails)
{
    s_plainFails = true;
    EXPECT_FALSE(nodes->initialize());
    // Must be cleared before plain() is called below, which uses the same function and does not
    // check for null.
    s_plainFails = false;
    EXPECT_TRUE(kernel.logger().contains("NodeManager::initialize"));
    TestNode* node = plain("orphan");
    kernel.logger().clear();
    nodes->addHomeless(node);
    EXPECT_TRUE(kernel.logger().contains("NodeManager::addHomeless: not initialize"));
    // The node was refused, so the test still owns it and has to destroy it.
    node->destroy();
}

TEST_F(NodeFixture, CreateNodeThroughTheNodeCategory)
{
    prototypes->addPrototype(consts->c_Node, consts->c_Sprite,
                             new NodePrototypeGenerator<Sprite>(kernel.provider()));
    NodeInterface* made = nodes->createNode(consts->c_Sprite);
    ASSERT_NE(made, nullptr);
    auto* sprite = static_cast<TestNode*>(made);
    EXPECT_STREQ(sprite->getType().c_str(), "Sprite");
    EXPECT_EQ(sprite->getProvider(), kernel.provider());
    made->destroy();

    // No generator: the prototype service's line and the node service's line, and null.
    kernel.logger().clear();
    EXPECT_EQ(nodes->createNode(kernel.str("Camera2D")), nullptr);
    EXPECT_TRUE(
        kernel.logger().contains("PrototypeManager::generatePrototype prototype Node:Camera2D not found"));
    EXPECT_TRUE(kernel.logger().contains("NodeManager::createNode: Invalid Node Type 'Camera2D'"));

    // The empty-name generator of the category makes every other type.
    prototypes->addPrototype(consts->c_Node, const_string::none(),
                             new NodePrototypeGenerator<TestNode>(kernel.provider()));
    NodeInterface* point = nodes->createNode(kernel.str("Point"));
    ASSERT_NE(point, nullptr);
    // The type is the requested name, although the generator was registered under an empty one.
    EXPECT_STREQ(static_cast<TestNode*>(point)->getType().c_str(), "Point");
    point->destroy();

    // A generator whose pool gives nothing: its line, then the node service's.
    prototypes->addPrototype(consts->c_Node, kernel.str("Broken"),
                             new NodePrototypeGenerator<UnmakeableNode>(kernel.provider()));
    kernel.logger().clear();
    EXPECT_EQ(nodes->createNode(kernel.str("Broken")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("NodePrototypeGenerator can't generate Node Broken"));
    EXPECT_TRUE(kernel.logger().contains("NodeManager::createNode: Invalid Node Type 'Broken'"));

    // A generator of the node category that makes something else gives no node and leaks nothing.
    auto* wrong = new NodePrototypeGenerator<NotANode>(kernel.provider());
    prototypes->addPrototype(consts->c_Node, kernel.str("Layer2D"), wrong);
    kernel.logger().clear();
    EXPECT_EQ(nodes->createNode(kernel.str("Layer2D")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("NodeManager::createNode: Invalid Node Type 'Layer2D'"));
    // A count of zero means the object that was made went back to its pool after being rejected.
    EXPECT_EQ(wrong->count(), 0u);
}

TEST_F(NodeFixture, AddHomeless)
{
    TestNode* early = plain("early");
    nodes->addHomeless(early);
    EXPECT_TRUE(kernel.logger().contains("NodeManager::addHomeless: not initialize"));
    // Without a holder the call changes nothing: the node gets no parent and is not even
    // deactivated.
    EXPECT_EQ(early->getParent(), nullptr);
    EXPECT_EQ(early->deactivations, 0);

    ASSERT_TRUE(nodes->initialize());
    // A free active node with an active child: both deactivated, parked under the holder.
    TestNode* free = plain("free");
    // Set by hand because plain nodes start inactive; addChildren then passes it on to the child.
    free->active = true;
    TestNode* child = plain("child");
    free->addChildren(child);
    ASSERT_TRUE(child->active);
    nodes->addHomeless(free);
    TestNode* holder = static_cast<TestNode*>(free->getParent());
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder->getName().c_str(), "Homeless");
    EXPECT_FALSE(free->active);
    EXPECT_FALSE(child->active);

    // A node that still has a parent: deactivated, logged, left where it is.
    TestNode* parent = plain("parent");
    TestNode* attached = plain("attached");
    parent->active = true;
    // The active parent makes the attached node active, so finding it inactive later proves that
    // the service deactivated it.
    parent->addChildren(attached);
    kernel.logger().clear();
    nodes->addHomeless(attached);
    EXPECT_TRUE(kernel.logger().contains("NodeManager::addHomeless: 'attached' have parent 'parent'"));
    EXPECT_EQ(kernel.logger().lines().at(0).level, LM_ERROR);
    EXPECT_EQ(attached->getParent(), parent);
    EXPECT_FALSE(attached->active);
    EXPECT_TRUE(parent->active);

    // Takes the attached node with it. The early node was never parked, so it is destroyed
    // separately.
    parent->destroy();
    early->destroy();
}

TEST_F(NodeFixture, ClearHomelessAndFinalize)
{
    ASSERT_TRUE(nodes->initialize());
    // Empty: nothing happens.
    nodes->clearHomeless();
    // The holder is a TestNode too and would be counted, so zero also shows that clearing leaves
    // it alive.
    EXPECT_EQ(TestNode::s_destroyed, 0);

    nodes->addHomeless(plain("a"));
    nodes->addHomeless(plain("b"));
    nodes->clearHomeless();
    // Parked nodes go in the order they were added, and "Homeless" is missing because the holder
    // stays for later use.
    EXPECT_EQ(TestNode::s_destroyedNames, (std::vector<std::string>{"a", "b"}));

    TestNode* c = plain("c");
    c->addChildren(plain("c child"));
    nodes->addHomeless(c);
    TestNode::s_destroyedNames.clear();
    nodes->finalize();
    // What was left, its subtree, then the holder.
    EXPECT_EQ(TestNode::s_destroyedNames, (std::vector<std::string>{"c", "c child", "Homeless"}));
    // The pool is static, so this would also catch a plain node left over from an earlier test in
    // the same run.
    EXPECT_EQ(s_plainNodes.getCountObject(), 0u);

    // After finalize the service holds nothing.
    TestNode* late = plain("late");
    kernel.logger().clear();
    nodes->addHomeless(late);
    EXPECT_TRUE(kernel.logger().contains("NodeManager::addHomeless: not initialize"));
    late->destroy();
    // Finalizing twice must be harmless, as there is no holder left to destroy.
    nodes->finalize();
}

TEST(NodeManager, CreateRefusesANullOut)
{
    EXPECT_FALSE(createNodeManager(nullptr));
}
