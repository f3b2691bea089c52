// The mouse picker over traps of the tests: a picker adapter over a recording node whose pick is a
// rectangle test and whose handlers are real Python functions bound through `setEventListener`. Each
// frame runs the player's order: the picker's working list emptied and a picking pass at the input
// service's cursor, the node updates that push the traps again, then the input events.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/MousePickerAdapter.h"
#include "Nodes/PickerTestKernel.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// A trap over a node: picked inside its rectangle, active while the node is active and not frozen, its
// handlers in the node's event table and the node's script object passed to them.
class TestTrap final : public MousePickerAdapter
{
public:
    TestTrap(RecordingNode* node, const gx::box2f& area) : m_node(node), m_area(area)
    {
        setServiceProvider(node->getServiceProvider());
    }
    ~TestTrap()
    {
        if (unregisterWhenDestroyed)
        {
            unregTrap();
        }
    }
    TestTrap(const TestTrap&) = delete;
    TestTrap& operator=(const TestTrap&) = delete;

    bool pick(const gx::vec2f& point, Arrow* arrow) override
    {
        // Read, so that a stale arrow would show.
        lastRadius = arrow->getRadius();
        return point.x >= m_area.minimum.x && point.x <= m_area.maximum.x && point.y >= m_area.minimum.y &&
               point.y <= m_area.maximum.y;
    }
    PyObject* getPickerEmbed() override { return m_node->getEmbed(); }
    Eventable* getPickerEventable() override { return m_node; }
    bool isPickerActive() const override { return m_node->isActivate() && !m_node->isFreeze(); }

    RecordingNode* node() const { return m_node; }
    float lastRadius = 0.f;
    bool unregisterWhenDestroyed = true;

private:
    RecordingNode* m_node;
    gx::box2f m_area;
};

// The handlers of one trap as a dictionary: each writes what it heard, with the name of the object it was
// given, and the truth-value handlers answer `take` (`enter` for the enter).
constexpr const char* s_listener = R"(
def listener(enter=True, take=True, without=()):
    def onHandleMouseEnter(obj):
        heard.append('%s enter' % obj.getName())
        return enter
    def onHandleMouseLeave(obj):
        heard.append('%s leave' % obj.getName())
    def onHandleMouseButtonEvent(obj, touch, button, down):
        heard.append('%s button %d %d %s' % (obj.getName(), touch, button, down))
        return take
    def onHandleMouseButtonEventBegin(obj, touch, button, down):
        heard.append('%s begin %d %s' % (obj.getName(), button, down))
    def onHandleMouseButtonEventEnd(obj, touch, button, down):
        heard.append('%s end %d %s' % (obj.getName(), button, down))
    def onHandleKeyEvent(obj, key, character, down):
        heard.append('%s key %d %d %s' % (obj.getName(), key, character, down))
        return take
    def onHandleMouseMove(obj, touch, dx, dy, wheel):
        heard.append('%s move %g %g %d' % (obj.getName(), dx, dy, wheel))
        return take
    return {k: v for k, v in locals().items() if k.startswith('on') and k not in without}
)";

struct TrapSetup
{
    const char* name;
    gx::box2f area;
    // The arguments of `listener`.
    const char* listener;
    bool defaultHandle;
};

const gx::box2f s_low(gx::vec2f(0.f, 0.f), gx::vec2f(100.f, 100.f));
const gx::box2f s_up(gx::vec2f(50.f, 50.f), gx::vec2f(150.f, 150.f));

