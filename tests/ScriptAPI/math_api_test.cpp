/*
 * Checks, by running short scripts, how the engine's math values (vectors, quaternion, colour,
 * rectangle, box, viewport, resolution, polygon) and constant strings are built, converted,
 * printed and freed on the Python side. Tests hand expressions to the inherited eval, run and
 * failing helpers and compare result text or logged errors with what is expected. The take
 * functions carry a script value into C++, where probe() shows what arrived, and return it to the
 * script. Script globals live in the kernel's main dictionary, so names set by one run are read by
 * later evals of the same test.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptApiTestKernel.h"

#include "Script/Sapline/Sapline.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
using gx::vec2f;
using gx::vec3f;

// Adds nothing to the base fixture; it gives these tests their own suite name, while run, eval,
// errors, failing, kernel and probe are inherited.
class MathApi : public ScriptApiSuite
{
};

// One table row: an expression and the repr of its value. A Python string therefore appears with
// its quotes, as in "'<vec2f: 0.5, 2>'", while a vector inside a tuple appears without them.
struct Case
{
    const char* expression;
    const char* result;
};
} // namespace

TEST_F(MathApi, ConstructorsAndTextForms)
{
    // The lambdas bind the new object once, so its fields are all read from the same instance.
    // Resolution drops fractions (800.7 becomes 800), and a colour prints alpha first: Color(1,
    // 0.5, 0.25, 1) gives 1, 1, 0.5, 0.25. Only the start of the Rect repr is compared, since the
    // default object repr goes on with an address that differs between runs.
    const Case cases[] = {
        {"(lambda q: (q.w, q.x, q.y, q.z))(quatf(1, 0, 0, 0))", "(1.0, 0.0, 0.0, 0.0)"},
        {"(lambda r: (r.getWidth(), r.getHeight(), r.left, r.top, r.right, r.bottom))(Rect(10, 20, 110, 70))",
         "(100, 50, 10, 20, 110, 70)"},
        {"(lambda r: (r.getWidth(), r.getHeight()))(Resolution(800.7, 600.2))", "(800, 600)"},
        {"(lambda v: (v.x, v.y))(vec2f(1, 2))", "(1.0, 2.0)"},
        {"repr(vec2f(0.5, 2))", "'<vec2f: 0.5, 2>'"},
        {"str(vec3f(1, 2.5, -3))", "'<vec3f: 1, 2.5, -3>'"},
        {"repr(vec4f(1, 2, 3, 0.125))", "'<vec4f: 1, 2, 3, 0.125>'"},
        {"repr(Color(1, 0.5, 0.25, 1))", "'<color: 1, 1, 0.5, 0.25>'"},
        {"(lambda c: (c.r, c.g, c.b, c.a, c.getR(), c.getA()))(Color(1, 0.5, 0, 1))",
         "(1.0, 0.5, 0.0, 1.0, 1.0, 1.0)"},
        {"(lambda b: (b.minimum, b.maximum))(box2f(vec2f(0, 1), (2, 3)))", "(<vec2f: 0, 1>, <vec2f: 2, 3>)"},
        {"(lambda v: (v.begin, v.end))(Viewport((0, 0), vec2f(640, 480)))",
         "(<vec2f: 0, 0>, <vec2f: 640, 480>)"},
        {"abs(Resolution(16, 9).getAspectRatio() - 16 / 9) < 1e-6", "True"},
        {"Polygon().getPoints()", "[]"},
        {"repr(Rect(1, 2, 3, 4)).startswith('<Ostrel.Rect object')", "True"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    // Correct text alone is not enough: an accepted construction must also leave no line in the
    // log.
    EXPECT_EQ(errors(), "");
}

TEST_F(MathApi, RefusedConstructionsLogTheirTextsAndMakeNoObject)
{
    const std::string badFloat = failing("vec3f(1, 'a', 2)");
    const size_t extract = badFloat.find("extract invalid 'a':<class 'str'> not cast to " +
                                         std::string(Sapline::type_name<float>()));
    const size_t construct = badFloat.find("RuntimeError: invalid construct 'vec3f'\n");
    // Both positions are asserted before they are compared, because npos is the largest size_t and
    // a missing second line would otherwise pass the "less than" check.
    ASSERT_NE(extract, std::string::npos) << badFloat;
    ASSERT_NE(construct, std::string::npos) << badFloat;
    EXPECT_LT(extract, construct);

    // The first corner converts, so the refusal comes from the second one alone.
    const std::string badCorner = failing("box2f(vec2f(0, 0), 'x')");
    EXPECT_TRUE(contains(badCorner, "extract from 'x' to " + std::string(Sapline::type_name<vec2f>())))
        << badCorner;
    EXPECT_TRUE(contains(badCorner, "RuntimeError: invalid construct 'box2f'\n")) << badCorner;

    const Sapline::class_type_scope_ptr& scope = Sapline::get_class_type_scope(Sapline::class_id<vec2f>());
    // Counted before the refused call, so that an object left behind by it would show as a
    // difference.
    const size_t objects = scope->get_object_count();
    // The argument count message goes to stdout, not to the log, so it has to be captured.
    // GoogleTest allows one capture at a time: GetCapturedStdout ends this one before the next
    // begins.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run("made = vec2f(1, 2, 3)"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 2 args, but you call 3 params");
    EXPECT_EQ(scope->get_object_count(), objects);
    // The constructor raised before the assignment, so the name was never bound.
    EXPECT_EQ(eval("'made' in globals()"), "False");
    // Polygon and ConstString take no arguments either.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run("Polygon([(0, 0)])"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 0 args, but you call 1 params");
}

TEST_F(MathApi, ForeignValuesPerClass)
{
    // Sizes may differ between vector objects: vec3f to vec2f drops z, and vec2f to vec3f sets z
    // to 0, as does a pair. Polygon points may mix tuples and vectors in one list; the third one,
    // vec3f(1, 1, 5), still counts as a point.
    const Case accepted[] = {
        {"takeVec2((1, 2))", "<vec2f: 1, 2>"},
        {"takeVec2([1, 2])", "<vec2f: 1, 2>"},
        {"takeVec2(vec2f(1, 2))", "<vec2f: 1, 2>"},
        {"takeVec2(vec3f(1, 2, 3))", "<vec2f: 1, 2>"},
        {"takeVec3(vec2f(1, 2))", "<vec3f: 1, 2, 0>"},
        {"takeVec3((1, 2))", "<vec3f: 1, 2, 0>"},
        {"takeVec3([1, 2, 3])", "<vec3f: 1, 2, 3>"},
        {"takeVec4((1, 2, 3, 4.5))", "<vec4f: 1, 2, 3, 4.5>"},
        {"(lambda b: (b.minimum, b.maximum))(takeBox([1, 2, 3, 4]))", "(<vec2f: 1, 2>, <vec2f: 3, 4>)"},
        {"(lambda r: (r.left, r.top, r.right, r.bottom))(takeRect((1, 2, 3, 4)))", "(1, 2, 3, 4)"},
        {"(lambda r: (r.getWidth(), r.getHeight()))(takeResolution([640, 480.9]))", "(640, 480)"},
        {"(lambda v: (v.begin, v.end))(takeViewport(((0, 1), [2, 3])))", "(<vec2f: 0, 1>, <vec2f: 2, 3>)"},
        {"takeColour([1, 0, 0, 1])", "<color: 1, 1, 0, 0>"},
        {"(lambda q: (q.w, q.x))(takeQuat(quatf(1, 2, 3, 4)))", "(1.0, 2.0)"},
        {"len(takePolygon([(0, 0), vec2f(1, 0), vec3f(1, 1, 5)]).getPoints())", "3"},
    };
    for (const Case& c : accepted)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(errors(), "");

    // A call that must fail, with the three parts its log lines are put together from: function
    // name, C++ type name and the repr of the refused argument.
    struct Refused
    {
        const char* code;
        const char* function;
        const char* type;
        const char* object;
    };
    // Near misses of the accepted forms: vec2f takes a vec3f object but not a tuple of three, a
    // quaternion takes no tuple at all, and a polygon takes a list of points but not a tuple of
    // them.
    const Refused refused[] = {
        {"takeVec2((1, 2, 3))", "takeVec2", Sapline::type_name<vec2f>(), "(1, 2, 3)"},
        {"takeVec3((1,))", "takeVec3", Sapline::type_name<vec3f>(), "(1,)"},
        {"takeQuat((1, 0, 0, 0))", "takeQuat", Sapline::type_name<gx::quatf>(), "(1, 0, 0, 0)"},
        {"takePolygon(((0, 0), (1, 1)))", "takePolygon", Sapline::type_name<Polygon>(), "((0, 0), (1, 1))"},
        {"takeVec2(None)", "takeVec2", Sapline::type_name<vec2f>(), "None"},
        {"takeRect(None)", "takeRect", Sapline::type_name<Rect>(), "None"},
        {"takeColour(None)", "takeColour", Sapline::type_name<ColourValue>(), "None"},
        {"takeViewport(None)", "takeViewport", Sapline::type_name<Viewport>(), "None"},
    };
    for (const Refused& r : refused)
    {
        const std::string log = failing(r.code);
        const size_t invalid = log.find(std::string("invalid extract ") + r.type + " from " + r.object);
        const size_t from = log.find(std::string("extract from ") + r.object + " to " + r.type);
        const size_t last = log.find(std::string("RuntimeError: invalid method call '") + r.function + "'\n");
        EXPECT_NE(invalid, std::string::npos) << r.code << "\n" << log;
        EXPECT_NE(from, std::string::npos) << r.code << "\n" << log;
        EXPECT_NE(last, std::string::npos) << r.code << "\n" << log;
        // The log runs from the inside out: the failed conversion, then the argument, then the
        // whole call.
        EXPECT_LT(invalid, from) << r.code;
        EXPECT_LT(from, last) << r.code;
        // The script sees the call's failure text.
        ASSERT_TRUE(
            run(std::string("try:\n    ") + r.code + "\nexcept RuntimeError as e:\n    seen = str(e)\n"));
        // The message holds single quotes, so repr wraps it in double quotes and writes its final
        // newline as a backslash and an n.
        EXPECT_EQ(eval("seen"), std::string("\"invalid method call '") + r.function + "'\\n\"");
    }
    // A non-number item fails before the engine function runs.
    const char* items[] = {"takeVec2((1, 'y'))", "takeColour([1, 0, None, 1])", "takeRect((1, 2, 3, 'x'))",
                           "takeViewport(((0, 0), (1, 'z')))", "takePolygon([(0, 0), (1, 'w')])"};
    // These have an accepted length and shape, so only the bad item can cause the failure.
    for (const char* code : items)
    {
        // Reset for every row, so a call made by an earlier row cannot affect the check below.
        probe().calls = 0;
        const std::string log = failing(code);
        EXPECT_TRUE(contains(log, "extract invalid ")) << code << "\n" << log;
        EXPECT_EQ(probe().calls, 0) << code;
    }
}

TEST_F(MathApi, ColourKeepsItsPackedWordAndFollowsItsSetters)
{
    PyObject* white = Sapline::ptr(ColourValue());
    PyDict_SetItemString(kernel().mainDict(), "white", white);
    // PyDict_SetItemString takes its own reference, so ours is dropped here; from now on the
    // dictionary keeps the object alive.
    Py_DECREF(white);
    ColourValue tinted(0.5f, 0.25f, 1.0f, 0.75f);
    const uint32_t word = tinted.getAsARGB();
    PyObject* object = Sapline::ptr(tinted);
    PyDict_SetItemString(kernel().mainDict(), "tinted", object);
    Py_DECREF(object);
    ASSERT_TRUE(run("takeColour(white)"));
    // The identity flag must survive the trip through Python along with the word; a colour built
    // from components, such as tinted, does not have it.
    EXPECT_TRUE(probe().colour.isIdentity());
    EXPECT_EQ(probe().colour.getAsARGB(), 0xFFFFFFFFu);
    ASSERT_TRUE(run("takeColour(tinted)"));
    EXPECT_FALSE(probe().colour.isIdentity());
    EXPECT_EQ(probe().colour.getAsARGB(), word);

    // Unsigned results reach scripts as the 32-bit pattern's signed value.
    const std::string red = std::to_string(static_cast<int32_t>(0xFFFF0000u));
    // Opaque red is 0xFFFF0000, which as a signed 32-bit value reads -65536. The object, tuple and
    // list forms must all give that word.
    EXPECT_EQ(eval("(colourWord(Color(1, 0, 0, 1)), colourWord((1, 0, 0, 1)), colourWord([1, 0, 0, 1]))"),
              "(" + red + ", " + red + ", " + red + ")");
    EXPECT_FALSE(probe().colour.isIdentity());

    ASSERT_TRUE(run("c = Color(1, 1, 1, 1)\nc.r = 0.5\n"));
    // The expected word comes from a colour built with 0.5 from the start, so a setter that left
    // the old packed word in place would fail here.
    const int32_t halfRed = static_cast<int32_t>(ColourValue(0.5f, 1.0f, 1.0f, 1.0f).getAsARGB());
    EXPECT_EQ(eval("(c.r, colourWord(c))"), "(0.5, " + std::to_string(halfRed) + ")");
    EXPECT_FALSE(run("c.r = 'x'"));
    EXPECT_TRUE(contains(errors(), "extract invalid 'x'")) << errors();
    // A refused assignment changes neither the components nor the packed word.
    EXPECT_EQ(eval("(c.r, c.g, c.b, c.a, colourWord(c))"),
              "(0.5, 1.0, 1.0, 1.0, " + std::to_string(halfRed) + ")");
}

TEST_F(MathApi, VectorsIterateUnpackAndIndex)
{
    // Unpacking into x and y also proves that iteration stops after two items, since Python raises
    // on a surplus one.
    ASSERT_TRUE(run("v = vec2f(3, 4)\nx, y = v\nw = vec4f(1, 2, 3, 4)\n"));
    EXPECT_EQ(eval("(list(v), x, y, v[1], list(vec3f(1, 2, 3)), list(w), w[3])"),
              "([3.0, 4.0], 3.0, 4.0, 4.0, [1.0, 2.0, 3.0], [1.0, 2.0, 3.0, 4.0], 4.0)");
    // Index 2 is the first one past the end of a vec2f.
    EXPECT_FALSE(run("v[2]"));
    EXPECT_TRUE(contains(errors(), "invalid proxy function call 'sequence'")) << errors();
    EXPECT_FALSE(run("vec3f(1, 2, 3)[3]"));
}

TEST_F(MathApi, PolygonsAreDeepCopiesAndListTheirPoints)
{
    probe().polygon.outer() = {vec2f(0, 0), vec2f(1, 0), vec2f(1, 1)};
    ASSERT_TRUE(run("p = keptPolygon()\npoints = p.getPoints()\n"));
    // Emptying the engine's polygon must not reach p, which still lists three points afterwards;
    // only a fresh keptPolygon() call sees the empty one.
    probe().polygon.outer().clear();
    EXPECT_EQ(eval("(points, len(p.getPoints()))"), "([<vec2f: 0, 0>, <vec2f: 1, 0>, <vec2f: 1, 1>], 3)");
    // The points are new objects at each call, so a script that changes one does not change the
    // polygon.
    EXPECT_EQ(eval("points[0] is p.getPoints()[0]"), "False");
    EXPECT_EQ(eval("keptPolygon().getPoints()"), "[]");
    // A converted list replaces what the engine value held.
    probe().polygon.outer() = {vec2f(9, 9)};
    ASSERT_TRUE(run("takePolygon([(1, 2)])"));
    // One point, not two: (9, 9) is gone, where appending would have kept it.
    ASSERT_EQ(probe().polygon.outer().size(), 1u);
    EXPECT_EQ(probe().polygon.outer()[0], vec2f(1, 2));
    ASSERT_TRUE(run("try:\n    p.getPoints(1)\nexcept RuntimeError as e:\n    seen = str(e)\n"));
    EXPECT_EQ(eval("seen"), "\"invalid proxy function call args is not equal 2 != 1 in 'getPoints'\\n\"");
}

TEST_F(MathApi, ManyScriptMadeValuesComeAndGoClean)
{
    // Totals are compared with these starting counts, not with zero, because other live objects of
    // the same classes may exist.
    const size_t polygons = Sapline::get_class_type_scope(Sapline::class_id<Polygon>())->get_object_count();
    const size_t names = Sapline::get_class_type_scope(Sapline::class_id<const_string>())->get_object_count();
    // Rebinding the names frees the previous round's objects. The last round's four would stay
    // alive in the globals and spoil the counts, hence the final del.
    ASSERT_TRUE(run("for i in range(25000):\n"
                    "    p1 = Polygon()\n"
                    "    p2 = takePolygon([(i, 0), (0, i), (i, i)])\n"
                    "    s1 = ConstString()\n"
                    "    s2 = createConstString('name%d' % (i % 100))\n"
                    "del p1, p2, s1, s2\n"));
    EXPECT_EQ(Sapline::get_class_type_scope(Sapline::class_id<Polygon>())->get_object_count(), polygons);
    EXPECT_EQ(Sapline::get_class_type_scope(Sapline::class_id<const_string>())->get_object_count(), names);
    EXPECT_EQ(eval("str(ConstString())"), "''");
}

TEST_F(MathApi, RegistrationsRunAgainAfterARestart)
{
    kernel().stop();
    ASSERT_TRUE(kernel().start());
    // Has to follow the start, as the probe's functions must be registered with the new
    // interpreter before the expression below calls takeVec2.
    registerProbe();
    EXPECT_EQ(eval("(takeVec2((1, 2)), repr(Color(1, 1, 1, 1)), Consts.Scene == 'Scene')"),
              "(<vec2f: 1, 2>, '<color: 1, 1, 1, 1>', True)");
}
