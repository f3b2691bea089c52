/*
 * Calls C++ member functions from script through method adapters and checks how arguments, results
 * and failures cross the boundary. SetUpTestSuite registers the classes and casts once, then binds
 * static C++ objects into `__main__` as `widget`, `other`, `logger` and `stranger`. A test runs
 * script text against those names and then reads the C++ fields directly, or compares the error
 * log returned by failing(). The static objects live through the whole suite, so field values and
 * counters carry from one test to the next; a test sets or samples the fields it compares.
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
using gx::box2f;
using gx::mat4f;
using gx::vec2f;
using gx::vec3f;
using gx::vec4f;
using Ostrel::ColourValue;
using Ostrel::Polygon;
using Ostrel::Viewport;
using Tolvex::const_string;

// A base bound as a class of its own and whose members are also bound on the derived class.
class Animatable
{
public:
    virtual ~Animatable() = default;
    // The base version answers true and Widget's override answers false, so the result alone tells
    // a script which of the two ran.
    virtual bool stop()
    {
        ++m_stops;
        return true;
    }
    void setLoop(bool loop) { m_loop = loop; }
    bool getLoop() const { return m_loop; }

    // Counts runs of the base body only; the override does not call it, so a virtual call on a
    // Widget leaves this number unchanged.
    int m_stops = 0;
    bool m_loop = false;
};

// A base with data of its own first, so that the Animatable part sits away from the object's start.
struct Tag
{
    virtual ~Tag() = default;
    double weight = 0.0;
    // describe() adds its offset to this value, so the script call `widget.describe(3)` gives 7 +
    // 3 = 10.
    int code = 7;
};

// Tag comes first among the bases, so converting a Widget pointer to Animatable moves the address
// past Tag's data. A binding that reused the object's start for an Animatable member would read
// and write inside Tag instead.
class Widget : public Tag, public Animatable
{
public:
    // Virtual: a pointer to Animatable::stop runs this override.
    bool stop() override
    {
        ++m_widgetStops;
        return false;
    }

    // No arguments.
    void reset() { ++m_resets; }
    float getSpeed() const { return m_speed; }
    int getCount() const { return m_count; }
    unsigned int getPlayId() const { return m_playId; }
    // Gives a new reference that passes to the caller; the adapter hands such an object on to the
    // script as it is.
    PyObject* getObject() const { return PyUnicode_FromString("own"); }
    PyObject* failObject() const
    {
        // Setting an error and returning null is the Python C API's way to report failure, so the
        // adapter has to tell this null from a failure of its own.
        PyErr_SetString(PyExc_ValueError, "the member's own error");
        return nullptr;
    }
    vec2f getSize() const { return m_size; }
    const vec3f& getPosition() const { return m_position; }
    // Built anew at each call with fixed corners, so the expected minimum (1, 2) and maximum (3,
    // 4) depend on no earlier test.
    box2f getBox() const { return box2f(vec2f(1, 2), vec2f(3, 4)); }
    const const_string& getName() const { return m_name; }
    const std::string& getText() const { return m_text; }
    const std::wstring& getWide() const { return m_wide; }
    const vec4f& getQuad() const { return m_quad; }
    const Viewport& getViewport() const { return m_viewport; }
    const ColourValue& getColor() const { return m_color; }
    const Polygon& getPolygon() const { return m_polygon; }
    Widget* getParent() const { return m_parent; }
    // The implicit upcast moves the pointer to the Animatable part. The script therefore receives
    // an object of class Animatable, not Widget.
    Animatable* getAnimatable() { return this; }
    mat4f getMatrix()
    {
        // Counted before the result is converted. The conversion fails for mat4f, and this counter
        // is the evidence that the member ran all the same.
        ++m_matrixReads;
        return mat4f::identity();
    }

    // One argument of each kind.
    void setSpeed(float speed) { m_speed = speed; }
    void setCount(int count) { m_count = count; }
    void setPlayId(unsigned int id) { m_playId = id; }
    void keep(PyObject* object)
    {
        // Stores the bare pointer and takes no reference, so it may be followed only while the
        // script holds the object. An added reference here would also spoil the count read on the
        // next line.
        m_kept = object;
        // Has to be read during the call: the references that the call itself holds on the
        // argument are gone once it returns.
        m_keptCount = Py_REFCNT(object);
    }
    void setName(const const_string& name) { m_name = name; }
    void setText(const std::string& text) { m_text = text; }
    void setWide(const std::wstring& text) { m_wide = text; }
    void setSize(const vec2f& size) { m_size = size; }
    void setPosition(const vec3f& position) { m_position = position; }
    void setQuad(const vec4f& quad) { m_quad = quad; }
    void setViewport(const Viewport& viewport) { m_viewport = viewport; }
    void setColor(const ColourValue& color) { m_color = color; }
    bool setPolygon(const Polygon& polygon)
    {
        m_polygon = polygon;
        // Answers whether the polygon has outer points, so the three-point list in the tests makes
        // the script see True.
        return !polygon.outer().empty();
    }
    void setParent(Widget* parent) { m_parent = parent; }
    void setAnimatable(Animatable* animatable) { m_animatable = animatable; }
    // No test gets this far: mat4f has no cast, so converting the argument fails before the member
    // is entered.
    void setMatrix(const mat4f& matrix) { m_matrix = matrix; }

    // Two to five arguments.
    void setInterval(float begin, float end)
    {
        m_begin = begin;
        m_end = end;
    }
    bool hasChild(const const_string& name, bool recursive) const
    {
        // Both arguments matter: ('child', True) is true and ('other', True) is false. With
        // recursive false the answer also needs m_count above zero.
        return name == "child" && (recursive || m_count > 0);
    }
    void setTextFormat(const const_string& key, const std::string& format, unsigned int count)
    {
        m_name = key;
        // The format is stored as text and not expanded, so '%s of %s' must come back unchanged.
        m_text = format;
        m_playId = count;
    }
    unsigned int timing(bool portion, bool global, float delay, PyObject* callback)
    {
        m_kept = callback;
        m_keptCount = Py_REFCNT(callback);
        // Packs three arguments into one number so that a swapped or lost one shows: True, False,
        // 3.9 gives 100 + 0 + 3 = 103, the cast dropping the fraction.
        return (portion ? 100u : 0u) + (global ? 10u : 0u) + static_cast<unsigned int>(delay);
    }
    bool addText(const const_string& key, const std::wstring& text, const const_string& font, float height,
                 float width)
    {
        // The five arguments land in fields that other setters use too: the font goes to m_text,
        // the height to m_begin and the width to m_end. The name is written first, so an unchanged
        // m_name shows that the member was not entered.
        m_name = key;
        m_wide = text;
        m_text = font.c_str();
        m_begin = height;
        m_end = width;
        return true;
    }

    int m_widgetStops = 0;
    int m_resets = 0;
    int m_matrixReads = 0;
    float m_speed = 0.0f;
    int m_count = 0;
    unsigned int m_playId = 0;
    // Borrowed, with no reference held. ScriptObjectArgumentsAreBorrowed sets it back to null when
    // it is done with its token.
    PyObject* m_kept = nullptr;
    // The argument's reference count as seen from inside keep() or timing(), to be compared with
    // Logger::m_firstCount.
    Py_ssize_t m_keptCount = 0;
    const_string m_name;
    std::string m_text;
    std::wstring m_wide;
    vec2f m_size;
    vec3f m_position;
    vec4f m_quad;
    Viewport m_viewport;
    ColourValue m_color;
    Polygon m_polygon;
    // Not owned; the tests point it at s_other, which is static, or at null.
    Widget* m_parent = nullptr;
    // Holds the address of an Animatable part. For s_widget this differs from the address of the
    // widget itself.
    Animatable* m_animatable = nullptr;
    mat4f m_matrix;
    // Shared by setInterval and addText: 1 and 2.5 after setInterval(1, 2.5), then 12 and 0.5
    // after addText with height 12 and width 0.5.
    float m_begin = 0.0f;
    float m_end = 0.0f;
};

// A class with no path to Widget.
struct Stranger
{
    int value = 0;
};

// A member that takes the tuple and the keywords itself.
struct Logger
{
    // Records what arrived and then, for an empty tuple, throws. The counts are stored before the
    // throw, so they describe the failed call as well.
    PyObject* write(PyObject* args, PyObject* kwds)
    {
        // A null tuple is recorded as -1 to keep it apart from an empty one, which gives 0. Null
        // keywords count as 0. For write('a', 'b', end='') the fields become 2 and 1.
        m_args = args != nullptr ? PyTuple_GET_SIZE(args) : -1;
        m_keywords = kwds != nullptr ? PyDict_Size(kwds) : 0;
        // PyTuple_GET_ITEM gives a borrowed reference, so looking at the first argument does not
        // change the count being measured. Without arguments the field is 0.
        m_firstCount = m_args > 0 ? Py_REFCNT(PyTuple_GET_ITEM(args, 0)) : 0;
        if (m_args == 0)
        {
            // A binding failure of the member itself.
            throw_exception();
        }
        Py_RETURN_NONE;
    }
    Py_ssize_t m_args = 0;
    Py_ssize_t m_keywords = 0;
    Py_ssize_t m_firstCount = 0;
};

// A free function bound as a method, its first parameter the instance.
int describe(Widget* widget, int offset)
{
    // Takes the instance as an ordinary parameter and reads a field inherited from Tag, which
    // needs the pointer to the whole Widget.
    return widget->code + offset;
}

// Raised by the destructor of counted_method_adapter; the test that uses it sets it back to zero
// first.
int s_adaptersFreed = 0;

// Behaves as the plain adapter but makes its destruction visible, so a test can tell when the
// method table lets go of a replaced adapter.
template <class C, class M> class counted_method_adapter : public method_adapter<C, M>
{
public:
    using method_adapter<C, M>::method_adapter;
    ~counted_method_adapter() override { ++s_adaptersFreed; }
};

// The expensive registration is done once for the suite, while SetUp runs before each test and
// only clears the error log. googletest makes a new fixture object per test, so whatever must
// survive has to be static.
class MethodAdapters : public testing::Test
{
protected:
    // The script objects hold the address of this instance, so it needs static storage. Its fields
    // are not reset between tests.
    static Widget s_widget;
    static Widget s_other;
    static Logger s_logger;

    // Animatable is registered before Widget, which names it as a base. Casts and bound names
    // follow once the classes exist.
    static void SetUpTestSuite()
    {
        registerValueClasses();
        // The same member is bound as `stop` and as `interrupt`, so that error texts can be
        // checked for the name the script used.
        class_registrar<Animatable>("Animatable", nullptr, &refuse_new, &destroy_nothing, false, nullptr)
            .def_method("stop", &Animatable::stop)
            .def_method("interrupt", &Animatable::stop)
            .def_method("setLoop", &Animatable::setLoop)
            .def_method("getLoop", &Animatable::getLoop);
        // Only Animatable is given as a script base; Tag stays unknown to the script. The loop
        // members are reachable by two routes: setLooping is bound on Widget itself, while setLoop
        // is inherited and needs the upcast.
        class_registrar<Widget>("Widget", nullptr, &refuse_new, &destroy_nothing, false, nullptr,
                                bases<Animatable>{})
            // Members of the base bound on the derived class.
            .def_method("setLooping", &Animatable::setLoop)
            .def_method("isLooping", &Animatable::getLoop)
            .def_method("reset", &Widget::reset)
            .def_method("getSpeed", &Widget::getSpeed)
            .def_method("getCount", &Widget::getCount)
            .def_method("getPlayId", &Widget::getPlayId)
            .def_method("getObject", &Widget::getObject)
            .def_method("failObject", &Widget::failObject)
            .def_method("getSize", &Widget::getSize)
            .def_method("getPosition", &Widget::getPosition)
            .def_method("getBox", &Widget::getBox)
            .def_method("getName", &Widget::getName)
            .def_method("getText", &Widget::getText)
            .def_method("getWide", &Widget::getWide)
            .def_method("getQuad", &Widget::getQuad)
            .def_method("getViewport", &Widget::getViewport)
            .def_method("getColor", &Widget::getColor)
            .def_method("getPolygon", &Widget::getPolygon)
            .def_method("getParent", &Widget::getParent)
            .def_method("getAnimatable", &Widget::getAnimatable)
            .def_method("getMatrix", &Widget::getMatrix)
            .def_method("setSpeed", &Widget::setSpeed)
            .def_method("setCount", &Widget::setCount)
            .def_method("setPlayId", &Widget::setPlayId)
            .def_method("keep", &Widget::keep)
            .def_method("setName", &Widget::setName)
            .def_method("setText", &Widget::setText)
            .def_method("setWide", &Widget::setWide)
            .def_method("setSize", &Widget::setSize)
            .def_method("setPosition", &Widget::setPosition)
            .def_method("setQuad", &Widget::setQuad)
            .def_method("setViewport", &Widget::setViewport)
            .def_method("setColor", &Widget::setColor)
            .def_method("setPolygon", &Widget::setPolygon)
            .def_method("setParent", &Widget::setParent)
            .def_method("setAnimatable", &Widget::setAnimatable)
            .def_method("setMatrix", &Widget::setMatrix)
            .def_method("setInterval", &Widget::setInterval)
            .def_method("hasChild", &Widget::hasChild)
            .def_method("setTextFormat", &Widget::setTextFormat)
            .def_method("timing", &Widget::timing)
            .def_method("addText", &Widget::addText)
            .def_proxy_function("describe", &describe);
        // Has no bases and no methods. It serves as a bound object that cannot be converted to a
        // Widget.
        class_registrar<Stranger>("Stranger", nullptr, &refuse_new, &destroy_nothing, false, nullptr);
        // A member bound with def_native receives the tuple and the keywords untouched, so neither
        // a count check nor a conversion precedes it.
        class_registrar<Logger>("Logger", nullptr, &refuse_new, &destroy_nothing, false, nullptr)
            .def_native("write", &Logger::write);

        // Widget pointers through a cast kept under the class's own id, Animatable pointers under the
        // pointer type's id: the adapters find both.
        registration_type_cast(class_id<Widget>(), type_cast_ptr(new extract_class_type_ptr<Widget>));
        register_type_cast(new extract_class_type_ptr<Animatable>);
        // mat4f must stay without a cast: CastFailuresNameTheirTypes expects both setMatrix and
        // getMatrix to fail in the lookup.
        register_type_cast(new extract_class_type_ptr<Stranger>);

        bind("widget", class_id<Widget>(), &s_widget);
        bind("other", class_id<Widget>(), &s_other);
        bind("logger", class_id<Logger>(), &s_logger);
        // Static because the script object keeps this address after the function has returned.
        static Stranger stranger;
        bind("stranger", class_id<Stranger>(), &stranger);
    }

    // Wraps an existing C++ object and publishes it in `__main__`. The id and the address have to
    // belong together: impl is a void pointer, so no compiler check catches a mismatch.
    static void bind(const char* name, uint32_t id, void* impl)
    {
        PyObject* object = create_holder(id, impl);
        // The module and its dictionary are borrowed and need no release. The dictionary takes a
        // reference of its own, which is why the one from create_holder is dropped afterwards.
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
        Py_DECREF(object);
    }

    // Discards log text left by an earlier test, so that searches and comparisons with the empty
    // string see this test's errors only.
    void SetUp() override { takeErrors(); }

    // Runs a statement that must fail; answers the error log it left.
    static std::string failing(const std::string& code)
    {
        // EXPECT is used because googletest's ASSERT macros need a function that returns void. If
        // the code wrongly succeeds, the caller's search of the log fails as well.
        EXPECT_FALSE(run(code)) << code;
        return takeErrors();
    }
};

Widget MethodAdapters::s_widget;
Widget MethodAdapters::s_other;
Logger MethodAdapters::s_logger;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

// The left number is what the script passed and the right one what the member takes. The count is
// checked first: setInterval('a') also has a bad type, yet the log holds no text about extraction.
TEST_F(MethodAdapters, WrongArgumentCountRaisesTheCountTextAndConvertsNothing)
{
    struct Case
    {
        const char* code;
        const char* text;
    };
    // The last row passes its value by keyword, which does not count: zero positional arguments
    // against one expected.
    const Case cases[] = {
        {"widget.setLooping()",
         "RuntimeError: invalid method call args is not equal 0 != 1 in 'setLooping'\n"},
        {"widget.setLooping(True, False)",
         "RuntimeError: invalid method call args is not equal 2 != 1 in 'setLooping'\n"},
        {"widget.getName(1)", "RuntimeError: invalid method call args is not equal 1 != 0 in 'getName'\n"},
        {"widget.setInterval('a')",
         "RuntimeError: invalid method call args is not equal 1 != 2 in 'setInterval'\n"},
        {"widget.setLooping(loop=True)",
         "RuntimeError: invalid method call args is not equal 0 != 1 in 'setLooping'\n"},
    };
    for (const Case& c : cases)
    {
        const std::string errors = failing(c.code);
        EXPECT_TRUE(contains(errors, c.text)) << c.code << "\n" << errors;
        EXPECT_FALSE(contains(errors, "extract")) << errors;
    }
}

// With a valid positional argument the keyword is ignored without an error: `True, loop=False`
// leaves m_loop true.
TEST_F(MethodAdapters, KeywordArgumentsAreDropped)
{
    ASSERT_TRUE(run("widget.setLooping(True, loop=False)"));
    EXPECT_TRUE(s_widget.m_loop);
    ASSERT_TRUE(run("widget.setLooping(False)"));
    EXPECT_FALSE(s_widget.m_loop);
}

// Both arguments of setInterval are bad and only 'b', the last, is named. Code that relies on
// which error is reported has to keep this order.
TEST_F(MethodAdapters, ArgumentsConvertLastToFirstAndTheFirstFailureEndsTheCall)
{
    // A marker value; finding it unchanged below shows that the member was never entered.
    s_widget.m_begin = 5.0f;
    std::string errors = failing("widget.setInterval('a', 'b')");
    // The closing letter is the type name that typeid gives under GCC and Clang: f for float, b
    // for bool, i for int.
    EXPECT_TRUE(contains(errors, "RuntimeError: extract invalid 'b':<class 'str'> not cast to f")) << errors;
    EXPECT_FALSE(contains(errors, "'a'")) << errors;
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid method call 'setInterval'\n")) << errors;
    // The conversion logs its reason before the call adds the method's name, so the cause stands
    // above the consequence.
    EXPECT_LT(errors.find("extract invalid"), errors.find("invalid method call"));
    EXPECT_EQ(s_widget.m_begin, 5.0f);

    // A number as the name and a text as the flag: the flag, the second argument, is reported.
    errors = failing("widget.hasChild(1, 'x')");
    EXPECT_TRUE(contains(errors, "extract invalid 'x':<class 'str'> not cast to b")) << errors;
    EXPECT_FALSE(contains(errors, "extract from 1")) << errors;
    EXPECT_TRUE(contains(errors, "invalid method call 'hasChild'\n")) << errors;
}

TEST_F(MethodAdapters, EveryArgumentKindReachesTheMember)
{
    // One script of many statements: the first that fails stops the rest, and the assertion prints
    // the log. The doubled backslash leaves the escape for Python to decode, so setWide gets a
    // single character. Vectors are passed as bound objects, tuples and lists in turn.
    const char* code = "widget.setSpeed(2)\n"
                       "widget.setCount(True)\n"
                       "widget.setPlayId(-1)\n"
                       "widget.setName('hero')\n"
                       "widget.setText(b'bytes')\n"
                       "widget.setWide('\\u65e5')\n"
                       "widget.setSize(SaplineTest.vec2f(3, 4))\n"
                       "widget.setPosition((1, 2, 3))\n"
                       "widget.setQuad([1, 2, 3, 4])\n"
                       "widget.setViewport(SaplineTest.Viewport(SaplineTest.vec2f(0, 0), (8, 9)))\n"
                       "widget.setColor((0.5, 0.25, 1, 1))\n"
                       "made = widget.setPolygon([(0, 0), SaplineTest.vec2f(1, 0), (1, 1)])\n"
                       "widget.setParent(other)\n"
                       "widget.setAnimatable(widget)\n";
    ASSERT_TRUE(run(code)) << takeErrors();
    EXPECT_EQ(s_widget.m_speed, 2.0f);
    EXPECT_EQ(s_widget.m_count, 1);
    // The script passed -1, which wraps modulo 2^32 to 4294967295.
    EXPECT_EQ(s_widget.m_playId, 4294967295u);
    EXPECT_EQ(s_widget.m_name, "hero");
    EXPECT_EQ(s_widget.m_text, "bytes");
    EXPECT_EQ(s_widget.m_wide, L"\u65e5");
    EXPECT_EQ(s_widget.m_size, vec2f(3, 4));
    EXPECT_EQ(s_widget.m_position, vec3f(1, 2, 3));
    EXPECT_EQ(s_widget.m_quad, vec4f(1, 2, 3, 4));
    EXPECT_EQ(s_widget.m_viewport.end, vec2f(8, 9));
    EXPECT_EQ(s_widget.m_color.getG(), 0.25f);
    EXPECT_FALSE(s_widget.m_color.isIdentity());
    EXPECT_EQ(eval("made"), "True");
    // An assertion that stops the test, because the next line indexes the second point.
    ASSERT_EQ(s_widget.m_polygon.outer().size(), 3u);
    EXPECT_EQ(s_widget.m_polygon.outer()[1], vec2f(1, 0));
    EXPECT_EQ(s_widget.m_parent, &s_other);
    // The Animatable part of the widget, not its start.
    EXPECT_EQ(s_widget.m_animatable, static_cast<Animatable*>(&s_widget));
    // Guards the layout the test depends on: if Tag no longer came first the two addresses could
    // be equal, and the check above would prove nothing about the upcast.
    EXPECT_NE(static_cast<void*>(s_widget.m_animatable), static_cast<void*>(&s_widget));

    // None is a null pointer.
    ASSERT_TRUE(run("widget.setParent(None)\nwidget.setAnimatable(None)"));
    // Both pointers were set to real objects just before, so null here means that None was
    // converted and stored.
    EXPECT_EQ(s_widget.m_parent, nullptr);
    EXPECT_EQ(s_widget.m_animatable, nullptr);
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(MethodAdapters, TwoToFiveArguments)
{
    ASSERT_TRUE(run("widget.setInterval(1, 2.5)"));
    EXPECT_EQ(s_widget.m_begin, 1.0f);
    EXPECT_EQ(s_widget.m_end, 2.5f);
    EXPECT_EQ(eval("widget.hasChild('child', True)"), "True");
    EXPECT_EQ(eval("widget.hasChild('other', True)"), "False");
    ASSERT_TRUE(run("widget.setTextFormat('key', '%s of %s', 2)"));
    EXPECT_EQ(s_widget.m_name, "key");
    EXPECT_EQ(s_widget.m_text, "%s of %s");
    EXPECT_EQ(s_widget.m_playId, 2u);
    // 100 for the first flag, nothing for the second, and 3.9 cut to 3.
    EXPECT_EQ(eval("widget.timing(True, False, 3.9, len)"), "103");
    EXPECT_EQ(eval("widget.addText('k', '\\u00e9t\\u00e9', 'font', 12, 0.5)"), "True");
    EXPECT_EQ(s_widget.m_wide, L"\u00e9t\u00e9");
    EXPECT_EQ(s_widget.m_text, "font");
    EXPECT_EQ(s_widget.m_end, 0.5f);

    // A bad fifth argument is the one reported; nothing is stored.
    s_widget.m_name = str("before");
    // Conversion starts with the last argument, so None fails before the four good ones matter.
    const std::string errors = failing("widget.addText('k', 'w', 'font', 12, None)");
    EXPECT_TRUE(contains(errors, "extract invalid None:<class 'NoneType'> not cast to f")) << errors;
    EXPECT_TRUE(contains(errors, "invalid method call 'addText'\n")) << errors;
    EXPECT_EQ(s_widget.m_name, "before");
}

TEST_F(MethodAdapters, ScriptObjectArgumentsAreBorrowed)
{
    // A fresh object, so that its reference count is not moved by unrelated holders as that of a
    // shared constant could be.
    ASSERT_TRUE(run("token = object()"));
    PyObject* token = mainObject("token");
    const Py_ssize_t held = Py_REFCNT(token);
    // A native member sees the call's own references to the argument (its tuple's among them); a
    // converted one, called from the argument vector, sees one fewer: none is added.
    ASSERT_TRUE(run("logger.write(token)"));
    ASSERT_TRUE(run("widget.keep(token)"));
    EXPECT_EQ(s_widget.m_kept, token);
    // Both counts are taken inside a call on the same token. The native call has one reference
    // more, from its argument tuple; a difference other than one would mean that the adapter adds
    // or drops a reference.
    EXPECT_EQ(s_widget.m_keptCount, s_logger.m_firstCount - 1);
    ASSERT_TRUE(run("widget.timing(False, False, 0, token)"));
    EXPECT_EQ(s_widget.m_keptCount, s_logger.m_firstCount - 1);
    // After three calls the count is back at its start, so no call kept or lost a reference.
    EXPECT_EQ(Py_REFCNT(token), held);
    // The member holds no reference, so the pointer must not outlive the token.
    s_widget.m_kept = nullptr;
}

TEST_F(MethodAdapters, EveryResultKind)
{
    s_widget.m_speed = 1.5f;
    s_widget.m_count = -3;
    // The largest unsigned value reaches the script as -1, the reverse of setPlayId(-1).
    s_widget.m_playId = 4294967295u;
    s_widget.m_size = vec2f(5, 6);
    s_widget.m_position = vec3f(1, 2, 3);
    s_widget.m_name = str("named");
    s_widget.m_text = "narrow";
    s_widget.m_wide = L"wide";
    s_widget.m_quad = vec4f(1, 2, 3, 4);
    s_widget.m_viewport = Viewport(1, 2, 3, 4);
    s_widget.m_color = ColourValue(0.5f, 1, 1, 1);
    s_widget.m_polygon.outer().assign({vec2f(0, 0), vec2f(2, 0)});
    s_widget.m_parent = nullptr;
    struct Case
    {
        const char* expression;
        const char* result;
    };
    // Results are compared as printed text: str results carry quotes, while the const_string
    // result prints without them. The colour built with 0.5 as its first component shows it in
    // second place. getLoop accepts either value because m_loop carries over from other tests.
    const Case cases[] = {
        {"widget.reset()", "None"},
        {"widget.getSpeed()", "1.5"},
        {"widget.getCount()", "-3"},
        {"widget.getPlayId()", "-1"},
        {"widget.getObject()", "'own'"},
        {"widget.getSize()", "<vec2f: 5, 6>"},
        {"widget.getPosition()", "<vec3f: 1, 2, 3>"},
        {"(widget.getBox().minimum, widget.getBox().maximum)", "(<vec2f: 1, 2>, <vec2f: 3, 4>)"},
        {"widget.getName()", "named"},
        {"widget.getText()", "'narrow'"},
        {"widget.getWide()", "'wide'"},
        {"widget.getQuad()", "<vec4f: 1, 2, 3, 4>"},
        {"(widget.getViewport().begin, widget.getViewport().end)", "(<vec2f: 1, 2>, <vec2f: 3, 4>)"},
        {"widget.getColor()", "<color: 1, 0.5, 1, 1>"},
        {"widget.getPolygon().__class__.__name__", "'Polygon'"},
        {"widget.getParent()", "None"},
        {"widget.getAnimatable().__class__.__name__", "'Animatable'"},
        {"widget.getLoop() in (True, False)", "True"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(takeErrors(), "");

    // A pointer result through the cast of the class: the object is found again.
    s_widget.m_parent = &s_other;
    ASSERT_TRUE(run("parent = widget.getParent()"));
    PyObject* parent = mainObject("parent");
    void* impl = nullptr;
    // Asks for the pointer type explicitly, so the address written to impl can be compared with
    // &s_other.
    ASSERT_TRUE(type_info_cast(parent, class_id<Widget>(), class_id<Widget*>(), &impl));
    EXPECT_EQ(impl, &s_other);
    EXPECT_EQ(
        extract<Polygon>(PyObject_CallMethod(mainObject("widget"), "getPolygon", nullptr)).outer().size(),
        2u);
    s_widget.m_parent = nullptr;
}

// One member returns by value and the other by const reference; in both cases the script gets an
// object of its own, and writing to it leaves the widget alone.
TEST_F(MethodAdapters, ValueResultsAreCopies)
{
    s_widget.m_size = vec2f(5, 6);
    s_widget.m_position = vec3f(1, 2, 3);
    ASSERT_TRUE(
        run("size = widget.getSize()\nsize.x = 50\nposition = widget.getPosition()\nposition.z = 30"));
    EXPECT_EQ(s_widget.m_size, vec2f(5, 6));
    EXPECT_EQ(s_widget.m_position, vec3f(1, 2, 3));
    // Shows that the assignments did take effect on the script's objects; otherwise the two checks
    // above would pass for nothing.
    EXPECT_EQ(eval("(size.x, position.z)"), "(50.0, 30.0)");
}

TEST_F(MethodAdapters, ScriptObjectResultsPassUnchanged)
{
    // The member's own error reaches the script, not the adapter's failure text.
    const std::string errors = failing("widget.failObject()");
    EXPECT_TRUE(contains(errors, "ValueError: the member's own error")) << errors;
    EXPECT_FALSE(contains(errors, "invalid method call")) << errors;
}

TEST_F(MethodAdapters, CastFailuresNameTheirTypes)
{
    // An argument of a type without a cast.
    std::string errors = failing("widget.setMatrix(1)");
    // N2gx5mat4fE is the mangled name of gx::mat4f. The text starts with `extract` for an argument
    // and with `ptr` for a result.
    EXPECT_TRUE(contains(errors, "RuntimeError: extract invalid find cast for N2gx5mat4fE")) << errors;
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid method call 'setMatrix'\n")) << errors;

    // A result of a type without a cast: the member ran, its effect stays.
    const int reads = s_widget.m_matrixReads;
    errors = failing("widget.getMatrix()");
    EXPECT_TRUE(contains(errors, "RuntimeError: ptr invalid find cast for N2gx5mat4fE")) << errors;
    EXPECT_TRUE(contains(errors, "invalid method call 'getMatrix'\n")) << errors;
    EXPECT_EQ(s_widget.m_matrixReads, reads + 1);

    // A value that the cast refuses: the cast's own text, then the conversion's, then the call's.
    errors = failing("widget.setSize('big')");
    const size_t own = errors.find("invalid extract N2gx5vec2fE from 'big'");
    const size_t conversion = errors.find("extract from 'big' to N2gx5vec2fE");
    const size_t call = errors.find("invalid method call 'setSize'\n");
    // find() gives npos, the largest size_t, for a missing text. Without these assertions a
    // missing later text would still satisfy the order checks.
    ASSERT_NE(own, std::string::npos) << errors;
    ASSERT_NE(conversion, std::string::npos) << errors;
    ASSERT_NE(call, std::string::npos) << errors;
    EXPECT_LT(own, conversion);
    EXPECT_LT(conversion, call);

    // An engine object of an unrelated class for a pointer parameter; the pointer type is named.
    s_widget.m_parent = &s_other;
    errors = failing("widget.setParent(stranger)");
    EXPECT_TRUE(contains(errors, std::string("invalid extract ") + type_name<Widget>() +
                                     " from <SaplineTest.Stranger"))
        << errors;
    EXPECT_TRUE(contains(errors, std::string("> to ") + type_name<Widget*>())) << errors;
    // The parent was set to s_other before the call, so the refused argument has not overwritten
    // it.
    EXPECT_EQ(s_widget.m_parent, &s_other);
    s_widget.m_parent = nullptr;
}

TEST_F(MethodAdapters, BaseMembersRunOnTheirPartOfTheObject)
{
    s_widget.m_loop = false;
    // Bound on the derived class, declared by the base.
    ASSERT_TRUE(run("widget.setLooping(True)"));
    EXPECT_TRUE(s_widget.m_loop);
    EXPECT_EQ(eval("widget.isLooping()"), "True");
    // Bound on the base class and called on the derived object through the registered upcast.
    ASSERT_TRUE(run("widget.setLoop(False)"));
    EXPECT_FALSE(s_widget.m_loop);
    // A virtual member runs the most derived override.
    const int stops = s_widget.m_stops;
    EXPECT_EQ(eval("widget.stop()"), "False");
    // An absolute count, which holds because no other test gets as far as stop(); calls with a
    // wrong argument count do not reach it.
    EXPECT_EQ(s_widget.m_widgetStops, 1);
    EXPECT_EQ(s_widget.m_stops, stops);
    // The same member under two names reports the name the script used.
    std::string errors = failing("widget.interrupt(1)");
    EXPECT_TRUE(contains(errors, "in 'interrupt'")) << errors;
    errors = failing("widget.stop(1)");
    EXPECT_TRUE(contains(errors, "in 'stop'")) << errors;
    // A class-style call with an object that has no path to the class does not reach the member.
    EXPECT_FALSE(run("SaplineTest.Widget.reset(stranger)"));
    takeErrors();
    EXPECT_EQ(s_widget.m_widgetStops, 1);
}

TEST_F(MethodAdapters, MethodsOfValueClassesWorkOnTheValueInTheObject)
{
    ASSERT_TRUE(run("r = SaplineTest.Resolution(640, 480)\nr.setWidth(800)"));
    // 800 / 480 is computed as a float and printed as a double, which gives 1.6666666269302368.
    // The new width shows that setWidth changed the value stored in the object.
    EXPECT_EQ(eval("(r.getWidth(), r.getHeight(), r.getAspectRatio())"), "(800, 480, 1.6666666269302368)");
    EXPECT_EQ(extract<Ostrel::Resolution>(mainObject("r")).getWidth(), 800u);
    EXPECT_EQ(eval("SaplineTest.Color(0.5, 0.25, 1, 0).getG()"), "0.25");
}

TEST_F(MethodAdapters, NativeMembersTakeTheTupleAndTheKeywords)
{
    ASSERT_TRUE(run("logger.write('a', 'b', end='')"));
    EXPECT_EQ(s_logger.m_args, 2);
    EXPECT_EQ(s_logger.m_keywords, 1);
    // An empty tuple makes Logger::write throw, and the adapter turns that into the usual text
    // with the method's name.
    const std::string errors = failing("logger.write()");
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid method call 'write'\n")) << errors;
}

// Registers `poke` twice on the same class, first for reset() and then for getCount(), and follows
// both the call and the lifetime of the first adapter.
TEST_F(MethodAdapters, ASecondRegistrationReplacesAndFreesTheFirst)
{
    s_adaptersFreed = 0;
    add_method("poke",
               method_adapter_interface_ptr(
                   new counted_method_adapter<Widget, decltype(&Widget::reset)>(&Widget::reset, "poke")),
               class_id<Widget>());
    const int resets = s_widget.m_resets;
    ASSERT_TRUE(run("widget.poke()"));
    EXPECT_EQ(s_widget.m_resets, resets + 1);
    add_method("poke",
               method_adapter_interface_ptr(new counted_method_adapter<Widget, decltype(&Widget::getCount)>(
                   &Widget::getCount, "poke")),
               class_id<Widget>());
    // The replaced adapter is destroyed at once, while the new one stays registered; hence exactly
    // one.
    EXPECT_EQ(s_adaptersFreed, 1);
    s_widget.m_count = 12;
    EXPECT_EQ(eval("widget.poke()"), "12");
    // The second `poke` returned the count without another reset, so the old adapter is no longer
    // called.
    EXPECT_EQ(s_widget.m_resets, resets + 1);
}

TEST_F(MethodAdapters, ProxyFunctionsCountTheInstanceAsTheirFirstParameter)
{
    EXPECT_EQ(eval("widget.describe(3)"), "10");
    // The instance fills the first parameter, so a call without arguments counts as 1 against the
    // 2 that describe() takes.
    std::string errors = failing("widget.describe()");
    EXPECT_TRUE(contains(
        errors, "RuntimeError: invalid proxy function call args is not equal 1 != 2 in 'describe'\n"))
        << errors;
    errors = failing("widget.describe('x')");
    EXPECT_TRUE(contains(errors, "extract invalid 'x':<class 'str'> not cast to i")) << errors;
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid proxy function call 'describe'\n")) << errors;
}
