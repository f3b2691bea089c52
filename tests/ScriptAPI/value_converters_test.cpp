/*
 * Calls script functions that take one argument, then compares what the script gets back with the
 * C++ value kept in probe(), so both directions of a conversion are covered. Refusals are
 * recognised by the log text and by probe().calls, which stays at 0 when conversion fails before
 * the function is entered. The last test makes no such calls and extracts straight into C++ values
 * that are already filled. The macro has to stand before Python.h to take effect.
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
class ValueConverters : public ScriptApiSuite
{
};
} // namespace

TEST_F(ValueConverters, WideAndNarrowStrings)
{
    // The doubled backslash hands the escape to Python, which compares the text itself, so the
    // expected answer is plain ASCII; the next check lets the C++ compiler decode the same escape.
    EXPECT_EQ(eval("takeWide('wide \\u20ac') == 'wide \\u20ac'"), "True");
    EXPECT_EQ(probe().wide, L"wide \u20ac");
    // Bytes are refused for a wide string, while the narrow one below takes both str and bytes and
    // gives back str for either.
    const std::string log = failing("takeWide(b'bytes')");
    EXPECT_TRUE(contains(log, "RuntimeError: invalid method call 'takeWide'\n")) << log;
    EXPECT_EQ(eval("(takeNarrow('text'), takeNarrow(b'raw'))"), "('text', 'raw')");
}

TEST_F(ValueConverters, BlobsKeepEveryByte)
{
    // A zero inside the data would cut it short if it were treated as a C string, and 0xFF is not
    // valid UTF-8, so all four bytes survive only as raw data.
    EXPECT_EQ(eval("takeBlob(b'a\\x00b\\xff')"), "b'a\\x00b\\xff'");
    EXPECT_EQ(probe().blob, (TBlobject{'a', 0, 'b', 0xFF}));
    EXPECT_EQ(eval("takeBlob(bytearray(b'\\x00\\x00'))"), "b'\\x00\\x00'");
    EXPECT_EQ(eval("takeBlob(b'')"), "b''");
    EXPECT_FALSE(run("takeBlob('text')"));
}

TEST_F(ValueConverters, StringListsTakeListsOnly)
{
    EXPECT_EQ(eval("takeStrings(['a', b'b'])"), "['a', 'b']");
    EXPECT_EQ(probe().strings, (TVectorString{"a", "b"}));
    EXPECT_EQ(eval("takeStrings([])"), "[]");
    EXPECT_TRUE(probe().strings.empty());
    probe().strings = {"kept"};
    // One reset serves both refusals below, as neither may reach the function.
    probe().calls = 0;
    const std::string tuple = failing("takeStrings(('a', 'b'))");
    EXPECT_TRUE(contains(tuple, "extract from ('a', 'b') to ")) << tuple;
    EXPECT_EQ(probe().calls, 0);
    // The message names the item 3 and the item type, whereas the tuple above is refused whole.
    const std::string item = failing("takeStrings(['a', 3])");
    EXPECT_TRUE(contains(item, "extract from 3 to " + std::string(Sapline::type_name<std::string>())))
        << item;
    EXPECT_EQ(probe().calls, 0);
    EXPECT_EQ(eval("takeWides(['x', '\\u00e9']) == ['x', '\\xe9']"), "True");
    EXPECT_EQ(probe().wides, (TVectorWString{L"x", L"\u00e9"}));
    EXPECT_FALSE(run("takeWides([b'x'])"));
}

TEST_F(ValueConverters, ParamsConvertEveryPairOrNothing)
{
    // Keys come back as ConstString, values as str.
    EXPECT_EQ(
        eval("sorted((type(k).__name__, str(k), v) for k, v in takeParams({'a': 'x', b'b': 'y'}).items())"),
        "[('ConstString', 'a', 'x'), ('ConstString', 'b', 'y')]");
    ASSERT_EQ(probe().params.size(), 2u);
    EXPECT_EQ(probe().params.at(kernel().str("a")), L"x");
    // The pair 'a' converts before 'b' fails on 1, yet the function must not run with half a map.
    probe().calls = 0;
    const std::string log = failing("takeParams({'a': 'x', 'b': 1})");
    EXPECT_TRUE(contains(log, "extract from 1 to " + std::string(Sapline::type_name<std::wstring>()))) << log;
    EXPECT_TRUE(contains(log, "RuntimeError: invalid method call 'takeParams'\n")) << log;
    EXPECT_EQ(probe().calls, 0);
    EXPECT_EQ(eval("takeParams({})"), "{}");
    EXPECT_FALSE(run("takeParams([('a', 'x')])"));
}

TEST_F(ValueConverters, ConvertingAListLeavesItsItemsAlone)
{
    // The many passes make a reference leaked per call show as a count 10000 too high, and one
    // released too often as a count too low. The counts are only compared with themselves, so
    // their starting values don't matter.
    ASSERT_TRUE(run("import sys\n"
                    "items = ['one', 'two', b'three']\n"
                    "params = {'k': 'v'}\n"
                    "before = [sys.getrefcount(x) for x in items] + [sys.getrefcount(params['k'])]\n"
                    "for i in range(10000):\n"
                    "    takeStrings(items)\n"
                    "    takeParams(params)\n"
                    "after = [sys.getrefcount(x) for x in items] + [sys.getrefcount(params['k'])]\n"));
    EXPECT_EQ(eval("before == after"), "True");
    EXPECT_EQ(eval("items"), "['one', 'two', b'three']");
}

TEST_F(ValueConverters, ARefusedValueLeavesTheOutputAsItWas)
{
    // Each refusal meets its item after others converted: nothing of them may reach the output.
    ASSERT_TRUE(run("badViewport = ((1, 1), 'x')\n"
                    "badPolygon = [(1, 1), (2, 2), 'x']\n"
                    "badStrings = ['a', 'b', 3]\n"
                    "badParams = {'a': 'x', 'b': 'y', 'c': 1}\n"));
    // The point (1, 1) converts before 'x' fails; written straight to the output, it would replace
    // (5, 6).
    Viewport viewport(gx::vec2f(5, 6), gx::vec2f(7, 8));
    EXPECT_THROW(Sapline::extract(mainObject("badViewport"), viewport), Sapline::Sapline_exception);
    Sapline::check_error();
    EXPECT_EQ(viewport.begin, gx::vec2f(5, 6));
    EXPECT_EQ(viewport.end, gx::vec2f(7, 8));
    Polygon polygon;
    // A partial result would show as a changed size or as a point other than (9, 9).
    polygon.outer() = {gx::vec2f(9, 9)};
    EXPECT_THROW(Sapline::extract(mainObject("badPolygon"), polygon), Sapline::Sapline_exception);
    Sapline::check_error();
    ASSERT_EQ(polygon.outer().size(), 1u);
    EXPECT_EQ(polygon.outer()[0], gx::vec2f(9, 9));
    TVectorString strings{"kept"};
    EXPECT_THROW(Sapline::extract(mainObject("badStrings"), strings), Sapline::Sapline_exception);
    Sapline::check_error();
    EXPECT_EQ(strings, TVectorString{"kept"});
    TMapParams params{{kernel().str("kept"), L"value"}};
    EXPECT_THROW(Sapline::extract(mainObject("badParams"), params), Sapline::Sapline_exception);
    Sapline::check_error();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params.begin()->second, L"value");
}
