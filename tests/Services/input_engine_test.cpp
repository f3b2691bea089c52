/*
 * Tests the input engine, which queues raw events and hands them out on update. The push calls
 * only store an event; update drains the queue in order, changes the key, button and cursor state,
 * and calls the application's handlers, which the test application records as text. A second path
 * starts with the resolution notice: the engine then takes the application's viewports and
 * converts window points to content points with them. Tests therefore set the viewports, raise the
 * notice, and then look at a converted event.
 */
#include "Services/InputServiceInterface.h"
#include "Kernel/Core/Notification.h"
#include "Services/InputTestApplication.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Ostrel;
using Ostrel::Tests::InputTestApplication;

namespace
{
// Fixture with an initialised engine, a real notification service and an application that records
// its handler calls as strings. The tests steer the engine through the application's viewports and
// its onCall hook.
class InputEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createNotificationService(&m_notifications));
        // The services are registered before the engine is initialised, because initialize makes
        // it follow the resolution notice.
        m_kernel.provider()->registerService("NotificationService", m_notifications);
        m_kernel.provider()->registerService("ApplicationService", &m_application);
        ASSERT_FALSE(createInputEngine(nullptr));
        ASSERT_TRUE(createInputEngine(&m_input));
        m_input->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_input->initialize());
    }

    void TearDown() override
    {
        // The engine lets go of the notice first, while the notification service still exists.
        m_input->finalize();
        destroyInputEngine(m_input);
        m_kernel.provider()->unregisterService("ApplicationService");
        m_kernel.provider()->unregisterService("NotificationService");
        destroyNotificationService(m_notifications);
    }

    // What the platform raises after a change of window mode or resolution.
    void changeResolution()
    {
        // The tests set the application's viewports before calling this; the expected conversions
        // follow from those viewports.
        VisitorObserverCall2<bool, Resolution> visitor(false, Resolution(960, 600));
        m_notifications->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
    }

    // The content point the application gets for a window point, through a queued button press.
    std::string converted(float x, float y)
    {
        // Clearing first means the last recorded call can only belong to this press.
        m_application.calls.clear();
        // The button is not released between calls. That is no obstacle, since a repeated button
        // press is reported each time, unlike a held key.
        m_input->pushMouseButtonEvent(0, gx::vec2f(x, y), 0, true);
        m_input->update();
        // The point is the part after the last space: "button 0 0 down (80,0)" gives "(80,0)". If
        // no handler was called, the answer is empty.
        return m_application.calls.empty()
                   ? std::string()
                   : m_application.calls.back().substr(m_application.calls.back().rfind(' ') + 1);
    }

    Tests::TestKernel m_kernel;
    NotificationServiceInterface* m_notifications = nullptr;
    InputTestApplication m_application;
    InputServiceInterface* m_input = nullptr;
};

using Push = std::function<void(InputServiceInterface*)>;

// Key events of the table use the fixed point (1,2), so a frame that ends with an accepted key
// leaves the cursor there. The character comes last here but before the down flag in pushKeyEvent.
Push key(unsigned code, bool down, unsigned character = 0)
{
    // Captured by value, because the function is stored in the table and runs after this call has
    // returned.
    return [=](InputServiceInterface* input) { input->pushKeyEvent(gx::vec2f(1, 2), code, character, down); };
}
// Button events use the point (3,4), different from the keys' (1,2), so the final cursor tells
// which kind of event came last.
Push button(unsigned which, bool down)
{
    return [=](InputServiceInterface* input)
    { input->pushMouseButtonEvent(0, gx::vec2f(3, 4), which, down); };
}
// The first argument is 1 here, where the other helpers pass 0, so the recorded call shows that it
// is passed on.
Push move(float x, float y, float dx, float dy, int wheel)
{
    return [=](InputServiceInterface* input)
    { input->pushMouseMoveEvent(1, gx::vec2f(x, y), dx, dy, wheel); };
}
Push position(float x, float y)
{
    return [=](InputServiceInterface* input) { input->pushMousePositionEvent(0, gx::vec2f(x, y)); };
}
Push enter(float x, float y)
{
    return [=](InputServiceInterface* input) { input->pushMouseEnterEvent(0, gx::vec2f(x, y)); };
}
Push leave(float x, float y)
{
    return [=](InputServiceInterface* input) { input->pushMouseLeaveEvent(0, gx::vec2f(x, y)); };
}

