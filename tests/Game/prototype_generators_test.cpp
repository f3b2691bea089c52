// The application's prototypes on the real prototype and node services: the node and resource rows in
// their table order, the pools of the node generators, and the scene category.

#include "Game/GamePrototypes.h"
#include "Game/SceneCategoryGenerator.h"
#include "Movie/Movie.h"
#include "Movie/MovieLayerNodes.h"
#include "Movie/ParticleEmitter.h"
#include "Movie/SoundEmitter.h"
#include "Movie/Video.h"
#include "Nodes/Animation.h"
#include "Nodes/Arrow.h"
#include "Nodes/Camera2D.h"
#include "Nodes/Camera3D.h"
#include "Nodes/Entity.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/Layer2D.h"
#include "Nodes/NodeTestKernel.h"
#include "Nodes/Point.h"
#include "Nodes/Scene.h"
#include "Nodes/Sprite.h"
#include "Nodes/Window.h"
#include "Services/PrototypeGenerator.h"
#include "Services/PrototypeServiceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Each test starts with a new prototype manager registered under "PrototypeService" in the
// kernel's provider, and with no application prototypes in it until the test calls the register
// functions itself. Nodes obtained through create() are remembered, so that the destructor can
// give them back while the manager still exists.
class Prototypes : public testing::Test
{
protected:
    Prototypes()
    {
        // The fixture holds the manager as a raw pointer and must pair this call with
        // destroyPrototypeManager. The manager has to be in the provider before a test registers
        // prototypes, because the register functions return false without it.
        createPrototypeManager(&prototypes);
        kernel.provider()->registerService("PrototypeService", prototypes);
    }

    ~Prototypes() override
    {
        // Every node goes back to its generator's pool before the generators go.
        for (NodeWeak& weak : made)
        {
            // A test may have destroyed a node itself, as the pool test does with its last entity.
            // That reference is then empty and is skipped, so no node is destroyed twice.
            if (weak)
            {
                weak->destroy();
            }
        }
        kernel.nodes()->clearHomeless();
        // The name is taken out of the provider before the manager is destroyed, so the provider
        // never holds a dangling pointer. The kernel itself is still alive here, since members are
        // destroyed after this body.
        kernel.provider()->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
    }

    // Makes the node through the node service, as the application would, not by calling a
    // generator directly. A null result is passed on and not recorded, so callers check it before
    // use.
    Node* create(const char* type)
    {
        auto* node = static_cast<Node*>(kernel.nodes()->createNode(kernel.str(type)));
        if (node != nullptr)
        {
            made.emplace_back(node);
        }
        return node;
    }

    // A prototype that is not registered gives a non-fatal failure and a null result. The test
    // goes on after that, so callers assert on the pointer before they use it.
    PrototypeGeneratorInterface* generator(const char* category, const char* prototype) const
    {
        PrototypeGeneratorInterface* found = nullptr;
        EXPECT_TRUE(prototypes->hasPrototype(kernel.str(category), kernel.str(prototype), &found));
        return found;
    }

    // The prototypes registered, in the order of their log lines.
    std::vector<std::string> added()
    {
        // The rows come from the whole log held by the logger, so a test clears the logger before
        // the registrations it wants to see.
        std::vector<std::string> rows;
        const std::string prefix = "PrototypeManager::addPrototype add ";
        for (const LogLine& line : kernel.logger().lines())
        {
            // With a start position of 0, rfind can match only at the beginning of the line, which
            // makes this a starts-with test that does not scan the rest.
            if (line.text.rfind(prefix, 0) == 0)
            {
                std::string row = line.text.substr(prefix.size());
                // Trailing line ends are cut so that a row compares equal to plain text:
                // "Node:Arrow\n" becomes "Node:Arrow". The empty check keeps back() from being
                // called on an empty string.
                while (!row.empty() && row.back() == '\n')
                {
                    row.pop_back();
                }
                rows.push_back(row);
            }
        }
        return rows;
    }

    // Declared first and so destroyed last, after the weak references in made.
    NodeTestKernel kernel;
    PrototypeServiceInterface* prototypes = nullptr;
    std::vector<NodeWeak> made;
};
} // namespace

