// The call objects of the event handlers with real handlers of the embedded interpreter: what each kind
// of answer gives, what is logged, and that no script error stays pending after a call.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/Eventable.h"
#include "Nodes/EventableCall.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
class EventCalls : public testing::Test
{
protected:
    // Defines `handler` in `__main__` with the given body and answers it (borrowed).
    PyObject* handler(const std::string& body)
    {
        EXPECT_TRUE(kernel.run("def handler(*args):\n    heard.append(args)\n    " + body + "\n")) << body;
        return Sapline::dict_getstring(kernel.mainDict(), "handler");
    }

    void SetUp() override { ASSERT_TRUE(kernel.run("heard = []\nmarker = object()\n")); }

    PyObject* global(const char* name) const { return Sapline::dict_getstring(kernel.mainDict(), name); }
    std::string errors() const { return kernel.textAt(LM_ERROR); }
    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    ScriptTestKernel kernel;
};
} // namespace

TEST_F(EventCalls, AHandlerMustAnswerNone)
{
    // The values of the format reach the handler as they are built.
    EventableCall(kernel.provider(), EVENT_GLOBAL_MOUSE_BUTTON, handler("return None"))
        .call("(OIIO)", global("marker"), 3u, 4u, Sapline::get_bool(true));
    EXPECT_EQ(kernel.eval("heard[-1] == (marker, 3, 4, True)"), "True");
    EXPECT_EQ(errors(), "");

    // Any other answer is logged with the event's name and both texts, and dropped.
    PyObject* loud = handler("return True");
    EventableCall(kernel.provider(), EVENT_ACTIVATE, loud).call("()");
    const std::string log = errors();
    EXPECT_TRUE(contains(log, "Eventable: 'EVENT_ACTIVATE' '<function handler at ")) << log;
    EXPECT_TRUE(contains(log, "' must return 'None', but return 'True'")) << log;

    // A handler that raises is printed and cleared; the next call runs as usual.
    kernel.logger().clear();
    EventableCall(kernel.provider(), EVENT_ACTIVATE, handler("raise ValueError('boom')")).call("()");
    EXPECT_TRUE(contains(errors(), "ValueError: boom")) << errors();
    EXPECT_FALSE(contains(errors(), "must return"));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EventableCall(kernel.provider(), EVENT_ACTIVATE, handler("return None")).call("(i)", 7);
    EXPECT_EQ(kernel.eval("heard[-1]"), "(7,)");

    // No handler: nothing is called.
    EXPECT_NO_FATAL_FAILURE(EventableCall(kernel.provider(), EVENT_ACTIVATE, nullptr).call("()"));
}

TEST_F(EventCalls, TruthAnswersAndTheirDefault)
{
    struct Case
    {
        const char* body;
        bool fallback;
        bool answered;
        bool value;
        // A part of the error log the call leaves, or null for none.
        const char* logged;
    };
    const Case cases[] = {
        {"return True", false, true, true, nullptr},
        {"return 2", false, true, true, nullptr},
        {"return 0.0", true, true, false, nullptr},
        {"return 0", true, true, false, nullptr},
        {"return 10 ** 30", false, true, true, nullptr},
        {"return None", true, false, true, "' must return 'b', but return 'None'"},
        {"return None", false, false, false, "' must return 'b', but return 'None'"},
        {"raise KeyError('lost')", true, false, true, "KeyError: 'lost'"},
        // The conversion error is printed and cleared, so the interpreter's next call does not fail.
        {"return 'text'", true, false, true, "extract invalid 'text':<class 'str'> not cast to b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        kernel.logger().clear();
        bool out = !c.fallback;
        EXPECT_EQ(EventableCallReturn<bool>(kernel.provider(), EVENT_FOCUS, handler(c.body))
                      .call(out, c.fallback, "(O)", Sapline::get_bool(true)),
                  c.answered);
        EXPECT_EQ(out, c.value);
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(contains(errors(), c.logged)) << errors();
        }
        else
        {
            EXPECT_EQ(errors(), "");
        }
        if (std::string(c.body) == "return None")
        {
            EXPECT_TRUE(contains(errors(), "Eventable: 'onFocus' '<function handler at ")) << errors();
        }
        // The interpreter takes the next call.
        EXPECT_TRUE(kernel.run("heard.append('next')\n"));
        EXPECT_EQ(kernel.eval("heard[-2:]"), "[(True,), 'next']");
    }
    bool out = true;
    EXPECT_FALSE(EventableCallReturn<bool>(kernel.provider(), EVENT_FOCUS, nullptr).call(out, false, "()"));
    EXPECT_FALSE(out);
}