// One row of the queue test: events grouped by frame, the handler calls expected over all its
// frames together, and the final cursor.
struct QueueCase
{
    const char* name;
    std::vector<std::vector<Push>> frames; // the events queued before each update
    std::vector<std::string> calls;
    std::string cursor; // the cursor after the last update
};
} // namespace

TEST_F(InputEngineTest, QueuedEventsReachTheApplicationAsTheirHandlerCalls)
{
    // In the first row a key goes down three times over two frames but is reported once, and its
    // up call carries the character 0 because the helper defaults to it. In the last row the
    // refused events leave no trace, while 255, the highest valid code, gets through.
    const QueueCase cases[] = {
        {"a held key gives one down and one up",
         {{key(65, true, 97), key(65, true, 97)}, {key(65, true, 97)}, {key(65, false)}},
         {"key 65 97 down (1,2)", "key 65 0 up (1,2)"},
         "(1,2)"},
        {"down and up in one frame give two calls in order",
         {{key(32, true), key(32, false)}},
         {"key 32 0 down (1,2)", "key 32 0 up (1,2)"},
         "(1,2)"},
        {"a key-up without a down gives nothing", {{key(70, false)}, {key(70, false)}}, {}, "(0,0)"},
        {"mixed kinds keep their queued order",
         {{button(0, true), move(10, 20, 1.5f, -2, 0), key(13, true), enter(5, 6), position(7, 8),
           leave(9, 10), move(11, 12, 0, 0, -3), button(0, false), key(13, false)}},
         {"button 0 0 down (3,4)", "move 1 (10,20) (1.5,-2) 0", "key 13 0 down (1,2)", "enter (5,6)", "leave",
          "move 1 (11,12) (0,0) -3", "button 0 0 up (3,4)", "key 13 0 up (1,2)"},
         "(1,2)"},
        {"a position event moves the cursor and calls nothing", {{position(40, 50)}}, {}, "(40,50)"},
        {"every button is told, down or up",
         {{button(2, true), button(1, true), button(2, false)}},
         {"button 0 2 down (3,4)", "button 0 1 down (3,4)", "button 0 2 up (3,4)"},
         "(3,4)"},
        {"key codes from 256 and buttons above 2 are refused",
         {{key(256, true), key(0xFFFFFFFFu, true), button(3, true), button(1000, false), key(255, true)}},
         {"key 255 0 down (1,2)"},
         "(1,2)"},
    };
    for (const QueueCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each row gets an engine of its own, so held keys and the cursor start fresh. The
        // application and the logger are shared with the fixture, hence the clearing of the calls
        // below.
        InputServiceInterface* input = nullptr;
        ASSERT_TRUE(createInputEngine(&input));
        input->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(input->initialize());
        m_application.calls.clear();
        for (const std::vector<Push>& frame : test.frames)
        {
            for (const Push& push : frame)
            {
                push(input);
            }
            // One update for each inner list, so state held over from one frame to the next is
            // part of what a row tests.
            input->update();
        }
        EXPECT_EQ(m_application.calls, test.calls);
        EXPECT_EQ(InputTestApplication::text(input->getCursorPosition()), test.cursor);
        input->finalize();
        destroyInputEngine(input);
    }
    // Counted over the whole table: codes 256 and 0xFFFFFFFF give two lines, buttons 3 and 1000
    // the other two.
    EXPECT_EQ(m_kernel.logger().countContaining("InputEngine::pushKeyEvent invalid key code"), 2u);
    EXPECT_EQ(m_kernel.logger().countContaining("InputEngine::pushMouseButtonEvent invalid button"), 2u);
}