TEST_F(Prototypes, RowsAreRegisteredInTableOrder)
{
    kernel.logger().clear();
    EXPECT_TRUE(registerNodePrototypes(kernel.provider()));
    EXPECT_TRUE(registerResourcePrototypes(kernel.provider()));
    EXPECT_TRUE(registerSceneCategory(kernel.provider()));
    // The whole list is compared at once, so a missing, extra, repeated or moved row fails. The
    // groups follow the three calls above: nodes, resources, then the scene category.
    EXPECT_EQ(added(),
              (std::vector<std::string>{
                  "Node:Node", "Node:Entity", "Node:Arrow", "Node:Scene", "Node:Animation",
                  "Node:ParticleEmitter", "Node:HotSpot", "Node:HotSpotImage", "Node:HotSpotShape",
                  "Node:Point", "Node:SoundEmitter", "Node:Sprite", "Node:TextField", "Node:Movie",
                  "Node:MovieSlot", "Node:MovieSceneEffect", "Node:MovieInternalObject", "Node:MovieEvent",
                  "Node:Video", "Node:Layer2D",
                  "Node:Camera2D", "Node:Camera3D", "Node:Window", "Resource:ResourceAnimation",
                  "Resource:ResourceEmitterContainer",
                  "Resource:ResourceFont", "Resource:ResourceImageDefault", "Resource:ResourceImageSubstract",
                  "Resource:ResourceImageCombineRGBAndAlpha", "Resource:ResourceImageMultiplyRGBAndAlpha",
                  "Resource:ResourceImageSolid", "Resource:ResourceMovie", "Resource:ResourceVideo",
                  "Resource:ResourcePlaylist",
                  "Resource:ResourceSound", "Resource:ResourceGlyph",
                  "Resource:ResourceWindow", "Resource:ResourceHIT", "Resource:ResourceShape",
                  "Resource:ResourceCursorICO", "Resource:ResourceCursorSystem",
                  "Resource:ResourceInternalObject", "Scene:"}));
    // Each node prototype makes its own class, with its type and the provider.
    struct Row
    {
        // Serves both as the prototype name to create and as the type the new node must report.
        const char* type;
        // The three flags are the expected results of dynamic_cast, which also accepts derived
        // classes. That is why Arrow and Scene have entity set as well.
        bool entity;
        bool arrow;
        bool scene;
        // Compares typeid of the object itself, so only the exact class passes. A derived class
        // made in place of its base would get through a dynamic_cast but not through this.
        bool (*ofClass)(Node*);
    };
    const Row rows[] = {
        {"Node", false, false, false, [](Node* node) { return typeid(*node) == typeid(Node); }},
        {"Entity", true, false, false, [](Node* node) { return typeid(*node) == typeid(Entity); }},
        {"Arrow", true, true, false, [](Node* node) { return typeid(*node) == typeid(Arrow); }},
        {"Scene", true, false, true, [](Node* node) { return typeid(*node) == typeid(Scene); }},
        {"Animation", false, false, false, [](Node* node) { return typeid(*node) == typeid(Animation); }},
        {"ParticleEmitter", false, false, false,
         [](Node* node) { return typeid(*node) == typeid(ParticleEmitter); }},
        {"HotSpot", false, false, false, [](Node* node) { return typeid(*node) == typeid(HotSpot); }},
        {"HotSpotImage", false, false, false, [](Node* node) { return typeid(*node) == typeid(HotSpotImage); }},
        {"HotSpotShape", false, false, false, [](Node* node) { return typeid(*node) == typeid(HotSpotShape); }},
        {"Point", false, false, false, [](Node* node) { return typeid(*node) == typeid(Point); }},
        {"SoundEmitter", false, false, false,
         [](Node* node) { return typeid(*node) == typeid(SoundEmitter); }},
        {"Sprite", false, false, false, [](Node* node) { return typeid(*node) == typeid(Sprite); }},
        {"Movie", false, false, false, [](Node* node) { return typeid(*node) == typeid(Movie); }},
        {"MovieSlot", false, false, false, [](Node* node) { return typeid(*node) == typeid(MovieSlot); }},
        {"MovieSceneEffect", false, false, false,
         [](Node* node) { return typeid(*node) == typeid(MovieSceneEffect); }},
        {"MovieInternalObject", false, false, false,
         [](Node* node) { return typeid(*node) == typeid(MovieInternalObject); }},
        {"MovieEvent", false, false, false, [](Node* node) { return typeid(*node) == typeid(MovieEvent); }},
        {"Video", false, false, false, [](Node* node) { return typeid(*node) == typeid(Video); }},
        {"Layer2D", false, false, false, [](Node* node) { return typeid(*node) == typeid(Layer2D); }},
        {"Camera2D", false, false, false, [](Node* node) { return typeid(*node) == typeid(Camera2D); }},
        {"Camera3D", false, false, false, [](Node* node) { return typeid(*node) == typeid(Camera3D); }},
        {"Window", false, false, false, [](Node* node) { return typeid(*node) == typeid(Window); }},
    };
    for (const Row& row : rows)
    {
        Node* node = create(row.type);
        // Fatal, because the checks below dereference the node.
        ASSERT_NE(node, nullptr) << row.type;
        EXPECT_EQ(node->getType(), row.type);
        EXPECT_EQ(node->getServiceProvider(), kernel.provider());
        EXPECT_TRUE(row.ofClass(node)) << row.type;
        EXPECT_EQ(dynamic_cast<Entity*>(node) != nullptr, row.entity) << row.type;
        EXPECT_EQ(dynamic_cast<Arrow*>(node) != nullptr, row.arrow) << row.type;
        EXPECT_EQ(dynamic_cast<Scene*>(node) != nullptr, row.scene) << row.type;
    }
}

