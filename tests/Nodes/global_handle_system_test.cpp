// The player's global handle system with handlers that record what reaches them and add or remove
// handlers while they are called.

#include "Nodes/GlobalHandleSystem.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Drives the global handle system with handlers that write each call into a shared journal, then
// compares the journal with the expected lines. A handler can also carry a one-time action that
// adds or removes handlers in the middle of a dispatch. The cases show two timings: added mouse
// handlers wait for the next update, while added key handlers are called from the next dispatch
// on. Removal takes effect at once for both kinds.
class RecordingHandler final : public GlobalMouseHandler, public GlobalKeyHandler
{
public:
    // The journal is held by reference and must outlive the handler; sharing it is what records
    // the order of calls between handlers.
    RecordingHandler(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal)
    {
    }

    // Run once, at the next call, after it is written.
    std::function<void()> onMouse;
    // Kept apart from the mouse action, so one handler can make a different change in each kind of
    // dispatch.
    std::function<void()> onKey;

    // Answering true does not end a dispatch: the cases expect B and C to be called after A, and
    // the other way round.
    bool handleGlobalMouseButtonEvent(unsigned int touchId, const gx::vec2f&, unsigned int button,
                                      bool isDown) override
    {
        note("button " + std::to_string(touchId) + " " + std::to_string(button) + (isDown ? " down" : " up"));
        return true;
    }
    bool handleGlobalMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        note("begin");
        return true;
    }
    bool handleGlobalMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        note("end");
        return true;
    }
    // The horizontal step is cut to a whole number, so 3.f is written as "3"; the vertical one is
    // not recorded.
    bool handleGlobalMouseMove(unsigned int, const gx::vec2f&, float dx, float, int wheel) override
    {
        note("move " + std::to_string(static_cast<int>(dx)) + " " + std::to_string(wheel));
        return true;
    }
    bool handleGlobalKeyEvent(const gx::vec2f&, unsigned int key, unsigned int, bool) override
    {
        // Written here and not through `note`, which would run the mouse action.
        m_journal.push_back(m_name + " key " + std::to_string(key));
        run(onKey);
        return true;
    }

private:
    void note(const std::string& what)
    {
        // The line is written before the action runs, so anything the action causes appears after
        // it in the journal.
        m_journal.push_back(m_name + " " + what);
        run(onMouse);
    }
    static void run(std::function<void()>& action)
    {
        if (action)
        {
            // The action is moved out and the member emptied before the call, so an action that
            // dispatches again does not run itself twice, and it may set a new one. The explicit
            // null is needed because a moved-from std::function has an unspecified state.
            std::function<void()> once = std::move(action);
            action = nullptr;
            once();
        }
    }

    std::string m_name;
    std::vector<std::string>& m_journal;
};

// A fresh system with its handlers for one case. The kernel is declared before the system, which
// takes its provider, and the journal before the handlers that refer to it.
struct Handlers
{
    TestKernel kernel;
    GlobalHandleSystem system{kernel.provider()};
    std::vector<std::string> journal;
    // A deque, because emplace_back leaves existing elements where they are; the system keeps
    // their addresses while further handlers are made, even during a dispatch.
    std::deque<RecordingHandler> made;

    RecordingHandler& handler(const char* name) { return made.emplace_back(name, journal); }
    uint32_t mouse(RecordingHandler& handler) { return system.addGlobalMouseEventable(&handler); }
    uint32_t key(RecordingHandler& handler) { return system.addGlobalKeyEventable(&handler); }
    void press() { system.handleGlobalMouseButtonEvent(0, gx::vec2f(1.f, 2.f), 0, true); }
    void pressKey(unsigned int code) { system.handleGlobalKeyEvent(gx::vec2f(1.f, 2.f), code, 0, true); }
};
} // namespace

