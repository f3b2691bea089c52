#pragma once

// The kernel of the scene-graph tests: the constants, the node service (its holder of homeless nodes is a
// real plain node), the material groups ("Debug" among them) and a test player; nodes that record their
// hooks in a journal.

#include "Kernel/Core/FactoryPool.h"
#include "Nodes/Affector.h"
#include "Nodes/Node.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"
#include "Services/RenderCameraInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Support/TestKernel.h"
#include "Support/TestPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
// A node that writes "<name>:<hook>" into a shared journal and runs what a test hands it from its hooks.
class RecordingNode final : public Node
{
public:
    std::vector<std::string>* journal = nullptr;
    std::function<void(RecordingNode*)> onUpdate;
    std::function<void(RecordingNode*)> onActivate;
    std::function<void(RecordingNode*)> onAfterActivate;
    std::function<void(RecordingNode*)> onDeactivate;
    std::function<void(RecordingNode*)> onCompile;
    std::function<void(RecordingNode*)> onChangeParent;
    bool failCompile = false;
    // Whether `_invalidateWorldMatrix` goes into the journal (every insert and move runs it).
    bool noteMatrix = false;

    int hides = 0;
    int localHides = 0;
    std::vector<const RenderCameraInterface*> renderCameras;
    std::vector<const RenderCameraInterface*> debugCameras;

    // Hooks are protected in the node; a test calls the update hook directly as a baseline would.
    void callUpdate(float current, float timing) { _update(current, timing); }

protected:
    void note(const std::string& what)
    {
        if (journal != nullptr)
        {
            journal->push_back(std::string(getName().c_str()) + ":" + what);
        }
    }
    static std::string nameOf(const Node* node) { return node != nullptr ? node->getName().c_str() : "null"; }

    bool _compile() override
    {
        note("compile");
        if (onCompile)
        {
            onCompile(this);
        }
        return !failCompile;
    }
    void _release() override { note("release"); }
    bool _activate() override
    {
        note("activate");
        if (onActivate)
        {
            onActivate(this);
        }
        return Node::_activate();
    }
    void _afterActivate() override
    {
        note("afterActivate");
        if (onAfterActivate)
        {
            onAfterActivate(this);
        }
    }
    void _deactivate() override
    {
        note("deactivate");
        if (onDeactivate)
        {
            onDeactivate(this);
        }
        Node::_deactivate();
    }
    void _afterDeactivate() override { note("afterDeactivate"); }
    void _changeParent(Node* oldParent, Node* newParent) override
    {
        note("changeParent " + nameOf(oldParent) + ">" + nameOf(newParent));
        if (onChangeParent)
        {
            onChangeParent(this);
        }
    }
    void _addChildren(Node* child) override { note("addChildren " + nameOf(child)); }
    void _removeChildren(Node* child) override { note("removeChildren " + nameOf(child)); }
    void _update(float, float) override
    {
        note("update");
        if (onUpdate)
        {
            onUpdate(this);
        }
    }
    void _render(const RenderCameraInterface* camera) override
    {
        note("render");
        renderCameras.push_back(camera);
    }
    void _debugRender(const RenderCameraInterface* camera, unsigned int debugMask) override
    {
        debugCameras.push_back(camera);
        Node::_debugRender(camera, debugMask);
    }
    void _hide(bool value) override
    {
        ++hides;
        Node::_hide(value);
    }
    void _localHide(bool) override { ++localHides; }
    void _invalidateWorldMatrix() override
    {
        if (noteMatrix)
        {
            note("invalidateWorldMatrix");
        }
    }
    void _freeze(bool value) override
    {
        note(value ? "freeze" : "unfreeze");
        Node::_freeze(value);
    }
};

// A camera with identity matrices, no render target and the viewport it is given.
class TestCamera final : public RenderCameraInterface
{
public:
    TestCamera() = default;
    explicit TestCamera(const Viewport& viewport) : m_viewport(viewport) {}

