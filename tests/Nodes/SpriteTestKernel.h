#pragma once

// The kernel of the sprite tests: the image resources' services (`ImageResourceKernel`: resource
// manager, loader, codecs, texture service) on a given render system, with the render service over it,
// the material groups, the node service and the application's node prototypes, so that sprites are made
// as the engine makes them and show images loaded from real resource files. Over a render window of the
// tests (tests/Support/RenderWindow.h) it takes the window's render and texture services.

#include "Game/GamePrototypes.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/Sprite.h"
#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceImage.h"
#include "Services/NodeServiceInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Support/RenderWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace Ostrel::Tests
{
class SpriteTestKernel : public ImageResourceKernel
{
public:
    // With `render` the kernel makes its own render service on the system; without, the caller has
    // registered one (a real window's). With `textures`, the images use that texture service (the
    // window's) instead of one of the kernel's own.
    void setUp(RenderSystemInterface* system, bool render = true, RenderTextureServiceInterface* textures = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(ImageResourceKernel::setUp(system, textures));
        ServiceProviderInterface* services = provider();
        if (render)
        {
            ASSERT_TRUE(createRenderEngine(&m_render));
            services->registerService("RenderService", m_render);
            m_render->setServiceProvider(services);
            ASSERT_TRUE(m_render->initialize(32000, 48000));
        }
        ASSERT_TRUE(createRenderMaterialManager(&m_materials));
        services->registerService("RenderMaterialManager", m_materials);
        m_materials->setServiceProvider(services);
        ASSERT_TRUE(m_materials->initialize());
        ASSERT_TRUE(createNodeManager(&m_nodes));
        services->registerService("NodeService", m_nodes);
        m_nodes->initialize();
        ASSERT_TRUE(registerNodePrototypes(services));
    }

    // Over a render window that is open.
    void setUp(RenderWindow& screen) { setUp(screen.system(), false, screen.textures()); }

    void tearDown()
    {
        ServiceProviderInterface* services = provider();
        // Nodes go first: their pools belong to the prototype service, their images to the resources.
        for (NodeWeak& node : m_made)
        {
            if (node && node->getParent() == nullptr)
            {
                node->destroy();
            }
        }
        m_made.clear();
        if (m_nodes != nullptr)
        {
            m_nodes->finalize();
            services->unregisterService("NodeService");
            destroyNodeManager(m_nodes);
            m_nodes = nullptr;
        }
        if (m_materials != nullptr)
        {
            m_materials->finalize();
            services->unregisterService("RenderMaterialManager");
            destroyRenderMaterialManager(m_materials);
            m_materials = nullptr;
        }
        if (m_render != nullptr)
        {
            m_render->finalize();
            services->unregisterService("RenderService");
            destroyRenderEngine(m_render);
            m_render = nullptr;
        }
        ImageResourceKernel::tearDown();
    }

    // A node of the prototype, named; destroyed by `tearDown` unless it has a parent then.
    template <class T = Node> T* make(const char* prototype, const char* name)
    {
        NodeInterface* made = m_nodes->createNode(str(prototype));
        auto* node = dynamic_cast<T*>(static_cast<Node*>(made));
        EXPECT_NE(node, nullptr) << prototype;
        if (node == nullptr)
        {
            return nullptr;
        }
        node->setName(str(name));
        m_made.emplace_back(node);
        return node;
    }

    // A sprite made through the "Sprite" prototype showing the registered image of the name (none for
    // null).
    Sprite* sprite(const char* name, const char* image)
    {
        Sprite* made = make<Sprite>("Sprite", name);
        if (made != nullptr && image != nullptr)
        {
            ResourceImage* resource = findAs<ResourceImage>(image);
            EXPECT_NE(resource, nullptr) << image;
            made->setImageResource(resource);
        }
        return made;
    }

    const RenderMaterialGroup* group(const char* name) const
    {
        return m_materials->getMaterialGroup(str(name));
    }

    RenderServiceInterface* m_render = nullptr;
    RenderMaterialServiceInterface* m_materials = nullptr;
    NodeServiceInterface* m_nodes = nullptr;

private:
    std::vector<NodeWeak> m_made;
};
} // namespace Ostrel::Tests
