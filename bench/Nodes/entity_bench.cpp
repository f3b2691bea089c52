// A scene of 1 000 entities of one Python class that defines five life-cycle handlers ("onCompile",
// "onPreparation", "onActivate", "onPreparationDeactivate", "onDeactivate", each of them `pass`), made
// through the script service: activating the scene and releasing it again (which deactivates it, so the
// next activation compiles again) raises the five handlers of every entity once, 5 000 calls. The
// baseline calls the same 5 000 bound methods from C with PyObject_CallNoArgs, what a user would write to
// run the handlers without the engine. Both run in turns in one interpreter; the best turn of each gives
// the ratio (counters: ns per handler call of each, and their ratio).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/Entity.h"
#include "Nodes/Scene.h"
#include "Nodes/ScriptNodeBenchWorld.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int Entities = 1000;
constexpr const char* Handlers[] = {"onCompile", "onPreparation", "onActivate", "onPreparationDeactivate",
                                    "onDeactivate"};

// The node, prototype and script services with the script API registered as the application does, and
// the scene of entities with the bound methods of their handlers.
class World
{
public:
    World()
    {
        ServiceProviderInterface* provider = m_world.provider();
        if (!m_world.registered() || !registerEntityClasses(provider))
        {
            return;
        }
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        Py_XDECREF(Sapline::exec("import Ostrel\n"
                                 "class Busy(Ostrel.Entity):\n"
                                 "    def onCompile(self): pass\n"
                                 "    def onPreparation(self): pass\n"
                                 "    def onActivate(self): pass\n"
                                 "    def onPreparationDeactivate(self): pass\n"
                                 "    def onDeactivate(self): pass\n",
                                 globals, globals));
        Sapline::check_error();
        PyObject* busy = PyDict_GetItemString(globals, "Busy");
        m_scene =
            dynamic_cast<Scene*>(m_world.nodes()->createNode(Helper::stringizeString(provider, "Scene")));
        if (busy == nullptr || m_scene == nullptr)
        {
            return;
        }
        const const_string type = Helper::stringizeString(provider, "Entity");
        const const_string prototype = Helper::stringizeString(provider, "Busy");
        for (int index = 0; index != Entities; ++index)
        {
            Entity* entity = m_world.script()->createEntity(type, prototype, busy);
            if (entity == nullptr || !m_scene->addChildren(entity))
            {
                return;
            }
            for (const char* handler : Handlers)
            {
                m_methods.push_back(PyObject_GetAttrString(entity->getEmbed(), handler));
            }
        }
        m_ready = std::find(m_methods.begin(), m_methods.end(), nullptr) == m_methods.end();
    }
    ~World()
    {
        for (PyObject* method : m_methods)
        {
            Py_XDECREF(method);
        }
        if (m_scene != nullptr)
        {
            m_scene->destroy();
        }
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready() const { return m_ready; }
    Scene* scene() const { return m_scene; }
    const std::vector<PyObject*>& methods() const { return m_methods; }

private:
    ScriptNodeWorld m_world;
    bool m_ready = false;
    Scene* m_scene = nullptr;
    std::vector<PyObject*> m_methods;
};

void BM_SceneOfEntitiesAgainstTheirHandlersCalledFromC(benchmark::State& state)
{
    static World world;
    if (!world.ready())
    {
        state.SkipWithError("the scene of entities was not made");
        return;
    }
    Scene* scene = world.scene();
    const std::vector<PyObject*>& methods = world.methods();
    constexpr int Turns = 20;
    TurnBests bests;
    bool activated = true;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                activated = scene->activate() && activated;
                scene->release();
            },
            [&]
            {
                for (PyObject* method : methods)
                {
                    Py_XDECREF(PyObject_CallNoArgs(method));
                }
            });
    }
    if (!activated)
    {
        state.SkipWithError("the scene did not activate");
        return;
    }
    const double calls = static_cast<double>(methods.size());
    state.SetItemsProcessed(state.iterations() * Turns * static_cast<int64_t>(methods.size()));
    bests.report(state, "ns", 1e9 / calls);
}
} // namespace

BENCHMARK(BM_SceneOfEntitiesAgainstTheirHandlersCalledFromC)->UseManualTime()->Unit(benchmark::kMillisecond);