    const gx::mat4f& getProjectionMatrix() const override { return m_matrix; }
    const gx::mat4f& getViewMatrix() const override { return m_matrix; }
    const Viewport& getViewport() const override { return m_viewport; }
    const const_string& getRenderTarget() const override { return const_string::none(); }

private:
    gx::mat4f m_matrix = gx::mat4f::identity();
    Viewport m_viewport;
};

// An affector that counts its steps and finishes after a given number of them.
class CountingAffector final : public Affector
{
public:
    int steps = 0;
    int finishAfter = 1000;
    std::vector<std::string>* journal = nullptr;

    bool affect(float) override { return ++steps >= finishAfter; }
    void complete() override { note("complete"); }
    void stop() override { note("stop"); }

private:
    void note(const char* what)
    {
        if (journal != nullptr)
        {
            journal->push_back(std::string("affector ") + std::to_string(getId()) + ":" + what);
        }
    }
};

// The scene graph's services on a test kernel (`TestKernel`, or one that derives from it such as the
// script tests' kernel).
template <class Kernel> class NodeTestKernelOn : public Kernel
{
public:
    // Without `materials` there is no material service, so no node can activate.
    explicit NodeTestKernelOn(bool materials = true)
    {
        ServiceProviderInterface* services = this->provider();
        createConsts(&m_consts);
        services->registerService("Consts", m_consts);
        m_consts->initialize();
        createNodeManager(&m_nodes);
        services->registerService("NodeService", m_nodes);
        m_nodes->initialize();
        if (materials)
        {
            createRenderMaterialManager(&m_materials);
            services->registerService("RenderMaterialManager", m_materials);
            m_materials->initialize();
        }
        services->registerService("PlayerService", &m_player);
    }

    ~NodeTestKernelOn()
    {
        // Nodes the test left alive: every free-standing one goes with its subtree.
        for (NodeWeak& weak : m_made)
        {
            if (weak && weak->getParent() == nullptr)
            {
                weak->destroy();
            }
        }
        m_made.clear();
        ServiceProviderInterface* services = this->provider();
        m_nodes->finalize();
        EXPECT_EQ(m_factory.getCountObject(), 0u) << "recording nodes outlived the test";
        services->unregisterService("PlayerService");
        if (m_materials != nullptr)
        {
            m_materials->finalize();
            services->unregisterService("RenderMaterialManager");
            destroyRenderMaterialManager(m_materials);
        }
        services->unregisterService("NodeService");
        destroyNodeManager(m_nodes);
        services->unregisterService("Consts");
        destroyConsts(m_consts);
    }

    // A named recording node with the provider set, writing into the kernel's journal.
    RecordingNode* node(const char* name)
    {
        auto* made = static_cast<RecordingNode*>(m_factory.createObject());
        made->setServiceProvider(this->provider());
        made->setName(this->str(name));
        made->journal = &journal;
        m_made.emplace_back(made);
        return made;
    }

    // Named recording nodes, each the child of the one before.
    template <size_t N> std::array<RecordingNode*, N> chain(const char* const (&names)[N])
    {
        std::array<RecordingNode*, N> made{};
        for (size_t index = 0; index != N; ++index)
        {
            made[index] = node(names[index]);
            if (index != 0)
            {
                made[index - 1]->addChildren(made[index]);
            }
        }
        return made;
    }

    CountingAffector* affector()
    {
        auto* made = static_cast<CountingAffector*>(m_affectors.createObject());
        made->initialize(this->provider(), nullptr, 0);
        made->journal = &journal;
        return made;
    }

    NodeServiceInterface* nodes() const { return m_nodes; }
    TestPlayer& player() { return m_player; }
    uint32_t liveNodes() const { return m_factory.getCountObject(); }
    uint32_t liveAffectors() const { return m_affectors.getCountObject(); }

    std::vector<std::string> journal;

private:
    Consts* m_consts = nullptr;
    NodeServiceInterface* m_nodes = nullptr;
    RenderMaterialServiceInterface* m_materials = nullptr;
    TestPlayer m_player;
    FactoryDefault<RecordingNode> m_factory;
    FactoryDefault<CountingAffector> m_affectors;
    std::vector<NodeWeak> m_made;
};

using NodeTestKernel = NodeTestKernelOn<TestKernel>;
} // namespace Ostrel::Tests