TEST_F(InputEngineTest, KeyAndButtonStateFollowTheDrainedEvents)
{
    m_input->pushKeyEvent(gx::vec2f(), 65, 0, true);
    m_input->pushMouseButtonEvent(0, gx::vec2f(), 1, true);
    EXPECT_FALSE(m_input->isKeyDown(65)) << "state changes only when the queue drains";
    EXPECT_FALSE(m_input->isAnyMouseButtonDown());
    m_input->update();
    EXPECT_TRUE(m_input->isKeyDown(65));
    EXPECT_TRUE(m_input->isMouseButtonDown(1));
    EXPECT_FALSE(m_input->isMouseButtonDown(0));
    EXPECT_TRUE(m_input->isAnyMouseButtonDown());
    // This update has an empty queue.
    m_input->update();
    EXPECT_TRUE(m_input->isKeyDown(65)) << "state survives a frame without events";

    // The key is already down, so this press changes nothing; the release queued after it decides
    // the state once the queue has drained.
    m_input->pushKeyEvent(gx::vec2f(), 65, 0, true);
    m_input->pushKeyEvent(gx::vec2f(), 65, 0, false);
    m_input->pushMouseButtonEvent(0, gx::vec2f(), 1, false);
    m_input->update();
    EXPECT_FALSE(m_input->isKeyDown(65));
    EXPECT_FALSE(m_input->isAnyMouseButtonDown());

    // Out of the tables: refused with a line, never read.
    m_kernel.logger().clear();
    // Valid codes run from 0 to 255 and valid buttons from 0 to 2, so 256 and 3 are the first
    // values outside.
    EXPECT_FALSE(m_input->isKeyDown(256));
    EXPECT_FALSE(m_input->isKeyDown(100000));
    EXPECT_FALSE(m_input->isMouseButtonDown(3));
    EXPECT_TRUE(m_kernel.logger().contains("InputEngine::isKeyDown invalid key code 100000"));
    EXPECT_TRUE(m_kernel.logger().contains("InputEngine::isMouseButtonDown invalid button 3"));
}

// Either of two key codes sets a modifier: 162 or 163 for control, 160 or 161 for shift, 164 or
// 165 for alt. Each code is pressed alone, so a mix-up between modifiers would show.
TEST_F(InputEngineTest, ModifiersAnswerForBothOfTheirKeys)
{
    struct Case
    {
        unsigned code;
        bool control, shift, alt;
    };
    const Case cases[] = {
        {162, true, false, false}, {163, true, false, false}, {160, false, true, false},
        {161, false, true, false}, {164, false, false, true}, {165, false, false, true},
        {17, false, false, false}, // the generic control key is not one of the two
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.code);
        m_input->pushKeyEvent(gx::vec2f(), test.code, 0, true);
        m_input->update();
        EXPECT_EQ(m_input->isModifierDown(KM_CTRL), test.control);
        EXPECT_EQ(m_input->isModifierDown(KM_SHIFT), test.shift);
        EXPECT_EQ(m_input->isModifierDown(KM_ALT), test.alt);
        // Values that name no modifier answer false even while a modifier key is held.
        EXPECT_FALSE(m_input->isModifierDown(3));
        EXPECT_FALSE(m_input->isModifierDown(0xFFFFFFFFu));
        // Released again so that the next row starts with no key down; the check below confirms
        // it.
        m_input->pushKeyEvent(gx::vec2f(), test.code, 0, false);
        m_input->update();
        EXPECT_FALSE(m_input->isModifierDown(KM_CTRL) || m_input->isModifierDown(KM_SHIFT) ||
                     m_input->isModifierDown(KM_ALT));
    }
}

