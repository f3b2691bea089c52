// The helper functions' random numbers, float and angle math, polygons and boxes, and clocks, called from
// real scripts: the edge cases of each in one table, the float functions against Python's double
// functions rounded to single precision, the draws of the engine's own generator, and the clocks against
// the platform's timer and the system clock.

#include "ScriptAPI/HelperApiKernel.h"

#include "Kernel/Core/ShuffleRandom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace Ostrel::Tests
{
namespace
{
class HelperMath : public testing::Test, public HelperApiKernel
{
};

struct Case
{
    const char* expression;
    const char* result;
};
} // namespace

TEST_F(HelperMath, TheEdgeCasesAnswerAsScriptsExpect)
{
    const Case cases[] = {
        {"rand(0)", "0"},
        {"range_rand(5, 3)", "5"},
        // The widest range of ints, and draws of non-finite floats, stay ints.
        {"-2**31 <= range_rand(-2**31, 2**31 - 1) <= 2**31 - 1", "True"},
        {"(randf(float('nan')), range_randf(float('nan'), 1.0), randf(float('inf')))", "(0, 0, 2147483647)"},
        {"range_randf(2.5, 1.0)", "2"},
        {"type(randf(3.5)).__name__", "'int'"},
        {"abs(angle_norm(-1.0) - 5.2831855) < 1e-6", "True"},
        {"abs(angle_norm(7.0) + 5.566371) < 1e-6", "True"},
        {"angle_norm(1.0)", "1.0"},
        {"(angle_delta_deg(10, 350), angle_delta_deg(350, 10), angle_delta_deg(190, 10))",
         "(20.0, -20.0, 180.0)"},
        {"angle_delta_deg(720, 0)", "0.0"},
        {"abs(angle_length(0.1, 6.2) + 0.1831857) < 1e-6", "True"},
        {"abs(angle_length(6.2, 0.1) - 0.1831857) < 1e-6", "True"},
        {"abs(angle_length(1.0, 2.0) - 1.0) < 1e-6", "True"},
        {"abs(signed_angle((0, -1)) + 1.5707964) < 1e-6", "True"},
        {"signed_angle((0, 0))", "0.0"},
        {"(signed_angle((1, 0)), abs(signed_angle((-1, 0)) - 3.1415927) < 1e-6)", "(0.0, True)"},
        {"(lambda a: (abs(a[0] - 0.1) < 1e-6, abs(a[1] - (6.2 - 6.2831855)) < 1e-6))"
         "(angle_correct_interpolate_from_to(0.1, 6.2))",
         "(True, True)"},
        {"(lambda a: (abs(a[0] - 6.2) < 1e-6, abs(a[1] - (0.1 + 6.2831855)) < 1e-6))"
         "(angle_correct_interpolate_from_to(6.2, 0.1))",
         "(True, True)"},
        {"xy(projectionPointToLine((5, 5), (0, 0), (10, 0)))", "(5.0, 0.0)"},
        {"xy(projectionPointToLine((20, 5), (0, 0), (10, 0)))", "(10.0, 0.0)"},
        {"xy(projectionPointToLine((-3, 5), (0, 0), (10, 0)))", "(0.0, 0.0)"},
        {"xy(projectionPointToLine((5, 5), (2, 3), (2, 3)))", "(2.0, 3.0)"},
        {"intersectsBoxes((0, 0), (1, 1), (1, 0), (2, 1))", "True"},
        {"intersectsBoxes((0, 0), (1, 1), (0, 1), (1, 2))", "True"},
        {"intersectsBoxes((0, 0), (1, 1), (1.5, 0), (2, 1))", "False"},
        {"intersectsBoxes((0, 0), (1, 1), (0, -2), (1, -0.5))", "False"},
        {"isPointInsidePolygon((1, 1), square)", "True"},
        {"isPointInsidePolygon((2, 1), square)", "True"},
        {"isPointInsidePolygon((2, 2), square)", "True"},
        {"isPointInsidePolygon((3, 1), square)", "False"},
        {"isPointInsidePolygon((1, 1), [])", "False"},
        {"(isPointInsidePolygon((0, 0), [(0, 0)]), isPointInsidePolygon((1, 1), [(0, 0), (2, 2)]))",
         "(False, False)"},
        {"isPointInsidePolygon((float('nan'), 1), square)", "False"},
        {"[xy(p) for p in getPolygonPoints(square)][:4]", "[(0.0, 0.0), (0.0, 2.0), (2.0, 2.0), (2.0, 0.0)]"},
        {"[type(p).__name__ for p in getPolygonPoints([(0, 0), (1, 0), (1, 1)])]",
         "['vec2f', 'vec2f', 'vec2f']"},
        {"getPolygonPoints([])", "[]"},
        {"(xy(perp((1, 2))), xy(perp_left((1, 2))))", "((-2.0, 1.0), (2.0, -1.0))"},
        {"(length_v2_v2((0, 0), (3, 4)), sqrlength_v2_v2((0, 0), (3, 4)))", "(5.0, 25.0)"},
        {"[round(c, 6) for c in xy(direction((1, 1), (4, 5)))]", "[0.6, 0.8]"},
        {"[round(c, 6) for c in xy(norm_v2((0, -3)))]", "[0.0, -1.0]"},
        {"abs(angle_between_two_vectors((2, 0), (0, 3)) - 1.5707964) < 1e-6", "True"},
        // No guard of zero lengths: non-finite floats, never an error.
        {"(lambda v: v.x != v.x)(direction((1, 1), (1, 1)))", "True"},
        {"sqrtf(-1.0) != sqrtf(-1.0)", "True"},
        {"(isValidWindowMode(), watchdog('tag'), objects())", "(True, 0.0, [])"},
    };
    ASSERT_TRUE(run("square = [(0, 0), (0, 2), (2, 2), (2, 0), (0, 0)]\n")) << errors();
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(errors(), "");
}

// The draws are 15-bit: "rand"(10) stays in 0..9 and reaches each, and no draw of the other three
// functions leaves its range.
TEST_F(HelperMath, RandomDrawsStayInTheirRangeAndReachEachValue)
{
    setShuffleSeed(12345u);
    ASSERT_TRUE(run("draws = [rand(10) for i in range(10000)]\n"
                    "check(set(draws) == set(range(10)), sorted(set(draws))[-3:])\n"
                    "check(all(0 <= randf(2.5) <= 2 for i in range(2000)))\n"
                    "check(set(range_rand(2, 6) for i in range(2000)) == {2, 3, 4, 5})\n"
                    "check(set(range_randf(1.0, 4.0) for i in range(2000)) == {1, 2, 3})\n"
                    "check(set(rand(-4) for i in range(2000)) == {0, -1, -2, -3})\n"))
        << errors();
    // The engine's generator, seeded: the same seed gives the same draws.
    setShuffleSeed(7u);
    const std::string first = eval("[rand(1000) for i in range(8)]");
    setShuffleSeed(7u);
    EXPECT_EQ(eval("[rand(1000) for i in range(8)]"), first);
}

// Each float function equals Python's double function of the single-precision argument, rounded to
// single precision (the expectations come from the system's Python 3 with struct).
TEST_F(HelperMath, TheFloatFunctionsAnswerSinglePrecisionResults)
{
    const std::string inputs = "[0.0, 0.1, 0.5, 0.75, 1.0, -0.3, 2.0, 3.0, -2.5, 10.0]";
    const std::string functions = "['sqrtf', 'absf', 'cosf', 'sinf', 'tanf', 'acosf', 'atanf']";
    ASSERT_TRUE(
        kernel.python("import math, struct\n"
                      "def f32(x):\n"
                      "    return struct.unpack('<f', struct.pack('<f', x))[0]\n"
                      "names = {'sqrtf': math.sqrt, 'absf': abs, 'cosf': math.cos, 'sinf': math.sin,\n"
                      "         'tanf': math.tan, 'acosf': math.acos, 'atanf': math.atan}\n"
                      "def one(f, x):\n"
                      "    try:\n"
                      "        return repr(f32(f(f32(x))))\n"
                      "    except ValueError:\n"
                      "        return 'nan'\n"
                      "with open('expected.txt', 'w') as out:\n"
                      "    out.write(repr({n: [one(names[n], x) for x in " +
                      inputs + "] for n in " + functions + "}))\n"));
    std::ifstream file(kernel.dir().path() / "expected.txt");
    std::stringstream expected;
    expected << file.rdbuf();
    ASSERT_FALSE(expected.str().empty());
    ASSERT_TRUE(run("import Ostrel\n"
                    "got = {n: [repr(getattr(Ostrel, n)(x)) for x in " +
                    inputs + "] for n in " + functions +
                    "}\n"
                    "expected = " +
                    expected.str() + "\n"))
        << errors();
    EXPECT_EQ(eval("got"), eval("expected"));
}

TEST_F(HelperMath, TheClocksFollowThePlatformTimerAndTheSystemClock)
{
    timer.milliseconds = 12345u;
    EXPECT_EQ(eval("(getTimeMs(), getTime())"), "(12345, 12)");
    timer.milliseconds = 999u;
    EXPECT_EQ(eval("(getTimeMs(), getTime())"), "(999, 0)");

    const auto before = static_cast<long long>(std::time(nullptr));
    const long long date = std::stoll(eval("getDate()"));
    const auto after = static_cast<long long>(std::time(nullptr));
    EXPECT_GE(date, before);
    EXPECT_LE(date, after);

    // Local time as HH:MM:SS, read between two readings of the C library's local time.
    const auto local = [](std::time_t at)
    {
        std::tm parts{};
        localtime_r(&at, &parts);
        char text[16];
        std::snprintf(text, sizeof(text), "'%02d:%02d:%02d'", parts.tm_hour, parts.tm_min, parts.tm_sec);
        return std::string(text);
    };
    const std::time_t start = std::time(nullptr);
    const std::string text = eval("getTimeString()");
    const std::time_t end = std::time(nullptr);
    EXPECT_TRUE(text == local(start) || text == local(end)) << text;
    EXPECT_EQ(eval("type(getTimeString()).__name__"), "'str'");

    // Without a timer: 0 with a line.
    platform.timer = nullptr;
    EXPECT_EQ(eval("getTimeMs()"), "0");
    EXPECT_TRUE(logged("getTimeMs: the platform has no timer"));
}
} // namespace Ostrel::Tests
