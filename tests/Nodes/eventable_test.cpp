// The event table of nodes with real script objects of the embedded interpreter, and the event names.

#include "Nodes/Eventable.h"
#include "Nodes/NodeTestKernel.h"
#include "Script/Sapline/SaplineKernel.h"
#include "ScriptTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
// Checks event names, the binding table, a node's listener and an affector's callback against
// script objects of an embedded interpreter. Each test that needs scripts creates its own kernel,
// runs text that defines handlers in the main dictionary, and looks them up through this helper.
// The pointers it gives are borrowed: they hold while the script's dictionary keeps the object.
// Reference counts taken before and after show that the table and the affector give back what they
// took.
PyObject* global(const ScriptTestKernel& kernel, const char* name)
{
    return Sapline::dict_getstring(kernel.mainDict(), name);
}
} // namespace

TEST(EventNames, OneNameForEachOfTheSeventyFiveIds)
{
    // The names come in two styles, the script method's ("onKey") and the enumerator's
    // ("EVENT_DESTROY"). Which style an id has is fixed here, since scripts' error logs print it.
    EXPECT_STREQ(getEventName(EVENT_BEGIN), "__EVENT_BEGIN__");
    EXPECT_STREQ(getEventName(EVENT_DESTROY), "EVENT_DESTROY");
    EXPECT_STREQ(getEventName(EVENT_ANIMATION_END), "onAnimationEnd");
    EXPECT_STREQ(getEventName(EVENT_KEY), "onKey");
    EXPECT_STREQ(getEventName(EVENT_GLOBAL_MOUSE_BUTTON), "EVENT_GLOBAL_MOUSE_BUTTON");
    EXPECT_STREQ(getEventName(EVENT_GLOBAL_KEY), "onGlobalKey");
    EXPECT_STREQ(getEventName(EVENT_CLOSE), "onClose");
    EXPECT_STREQ(getEventName(EVENT_ON_SUB_SCENE), "EVENT_ON_SUB_SCENE");
    EXPECT_STREQ(getEventName(EVENT_CURSOR_MODE), "EVENT_CURSOR_MODE");
    EXPECT_STREQ(getEventName(EVENT_LAST), "__EVENT_LAST__");
    // The numbers are fixed as well as the names, so an id inserted or dropped that moves
    // EVENT_MOVIE_END off 71 fails even if its name still fits.
    EXPECT_EQ(EVENT_LAST, 74);
    EXPECT_EQ(EVENT_PREPARATION, 43);
    EXPECT_EQ(EVENT_MOVIE_END, 71);
    // Ids just outside the range give an empty string and not null; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(getEventName(-1), "");
    EXPECT_STREQ(getEventName(EventCount), "");
}