TEST_F(InputEngineTest, WindowPointsBecomeContentPointsAfterAResolutionChange)
{
    // Until the first change: the identity, and only the origin is inside the content.
    EXPECT_EQ(converted(80, 0), "(80,0)");
    EXPECT_TRUE(m_input->validCursorPosition(gx::vec2f(0, 0)));
    EXPECT_FALSE(m_input->validCursorPosition(gx::vec2f(1, 0)));

    // The viewports are given by their corners, so the window area runs from x = 80 to 880 and is
    // 800 wide. For the window point (480,300), x is (480 - 80) / 800 = 0.5 of the way, giving 512
    // of 1024, and y is 300 / 600 = 0.5, giving 384 of 768.
    m_application.renderViewport = Viewport(80.f, 0.f, 880.f, 600.f);
    m_application.gameViewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    changeResolution();
    EXPECT_EQ(converted(80, 0), "(0,0)");
    EXPECT_EQ(converted(880, 600), "(1024,768)");
    EXPECT_EQ(converted(480, 300), "(512,384)");

    struct Inverse
    {
        gx::vec2f content;
        gx::vec2f window;
    };
    // The way back uses the same numbers: content x 512 is half of 1024, and half of 800 plus the
    // offset 80 is 480.
    for (const Inverse& test :
         {Inverse{{0, 0}, {80, 0}}, Inverse{{1024, 768}, {880, 600}}, Inverse{{512, 384}, {480, 300}}})
    {
        gx::vec2f window = m_input->calcCursorPosition(test.content);
        EXPECT_FLOAT_EQ(window.x, test.window.x);
        EXPECT_FLOAT_EQ(window.y, test.window.y);
    }

    // The cursor set from a window point is kept in content coordinates.
    m_input->setCursorPosition(gx::vec2f(880, 600));
    // The window point (880,600) is the far corner of the render viewport, so it becomes the far
    // corner of the content.
    EXPECT_EQ(InputTestApplication::text(m_input->getCursorPosition()), "(1024,768)");

    // The bounds of the content resolution are inside.
    struct Valid
    {
        gx::vec2f point;
        bool valid;
    };
    // Both ends of the range count as inside, so 1024 passes and 1024.001 does not. The conversion
    // can yield exactly 1024 at the far edge, as above, and that point must still be valid.
    for (const Valid& test :
         {Valid{{0, 0}, true}, Valid{{1024, 768}, true}, Valid{{1024, 0}, true}, Valid{{0, 768}, true},
          Valid{{1024.001f, 0}, false}, Valid{{0, 768.001f}, false}, Valid{{-0.001f, 10}, false},
          Valid{{10, -0.001f}, false}})
    {
        EXPECT_EQ(m_input->validCursorPosition(test.point), test.valid)
            << InputTestApplication::text(test.point);
    }

    // An offset game viewport (an aspect viewport of the settings) moves the content origin.
    m_application.gameViewport = Viewport(64.f, 0.f, 960.f, 768.f);
    // New viewports take effect with the notice. The content area is now 960 - 64 = 896 wide, so
    // the window's left edge at 80 maps to 64 and its right edge at 880 to 64 + 896 = 960.
    changeResolution();
    EXPECT_EQ(converted(80, 0), "(64,0)");
    EXPECT_EQ(converted(880, 600), "(960,768)");
}

