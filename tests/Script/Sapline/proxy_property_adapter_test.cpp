/*
 * Exercises the binding of C++ getters, setters and methods of a separate holder object as
 * attributes of a Python class. The fixture registers the classes once, wraps static C++ objects
 * and stores them in `__main__`; the tests then run script snippets and compare both the Python
 * result and the C++ fields they changed. The holder's methods write their name and arguments into
 * one shared object, so a test can tell whether a call got through. Objects live for the whole run
 * and keep their values between tests, so a test sets the fields it depends on or relies on their
 * initial values.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AdapterTestTypes.h"

#include <string>
#include <vector>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
using gx::mat4f;
using gx::vec2f;
using gx::vec3f;
using gx::vec4f;
using Ostrel::ColourValue;
using Ostrel::Polygon;
using Tolvex::const_string;

// An engine base that is not bound: its getter and setter are bound as properties of the derived class.
class Meter
{
public:
    virtual ~Meter() = default;
    virtual float getLevel() const { return m_level; }
    // Counts its calls, so a test can tell a refused write from one that stored the same value
    // again.
    virtual void setLevel(float level)
    {
        m_level = level;
        ++m_levelSets;
    }

    float m_level = 0.25f;
    int m_levelSets = 0;
};

// Inherits the level accessors from an unbound base, so registering them here checks that base
// member pointers work on a derived class.
class Gauge : public Meter
{
public:
    int getCount() const { return m_count; }
    void setCount(int count) { m_count = count; }
    unsigned int getMask() const { return m_mask; }
    void setMask(unsigned int mask) { m_mask = mask; }
    // No cast is registered for the matrix: the read fails with the conversion's error.
    mat4f getMatrix() const { return mat4f::identity(); }
    // Discards its argument; it is here because the matrix property is registered with a getter
    // and a setter, and no test writes to it.
    void setMatrix(const mat4f&) {}

    int m_count = 3;
    unsigned int m_mask = 0;
};

// The script-method holder whose members are bound as methods of Gauge; each records its call.
struct Holder
{
    // The result depends on the gauge's count, which proves that the right instance was passed: a
    // count of 2 gives 42.
    unsigned int play(Gauge* gauge)
    {
        last = "play";
        return static_cast<unsigned int>(gauge->m_count) + 40u;
    }
    // Returns a reference into the holder, which stays valid because the holder is static.
    const const_string& getResource(Gauge*)
    {
        last = "getResource";
        return name;
    }
    void setResource(Gauge*, const const_string& value)
    {
        last = "setResource";
        name = value;
    }
    float getDuration(Gauge*)
    {
        last = "getDuration";
        return 2.5f;
    }
    void setPlayId(Gauge*, unsigned int id)
    {
        last = "setPlayId";
        playId = id;
    }
    // PyUnicode_FromFormat creates a new reference, which passes to the caller as the result.
    PyObject* filter(Gauge*, const const_string& tag)
    {
        last = "filter";
        return PyUnicode_FromFormat("filtered %s", tag.c_str());
    }
    // Hands the argument straight back, so a test can follow one pointer from script to C++ and
    // back, null included.
    Gauge* partner(Gauge*, Gauge* other)
    {
        last = "partner";
        return other;
    }
    // The two results differ so that a converted camera, giving (1, 2), cannot be confused with a
    // null one, giving (-1, -1).
    vec2f cameraPosition(Gauge*, Gauge* camera)
    {
        last = "cameraPosition";
        return camera != nullptr ? vec2f(1.0f, 2.0f) : vec2f(-1.0f, -1.0f);
    }
    void setScale(Gauge*, const vec3f& scale)
    {
        last = "setScale";
        v3 = scale;
    }
    unsigned int moveTo(Gauge*, float time, const vec3f& point, PyObject* callback)
    {
        last = "moveTo";
        t = time;
        v3 = point;
        kept = callback;
        return 7u;
    }
    // Stores the sum of the points, so one field shows that both arrived: (1, 0, 0) and (0, 1, 0)
    // give (1, 1, 0).
    unsigned int bezier2To(Gauge*, float time, const vec3f& a, const vec3f& b, PyObject* callback)
    {
        last = "bezier2To";
        t = time;
        v3 = a + b;
        kept = callback;
        return 8u;
    }
    unsigned int bezier3To(Gauge*, float time, const vec3f& a, const vec3f& b, const vec3f& c,
                           PyObject* callback)
    {
        last = "bezier3To";
        t = time;
        v3 = a + b + c;
        kept = callback;
        return 9u;
    }
    unsigned int colorTo(Gauge*, float time, const ColourValue& colour, PyObject* callback)
    {
        last = "colorTo";
        t = time;
        color = colour;
        kept = callback;
        return 10u;
    }
    unsigned int visibilityTo(Gauge*, float time, const vec4f& percent, PyObject* callback)
    {
        last = "visibilityTo";
        t = time;
        v4 = percent;
        kept = callback;
        return 11u;
    }
    Polygon getWorldPolygon(Gauge*)
    {
        last = "getWorldPolygon";
        return polygon;
    }
    bool setPolygon(Gauge*, const Polygon& value)
    {
        last = "setPolygon";
        polygon = value;
        return true;
    }
    std::wstring getText(Gauge*)
    {
        last = "getText";
        return text;
    }
    void setText(Gauge*, const std::wstring& value)
    {
        last = "setText";
        text = value;
    }
    // Records the call before returning a value that cannot be converted, which lets a test see
    // that the failure came after the call.
    mat4f getMatrix(Gauge*)
    {
        last = "getMatrix";
        return mat4f::identity();
    }

    // Name of the holder method last reached, not the script name it is bound under:
    // getCameraPosition records "cameraPosition". Empty means that no call got through since it
    // was last cleared.
    std::string last;
    const_string name;
    unsigned int playId = 0;
    float t = 0.0f;
    vec3f v3;
    vec4f v4;
    ColourValue color;
    Polygon polygon;
    std::wstring text;
    // Borrowed pointer: no reference is taken, so it may be compared by address but must not be
    // used once the script drops the object.
    PyObject* kept = nullptr;
};

// Unrelated to Gauge, so a wrapped instance of it is an argument that a Gauge parameter has to
// refuse.
class Stranger2
{
};

class ProxyAndProperty : public testing::Test
{
protected:
    static Gauge s_gauge;
    static Gauge s_other;
    static Holder s_holder;

    // Runs once, before the first test. Classes are registered before bind is called, because bind
    // looks up their class ids to wrap the objects.
    static void SetUpTestSuite()
    {
        registerValueClasses();
        class_registrar<Gauge>("Gauge", nullptr, &refuse_new, &destroy_nothing, false, nullptr)
            .def_property("level", &Gauge::getLevel, &Gauge::setLevel)
            .def_property("count", &Gauge::getCount, &Gauge::setCount)
            .def_property("mask", &Gauge::getMask, &Gauge::setMask)
            .def_property("matrix", &Gauge::getMatrix, &Gauge::setMatrix)
            .def_proxy_member("play", &s_holder, &Holder::play)
            .def_proxy_member("getResource", &s_holder, &Holder::getResource)
            .def_proxy_member("setResource", &s_holder, &Holder::setResource)
            .def_proxy_member("getDuration", &s_holder, &Holder::getDuration)
            .def_proxy_member("setPlayId", &s_holder, &Holder::setPlayId)
            .def_proxy_member("filter", &s_holder, &Holder::filter)
            .def_proxy_member("partner", &s_holder, &Holder::partner)
            .def_proxy_member("getCameraPosition", &s_holder, &Holder::cameraPosition)
            .def_proxy_member("setScale", &s_holder, &Holder::setScale)
            .def_proxy_member("moveTo", &s_holder, &Holder::moveTo)
            .def_proxy_member("bezier2To", &s_holder, &Holder::bezier2To)
            .def_proxy_member("bezier3To", &s_holder, &Holder::bezier3To)
            .def_proxy_member("colorTo", &s_holder, &Holder::colorTo)
            .def_proxy_member("setPercentVisibilityTo", &s_holder, &Holder::visibilityTo)
            .def_proxy_member("getWorldPolygon", &s_holder, &Holder::getWorldPolygon)
            .def_proxy_member("setPolygon", &s_holder, &Holder::setPolygon)
            .def_proxy_member("getText", &s_holder, &Holder::getText)
            .def_proxy_member("setText", &s_holder, &Holder::setText)
            .def_proxy_member("getMatrix", &s_holder, &Holder::getMatrix)
            .def_proxy_member("orphan", static_cast<Holder*>(nullptr), &Holder::play);
        class_registrar<Stranger2>("Stranger2", nullptr, &refuse_new, &destroy_nothing, false, nullptr);
        register_type_cast(new extract_class_type_ptr<Gauge>);
        register_type_cast(new extract_class_type_ptr<Stranger2>);
        run("from SaplineTest import *\n");
        bind("gauge", class_id<Gauge>(), &s_gauge);
        bind("other", class_id<Gauge>(), &s_other);
        // Static because the wrapper holds its address and scripts use it after this function has
        // returned.
        static Stranger2 stranger;
        bind("stranger", class_id<Stranger2>(), &stranger);
    }

    // Publishes a C++ object as a global of `__main__`. PyImport_AddModule and PyModule_GetDict
    // return borrowed references, so they are not released. The dictionary takes its own reference
    // to the wrapper, so the one from create_holder is dropped here.
    static void bind(const char* name, uint32_t id, void* impl)
    {
        PyObject* object = create_holder(id, impl);
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
        Py_DECREF(object);
    }

    // Clears the collected error text and the last call name. The gauges and the other holder
    // fields are not reset.
    void SetUp() override
    {
        takeErrors();
        s_holder.last.clear();
    }

    // Runs code that is expected to fail and returns the error text it produced, taking it out of
    // the log.
    static std::string failing(const std::string& code)
    {
        EXPECT_FALSE(run(code)) << code;
        return takeErrors();
    }
};

Gauge ProxyAndProperty::s_gauge;
Gauge ProxyAndProperty::s_other;
Holder ProxyAndProperty::s_holder;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(ProxyAndProperty, FloatAndIntPropertiesGoThroughGetterAndSetter)
{
    // Reads the initial value, so nothing may have written the gauge's level before this point.
    EXPECT_EQ(eval("gauge.level"), "0.25");
    ASSERT_TRUE(run("gauge.level = 0.5\ngauge.count = 12\ngauge.mask = -1\n"));
    EXPECT_EQ(s_gauge.m_level, 0.5f);
    EXPECT_EQ(s_gauge.m_levelSets, 1);
    EXPECT_EQ(s_gauge.m_count, 12);
    // Unsigned values are read with masking.
    EXPECT_EQ(s_gauge.m_mask, 0xFFFFFFFFu);
    // The type names show that reads give plain Python numbers, a float and an int, and not
    // wrapped values.
    EXPECT_EQ(eval("(gauge.level, gauge.count, type(gauge.level).__name__, type(gauge.count).__name__)"),
              "(0.5, 12, 'float', 'int')");
    // An int is a number for a float property.
    ASSERT_TRUE(run("gauge.level = 2"));
    EXPECT_EQ(s_gauge.m_level, 2.0f);
}

TEST_F(ProxyAndProperty, RefusedValueRaisesTheExtractTextAndLeavesTheValue)
{
    s_gauge.m_level = 1.5f;
    s_gauge.m_count = 4;
    const int sets = s_gauge.m_levelSets;
    const std::string floatName = type_name<float>();
    ASSERT_TRUE(run("try:\n    gauge.level = 'x'\nexcept RuntimeError as e:\n    caught = str(e)\n"));
    // Python's repr switches to double quotes when a string contains single quotes, as this
    // message does around 'x', hence the escaped outer quotes.
    EXPECT_EQ(eval("caught"), "\"extract invalid 'x':<class 'str'> not cast to " + floatName + "\"");
    EXPECT_EQ(s_gauge.m_level, 1.5f);
    // An unchanged counter shows that conversion failed before the setter was called.
    EXPECT_EQ(s_gauge.m_levelSets, sets);
    const std::string log = failing("gauge.count = None");
    EXPECT_TRUE(contains(log, "RuntimeError: extract invalid None:<class 'NoneType'> not cast to " +
                                  std::string(type_name<int32_t>())))
        << log;
    EXPECT_EQ(s_gauge.m_count, 4);
}

TEST_F(ProxyAndProperty, ReadThatDoesNotConvertFailsWithTheConversionError)
{
    // BaseException catches whatever is raised, so a wrong exception type shows up in the compared
    // tuple instead of ending the script.
    ASSERT_TRUE(
        run("try:\n    gauge.matrix\nexcept BaseException as e:\n    caught = (type(e).__name__, str(e))\n"));
    EXPECT_EQ(eval("caught"),
              "('RuntimeError', 'ptr invalid find cast for " + std::string(type_name<mat4f>()) + "')");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(ProxyAndProperty, EveryArgumentAndResultKindReachesTheHolder)
{
    s_gauge.m_count = 2;
    EXPECT_EQ(eval("gauge.play()"), "42");
    ASSERT_TRUE(run("gauge.setResource('image')"));
    EXPECT_EQ(s_holder.name, "image");
    // The text has no quotes, unlike the str that filter returns below, so this result is not a
    // plain Python str.
    EXPECT_EQ(eval("gauge.getResource()"), "image");
    EXPECT_EQ(eval("gauge.getDuration()"), "2.5");
    ASSERT_TRUE(run("gauge.setPlayId(-1)"));
    EXPECT_EQ(s_holder.playId, 0xFFFFFFFFu);
    // A const_string parameter accepts bytes as well as str; the wide string parameter of setText
    // refuses bytes.
    EXPECT_EQ(eval("gauge.filter(b'tag')"), "'filtered tag'");
    EXPECT_EQ(eval("gauge.partner(other) is not None"), "True");
    ASSERT_TRUE(run("p = gauge.partner(other)"));
    void* impl = nullptr;
    // Unwraps the returned object to its C++ pointer, to check identity and not just that
    // something came back.
    ASSERT_TRUE(type_info_cast(mainObject("p"), class_id<Gauge>(), class_id<Gauge*>(), &impl));
    EXPECT_EQ(impl, &s_other);
    // None becomes a null Gauge pointer, and a null result becomes None again.
    EXPECT_EQ(eval("gauge.partner(None)"), "None");
    EXPECT_EQ(eval("gauge.getCameraPosition(other)"), "<vec2f: 1, 2>");
    ASSERT_TRUE(run("gauge.setScale((1, 2, 3))"));
    EXPECT_EQ(s_holder.v3, vec3f(1, 2, 3));

    ASSERT_TRUE(run("cb = lambda: None\nr3 = gauge.moveTo(0.5, vec3f(1, 1, 1), cb)\n"));
    EXPECT_EQ(eval("r3"), "7");
    EXPECT_EQ(s_holder.t, 0.5f);
    // The script global still owns the lambda, so comparing the borrowed pointer is valid.
    EXPECT_EQ(s_holder.kept, mainObject("cb"));
    EXPECT_EQ(eval("gauge.bezier2To(1, (1, 0, 0), (0, 1, 0), cb)"), "8");
    EXPECT_EQ(s_holder.v3, vec3f(1, 1, 0));
    // Tuples and a list are mixed on purpose: both are accepted where a vec3f is expected. The
    // three unit vectors add up to (1, 1, 1).
    EXPECT_EQ(eval("gauge.bezier3To(1, (1, 0, 0), (0, 1, 0), [0, 0, 1], cb)"), "9");
    EXPECT_EQ(s_holder.v3, vec3f(1, 1, 1));
    EXPECT_EQ(eval("gauge.colorTo(2, Color(1, 0, 0, 1), cb)"), "10");
    EXPECT_EQ(s_holder.color, ColourValue(1, 0, 0, 1));
    EXPECT_EQ(eval("gauge.setPercentVisibilityTo(3, (0, 0.5, 1, 1), cb)"), "11");
    EXPECT_EQ(s_holder.v4, vec4f(0, 0.5f, 1, 1));

    ASSERT_TRUE(run("gauge.setPolygon([(0, 0), (1, 0), (1, 1)])"));
    // Three points in, three stored: the outer ring does not gain a repeated closing point.
    EXPECT_EQ(s_holder.polygon.outer().size(), 3u);
    ASSERT_TRUE(run("poly = gauge.getWorldPolygon()"));
    EXPECT_EQ(eval("type(poly).__name__"), "'Polygon'");
    // The doubled backslash leaves the escape for Python to decode, so the script source itself
    // stays ASCII.
    ASSERT_TRUE(run("gauge.setText('caf\\u00e9')"));
    EXPECT_EQ(s_holder.text, L"caf\u00e9");
    EXPECT_EQ(eval("gauge.getText()"), "'caf\u00e9'");
    EXPECT_EQ(takeErrors(), "");
}

// A PyObject* parameter receives the None object itself, whereas a class pointer parameter
// receives null.
TEST_F(ProxyAndProperty, NonePassesThroughAsAScriptObject)
{
    EXPECT_EQ(eval("gauge.moveTo(1, (0, 0, 0), None)"), "7");
    EXPECT_EQ(s_holder.kept, Py_None);
}

// The reported counts include the gauge: moveTo with two script arguments gives 3, against 4 for
// gauge, time, point and callback.
TEST_F(ProxyAndProperty, WrongCountCountsTheInstance)
{
    struct Case
    {
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        {"gauge.moveTo(1, (0, 0, 0))", "invalid proxy method call args is not equal 3 != 4 in 'moveTo'\n"},
        {"gauge.play(1)", "invalid proxy method call args is not equal 2 != 1 in 'play'\n"},
        {"gauge.bezier3To(1, (0, 0, 0))",
         "invalid proxy method call args is not equal 3 != 6 in 'bezier3To'\n"},
    };
    for (const Case& c : cases)
    {
        const std::string log = failing(c.code);
        EXPECT_TRUE(contains(log, std::string("RuntimeError: ") + c.text)) << c.code << "\n" << log;
        // Still empty, so the count is checked before the holder is called.
        EXPECT_EQ(s_holder.last, "") << c.code;
    }
}

// A failed conversion logs two messages: first why the value was refused, then a RuntimeError
// naming the bound method. The table covers five refused arguments and one refused result.
TEST_F(ProxyAndProperty, RefusedArgumentLogsItsTextThenTheCallFailure)
{
    struct Case
    {
        const char* code;
        std::string first;
        const char* name;
    };
    const Case cases[] = {
        {"gauge.moveTo('x', (0, 0, 0), None)", "extract invalid 'x':<class 'str'> not cast to ", "moveTo"},
        {"gauge.moveTo(1, (0, 0, 0, 0), None)", "extract from (0, 0, 0, 0) to ", "moveTo"},
        {"gauge.partner(stranger)", "invalid extract ", "partner"},
        {"gauge.setText(b'bytes')", "extract invalid b'bytes':<class 'bytes'> not cast to ", "setText"},
        {"gauge.setResource(3)", "extract from 3 to ", "setResource"},
        {"gauge.getMatrix()", "ptr invalid find cast for ", "getMatrix"},
    };
    for (const Case& c : cases)
    {
        // SetUp clears this once per test, but each case needs a clean start so that an earlier
        // call cannot be taken for its own.
        s_holder.last.clear();
        const std::string log = failing(c.code);
        const size_t first = log.find(c.first);
        const size_t last =
            log.find(std::string("RuntimeError: invalid proxy method call '") + c.name + "'\n");
        EXPECT_NE(first, std::string::npos) << c.code << "\n" << log;
        EXPECT_NE(last, std::string::npos) << c.code << "\n" << log;
        EXPECT_LT(first, last) << c.code;
        // Only a failing result conversion reaches the holder.
        EXPECT_EQ(s_holder.last, std::string(c.name) == "getMatrix" ? "getMatrix" : "") << c.code;
    }
}

// The member was registered with a null Holder, so the call must fail instead of running play, and
// the message uses the bound name 'orphan'.
TEST_F(ProxyAndProperty, NullHolderFailsWithoutConverting)
{
    const std::string log = failing("gauge.orphan()");
    EXPECT_TRUE(contains(log, "RuntimeError: invalid proxy method call 'orphan'\n")) << log;
}

// On failure ptr_nothrow returns null and the error goes to the log instead of staying pending in
// the interpreter. On success it returns an owned reference, which the test releases.
TEST_F(ProxyAndProperty, NoThrowWrapAnswersNullWithNothingPending)
{
    takeErrors();
    const mat4f matrix = mat4f::identity();
    EXPECT_EQ(ptr_nothrow(matrix), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    const std::string log = takeErrors();
    EXPECT_TRUE(contains(log, std::string("ptr invalid find cast for ") + type_name<mat4f>())) << log;

    PyObject* vector = ptr_nothrow(vec3f(1, 2, 3));
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(std::string(object_repr(vector)), "<vec3f: 1, 2, 3>");
    Py_DECREF(vector);
    Gauge* gauge = &s_gauge;
    PyObject* object = ptr_nothrow(gauge);
    ASSERT_NE(object, nullptr);
    // The wrapper refers to the original gauge and not to a copy, since the pointer inside it is
    // the same.
    EXPECT_EQ(get_class_impl(object), &s_gauge);
    Py_DECREF(object);
    PyObject* text = ptr_nothrow(std::wstring(L"wide"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(object_repr(text)), "'wide'");
    Py_DECREF(text);
    // The three successful conversions logged nothing; the matrix error was already taken out
    // above.
    EXPECT_EQ(takeErrors(), "");
}