TEST(EventableTable, RegisterFromDictionariesAndObjects)
{
    ScriptTestKernel kernel;
    ASSERT_TRUE(kernel.run("def handler():\n    pass\n"
                           "def other():\n    pass\n"
                           "class Listener:\n"
                           "    def onActivate(self):\n        pass\n"
                           "    onDeactivate = None\n"
                           "listener = Listener()\n"
                           "keyed = {'onActivate': handler, 'onCompile': other}\n"
                           "empty = {}\n"
                           "cleared = {'onActivate': None}\n"));
    PyObject* handler = global(kernel, "handler");
    // Counted after the script's own dictionaries hold the handler and before the table exists, so
    // later differences come from the table alone.
    const size_t handlerReferences = Sapline::refcount(handler);
    {
        Eventable events;
        bool bound = false;
        struct Case
        {
            const char* what;
            int32_t id;
            const char* method;
            PyObject* listener;
            // The answer is not the same as being bound: None from a listener answers true and
            // leaves nothing bound, while a missing key answers false and leaves the old binding.
            bool answer;
            bool boundAfter;
        };
        // The cases run in order on one table, each starting from what the last one left: bound,
        // bound, bound, unbound, bound, unbound, unbound. The two "keeps" cases depend on the
        // binding made by the first, so reordering changes their meaning.
        const Case cases[] = {
            {"a dictionary's item", EVENT_ACTIVATE, "onActivate", global(kernel, "keyed"), true, true},
            {"a dictionary without the key keeps the binding", EVENT_ACTIVATE, "onActivate",
             global(kernel, "empty"), false, true},
            {"an object without the attribute keeps the binding", EVENT_ACTIVATE, "onRelease",
             global(kernel, "listener"), false, true},
            {"None in a dictionary removes the binding", EVENT_ACTIVATE, "onActivate",
             global(kernel, "cleared"), true, false},
            {"an object's attribute", EVENT_ACTIVATE, "onActivate", global(kernel, "listener"), true, true},
            {"an attribute that is None removes the binding", EVENT_ACTIVATE, "onDeactivate",
             global(kernel, "listener"), true, false},
            {"a null listener removes the binding", EVENT_ACTIVATE, "onActivate", nullptr, false, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            const bool before = events.hasEvent(c.id);
            // Starts as the present state, so a call that leaves the flag alone is expected to
            // leave this value.
            bool out = before;
            EXPECT_EQ(events.registerEvent(c.id, c.method, c.listener, &out), c.answer);
            EXPECT_EQ(events.hasEvent(c.id), c.boundAfter);
            // The out flag is only written when the binding was removed or made.
            if (c.answer || c.listener == nullptr)
            {
                EXPECT_EQ(out, c.boundAfter);
            }
            else
            {
                EXPECT_EQ(out, before);
            }
        }
        // Entries stay sorted by id whatever the order of binding; a new binding of an id replaces the old.
        EXPECT_TRUE(events.registerEvent(EVENT_COMPILE, "onCompile", global(kernel, "keyed"), &bound));
        EXPECT_TRUE(events.registerEvent(EVENT_DESTROY, "onActivate", global(kernel, "keyed")));
        EXPECT_TRUE(events.registerEvent(EVENT_LAST, "onActivate", global(kernel, "keyed")));
        // Replaces `handler` by `other` under the same id; the old reference must be released
        // here, which the count below checks.
        EXPECT_TRUE(events.registerEvent(EVENT_DESTROY, "onCompile", global(kernel, "keyed")));
        EXPECT_EQ(events.getEvent(EVENT_COMPILE), global(kernel, "other"));
        EXPECT_EQ(events.getEvent(EVENT_DESTROY), global(kernel, "other"));
        EXPECT_EQ(events.getEvent(EVENT_LAST), handler);
        EXPECT_EQ(events.getEvent(EVENT_ACTIVATE), nullptr);
        // One extra reference: EVENT_LAST holds the handler, EVENT_DESTROY gave it up when
        // rebound, and EVENT_ACTIVATE was unbound by the cases above.
        EXPECT_EQ(Sapline::refcount(handler), handlerReferences + 1);
    }
    // The table's destruction gives every reference back.
    EXPECT_EQ(Sapline::refcount(handler), handlerReferences);
}

TEST(EventableTable, NodeEventListenerBindsTheGlobalHandlers)
{
    ScriptTestKernel kernel;
    ASSERT_TRUE(
        kernel.run("def press(*args):\n    pass\n"
                   "listener = {'onGlobalHandleMouseButtonEvent': press, 'onGlobalHandleKeyEvent': press,\n"
                   "            'onGlobalHandleMouseMove': press}\n"));
    FactoryDefault<RecordingNode> factory;
    auto* node = static_cast<RecordingNode*>(factory.createObject());
    // The node comes straight from a factory, so the test gives it the provider and the name that
    // the log line below prints.
    node->setServiceProvider(kernel.provider());
    node->setName(kernel.str("listening"));
    // The answer is a reference the caller owns, hence the decref. The keys are method names that
    // differ from the event names: 'onGlobalHandleKeyEvent' binds EVENT_GLOBAL_KEY, whose name is
    // "onGlobalKey".
    Sapline::decref(node->setEventListener(nullptr, global(kernel, "listener")));
    EXPECT_TRUE(node->hasEvent(EVENT_GLOBAL_MOUSE_BUTTON));
    EXPECT_TRUE(node->hasEvent(EVENT_GLOBAL_KEY));
    EXPECT_TRUE(node->hasEvent(EVENT_GLOBAL_MOUSE_MOVE));
    EXPECT_FALSE(node->hasEvent(EVENT_GLOBAL_MOUSE_BUTTON_BEGIN));
    kernel.logger().clear();
    // Without a listener dictionary the call logs and keeps the earlier bindings; taking them away
    // needs removeEventListener.
    Sapline::decref(node->setEventListener(nullptr, nullptr));
    EXPECT_TRUE(kernel.logger().contains("Node listening setEventListener wait kwds"));
    EXPECT_TRUE(node->hasEvent(EVENT_GLOBAL_KEY));
    node->removeEventListener();
    EXPECT_FALSE(node->hasEvent(EVENT_GLOBAL_MOUSE_BUTTON));
    EXPECT_FALSE(node->hasEvent(EVENT_GLOBAL_KEY));
    node->destroy();
}
// An affector's callback hears the target's script object, the id and the end flag; None is not called.
TEST(AffectorCallback, CalledWithTargetIdAndEndFlag)
{
    // Exposes the callback through complete and stop, which differ in the end flag they pass; the
    // id comes from setId.
    struct Calling final : Affector
    {
        PyObject* target = nullptr;
        bool affect(float) override { return true; }
        void complete() override { call_(target, true); }
        void stop() override { call_(target, false); }
    };
    ScriptTestKernel kernel;
    ASSERT_TRUE(kernel.run("heard = []\n"
                           "def callback(target, id, end):\n    heard.append((target, id, end))\n"
                           "target = 'node'\n"));
    FactoryDefault<Calling> factory;
    auto* finished = static_cast<Calling*>(factory.createObject());
    finished->initialize(kernel.provider(), global(kernel, "callback"), 0);
    finished->target = global(kernel, "target");
    finished->setId(3);
    finished->complete();
    // Stopping after completing calls the callback again, so two entries are expected, with True
    // and then False.
    finished->stop();
    auto* silent = static_cast<Calling*>(factory.createObject());
    silent->initialize(kernel.provider(), Sapline::get_none(), 0);
    silent->target = global(kernel, "target");
    // The callback is None, so this adds no third entry to `heard`.
    silent->stop();
    EXPECT_EQ(kernel.eval("heard"), "[('node', 3, True), ('node', 3, False)]");
    // Taken while `finished` still holds the callback; destroying it must drop exactly one
    // reference.
    const size_t references = Sapline::refcount(global(kernel, "callback"));
    finished->destroy();
    EXPECT_EQ(Sapline::refcount(global(kernel, "callback")), references - 1);
    silent->destroy();
}
} // namespace Ostrel::Tests