TEST_F(InputEngineTest, AMinimisedWindowKeepsTheConversionInPlace)
{
    m_application.renderViewport = Viewport(80.f, 0.f, 880.f, 600.f);
    // Sets up a usable conversion first, so there is something to keep when the empty viewports
    // arrive.
    changeResolution();
    // Empty in both directions, in width alone and in height alone. Scaling by such a size would
    // divide by zero, so the engine has to stay with the last usable viewport.
    for (const Viewport& empty :
         {Viewport(0.f, 0.f, 0.f, 0.f), Viewport(80.f, 0.f, 80.f, 600.f), Viewport(80.f, 0.f, 880.f, 0.f)})
    {
        m_application.renderViewport = empty;
        changeResolution();
        EXPECT_EQ(converted(880, 600), "(1024,768)");
        // The way back to window points must survive the empty viewport too.
        gx::vec2f window = m_input->calcCursorPosition(gx::vec2f(1024, 768));
        EXPECT_FLOAT_EQ(window.x, 880.f);
        EXPECT_FLOAT_EQ(window.y, 600.f);
    }
    // The window comes back with a new size.
    m_application.renderViewport = Viewport(0.f, 0.f, 512.f, 384.f);
    changeResolution();
    // The window is now half the content size, so both coordinates double. The old conversion was
    // kept only until a usable viewport came.
    EXPECT_EQ(converted(512, 384), "(1024,768)");
}

TEST_F(InputEngineTest, FinalizeStopsFollowingResolutionChanges)
{
    // After this the notice below goes unheard, so window points still pass unchanged: with the
    // new viewport, 80 would have become 0.
    m_input->finalize();
    m_application.renderViewport = Viewport(80.f, 0.f, 880.f, 600.f);
    changeResolution();
    EXPECT_EQ(converted(80, 0), "(80,0)");
    // Following starts again with initialize, and the engine is back in the state TearDown expects
    // before its own finalize.
    ASSERT_TRUE(m_input->initialize());
    changeResolution();
    EXPECT_EQ(converted(80, 0), "(0,0)");
}

TEST_F(InputEngineTest, ProvidersAreToldBeforeTheApplicationAndRemovedOneAtATime)
{
    std::vector<std::string> order;
    // Writes to a list shared with the other provider and the application hook, so the order
    // between all of them can be compared in one place.
    struct Provider final : InputMousePositionProvider
    {
        Provider(const char* name_, std::vector<std::string>& order_) : name(name_), order(order_) {}
        void onMousePositionChange(const gx::vec2f& position) override
        {
            order.push_back(name + " " + InputTestApplication::text(position));
        }
        std::string name;
        std::vector<std::string>& order;
    };
    Provider a("a", order);
    Provider b("b", order);
    m_input->addMousePositionProvider(&a);
    m_input->addMousePositionProvider(&b);
    // The same provider may be added twice and is then told twice, in the order of adding.
    m_input->addMousePositionProvider(&a);
    // The application's calls go into the same list, which shows that the providers hear of a move
    // before the application does.
    m_application.onCall = [&](const std::string& call) { order.push_back(call); };

    m_input->pushMouseMoveEvent(0, gx::vec2f(5, 6), 1, 1, 0);
    m_input->update();
    EXPECT_EQ(order, (std::vector<std::string>{"a (5,6)", "b (5,6)", "a (5,6)", "move 0 (5,6) (1,1) 0"}));

    // setCursorPosition tells the providers, not the application.
    order.clear();
    // One removal takes away one entry, the first match: a, b, a becomes b, a, as the next check
    // shows.
    m_input->removeMousePositionProvider(&a);
    m_input->setCursorPosition(gx::vec2f(7, 8));
    EXPECT_EQ(order, (std::vector<std::string>{"b (7,8)", "a (7,8)"}));

    order.clear();
    m_input->removeMousePositionProvider(&a);
    m_input->removeMousePositionProvider(&b);
    // Three removals have matched the three additions so far, so there is nothing to complain
    // about yet; the next one finds no entry and is logged.
    EXPECT_FALSE(m_kernel.logger().contains("not found provider"));
    m_input->removeMousePositionProvider(&a);
    EXPECT_EQ(
        m_kernel.logger().countContaining("InputEngine::removeMousePositionProvider not found provider"), 1u);
    m_input->setCursorPosition(gx::vec2f(9, 9));
    EXPECT_TRUE(order.empty());
    // The hook refers to the local list, which is gone once the test body ends, while the
    // application lives on in the fixture.
    m_application.onCall = nullptr;
}

