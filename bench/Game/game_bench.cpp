// The game's mouse-move input through a personality handler that answers False: 1 000 000 calls of
// `Game::handleMouseMove` with the handler bound on the game's event table, against
// `PyObject_CallFunction` of the same function with the same format "(Iffi)" and values, the call a user
// would write. The game has no player here (its answer after the handler is false), so the figure is the
// game's dispatch over the handler. Both run in turns in one interpreter, started by the script service;
// the best turn of each gives the ratio (counters: ns per call of each, and their ratio).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/Game.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEngine.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

using namespace Ostrel;
using Ostrel::Bench::timeInTurns;
using Ostrel::Bench::TurnBests;

namespace
{
// The script service and the game on a provider of their own, the handler bound from `__main__`.
class World
{
public:
    World()
    {
        createServiceProvider(&m_provider);
        createScriptEngine(&m_script);
        m_provider->registerService("ScriptService", m_script);
        GameServiceInterface* game = nullptr;
        createGame(&game);
        m_game = static_cast<Game*>(game);
        m_game->setServiceProvider(m_provider);
        if (!m_script->initialize())
        {
            return;
        }
        PyObject* main = PyImport_AddModule("__main__");
        PyObject* globals = PyModule_GetDict(main);
        Py_XDECREF(Sapline::exec("def onHandleMouseMove(touch, dx, dy, wheel):\n"
                                 "    return False\n",
                                 globals, globals));
        Sapline::check_error();
        m_handler = PyDict_GetItemString(globals, "onHandleMouseMove");
        m_game->registerEvent(EVENT_MOUSE_MOVE, "onHandleMouseMove", main);
    }
    ~World()
    {
        destroyGame(m_game);
        m_script->finalize();
        m_provider->unregisterService("ScriptService");
        destroyScriptEngine(m_script);
        destroyServiceProvider(m_provider);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready() const { return m_handler != nullptr && m_game->hasEvent(EVENT_MOUSE_MOVE); }
    Game* game() const { return m_game; }
    PyObject* handler() const { return m_handler; }

private:
    ServiceProviderInterface* m_provider = nullptr;
    ScriptServiceInterface* m_script = nullptr;
    Game* m_game = nullptr;
    PyObject* m_handler = nullptr;
};

void BM_GameMouseMoveAgainstCallFunction(benchmark::State& state)
{
    static World world;
    if (!world.ready())
    {
        state.SkipWithError("interpreter did not start");
        return;
    }
    Game* game = world.game();
    PyObject* handler = world.handler();
    const gx::vec2f point(10.f, 20.f);
    constexpr int Turns = 10;
    constexpr int Count = 100000;
    TurnBests bests;
    bool consumed = false;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                for (int i = 0; i != Count; ++i)
                {
                    consumed |= game->handleMouseMove(0, point, 1.5f, -2.f, 0);
                }
            },
            [&]
            {
                for (int i = 0; i != Count; ++i)
                {
                    PyObject* answer = PyObject_CallFunction(handler, "(Iffi)", 0u, 1.5, -2.0, 0);
                    consumed |= answer != nullptr && PyObject_IsTrue(answer) == 1;
                    Py_XDECREF(answer);
                }
            });
    }
    benchmark::DoNotOptimize(consumed);
    state.SetItemsProcessed(state.iterations() * Turns * Count);
    bests.report(state, "ns", 1e9 / Count);
}
} // namespace

BENCHMARK(BM_GameMouseMoveAgainstCallFunction)->UseManualTime()->Unit(benchmark::kMillisecond);