class Picking : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.run(s_listener)) << kernel.errors();
        arrow = kernel.arrow("arrow");
        kernel.picker().setArrow(arrow);
        root = kernel.node("root");
        ASSERT_TRUE(root->enable());
    }

    void TearDown() override
    {
        dropTraps();
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }

    // The traps leave the picker as hot spots do, at their deactivation, and go with their nodes.
    void dropTraps()
    {
        root->removeAllChild();
        for (TestTrap& made : traps)
        {
            made.node()->destroy();
        }
        traps.clear();
        drain();
    }

    // A trap over a node under the root, registered as a hot spot registers at its activation; its node
    // pushes it at every update. Traps made later are updated later: they lie above.
    TestTrap* trap(const TrapSetup& setup)
    {
        RecordingNode* node = kernel.node(setup.name);
        node->setType(kernel.str("Node"));
        TestTrap* made = &traps.emplace_back(node, setup.area);
        made->setDefaultHandle(setup.defaultHandle);
        node->onUpdate = [made](RecordingNode*) { made->updateTrap(); };
        node->onActivate = [made](RecordingNode*) { made->regTrap(); };
        node->onDeactivate = [made](RecordingNode*) { made->unregTrap(); };
        EXPECT_TRUE(kernel.run(std::string("made = listener(") + setup.listener + ")")) << kernel.errors();
        made->setEventListener(kernel.object("made"));
        EXPECT_TRUE(root->addChildren(node));
        return made;
    }

    void frame(float x, float y)
    {
        kernel.moveCursor(x, y);
        kernel.player().update(kernel.input()->getCursorPosition());
        root->update(0.f, 16.f);
    }

    // Runs one step of a case: a frame, an event to the player (its answer is written), the window's
    // leave or enter, a switch of the picker, or the upper trap frozen.
    void step(const std::string& text)
    {
        std::istringstream in(text);
        std::string op;
        float x = 0.f;
        float y = 0.f;
        in >> op >> x >> y;
        const gx::vec2f point(x, y);
        TestPlayer& player = kernel.player();
        // What the handlers heard comes before the answer.
        auto answer = [this](bool handled)
        {
            drain();
            transcript.push_back(handled ? "= True" : "= False");
        };
        if (op == "frame")
        {
            frame(x, y);
        }
        else if (op == "press")
        {
            answer(player.handleMouseButtonEvent(0, point, 0, true));
        }
        else if (op == "begin")
        {
            answer(player.handleMouseButtonEventBegin(0, point, 0, true));
        }
        else if (op == "end")
        {
            answer(player.handleMouseButtonEventEnd(0, point, 0, false));
        }
        else if (op == "key")
        {
            answer(player.handleKeyEvent(point, 65, 97, true));
        }
        else if (op == "move")
        {
            answer(player.handleMouseMove(0, point, 1.f, 2.f, 0));
        }
        else if (op == "leave")
        {
            kernel.picker().handleMouseLeave();
        }
        else if (op == "enter")
        {
            kernel.picker().handleMouseEnter(point);
        }
        else if (op == "block")
        {
            kernel.picker().setBlock(true);
        }
        else if (op == "handleoff")
        {
            kernel.picker().setHandleValue(false);
        }
        else if (op == "noarrow")
        {
            kernel.picker().setArrow(nullptr);
        }
        else if (op == "freeze")
        {
            traps.back().node()->freeze(true);
        }
        else
        {
            ADD_FAILURE() << "unknown step " << text;
        }
        drain();
    }

    // Moves what the handlers heard into the transcript.
    void drain()
    {
        PyObject* heard = kernel.object("heard");
        const Py_ssize_t count = PyList_Size(heard);
        for (Py_ssize_t index = 0; index != count; ++index)
        {
            transcript.emplace_back(PyUnicode_AsUTF8(PyList_GetItem(heard, index)));
        }
        PyList_SetSlice(heard, 0, count, nullptr);
    }

    PickerTestKernel kernel;
    Arrow* arrow = nullptr;
    RecordingNode* root = nullptr;
    std::deque<TestTrap> traps;
    std::vector<std::string> transcript;
};

// Two overlapping traps: "low" under "up", which its node updates after low's. (75, 75) lies in both,
// (25, 25) in low only, (300, 300) in the window but in neither.
struct Case
{
    const char* name;
    const char* low;
    const char* up;
    bool defaultHandle;
    std::vector<std::string> steps;
    std::vector<std::string> transcript;
};

