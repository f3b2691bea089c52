// The input functions against their baselines in one interpreter: 1 000 000 mouse moves dispatched by the
// scene player's global handle system to one script handler added with `addMouseMoveHandler` (called with
// "(Iffi)"), against `PyObject_CallFunction` of the same function with the same format and values, the
// call a user would write; and `getCursorPosition()` against a pure-Python method answering a stored
// tuple. Each pair runs in turns; the best turn of each side gives the ratio.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/Player.h"
#include "Kernel/Core/Notification.h"
#include "Nodes/Arrow.h"
#include "Nodes/GlobalHandleSystemInterface.h"
#include "Nodes/ScriptNodeBenchGlobals.h"
#include "Script/Sapline/TimedStatement.h"
#include "Services/InputServiceInterface.h"
#include "Support/InTurns.h"

#include <benchmark/benchmark.h>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// The script API's world with the real scene player (its global handle system) and the input service,
// and the handler `moved` added to the player's handlers from `__main__`.
class World
{
public:
    World()
    {
        ServiceProviderInterface* provider = m_world.provider();
        if (!m_world.registered() || !createNotificationService(&m_notifications) ||
            !createPlayer(&m_player) || !createInputEngine(&m_input))
        {
            return;
        }
        provider->registerService("NotificationService", m_notifications);
        provider->registerService("PlayerService", m_player);
        provider->registerService("InputService", m_input);
        if (!m_input->initialize())
        {
            return;
        }
        m_arrow =
            dynamic_cast<Arrow*>(m_world.nodes()->createNode(Helper::stringizeString(provider, "Arrow")));
        // The systems are made first; what the player's init needs beyond them does not matter here.
        m_player->init(m_arrow, Resolution(1024, 768), Resolution(1024, 768));
        PyObject* scope = m_world.openGlobals();
        BenchTimed::installTimedLoop(scope);
        m_ready = m_player->getGlobalHandleSystem() != nullptr &&
                  BenchTimed::runSetUp(scope, "import Ostrel\n"
                                              "def moved(touch, dx, dy, wheel):\n"
                                              "    pass\n"
                                              "check(Ostrel.addMouseMoveHandler(moved) != 0)\n"
                                              "class Plain:\n"
                                              "    def __init__(self):\n"
                                              "        self.position = (0.0, 0.0)\n"
                                              "    def getCursorPosition(self):\n"
                                              "        return self.position\n"
                                              "plain = Plain()\n"
                                              "getCursorPosition = Ostrel.getCursorPosition\n"
                                              "check(getCursorPosition().x == 0)\n");
        // The handler takes part from the player's next update.
        m_player->update();
        m_handler = m_ready ? PyDict_GetItemString(scope, "moved") : nullptr;
    }
    ~World()
    {
        ServiceProviderInterface* provider = m_world.provider();
        m_world.clearGlobals();
        if (m_player != nullptr)
        {
            m_player->finalize();
            provider->unregisterService("PlayerService");
            destroyPlayer(m_player);
        }
        if (m_arrow != nullptr)
        {
            m_arrow->destroy();
        }
        if (m_input != nullptr)
        {
            m_input->finalize();
            provider->unregisterService("InputService");
            destroyInputEngine(m_input);
        }
        if (m_notifications != nullptr)
        {
            provider->unregisterService("NotificationService");
            destroyNotificationService(m_notifications);
        }
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ready() const { return m_handler != nullptr; }
    PyObject* globals() const { return m_world.globals(); }
    PyObject* handler() const { return m_handler; }
    GlobalHandleSystemInterface* handlers() const { return m_player->getGlobalHandleSystem(); }

private:
    ScriptNodeMainWorld m_world;
    Player* m_player = nullptr;
    InputServiceInterface* m_input = nullptr;
    NotificationServiceInterface* m_notifications = nullptr;
    Arrow* m_arrow = nullptr;
    PyObject* m_handler = nullptr;
    bool m_ready = false;
};

World& world()
{
    static World made;
    return made;
}

void BM_GlobalMouseMoveHandlerAgainstCallFunction(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the node API or the player was not set up");
        return;
    }
    GlobalHandleSystemInterface* handlers = world().handlers();
    PyObject* handler = world().handler();
    const gx::vec2f point(10.f, 20.f);
    constexpr int Turns = 10;
    constexpr int Count = 100000;
    TurnBests bests;
    bool failed = false;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                for (int i = 0; i != Count; ++i)
                {
                    handlers->handleGlobalMouseMove(0, point, 1.5f, -2.f, 0);
                }
            },
            [&]
            {
                for (int i = 0; i != Count; ++i)
                {
                    PyObject* answer = PyObject_CallFunction(handler, "(Iffi)", 0u, 1.5, -2.0, 0);
                    failed |= answer == nullptr;
                    Py_XDECREF(answer);
                }
            });
    }
    benchmark::DoNotOptimize(failed);
    state.SetItemsProcessed(state.iterations() * Turns * Count);
    bests.report(state, "ns", 1e9 / Count);
}

void BM_GetCursorPositionAgainstAPythonMethod(benchmark::State& state)
{
    if (!world().ready())
    {
        state.SkipWithError("the node API or the player was not set up");
        return;
    }
    BenchTimed::timeAgainst(state, world().globals(), "getCursorPosition()", "plain.getCursorPosition()");
}
} // namespace

BENCHMARK(BM_GlobalMouseMoveHandlerAgainstCallFunction)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetCursorPositionAgainstAPythonMethod)->UseManualTime()->Unit(benchmark::kMillisecond);