TEST_F(EventCalls, ObjectAnswersAreNewReferences)
{
    PyObject* marker = global("marker");
    PyObject* fallback = global("heard");
    const size_t markers = Sapline::refcount(marker);
    const size_t fallbacks = Sapline::refcount(fallback);

    PyObject* out = nullptr;
    EXPECT_TRUE(
        EventableCallReturn<PyObject*>(kernel.provider(), EVENT_MOVIE_GET_INTERNAL, handler("return marker"))
            .call(out, fallback, "(ss)", "group", "name"));
    EXPECT_EQ(out, marker);
    EXPECT_EQ(Sapline::refcount(marker), markers + 1);
    Sapline::decref(out);
    EXPECT_EQ(kernel.eval("heard[-1]"), "('group', 'name')");

    // None: logged with the object's type text, and the default (with a reference of its own).
    out = nullptr;
    EXPECT_FALSE(
        EventableCallReturn<PyObject*>(kernel.provider(), EVENT_MOVIE_GET_INTERNAL, handler("return None"))
            .call(out, fallback, "()"));
    EXPECT_EQ(out, fallback);
    EXPECT_EQ(Sapline::refcount(fallback), fallbacks + 1);
    Sapline::decref(out);
    EXPECT_TRUE(contains(errors(), "Eventable: 'EVENT_MOVIE_GET_INTERNAL' '<function handler at "))
        << errors();
    EXPECT_TRUE(contains(errors(), "' must return 'P7_object', but return 'None'")) << errors();

    // A raising handler gives the default; a null default stays null.
    out = marker;
    EXPECT_FALSE(EventableCallReturn<PyObject*>(kernel.provider(), EVENT_MOVIE_GET_INTERNAL,
                                                handler("raise RuntimeError('gone')"))
                     .call(out, nullptr, "()"));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_EQ(Sapline::refcount(marker), markers);
}

namespace
{
// Removes the binding of one id from a table while its handler runs.
struct Unbinder
{
    Eventable* events = nullptr;
    void unbind() { events->registerEvent(EVENT_ACTIVATE, "onActivate", nullptr); }
};
} // namespace

TEST_F(EventCalls, AHandlerThatRemovesItsOwnBindingFinishesTheCall)
{
    Eventable events;
    Unbinder unbinder{&events};
    Sapline::def_functor("unbind", &unbinder, &Unbinder::unbind, nullptr);
    // The table holds the only reference of the lambda once the dictionary is gone; the lambda removes
    // its binding, answers something that must be logged with its text, and answers True to the other
    // kind.
    ASSERT_TRUE(kernel.run("from Ostrel import unbind\n"
                           "listener = {'onActivate': lambda *args: (unbind(), True)[1]}\n"));
    ASSERT_TRUE(events.registerEvent(EVENT_ACTIVATE, "onActivate", global("listener")));
    ASSERT_TRUE(kernel.run("del listener\n"));
    EventableCall(kernel.provider(), EVENT_ACTIVATE, events.getEvent(EVENT_ACTIVATE)).call("()");
    EXPECT_FALSE(events.hasEvent(EVENT_ACTIVATE));
    EXPECT_TRUE(contains(errors(), "Eventable: 'EVENT_ACTIVATE' '<function <lambda> at ")) << errors();

    ASSERT_TRUE(kernel.run("listener = {'onActivate': lambda *args: (unbind(), True)[1]}\n"));
    ASSERT_TRUE(events.registerEvent(EVENT_ACTIVATE, "onActivate", global("listener")));
    ASSERT_TRUE(kernel.run("del listener\n"));
    bool out = false;
    EXPECT_TRUE(EventableCallReturn<bool>(kernel.provider(), EVENT_ACTIVATE, events.getEvent(EVENT_ACTIVATE))
                    .call(out, false, "()"));
    EXPECT_TRUE(out);
    EXPECT_FALSE(events.hasEvent(EVENT_ACTIVATE));
}
} // namespace Ostrel::Tests
