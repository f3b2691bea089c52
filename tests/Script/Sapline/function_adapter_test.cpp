/*
 * Registers plain C++ functions by address with def_function, with none to five parameters, and
 * calls them from scripts. The tests cover conversion in both directions, wrong counts and bad
 * arguments, functions that take script objects, and what happens to an adapter when its name is
 * registered again. Registration runs once for the suite, and SetUp discards earlier error text
 * before each test. Two file-level counters show what results cannot: whether touch was entered
 * and how many counted adapters were destroyed.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AdapterTestTypes.h"

#include <cmath>
#include <string>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
using gx::vec2f;
using Tolvex::const_string;

// std::fmod keeps the sign of its first operand, so a negative remainder is moved up by one turn:
// -1 becomes about 5.283185, and 7 becomes about 0.716815.
float angleNorm(float angle)
{
    const float turn = 6.2831853f;
    float result = std::fmod(angle, turn);
    return result < 0.0f ? result + turn : result;
}
float angleDelta(float a, float b)
{
    return b - a;
}
float signedAngle(const vec2f& v)
{
    return std::atan2(v.y, v.x);
}
float lengthBetween(const vec2f& a, const vec2f& b)
{
    return gx::length(b - a);
}
vec2f perp(const vec2f& v)
{
    return vec2f(-v.y, v.x);
}
// For finite input the slope term is zero, so the answer is p's x with a's y: (0, 0), (1, 1), (5,
// 6) gives (5, 0).
vec2f projection(const vec2f& a, const vec2f& b, const vec2f& p)
{
    return vec2f(p.x, a.y + (b.y - a.y) * 0.0f);
}
// Expects each box as its minimum corner, then its maximum. The comparisons are strict, so boxes
// that merely touch still intersect; 1 < 2 separates (0, 0)-(1, 1) from (2, 2)-(3, 3).
bool intersects(const vec2f& a0, const vec2f& a1, const vec2f& b0, const vec2f& b1)
{
    return !(a1.x < b0.x || b1.x < a0.x || a1.y < b0.y || b1.y < a0.y);
}
// True only if all five arguments arrive unchanged and in order, so a single boolean checks the
// whole call.
bool addText(const const_string& key, const std::wstring& text, const const_string& font, float size,
             float width)
{
    return key == "k" && text == L"t" && font == "f" && size == 1.0f && width == 2.0f;
}
unsigned int allOnes()
{
    return 4294967295u;
}
int s_calls = 0;
void touch()
{
    ++s_calls;
}

int s_adaptersFreed = 0;
// Counts destructions. The override compiles only because the base destructor is virtual, so
// deletion through an interface pointer is counted too.
template <class F> class counted_function_adapter : public function_adapter<F>
{
public:
    using function_adapter<F>::function_adapter;
    ~counted_function_adapter() override { ++s_adaptersFreed; }
};

class FunctionAdapters : public testing::Test
{
protected:
    // The value classes come first, as several functions below take or return vec2f. Parameter
    // types and counts are taken from the function pointers, so none are spelled out here.
    static void SetUpTestSuite()
    {
        registerValueClasses();
        def_function("angle_norm", &angleNorm, nullptr);
        def_function("angle_delta_deg", &angleDelta, nullptr);
        def_function("signed_angle", &signedAngle, nullptr);
        def_function("length_v2_v2", &lengthBetween, nullptr);
        def_function("perp", &perp, nullptr);
        def_function("getrefcount", &refcount, nullptr);
        def_function("is_wrap", &is_wrap, nullptr);
        def_function("projectionPointToLine", &projection, nullptr);
        def_function("intersectsBoxes", &intersects, nullptr);
        def_function("addText", &addText, nullptr);
        def_function("allOnes", &allOnes, nullptr);
        def_function("touch", &touch, nullptr);
    }

    void SetUp() override { takeErrors(); }

    // Reading the text also empties it, so consecutive calls in one test do not see each other's
    // messages.
    static std::string failing(const std::string& code)
    {
        EXPECT_FALSE(run(code)) << code;
        return takeErrors();
    }
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(FunctionAdapters, ZeroToFiveArguments)
{
    struct Case
    {
        const char* expression;
        const char* result;
    };
    // Tuples stand in for vec2f arguments, and one row mixes both forms. The long decimals are
    // float results widened to Python's double, which shows the digits a float cannot hold
    // exactly.
    const Case cases[] = {
        {"SaplineTest.touch()", "None"},
        {"SaplineTest.allOnes()", "-1"},
        {"SaplineTest.angle_norm(-1)", "5.2831854820251465"},
        {"SaplineTest.angle_delta_deg(1, 3.5)", "2.5"},
        {"SaplineTest.signed_angle((0, 1))", "1.5707963705062866"},
        {"SaplineTest.length_v2_v2(SaplineTest.vec2f(0, 0), (3, 4))", "5.0"},
        {"SaplineTest.perp((1, 2))", "<vec2f: -2, 1>"},
        {"SaplineTest.projectionPointToLine((0, 0), (1, 1), (5, 6))", "<vec2f: 5, 0>"},
        {"SaplineTest.intersectsBoxes((0, 0), (2, 2), (1, 1), (3, 3))", "True"},
        {"SaplineTest.intersectsBoxes((0, 0), (1, 1), (2, 2), (3, 3))", "False"},
        {"SaplineTest.addText('k', 't', b'f', 1, 2.0)", "True"},
        {"SaplineTest.angle_norm.__doc__", "'Embedding function cpp'"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(FunctionAdapters, CountAndConversionFailures)
{
    std::string errors = failing("SaplineTest.angle_norm()");
    EXPECT_TRUE(
        contains(errors, "RuntimeError: invalid function call 'angle_norm' args is not equal 0 != 1\n"))
        << errors;
    errors = failing("SaplineTest.addText('k', 't', 'f', 1)");
    EXPECT_TRUE(contains(errors, "invalid function call 'addText' args is not equal 4 != 5\n")) << errors;

    errors = failing("SaplineTest.angle_norm('x')");
    EXPECT_TRUE(contains(errors, "RuntimeError: extract invalid 'x':<class 'str'> not cast to f")) << errors;
    EXPECT_TRUE(contains(errors, "RuntimeError: invalid function call 'angle_norm'\n")) << errors;

    // Two bad arguments: the second is the one converted first and reported.
    errors = failing("SaplineTest.length_v2_v2('first', 'second')");
    // N2gx5vec2fE is gx::vec2f as typeid names it under the Itanium C++ ABI, so this text depends
    // on the compiler's ABI.
    EXPECT_TRUE(contains(errors, "extract from 'second' to N2gx5vec2fE")) << errors;
    EXPECT_FALSE(contains(errors, "'first'")) << errors;
    EXPECT_TRUE(contains(errors, "invalid function call 'length_v2_v2'\n")) << errors;

    // A function without parameters is refused arguments by the interpreter; it is not entered.
    const int calls = s_calls;
    errors = failing("SaplineTest.touch(1)");
    EXPECT_TRUE(contains(errors, "TypeError")) << errors;
    EXPECT_EQ(s_calls, calls);
    // Function records take no keywords: the interpreter refuses them.
    errors = failing("SaplineTest.angle_delta_deg(1, 2, unit='deg')");
    EXPECT_TRUE(contains(errors, "TypeError")) << errors;
}

TEST_F(FunctionAdapters, ScriptObjectFunctions)
{
    ASSERT_TRUE(run("token = object()"));
    // The count as the function receives it: against the interpreter's own count, one more, that of the
    // argument tuple; the adapter adds none.
    EXPECT_EQ(eval("SaplineTest.getrefcount(token) - __import__('sys').getrefcount(token)"), "1");

    // Static so that the address given to the wrapper stays valid for as long as a script can
    // reach "live".
    static vec2f kept(1, 2);
    PyObject* live = create_holder(class_id<vec2f>(), &kept);
    PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "live", live);
    EXPECT_EQ(eval("SaplineTest.is_wrap(live)"), "True");
    // Detaches the wrapper from its C++ object. It remains a bound kind of object, so is_wrap
    // answers False for it and does not fail as it does for a plain object().
    unwrap(live);
    EXPECT_EQ(eval("SaplineTest.is_wrap(live)"), "False");
    Py_DECREF(live);
    // An object that is not bound at all fails the call.
    const std::string errors = failing("SaplineTest.is_wrap(token)");
    EXPECT_TRUE(contains(errors, "RuntimeError")) << errors;
    EXPECT_FALSE(contains(errors, "SystemError")) << errors;
}

TEST_F(FunctionAdapters, ASecondRegistrationReplacesAndFreesTheFirst)
{
    s_adaptersFreed = 0;
    // The adapter is built by hand here because def_function would create its own, uncounted type.
    def_function_adapter(function_adapter_interface_ptr(
                             new counted_function_adapter<float (*)(float)>(&angleNorm, "replaced")),
                         false, nullptr);
    EXPECT_EQ(eval("SaplineTest.replaced(7)"), "0.7168145179748535");
    def_function_adapter(function_adapter_interface_ptr(
                             new counted_function_adapter<vec2f (*)(const vec2f&)>(&perp, "replaced")),
                         false, nullptr);
    // Exactly one: the replaced adapter is gone and the new one is still alive.
    EXPECT_EQ(s_adaptersFreed, 1);
    // The new function has another signature, so this also shows that no parameter type of the old
    // one lingers: perp of (3, 4) is (-4, 3).
    EXPECT_EQ(eval("SaplineTest.replaced((3, 4))"), "<vec2f: -4, 3>");
}
