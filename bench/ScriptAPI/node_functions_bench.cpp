// The node API's calls from real Python, each timed in turns with its baseline in the same interpreter
// (the shared timed loop): `node.setLocalPosition((x, y, z))` against a pure-Python method that stores the
// same tuple in an attribute, and the proxy `sprite.getLocalImageCenter()` against the plain method
// `sprite.getTextureUVOffset()`, both answering a vec2f.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Core/FactoryPool.h"
#include "Nodes/ScriptNodeBenchGlobals.h"
#include "Nodes/Sprite.h"
#include "Resources/ResourceImage.h"
#include "Script/Sapline/TimedStatement.h"

#include <benchmark/benchmark.h>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// An image of 100 x 50 pixels that needs no texture: what the sprite's size proxies read.
class SizedImage final : public ResourceImage
{
public:
    void accept(ResourceVisitor*) override {}

protected:
    bool _compile() override
    {
        m_size = gx::vec2f(100.f, 50.f);
        m_maxSize = m_size;
        return true;
    }
    void _release() override {}
};

// The script API's world (ScriptNodeBenchWorld.h) with a node and a sprite of a held image, given to
// `__main__`.
class World
{
public:
    World()
    {
        ServiceProviderInterface* provider = m_world.provider();
        if (!m_world.registered())
        {
            return;
        }
        NodeServiceInterface* nodes = m_world.nodes();
        m_node = dynamic_cast<Node*>(nodes->createNode(Helper::stringizeString(provider, "Node")));
        m_sprite = dynamic_cast<Sprite*>(nodes->createNode(Helper::stringizeString(provider, "Sprite")));
        if (m_node == nullptr || m_sprite == nullptr)
        {
            return;
        }
        m_image = static_cast<SizedImage*>(m_images.createObject());
        m_image->setServiceProvider(provider);
        // Held as a compiled sprite holds its image.
        if (m_image->incrementReference() == 0)
        {
            return;
        }
        m_sprite->setImageResource(m_image);
        PyObject* scope = m_world.openGlobals();
        BenchTimed::installTimedLoop(scope);
        PyDict_SetItemString(scope, "node", m_node->getEmbed());
        PyDict_SetItemString(scope, "sprite", m_sprite->getEmbed());
        m_ready = BenchTimed::runSetUp(scope, "class Plain:\n"
                                              "    def setLocalPosition(self, position):\n"
                                              "        self.position = position\n"
                                              "plain = Plain()\n"
                                              "x, y, z = 1.0, 2.0, 3.0\n"
                                              "node.setLocalPosition((x, y, z))\n"
                                              "check(tuple(node.getLocalPosition()) == (1, 2, 3))\n"
                                              "check(tuple(sprite.getLocalImageCenter()) == (50, 25))\n");
    }
    ~World()
    {
        m_world.clearGlobals();
        if (m_sprite != nullptr)
        {
            m_sprite->destroy();
        }
        if (m_node != nullptr)
        {
            m_node->destroy();
        }
        if (m_image != nullptr)
        {
            m_image->decrementReference();
            m_image->destroy();
        }
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready() const { return m_ready; }
    PyObject* globals() const { return m_world.globals(); }

private:
    ScriptNodeMainWorld m_world;
    FactoryDefault<SizedImage> m_images;
    SizedImage* m_image = nullptr;
    Node* m_node = nullptr;
    Sprite* m_sprite = nullptr;
    bool m_ready = false;
};

World& world()
{
    static World made;
    return made;
}

void timeAgainstBaseline(benchmark::State& state, const char* statement, const char* baseline)
{
    if (!world().ready())
    {
        state.SkipWithError("the node API was not registered");
        return;
    }
    BenchTimed::timeAgainst(state, world().globals(), statement, baseline);
}

void BM_SetLocalPositionAgainstAPythonMethod(benchmark::State& state)
{
    timeAgainstBaseline(state, "node.setLocalPosition((x, y, z))", "plain.setLocalPosition((x, y, z))");
}

void BM_LocalImageCenterAgainstTextureUVOffset(benchmark::State& state)
{
    timeAgainstBaseline(state, "sprite.getLocalImageCenter()", "sprite.getTextureUVOffset()");
}
} // namespace

BENCHMARK(BM_SetLocalPositionAgainstAPythonMethod)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalImageCenterAgainstTextureUVOffset)->UseManualTime()->Unit(benchmark::kMillisecond);