TEST(GlobalHandleSystem, OrderAndChangesInsideADispatch)
{
    struct Case
    {
        const char* name;
        std::function<void(Handlers&)> run;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"the mouse handlers of one frame come before older ones, in their own order",
         [](Handlers& h)
         {
             h.mouse(h.handler("A"));
             h.system.update();
             h.mouse(h.handler("B"));
             h.mouse(h.handler("C"));
             // Hears A alone, since B and C still wait. The update then puts them in front as a
             // group, giving B, C, A for the second press.
             h.press();
             h.system.update();
             h.press();
         },
         {"A button 0 0 down", "B button 0 0 down", "C button 0 0 down", "A button 0 0 down"}},
        {"every mouse operation reaches every handler",
         [](Handlers& h)
         {
             h.mouse(h.handler("A"));
             h.system.update();
             h.system.handleGlobalMouseButtonEventBegin(0, gx::vec2f(), 1, true);
             h.system.handleGlobalMouseButtonEvent(2, gx::vec2f(), 1, false);
             h.system.handleGlobalMouseButtonEventEnd(0, gx::vec2f(), 1, false);
             h.system.handleGlobalMouseMove(0, gx::vec2f(), 3.f, 4.f, -1);
         },
         {"A begin", "A button 2 1 up", "A end", "A move 3 -1"}},
        {"a mouse handler added in a dispatch is first called after the next update",
         [](Handlers& h)
         {
             RecordingHandler& a = h.handler("A");
             h.mouse(a);
             h.system.update();
             // B is added during the first press, yet the second press still hears A alone; after
             // the update B comes first.
             a.onMouse = [&h] { h.mouse(h.handler("B")); };
             h.press();
             h.press();
             h.system.update();
             h.press();
         },
         {"A button 0 0 down", "A button 0 0 down", "B button 0 0 down", "A button 0 0 down"}},
        {"key handlers added in a key dispatch are called from the next dispatch on",
         [](Handlers& h)
         {
             RecordingHandler& a = h.handler("A");
             h.key(a);
             // Key handlers need no update and keep the order of adding, so A comes before Z.
             h.key(h.handler("Z"));
             // Enough of them that the entries move to new storage under the walk.
             a.onKey = [&h]
             {
                 h.key(h.handler("B"));
                 for (int index = 0; index != 64; ++index)
                 {
                     h.key(h.handler("C"));
                 }
             };
             h.pressKey(7);
             h.journal.push_back("--");
             h.pressKey(8);
             // The second dispatch writes A, Z, B and 64 lines of C, making 70 lines with the
             // three before it. Cutting to six keeps everything up to B.
             h.journal.resize(6);
         },
         {"A key 7", "Z key 7", "--", "A key 8", "Z key 8", "B key 8"}},
        {"a handler removed in a dispatch is not called after its removal",
         [](Handlers& h)
         {
             RecordingHandler& a = h.handler("A");
             RecordingHandler& b = h.handler("B");
             const uint32_t idB = h.mouse(b);
             h.system.update();
             // Added after B was taken over, so A goes in front of it. The key handlers below keep
             // the order B, A, C.
             h.mouse(a);
             h.system.update();
             h.key(b);
             h.key(a);
             const uint32_t keyC = h.key(h.handler("C"));
             // A stands before B among the mouse handlers and before C among the key handlers.
             a.onMouse = [&h, idB] { EXPECT_NE(h.system.removeGlobalMouseEventable(idB), nullptr); };
             a.onKey = [&h, keyC] { EXPECT_NE(h.system.removeGlobalKeyEventable(keyC), nullptr); };
             h.press();
             // B's mouse entry is gone but its key entry remains, so it is still heard here; A
             // then removes C before its turn.
             h.pressKey(1);
             h.pressKey(2);
             h.system.update();
             h.press();
         },
         {"A button 0 0 down", "B key 1", "A key 1", "B key 2", "A key 2", "A button 0 0 down"}},
        {"a mouse handler removed before the update that would add it is never called",
         [](Handlers& h)
         {
             RecordingHandler& a = h.handler("A");
             // The removal finds the handler among those still waiting and gives it back.
             EXPECT_EQ(h.system.removeGlobalMouseEventable(h.mouse(a)), &a);
             h.system.update();
             h.press();
             // Removing a waiting handler must not count as an unknown id, so "quiet" is the sole
             // line expected.
             h.journal.push_back(h.kernel.logger().contains("not found") ? "logged" : "quiet");
         },
         {"quiet"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Handlers handlers;
        c.run(handlers);
        EXPECT_EQ(handlers.journal, c.heard);
    }
}

TEST(GlobalHandleSystem, IdsAreSharedAndUnknownOnesAreLoggedAndChangeNothing)
{
    Handlers h;
    RecordingHandler& a = h.handler("A");
    // One counter serves both kinds, and the same handler may be registered twice: mouse 1, key 2,
    // mouse 3.
    EXPECT_EQ(h.mouse(a), 1u);
    EXPECT_EQ(h.key(a), 2u);
    EXPECT_EQ(h.mouse(a), 3u);
    h.system.update();

    h.kernel.logger().clear();
    EXPECT_EQ(h.system.removeGlobalMouseEventable(99), nullptr);
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::removeGlobalMouseEventable not found 99"))
        << h.kernel.logger().text();
    // A key id is no mouse id, and a removed id is not registered any more.
    EXPECT_EQ(h.system.removeGlobalMouseEventable(2), nullptr);
    EXPECT_EQ(h.system.removeGlobalMouseEventable(1), &a);
    EXPECT_EQ(h.system.removeGlobalMouseEventable(1), nullptr);
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::removeGlobalMouseEventable not found 1"));
    // Id 3 belongs to a mouse entry, so the key removal fails and leaves that entry in place.
    EXPECT_EQ(h.system.removeGlobalKeyEventable(3), nullptr);
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::removeGlobalKeyEventable not found 3"));
    EXPECT_EQ(h.system.removeGlobalKeyEventable(2), &a);

    // No handler is refused: no id, nothing that a dispatch would call.
    EXPECT_EQ(h.system.addGlobalMouseEventable(nullptr), 0u);
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::addGlobalMouseEventable no handler"));
    EXPECT_EQ(h.system.addGlobalKeyEventable(nullptr), 0u);
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::addGlobalKeyEventable no handler"));

    // The mouse handler left still hears every press.
    h.press();
    h.system.update();
    h.press();
    h.pressKey(5);
    // One line for each press, as id 3 is the one mouse entry left, and nothing for the key.
    EXPECT_EQ(h.journal, (std::vector<std::string>{"A button 0 0 down", "A button 0 0 down"}));
}

TEST(GlobalHandleSystem, ClearReportsWhatIsLeftAndTheHandlersKeepReceiving)
{
    Handlers h;
    h.system.clear();
    EXPECT_TRUE(h.kernel.logger().lines().empty()) << h.kernel.logger().text();

    RecordingHandler& a = h.handler("A");
    h.mouse(a);
    h.key(a);
    h.system.update();
    // Clear reports the leftovers but does not drop them, as the presses below show.
    h.system.clear();
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::clear global mouse handlers is not empty"));
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::clear global key handlers is not empty"));
    h.press();
    h.pressKey(9);
    EXPECT_EQ(h.journal, (std::vector<std::string>{"A button 0 0 down", "A key 9"}));

    // Only the kind that is left is reported.
    h.kernel.logger().clear();
    // The key handler has id 2 because the mouse handler took 1.
    EXPECT_EQ(h.system.removeGlobalKeyEventable(2), &a);
    h.system.update();
    h.system.clear();
    EXPECT_TRUE(h.kernel.logger().contains("GlobalHandleSystem::clear global mouse handlers is not empty"));
    EXPECT_FALSE(h.kernel.logger().contains("global key handlers"));
}
} // namespace Ostrel::Tests
