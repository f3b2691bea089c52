/*
 * Checks the constant strings that scripts get through Consts and createConstString: comparison,
 * hashing, ordering, conversion and teardown. Most checks evaluate a Python expression and compare
 * its printed form, so a script string appears with its quotes; others look through the probe or
 * the binding layer at the C++ value itself. The tests share one interpreter, so the last one,
 * which unregisters the API, registers it again and repeats the import before it ends.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptApiTestKernel.h"

#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptConstsApi.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
class ConstsApi : public ScriptApiSuite
{
};
} // namespace

TEST_F(ConstsApi, ConstantsCompareWithTextsAndPrintBare)
{
    EXPECT_EQ(eval("(Consts.Scene == b'Scene', Consts.Scene == 'Scene', Consts.Scene != 'Node')"),
              "(True, True, True)");
    EXPECT_EQ(eval("(str(Consts.HotSpotImage), repr(Consts.HotSpotImage))"),
              "('HotSpotImage', 'HotSpotImage')");
    // Each entry serves as both the attribute name and the expected text: "Main" evaluates
    // str(Consts.Main) and expects 'Main' with quotes.
    const char* names[] = {"Main",
                           "Scene",
                           "Node",
                           "Layer2D",
                           "TextField",
                           "Sprite",
                           "ParticleEmitter",
                           "HotSpot",
                           "Movie",
                           "Point",
                           "Video",
                           "Animation",
                           "Window",
                           "HotSpotImage",
                           "WhitePixel",
                           "AccountEnumerator",
                           "DefaultAccountID",
                           "SelectAccountID",
                           "Account"};
    for (const char* name : names)
    {
        EXPECT_EQ(eval(std::string("str(Consts.") + name + ")"), std::string("'") + name + "'") << name;
    }
    EXPECT_EQ(eval("type(Consts).__name__"), "'ConstsScriptMethod'");
    EXPECT_EQ(eval("type(Consts.Main).__name__"), "'ConstString'");
}

TEST_F(ConstsApi, HashIsTheStoredOneAndOrderIsHashFirst)
{
    const const_string alpha = kernel().str("alpha");
    const const_string omega = kernel().str("omega");
    EXPECT_EQ(eval("hash(createConstString('alpha'))"), std::to_string(alpha.hash()));
    ASSERT_TRUE(run("a = createConstString('alpha')\no = createConstString(b'omega')\n"));
    // Taken from the engine's own comparison, so the expected text follows whatever the hashes
    // are. When alpha sorts first, the tuple must be (True, False, True, True, True, True).
    const bool alphaFirst = alpha < omega;
    EXPECT_EQ(eval("(a < o, a > o, a <= a, a >= a, a == a, a != o)"),
              std::string("(") + (alphaFirst ? "True, False" : "False, True") + ", True, True, True, True)");
    // The order of hashes, not the alphabet.
    EXPECT_EQ(alphaFirst, alpha.hash() < omega.hash());
    // Both input orders must sort to the same list, which needs an ordering that doesn't depend on
    // where an element started.
    EXPECT_EQ(eval("sorted([o, a]) == sorted([a, o])"), "True");
}

TEST_F(ConstsApi, DictKeysMixedKeysAndMembership)
{
    // The lookups below build new objects, one of them from bytes, so they succeed only if equal
    // texts agree in both hash and equality.
    ASSERT_TRUE(run("d = {createConstString('key'): 1}\n"));
    EXPECT_EQ(eval("(d.get(createConstString(b'key')), createConstString('key') in d)"), "(1, True)");
    // Mixed keys: comparisons with values of other kinds answer instead of raising.
    EXPECT_EQ(eval("(Consts.Scene == 5, Consts.Scene != 5, Consts.Scene == None, 5 in [Consts.Scene])"),
              "(False, True, False, False)");
    ASSERT_TRUE(run("mixed = {1: 'one', createConstString('two'): 2, None: 0}\n"));
    EXPECT_EQ(eval("(mixed[1], mixed[createConstString('two')], mixed[None])"), "('one', 2, 0)");
    // SetUp emptied the log, so this also shows that the equality tests with numbers and None
    // logged no error.
    EXPECT_EQ(errors(), "");
    // An ordering with a value of another kind keeps its error.
    const std::string log = failing("Consts.Scene < 5");
    EXPECT_TRUE(contains(log, "invalid extract ")) << log;
}

TEST_F(ConstsApi, KeptNameSharesItsHolder)
{
    ASSERT_TRUE(run("kept = createConstString('shared name')\ntakeName(kept)\n"));
    // Points at the const_string inside the script object. Comparing holders is stricter than
    // comparing texts: it shows that the name passed to C++ shares storage and wasn't rebuilt from
    // its characters.
    const_string* inObject = static_cast<const_string*>(Sapline::get_class_impl(mainObject("kept")));
    EXPECT_EQ(probe().name.holder(), inObject->holder());
    ASSERT_TRUE(run("takeName('plain text')"));
    EXPECT_EQ(probe().name, "plain text");
    EXPECT_EQ(eval("takeName(b'bytes') == 'bytes'"), "True");
}

TEST_F(ConstsApi, CreateConstStringRefusesANumber)
{
    kernel().logger().clear();
    // The message is saved in seen because Python deletes e when the except block ends. It
    // contains single quotes, so its printed form below is in double quotes, with the line break
    // shown as \n.
    ASSERT_TRUE(run("try:\n    createConstString(5)\nexcept RuntimeError as e:\n    seen = str(e)\n"));
    EXPECT_EQ(eval("seen"), "\"invalid method call 'createConstString'\\n\"");
    EXPECT_TRUE(contains(errors(), "ScriptEngine::stringize invalid stringize object 5")) << errors();
    EXPECT_FALSE(run("takeName(5)"));
}

TEST_F(ConstsApi, ScriptMadeConstStringIsEmptyAndTakesNoArguments)
{
    EXPECT_EQ(eval("(str(ConstString()), ConstString() == '', hash(ConstString()) == hash(ConstString()))"),
              "('', True, True)");
    // The argument count message goes to standard output, not to the logger, so it's captured
    // there. The comparison is exact: any other output during the call would fail it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run("ConstString('x')"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 0 args, but you call 1 params");
}

TEST_F(ConstsApi, UnregisterLeavesConstsNoneAndTheFunctionHarmless)
{
    // Keeps the object and the function reachable from the script, so both can be used after
    // unregistering.
    ASSERT_TRUE(run("old = Consts\nmake = createConstString\n"));
    unregisterConstsApi();
    // Reads the attribute from the module itself, since the main namespace still binds Consts to
    // the old object from the earlier import.
    EXPECT_EQ(eval("__import__('Ostrel').Consts"), "None");
    // The function no longer reaches the freed holder; the object kept by the script is emptied.
    ASSERT_TRUE(run("try:\n    make('x')\nexcept RuntimeError as e:\n    seen = str(e)\n"));
    EXPECT_EQ(eval("seen"), "\"invalid method call 'createConstString'\\n\"");
    EXPECT_FALSE(Sapline::is_wrap(mainObject("old")));
    // Registered again, everything is back.
    ASSERT_TRUE(registerConstsApi(kernel().provider()));
    // The import has to be repeated: the main namespace still holds the emptied object and the
    // dead function until it rebinds both names.
    ASSERT_TRUE(run("from Ostrel import *\n"));
    EXPECT_EQ(eval("(Consts.Node == 'Node', str(createConstString('again')))"), "(True, 'again')");
}
