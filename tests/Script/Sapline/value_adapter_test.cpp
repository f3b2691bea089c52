#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AdapterTestTypes.h"

#include <string>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
using gx::vec2f;
using gx::vec3f;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ValueAdapters : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerValueClasses();
        // A plain function taking a vector, so that conversions of foreign values can be seen.
        def_function(
            "lengthOf", +[](const vec2f& v) { return gx::length(v); }, nullptr);
    }

    void SetUp() override { takeErrors(); }

    // Runs a statement that must fail; answers the error log it left.
    static std::string failing(const std::string& code)
    {
        EXPECT_FALSE(run(code)) << code;
        return takeErrors();
    }
};
} // namespace

TEST_F(ValueAdapters, ConstructionStoresTheArguments)
{
    struct Case
    {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        // Ints are accepted for float parameters.
        {"SaplineTest.vec2f(1, 2)", "<vec2f: 1, 2>"},
        {"SaplineTest.vec3f(1, 2.5, 3)", "<vec3f: 1, 2.5, 3>"},
        {"SaplineTest.vec4f(1, 2, 3, 4)", "<vec4f: 1, 2, 3, 4>"},
        // The first argument is stored last.
        {"(lambda q: (q.x, q.y, q.z, q.w))(SaplineTest.quatf(1, 2, 3, 4))", "(2.0, 3.0, 4.0, 1.0)"},
        {"(lambda b: (b.minimum, b.maximum))(SaplineTest.box2f(SaplineTest.vec2f(1, 2), (3, 4)))",
         "(<vec2f: 1, 2>, <vec2f: 3, 4>)"},
        {"(lambda r: (r.getWidth(), r.getHeight()))(SaplineTest.Resolution(640, 480))", "(640, 480)"},
        // Arguments in the order left, top, right, bottom.
        {"(lambda r: (r.left, r.top, r.right, r.bottom))(SaplineTest.Rect(1, 2, 3, 4))", "(1, 2, 3, 4)"},
        {"(lambda v: (v.begin, v.end))(SaplineTest.Viewport(SaplineTest.vec2f(0, 1), (2, 3)))",
         "(<vec2f: 0, 1>, <vec2f: 2, 3>)"},
        {"SaplineTest.Color(0.5, 0.25, 1, 0)", "<color: 0, 0.5, 0.25, 1>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(takeErrors(), "");
    ASSERT_TRUE(run("c = SaplineTest.Color(1, 1, 1, 1)"));
    // Built through the constructor: the packed word is to be made again and the colour is not the
    // default white.
    EXPECT_FALSE(extract<Ostrel::ColourValue>(mainObject("c")).isIdentity());
}

TEST_F(ValueAdapters, AFailedConstructionGivesNoValue)
{
    const size_t count = get_class_type_scope(class_id<vec2f>())->get_object_count();
    // The wrong number of arguments: the count is printed, and the script gets no value.
    testing::internal::CaptureStdout();
    std::string errors = failing("v = SaplineTest.vec2f(1)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 2 args, but you call 1 params");
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid construct 'vec2f'\n")) << errors;

    // An argument that does not convert: its text goes to the log first.
    errors = failing("v = SaplineTest.vec2f('a', 1)");
    EXPECT_TRUE(contains(errors, "extract invalid 'a':<class 'str'> not cast to f")) << errors;
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid construct 'vec2f'\n")) << errors;
    EXPECT_LT(errors.find("extract invalid"), errors.find("invalid construct"));

    // A value argument of a value class.
    errors = failing("v = SaplineTest.Viewport(SaplineTest.vec2f(0, 1), 'x')");
    EXPECT_TRUE(contains(errors, "extract from 'x' to N2gx5vec2fE")) << errors;
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid construct 'Viewport'\n")) << errors;

    // A class constructed without arguments refuses any.
    testing::internal::CaptureStdout();
    errors = failing("v = SaplineTest.Polygon(1)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 0 args, but you call 1 params");
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid construct 'Polygon'\n")) << errors;

    EXPECT_EQ(eval("'v' in globals()"), "False");
    EXPECT_EQ(get_class_type_scope(class_id<vec2f>())->get_object_count(), count);
}

TEST_F(ValueAdapters, TextFormHashAndComparison)
{
    ASSERT_TRUE(run("a = SaplineTest.Pair(1, 2)\nb = SaplineTest.Pair(1, 2)\nc = SaplineTest.Pair(2, 0)"));
    struct Case
    {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"repr(a)", "'<Pair: 1 2>'"},
        {"str(c)", "'<Pair: 2 0>'"},
        {"hash(a) == hash(b)", "True"},
        {"hash(a) == 1000 * 31 + 2000", "True"},
        {"(a == b, a != b, a == c, a < c, c < a)", "(True, False, False, True, False)"},
        // Foreign values compare through the class's conversion.
        {"(a == (1, 2), a == [2, 0])", "(True, False)"},
        // Not implemented: the interpreter's own fallbacks.
        {"a == 'text'", "False"},
        {"len({a, b, c})", "2"},
        {"SaplineTest.ConstString.__name__", "'ConstString'"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    // Greater-than is answered by the reflected less-than; less-or-equal has no answer at all.
    EXPECT_EQ(eval("(a > c, c > a)"), "(False, True)");
    const std::string errors = failing("a <= c");
    EXPECT_TRUE(contains(errors, "TypeError")) << errors;
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(ValueAdapters, ConstantStrings)
{
    PyObject* name = ptr(str("hero"));
    PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "name", name);
    Py_DECREF(name);
    PyObject* same = ptr(str("hero"));
    PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "same", same);
    Py_DECREF(same);
    EXPECT_EQ(eval("repr(name)"), "'hero'");
    EXPECT_EQ(eval("(name == same, name == 'hero', name == b'hero', name != 'villain', name < 'hero')"),
              "(True, True, True, True, False)");
    EXPECT_EQ(eval("hash(name) == hash(same)"), "True");
    EXPECT_EQ(static_cast<uint32_t>(PyObject_Hash(mainObject("name"))),
              Tolvex::const_string_holder::hashText("hero", 4));
    // A script text becomes a constant string through the class's conversion.
    PyObject* text = PyUnicode_FromString("villain");
    EXPECT_EQ(extract<Tolvex::const_string>(text), "villain");
    Py_DECREF(text);
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(ValueAdapters, ForeignValuesConvertWhereAValueIsExpected)
{
    EXPECT_EQ(eval("SaplineTest.lengthOf(SaplineTest.vec2f(3, 4))"), "5.0");
    EXPECT_EQ(eval("SaplineTest.lengthOf((3, 4))"), "5.0");
    EXPECT_EQ(eval("SaplineTest.lengthOf([6, 8])"), "10.0");
    // Neither an instance nor convertible: the cast's text, then the conversion's, then the call's.
    const std::string errors = failing("SaplineTest.lengthOf((1, 2, 3))");
    EXPECT_TRUE(contains(errors, "invalid extract N2gx5vec2fE from (1, 2, 3)")) << errors;
    EXPECT_TRUE(contains(errors, "extract from (1, 2, 3) to N2gx5vec2fE")) << errors;
    EXPECT_TRUE(contains(errors, "invalid function call 'lengthOf'\n")) << errors;
}

TEST_F(ValueAdapters, MemberAccess)
{
    ASSERT_TRUE(run("v = SaplineTest.vec2f(1, 2)\nv.x = 5\nv.y += 0.5"));
    EXPECT_EQ(eval("(v.x, v.y)"), "(5.0, 2.5)");
    EXPECT_EQ(extract<vec2f>(mainObject("v")), vec2f(5, 2.5f));

    // A value of the wrong kind: the scalar text; the field keeps its value.
    std::string errors = failing("v.x = 'a'");
    EXPECT_TRUE(contains(errors, "RuntimeError: extract invalid 'a':<class 'str'> not cast to f")) << errors;
    EXPECT_EQ(eval("v.x"), "5.0");

    // Unsigned fields take masked ints.
    ASSERT_TRUE(run("r = SaplineTest.Rect(1, 2, 3, 4)\nr.top = -1"));
    EXPECT_EQ(extract<Ostrel::Rect>(mainObject("r")).top, 4294967295u);
    EXPECT_EQ(eval("r.top"), "-1");

    // Vector fields: a read is a new value holding a copy.
    ASSERT_TRUE(run("b = SaplineTest.box2f(SaplineTest.vec2f(1, 2), SaplineTest.vec2f(3, 4))\n"
                    "m = b.minimum\nm.x = 100"));
    EXPECT_EQ(eval("(b.minimum.x, m.x, b.minimum is b.minimum)"), "(1.0, 100.0, False)");
    ASSERT_TRUE(run("b.maximum = (7, 8)"));
    EXPECT_EQ(extract<gx::box2f>(mainObject("b")).maximum, vec2f(7, 8));
    errors = failing("b.maximum = 'x'");
    EXPECT_TRUE(contains(errors, "RuntimeError: extract from 'x' to N2gx5vec2fE")) << errors;
    EXPECT_EQ(extract<gx::box2f>(mainObject("b")).maximum, vec2f(7, 8));
    ASSERT_TRUE(run("vp = SaplineTest.Viewport((0, 0), (1, 1))\nvp.end = SaplineTest.vec2f(9, 9)"));
    EXPECT_EQ(extract<Ostrel::Viewport>(mainObject("vp")).end, vec2f(9, 9));
}

TEST_F(ValueAdapters, ItemAccessEndsAtTheLastItem)
{
    ASSERT_TRUE(run("v = SaplineTest.vec2f(1, 2)\nw = SaplineTest.vec3f(4, 5, 6)"));
    EXPECT_EQ(eval("(v[0], v[1], w[2])"), "(1.0, 2.0, 6.0)");
    EXPECT_EQ(eval("list(v)"), "[1.0, 2.0]");
    EXPECT_EQ(eval("list(w)"), "[4.0, 5.0, 6.0]");
    EXPECT_EQ(eval("list(SaplineTest.vec4f(1, 2, 3, 4))"), "[1.0, 2.0, 3.0, 4.0]");
    ASSERT_TRUE(run("x, y = v\nseen = []\nfor c in w:\n    seen.append(c)\n"));
    EXPECT_EQ(eval("(x, y, seen)"), "(1.0, 2.0, [4.0, 5.0, 6.0])");
    // Each end of a sequence still leaves its log line.
    const std::string ends = takeErrors();
    EXPECT_TRUE(contains(ends, "RuntimeError: invalid proxy function call 'sequence'\n")) << ends;

    // Past the end: IndexError, after the log line.
    ASSERT_TRUE(run("try:\n    v[2]\nexcept IndexError as e:\n    caught = str(e)\n"));
    EXPECT_EQ(eval("caught"), "\"invalid proxy function call 'sequence'\\n\"");
    std::string errors = takeErrors();
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid proxy function call 'sequence'\n")) << errors;
    errors = failing("v[-1]");
    EXPECT_TRUE(contains(errors, "IndexError")) << errors;
    errors = failing("a, b, c = v");
    EXPECT_TRUE(contains(errors, "ValueError: not enough values to unpack")) << errors;
    // An index that is no number at all.
    errors = failing("v['a']");
    EXPECT_TRUE(contains(errors, "TypeError") || contains(errors, "IndexError")) << errors;
    EXPECT_FALSE(contains(errors, "SystemError")) << errors;
}

TEST_F(ValueAdapters, ItemAdapterCall)
{
    // The item adapter (of the test class, which counts its item reads) called the way the item slot calls
    // it, with other argument tuples.
    ASSERT_TRUE(run("w = SaplineTest.Pair(4, 5)"));
    PyObject* w = mainObject("w");
    const class_type_scope_ptr& scope = get_class_type_scope(class_id<Pair>());
    method_adapter_interface* sequence = scope->get_sequence();
    ASSERT_NE(sequence, nullptr);
    void* impl = get_class_impl(w);

    const int reads = s_itemReads;
    PyObject* none = PyTuple_New(0);
    EXPECT_EQ(sequence->call(impl, scope, none, nullptr), nullptr);
    Py_DECREF(none);
    check_error();
    std::string errors = takeErrors();
    EXPECT_TRUE(contains(errors, "invalid proxy function call args is not equal 1 != 2 in 'sequence'\n"))
        << errors;
    EXPECT_EQ(s_itemReads, reads);

    PyObject* half = Py_BuildValue("(d)", 1.5);
    PyObject* item = sequence->call(impl, scope, half, nullptr);
    Py_DECREF(half);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(PyFloat_AsDouble(item), 5.0);
    Py_DECREF(item);

    PyObject* text = Py_BuildValue("(s)", "one");
    EXPECT_EQ(sequence->call(impl, scope, text, nullptr), nullptr);
    Py_DECREF(text);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_RuntimeError));
    check_error();
    errors = takeErrors();
    EXPECT_TRUE(contains(errors, "extract invalid 'one':<class 'str'> not cast to j")) << errors;
    EXPECT_TRUE(contains(errors, "invalid proxy function call 'sequence'\n")) << errors;
}

TEST_F(ValueAdapters, ValuesMadeByTheEngineAreOwnedByTheirObjects)
{
    const class_type_scope_ptr& scope = get_class_type_scope(class_id<Tolvex::const_string>());
    const size_t count = scope->get_object_count();
    Tolvex::const_string name = str("kept-by-scripts");
    const uint32_t references = name.holder()->getCount();
    PyObject* object = ptr(name);
    EXPECT_EQ(scope->get_object_count(), count + 1);
    EXPECT_GT(name.holder()->getCount(), references);
    Py_DECREF(object);
    // The value's destructor ran with the object.
    EXPECT_EQ(name.holder()->getCount(), references);
    EXPECT_EQ(scope->get_object_count(), count);
}

namespace
{
// A class whose scripts make new engine objects (as entities, scenes and arrows are made).
struct Spawn
{
    Spawn() { ++s_made; }
    ~Spawn() { ++s_destroyed; }
    static int s_made;
    static int s_destroyed;
};
int Spawn::s_made = 0;
int Spawn::s_destroyed = 0;

void* newSpawn(const class_type_scope_ptr& scope, PyObject* instance, PyObject* args, PyObject*)
{
    return construct(scope, instance, args);
}

void destroySpawn(const class_type_scope_ptr&, void* impl)
{
    delete static_cast<Spawn*>(impl);
}
} // namespace

TEST_F(ValueAdapters, NewObjectsAreMadeByTheirDefaultConstructor)
{
    class_registrar<Spawn>("Spawn", nullptr, &newSpawn, &destroySpawn, false, nullptr).def_new();
    ASSERT_TRUE(run("s = SaplineTest.Spawn()"));
    EXPECT_EQ(Spawn::s_made, 1);
    EXPECT_EQ(get_class_type_scope(class_id<Spawn>())->get_object_count(), 1u);
    ASSERT_TRUE(run("del s"));
    EXPECT_EQ(Spawn::s_destroyed, 1);

    testing::internal::CaptureStdout();
    const std::string errors = failing("s = SaplineTest.Spawn(1)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 0 args, but you call 1 params");
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid construct 'Spawn'\n")) << errors;
    EXPECT_EQ(Spawn::s_made, 1);
}