const Case s_cases[] = {
    {"an upper trap that takes the enter hides the lower one from picking and from events",
     "",
     "",
     false,
     {"frame 75 75", "press 75 75", "key 75 75"},
     {"up enter", "up button 0 0 True", "= True", "up key 65 97 True", "= True"}},
    {"an upper trap that answers False lets the lower one be entered and offered what it does not take",
     "",
     "enter=False, take=False",
     false,
     {"frame 75 75", "press 75 75", "key 75 75"},
     {"up enter", "low enter", "up button 0 0 True", "low button 0 0 True", "= True", "up key 65 97 True",
      "low key 65 97 True", "= True"}},
    {"a picked trap that an upper one comes to hide hears its leave",
     "",
     "",
     false,
     {"frame 25 25", "move 75 75", "move 25 25"},
     {"low enter", "up enter", "low leave", "up move 1 2 0", "= True", "up leave", "low enter",
      "low move 1 2 0", "= True"}},
    {"with block on every picked trap hears its leave at the next picking pass",
     "",
     "enter=False",
     false,
     {"frame 75 75", "block", "frame 75 75", "press 75 75"},
     {"up enter", "low enter", "up leave", "low leave", "= False"}},
    {"a release is offered without re-picking; press and begin re-pick",
     "",
     "",
     false,
     {"frame 75 75", "end 300 300", "frame 300 300", "begin 300 300", "press 75 75"},
     {"up enter", "up end 0 False", "= False", "up leave", "= False", "up enter", "up button 0 0 True",
      "= True"}},
    {"a key re-picks at its point",
     "",
     "",
     false,
     {"frame 75 75", "key 300 300"},
     {"up enter", "up leave", "= False"}},
    {"a picked trap that stops being active is offered nothing and hears its leave at the next pass",
     "",
     "",
     false,
     {"frame 75 75", "freeze", "end 75 75", "press 75 75"},
     {"up enter", "= False", "up leave", "low enter", "low button 0 0 True", "= True"}},
    {"begin and end handlers answer None and the picker reports them not handled",
     "",
     "",
     false,
     {"frame 75 75", "begin 75 75", "end 75 75"},
     {"up enter", "up begin 0 True", "= False", "up end 0 False", "= False"}},
    {"a trap without an enter handler counts as entered with its default handle",
     "",
     "without=('onHandleMouseEnter',)",
     true,
     {"frame 75 75", "press 75 75", "move 25 25"},
     {"up button 0 0 True", "= True", "up leave", "low enter", "low move 1 2 0", "= True"}},
    {"an enter handler that answers None counts as its default handle",
     "",
     "enter=None",
     true,
     {"frame 75 75", "press 75 75"},
     {"up enter", "up button 0 0 True", "= True"}},
    {"a missing truth-value handler answers the default handle",
     "",
     "enter=False, without=('onHandleMouseButtonEvent',)",
     true,
     {"frame 75 75", "press 75 75"},
     {"up enter", "low enter", "= True"}},
    {"without an arrow nothing is entered, and events reach only the traps picked before",
     "",
     "",
     false,
     {"frame 75 75", "noarrow", "move 25 25", "leave", "frame 25 25", "press 25 25"},
     {"up enter", "up move 1 2 0", "= True", "up button 0 0 True", "= True"}},
    {"with no arrow from the start no trap is ever entered",
     "",
     "",
     false,
     {"noarrow", "frame 75 75", "press 75 75", "key 25 25"},
     {"= False", "= False"}},
    {"the window's leave reaches the picked traps from the last to the first, its enter re-picks",
     "",
     "enter=False",
     false,
     {"frame 75 75", "leave", "leave", "enter 75 75"},
     {"up enter", "low enter", "up leave", "low leave", "up enter", "low enter"}},
    {"with the handle value off every trap under the cursor is picked and a taken event answers False",
     "",
     "",
     false,
     {"handleoff", "frame 75 75", "press 75 75", "move 300 300"},
     {"up enter", "low enter", "up button 0 0 True", "= False", "up leave", "low leave", "= False"}},
    {"a point outside the window picks nothing and leaves nothing",
     "",
     "",
     false,
     {"frame 75 75", "move 2000 75", "press 75 75"},
     {"up enter", "up move 1 2 0", "= True", "up button 0 0 True", "= True"}},
};
} // namespace