TEST_F(Prototypes, APoolGrowsByWholeBlocksAndCountsItsLiveNodes)
{
    ASSERT_TRUE(registerNodePrototypes(kernel.provider()));
    // The cast is unchecked: it relies on "Entity" being registered with this very generator type,
    // and the assertion below catches only null.
    auto* entities = static_cast<NodePrototypeGenerator<Entity>*>(generator("Node", "Entity"));
    ASSERT_NE(entities, nullptr);
    // The live count belongs to the class and not to this pool, so the checks below compare
    // against this starting value.
    const uint32_t alive = Entity::getLiveCount();
    // 128 entities fill the first block exactly, so the count stays at one block. The 129th needs
    // a second.
    for (int index = 0; index != 128; ++index)
    {
        ASSERT_NE(create("Entity"), nullptr);
    }
    EXPECT_EQ(entities->countBlocks(), 1u);
    Node* last = create("Entity");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(entities->countBlocks(), 2u);
    EXPECT_EQ(entities->count(), 129u);
    EXPECT_EQ(Entity::getLiveCount(), alive + 129);

    // A destroyed node gives its place back; the pool keeps its blocks for the next one.
    last->destroy();
    EXPECT_EQ(entities->count(), 128u);
    EXPECT_EQ(Entity::getLiveCount(), alive + 128);
    EXPECT_EQ(entities->countBlocks(), 2u);
    // The freed place is used again, so the new entity has the old address. The old pointer is
    // only compared here, not dereferenced.
    EXPECT_EQ(create("Entity"), last);
    EXPECT_EQ(entities->count(), 129u);
}

TEST_F(Prototypes, AnUnknownSceneNameMakesAPlainSceneOfThatName)
{
    ASSERT_TRUE(registerNodePrototypes(kernel.provider()));
    ASSERT_TRUE(registerSceneCategory(kernel.provider()));
    PrototypeGeneratorInterface* category = generator("Scene", "");
    PrototypeGeneratorInterface* scenes = generator("Node", "Scene");
    ASSERT_NE(category, nullptr);
    ASSERT_NE(scenes, nullptr);

    // No prototype is registered as "Intro", so the request falls to the category's generator,
    // which makes a scene and gives it the requested name.
    Factorable* made = prototypes->generatePrototype(kernel.str("Scene"), kernel.str("Intro"));
    auto* scene = dynamic_cast<Scene*>(made);
    ASSERT_NE(scene, nullptr);
    // This node did not come through create(), so it is recorded by hand. The local variable made
    // hides the member, hence this->.
    this->made.emplace_back(scene);
    EXPECT_EQ(scene->getName(), "Intro");
    EXPECT_EQ(scene->getType(), "Scene");
    // The scene is counted by the "Scene" node generator that supplied it, not by the category,
    // which only passes the request on. Destroying it therefore brings the node generator back to
    // 0.
    EXPECT_EQ(category->count(), 0u);
    EXPECT_EQ(scenes->count(), 1u);
    scene->destroy();
    EXPECT_EQ(scenes->count(), 0u);
}

TEST_F(Prototypes, WithoutASceneNodePrototypeTheCategoryLogsAndMakesNothing)
{
    // Registering the category succeeds without the node prototypes. The missing "Scene" node
    // prototype shows only when a scene is requested, as a null result and a log line with the
    // requested name.
    ASSERT_TRUE(registerSceneCategory(kernel.provider()));
    kernel.logger().clear();
    EXPECT_EQ(prototypes->generatePrototype(kernel.str("Scene"), kernel.str("Intro")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("SceneCategoryGenerator can't create Scene Intro"))
        << kernel.logger().text();
}

TEST_F(Prototypes, WithoutThePrototypeServiceNothingIsRegistered)
{
    // Only the registration is removed. The manager object lives on and the fixture still holds
    // it.
    kernel.provider()->unregisterService("PrototypeService");
    kernel.logger().clear();
    EXPECT_FALSE(registerNodePrototypes(kernel.provider()));
    EXPECT_FALSE(registerResourcePrototypes(kernel.provider()));
    EXPECT_FALSE(registerSceneCategory(kernel.provider()));
    for (const char* line :
         {"registerNodePrototypes: no PrototypeService", "registerResourcePrototypes: no PrototypeService",
          "registerSceneCategory: no PrototypeService"})
    {
        // Each function logs under its own name, so all three must have reported the missing
        // service.
        EXPECT_TRUE(kernel.logger().contains(line)) << line;
    }
    // Put back because the fixture's destructor unregisters this name. The checks above are
    // non-fatal, so this line is reached even when one of them fails.
    kernel.provider()->registerService("PrototypeService", prototypes);
}
} // namespace Ostrel::Tests