TEST_F(InputEngineTest, EventsQueuedDuringTheDrainArriveWholeAtTheNextUpdate)
{
    // A script handler that injects events while the drain reads: enough of them that every list must
    // grow, which would move records still being read if they shared the storage.
    int injected = 0;
    m_application.onCall = [&](const std::string& call)
    {
        // Reacts to the button press alone. The injected events are moves, keys and enters, so
        // they do not set off another injection when they are drained.
        if (call.rfind("button 0 0 down", 0) != 0)
        {
            return;
        }
        for (int index = 0; index != 40; ++index)
        {
            m_input->pushMouseMoveEvent(2, gx::vec2f(float(index), 1), 0, 0, index);
            // The codes 100 to 139 are distinct and not yet held, so each press gives a call of
            // its own.
            m_input->pushKeyEvent(gx::vec2f(float(index), 2), 100 + index, 0, true);
            m_input->pushMouseEnterEvent(0, gx::vec2f(float(index), 3));
        }
        ++injected;
        m_input->update(); // a drain asked for inside the drain does nothing
    };
    // The button comes first, so the injection happens while the move and the key behind it are
    // still waiting to be read.
    m_input->pushMouseButtonEvent(0, gx::vec2f(1, 1), 0, true);
    m_input->pushMouseMoveEvent(0, gx::vec2f(2, 2), 0, 0, 0);
    m_input->pushKeyEvent(gx::vec2f(3, 3), 65, 0, true);
    m_input->update();
    EXPECT_EQ(injected, 1);
    // Just the three original events arrive in this drain, undamaged; the injected ones wait,
    // although update was also called from inside the handler.
    EXPECT_EQ(m_application.calls, (std::vector<std::string>{"button 0 0 down (1,1)", "move 0 (2,2) (0,0) 0",
                                                             "key 65 0 down (3,3)"}));

    m_application.calls.clear();
    m_input->update();
    // 40 rounds of three events each. The assertion also keeps the indexing below within the list.
    ASSERT_EQ(m_application.calls.size(), 120u);
    for (int index = 0; index != 40; ++index)
    {
        std::string x = std::to_string(index);
        // The kinds must come out interleaved as they were queued: round 2 fills the calls 6, 7
        // and 8 with its move, key and enter.
        EXPECT_EQ(m_application.calls[3 * index], "move 2 (" + x + ",1) (0,0) " + x);
        EXPECT_EQ(m_application.calls[3 * index + 1],
                  "key " + std::to_string(100 + index) + " 0 down (" + x + ",2)");
        EXPECT_EQ(m_application.calls[3 * index + 2], "enter (" + x + ",3)");
    }

    m_application.calls.clear();
    // A further update finds nothing, so the injected events were handed out once.
    m_input->update();
    EXPECT_TRUE(m_application.calls.empty());
    // The hook captures a local counter by reference, so it is removed before the test body ends.
    m_application.onCall = nullptr;
}

TEST_F(InputEngineTest, WithoutAnApplicationTheQueueStillDrains)
{
    // The key state and the cursor must follow the events even when there is no application to
    // call.
    m_kernel.provider()->unregisterService("ApplicationService");
    m_input->pushKeyEvent(gx::vec2f(4, 4), 65, 0, true);
    m_input->update();
    EXPECT_TRUE(m_input->isKeyDown(65));
    EXPECT_EQ(InputTestApplication::text(m_input->getCursorPosition()), "(4,4)");
    // Registered again before the last update, so a leftover event would now reach it. The empty
    // call list shows that the key event was used up earlier and not kept for later. TearDown also
    // unregisters this service.
    m_kernel.provider()->registerService("ApplicationService", &m_application);
    m_input->update();
    EXPECT_TRUE(m_application.calls.empty());
}