TEST_F(Picking, CasesOfTwoOverlappingTraps)
{
    for (const Case& c : s_cases)
    {
        SCOPED_TRACE(c.name);
        kernel.picker().setArrow(arrow);
        kernel.picker().setBlock(false);
        kernel.picker().setHandleValue(true);
        kernel.logger().clear();
        trap({"low", s_low, c.low, c.defaultHandle});
        trap({"up", s_up, c.up, c.defaultHandle});
        for (const std::string& text : c.steps)
        {
            step(text);
        }
        EXPECT_EQ(transcript, c.transcript);
        // Only the None answer is logged.
        EXPECT_EQ(kernel.logger().contains("'EVENT_MOUSE_ENTER'") &&
                      kernel.logger().contains("must return 'b', but return 'None'"),
                  std::string(c.up) == "enter=None")
            << kernel.errors();
        dropTraps();
        transcript.clear();
        kernel.picker().beginTrap();
        kernel.picker().clear();
        EXPECT_EQ(kernel.picker().getPickerTrapCount(), 0u);
    }
}

TEST_F(Picking, PickTrapGivesThePickedTrapsLastRegisteredFirstAndDeadStatesCountUntilClear)
{
    // Registered in this order, updated (pushed) in the opposite one: "a" lies above "b".
    TestTrap* b = trap({"b", s_low, "enter=False", false});
    TestTrap* a = trap({"a", s_low, "enter=False", false});
    TestTrap* c = trap({"c", s_up, "", false});
    ASSERT_TRUE(root->addChildren(a->node()));
    frame(25, 25);
    TVectorPickerTraps picked;
    kernel.picker().pickTrap(gx::vec2f(25.f, 25.f), picked);
    EXPECT_EQ(picked, (TVectorPickerTraps{a, b}));
    EXPECT_EQ(transcript, (std::vector<std::string>{}));
    drain();
    EXPECT_EQ(transcript, (std::vector<std::string>{"a enter", "b enter"}));
    EXPECT_EQ(kernel.picker().getPickerTrapCount(), 3u);

    // A picked trap that goes hears its leave; its state is counted until `clear`, and offered nothing.
    transcript.clear();
    root->removeChildren(b->node());
    drain();
    EXPECT_EQ(transcript, (std::vector<std::string>{"b leave"}));
    EXPECT_FALSE(b->isRegistered());
    EXPECT_EQ(kernel.picker().getPickerTrapCount(), 3u);
    picked.clear();
    kernel.picker().pickTrap(gx::vec2f(25.f, 25.f), picked);
    EXPECT_EQ(picked, (TVectorPickerTraps{a}));
    kernel.picker().clear();
    EXPECT_EQ(kernel.picker().getPickerTrapCount(), 2u);
    // The live ones stay where they are.
    transcript.clear();
    step("press 25 25");
    EXPECT_EQ(transcript, (std::vector<std::string>{"a button 0 0 True", "= True"}));
    (void)c;

    // A state the picker does not hold is logged and left alone.
    kernel.logger().clear();
    MousePickerTrapState stranger{a, 99, true, true, false, 0};
    kernel.picker().unregTrap(&stranger);
    EXPECT_TRUE(kernel.logger().contains("MousePickerSystem::unregTrap trap not registered"));
    EXPECT_TRUE(stranger.picked);
}

// Handlers that register, push and remove traps while the picker walks: the walks go on over the entries
// they started with.
TEST_F(Picking, HandlersThatChangeTheTrapsNeverInvalidateAWalk)
{
    struct Churn
    {
        std::function<void()> action;
        int calls = 0;
        void run()
        {
            ++calls;
            action();
        }
    } churn;
    // Registers and pushes enough traps far from the cursor that the vectors move to new storage; the
    // second time it also removes the first trap made.
    const gx::box2f far(gx::vec2f(500.f, 500.f), gx::vec2f(600.f, 600.f));
    churn.action = [this, &churn, far]
    {
        for (int index = 0; index != 64; ++index)
        {
            TestTrap* extra = trap({"extra", far, "", false});
            extra->updateTrap();
        }
        if (churn.calls == 2)
        {
            traps.front().unregTrap();
        }
    };
    Sapline::def_functor("churn", &churn, &Churn::run, nullptr);
    trap({"low", s_low, "", false});
    // The upper trap churns in its enter and in its press, and takes neither.
    ASSERT_TRUE(kernel.run("up = listener()\n"
                           "def enter(obj):\n"
                           "    heard.append('up enter')\n"
                           "    Ostrel.churn()\n"
                           "    return False\n"
                           "def press(obj, touch, button, down):\n"
                           "    heard.append('up press')\n"
                           "    Ostrel.churn()\n"
                           "    return False\n"
                           "up['onHandleMouseEnter'] = enter\n"
                           "up['onHandleMouseButtonEvent'] = press\n"))
        << kernel.errors();
    trap({"up", s_up, "", false})->setEventListener(kernel.object("up"));
    frame(75, 75);
    step("press 75 75");
    EXPECT_EQ(churn.calls, 2);
    // The removed trap hears its leave in the middle of the walk and is not offered the press.
    EXPECT_EQ(transcript,
              (std::vector<std::string>{"up enter", "low enter", "up press", "low leave", "= False"}));
    EXPECT_EQ(kernel.picker().getPickerTrapCount(), 130u);
}

// The upper trap's enter or press handler calls back into the picker or destroys what the picker walks
// with (once) before it answers: every enter is heard once and followed by its leave when the trap goes, a
// trap that went meanwhile hides nothing, and the walk goes on to the traps below.
TEST_F(Picking, HandlersThatCallBackIntoThePickerOrDestroyWhatItWalks)
{
    struct Hook
    {
        std::function<void()> action;
        void run()
        {
            std::function<void()> once = std::move(action);
            action = nullptr;
            if (once)
            {
                once();
            }
        }
    } hook;
    Sapline::def_functor("hook", &hook, &Hook::run, nullptr);
    ASSERT_TRUE(kernel.run("def upListener(answer, where):\n"
                           "    made = listener(enter=answer, take=answer)\n"
                           "    def enter(obj):\n"
                           "        heard.append('up enter')\n"
                           "        if where == 'enter': Ostrel.hook()\n"
                           "        return answer\n"
                           "    def press(obj, touch, button, down):\n"
                           "        heard.append('up press')\n"
                           "        Ostrel.hook()\n"
                           "        return answer\n"
                           "    made['onHandleMouseEnter'] = enter\n"
                           "    if where == 'press': made['onHandleMouseButtonEvent'] = press\n"
                           "    return made\n"))
        << kernel.errors();
    // The upper trap goes as a hot spot goes: deactivated (its leave), its node and adapter destroyed.
    auto destroyUp = [this]
    {
        RecordingNode* node = traps.back().node();
        node->destroy();
        traps.pop_back();
    };
    auto destroyArrow = [this]
    {
        arrow->destroy();
        arrow = nullptr;
    };
    struct Case
    {
        const char* name;
        bool answer;
        // Where the hook is called: "enter" or "press" (a press at the cursor follows the frame).
        const char* where;
        std::function<void()> action;
        std::vector<std::string> heard;
    };
    // What the nested pass picked.
    std::vector<std::string> nested;
    const Case cases[] = {
        // The nested pass finds the upper trap entered (its answer not given yet) and enters the lower one.
        {"an enter handler picks again at the cursor",
         false,
         "enter",
         [this, &nested]
         {
             TVectorPickerTraps picked;
             kernel.picker().pickTrap(gx::vec2f(75.f, 75.f), picked);
             for (MousePickerTrapInterface* found : picked)
             {
                 nested.push_back(static_cast<TestTrap*>(found)->node()->getName().c_str());
             }
         },
         {"up enter", "low enter"}},
        {"an enter handler removes its own trap",
         true,
         "enter",
         [this] { traps.back().unregTrap(); },
         {"up enter", "up leave", "low enter"}},
        {"an enter handler destroys its own trap",
         true,
         "enter",
         destroyUp,
         {"up enter", "up leave", "low enter"}},
        {"an enter handler destroys the arrow", false, "enter", destroyArrow, {"up enter"}},
        {"a press handler destroys its own trap and the arrow",
         false,
         "press",
         [destroyUp, destroyArrow]
         {
             destroyUp();
             destroyArrow();
         },
         {"up enter", "low enter", "up press", "up leave", "low button 0 0 True", "= True"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (arrow == nullptr)
        {
            arrow = kernel.arrow("arrow");
        }
        kernel.picker().setArrow(arrow);
        trap({"low", s_low, "", false});
        ASSERT_TRUE(kernel.run(std::string("up = upListener(") + (c.answer ? "True" : "False") + ", '" +
                               c.where + "')"))
            << kernel.errors();
        trap({"up", s_up, "", false})->setEventListener(kernel.object("up"));
        hook.action = c.action;
        frame(75, 75);
        if (std::string(c.where) == "press")
        {
            step("press 75 75");
        }
        drain();
        EXPECT_EQ(transcript, c.heard);
        dropTraps();
        transcript.clear();
        kernel.picker().clear();
    }
    EXPECT_EQ(nested, (std::vector<std::string>{"up", "low"}));
}

TEST_F(Picking, ADestroyedArrowMeansNoArrow)
{
    trap({"low", s_low, "", false});
    trap({"up", s_up, "", false});
    frame(75, 75);
    arrow->destroy();
    arrow = nullptr;
    // No picking pass runs: the trap picked before keeps its events, the one below is not entered.
    step("move 25 25");
    step("leave");
    EXPECT_EQ(transcript, (std::vector<std::string>{"up enter", "up move 1 2 0", "= True"}));
    EXPECT_EQ(kernel.picker().getArrow(), nullptr);
}

// The player's road for an event: the global handlers first, whatever they answer, then the picker.
TEST_F(Picking, TheGlobalHandlersHearAnEventBeforeThePickerAndWhateverTheTrapsDo)
{
    trap({"up", s_up, "", false});
    RecordingNode* watcher = kernel.node("watcher");
    watcher->setType(kernel.str("Node"));
    kernel.give("watcher", watcher);
    ASSERT_TRUE(kernel.run("def heardGlobal(obj, touch, button, down):\n"
                           "    heard.append('%s global %d %s' % (obj.getName(), button, down))\n"
                           "    return True\n"
                           "watcher.setEventListener(onGlobalHandleMouseButtonEvent=heardGlobal)\n"
                           "watcher.enableGlobalMouseEvent(True)\n"))
        << kernel.errors();
    ASSERT_TRUE(root->addChildren(watcher));
    // The handler takes part from the player's next update.
    step("press 300 300");
    frame(75, 75);
    step("press 75 75");
    step("press 300 300");
    EXPECT_EQ(transcript,
              (std::vector<std::string>{"= False", "watcher global 0 True", "up enter", "up button 0 0 True",
                                        "= True", "watcher global 0 True", "up leave", "= False"}));
    // Without a picker the player answers false, and the global handlers still hear the event.
    transcript.clear();
    kernel.player().setMousePickerSystem(nullptr);
    step("press 75 75");
    kernel.player().setMousePickerSystem(&kernel.picker());
    EXPECT_EQ(transcript, (std::vector<std::string>{"watcher global 0 True", "= False"}));
    root->removeChildren(watcher);
}

// A trap destroyed while it is still registered and picked leaves the picker at once, without a leave (the
// part of it that would answer is gone): the picker calls nothing of it afterwards.
TEST_F(Picking, ATrapDestroyedWhileRegisteredLeavesThePicker)
{
    trap({"low", s_low, "", false});
    TestTrap* up = trap({"up", s_up, "enter=False", false});
    frame(75, 75);
    ASSERT_TRUE(up->isRegistered());
    up->unregisterWhenDestroyed = false;
    RecordingNode* node = up->node();
    node->onUpdate = nullptr;
    node->onDeactivate = nullptr;
    traps.pop_back();
    step("press 75 75");
    EXPECT_EQ(transcript,
              (std::vector<std::string>{"up enter", "low enter", "low button 0 0 True", "= True"}));
    EXPECT_EQ(kernel.picker().getPickerTrapCount(), 2u);
    kernel.picker().clear();
    EXPECT_EQ(kernel.picker().getPickerTrapCount(), 1u);
    root->removeChildren(node);
    node->destroy();
}
} // namespace Ostrel::Tests
