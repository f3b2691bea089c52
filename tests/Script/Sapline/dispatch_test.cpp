/*
 * Drives the binding layer from Python source: a Mover class, its methods and a set of module
 * functions are registered, then tests run script text and compare the printed errors or the
 * evaluated result with what the C++ side saw. Registration happens in the first SetUp and stays
 * for the life of the process, so the tests share one Mover, one module and one conversion log.
 * SetUp discards earlier error text and empties the log, so a test reads only what its own calls
 * produced. Mover's state carries over between tests; a check on it uses a value read or written
 * in the same test.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
// The bound object. The calls counter shows whether moveTo was entered, which the coordinates
// alone could not prove when a refused call carries the values already stored.
struct Mover
{
    float x = 0.0f;
    float y = 0.0f;
    int calls = 0;
    void moveTo(float nx, float ny)
    {
        x = nx;
        y = ny;
        ++calls;
    }
};

// Handed to the registrar as Mover's creation callback. Nothing is returned after the call, so it
// relies on throw_exception() leaving by an exception; scripts work with the instance bound as
// "mover" instead of making their own.
void* refuseNew(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    throw_exception();
}

// Empty on purpose: the wrapped Mover is a static member, and deleting it along with its wrapper
// would be undefined behavior.
void destroyNothing(const class_type_scope_ptr&, void*) {}

// Token texts in the order they were converted, appended by TokenCast::extract_value and read by
// the order test.
std::vector<std::string> s_order;

// A cast for a type with no script class: it records the order of conversions and refuses "bad".
struct Token
{
    std::string text;
};

class TokenCast : public type_cast_result<Token>
{
public:
    PyObject* wrap_value(const Token& value) override { return ptr_string(value.text); }
    // There are two kinds of refusal. An object that yields no string fails before it is logged,
    // so twoTokens(1, 2) leaves s_order empty, while "bad" is logged first and then refused. That
    // is how one logged "bad" from two bad arguments proves that conversion stops at the first
    // failure.
    bool extract_value(PyObject* object, Token& out) override
    {
        if (!extract_string(object, out.text))
        {
            return false;
        }
        s_order.push_back(out.text);
        return out.text != "bad";
    }
};

class Dispatch : public testing::Test
{
protected:
    // Static because the script wrapper keeps working on this address across tests, while
    // googletest builds a new fixture object for each one.
    static Mover s_mover;

    void SetUp() override
    {
        // Limits registration to the first test that runs; the later ones reuse the same class,
        // functions and "mover" binding.
        static bool done = false;
        if (!done)
        {
            done = true;
            testModule();
            // The class is registered before its methods, since each add_method below names
            // class_id<Mover>() as the owner.
            class_registrar<Mover>("Mover", nullptr, &refuseNew, &destroyNothing, false, nullptr);
            // The template arguments after Mover are the script parameters. Their number is the
            // expected count, so moveTo(1.0) is reported as 1 != 2.
            add_method(
                "moveTo",
                method<Mover, float, float>("moveTo", [](Mover* m, float x, float y) { m->moveTo(x, y); }),
                class_id<Mover>());
            add_method("tokens",
                       method<Mover, Token, Token>("tokens", [](Mover*, const Token& a, const Token& b)
                                                   { return a.text + b.text; }),
                       class_id<Mover>());
            // A lambda that only throws would deduce a void result. The explicit int makes these
            // methods take the same path as ones that return a value.
            add_method("raiseBadAlloc",
                       method<Mover>("raiseBadAlloc", [](Mover*) -> int { throw std::bad_alloc(); }),
                       class_id<Mover>());
            add_method(
                "raiseRange",
                method<Mover>("raiseRange", [](Mover*) -> int { throw std::out_of_range("no such frame"); }),
                class_id<Mover>());
            add_method("raiseOther",
                       method<Mover>("raiseOther", [](Mover*) -> int { throw std::runtime_error("boom"); }),
                       class_id<Mover>());
            add_method("raiseUnknown", method<Mover>("raiseUnknown", [](Mover*) -> int { throw 42; }),
                       class_id<Mover>());
            // No cast is registered for Mover as a value, so the lambda itself runs and the
            // failure comes from wrapping what it returned.
            add_method("missingCast", method<Mover>("missingCast", [](Mover*) { return Mover{}; }),
                       class_id<Mover>());
            // Has to be in place before the first script call that converts a Token; the methods
            // that take one are already added at this point.
            register_type_cast(new TokenCast);
            PyObject* mover = create_holder(class_id<Mover>(), &s_mover);
            PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "mover", mover);
            // PyDict_SetItemString takes its own reference, so the one from create_holder is given
            // back. The entry in __main__ then keeps the wrapper alive. The module and its
            // dictionary are borrowed and need no release.
            Py_DECREF(mover);

            // The take functions hand back their argument, so one evaluated expression checks both
            // the conversion into C++ and the one back to Python.
            def_function_adapter(function<int32_t>("takeInt", [](int32_t v) { return v; }), false, nullptr);
            def_function_adapter(function<uint32_t>("takeUnsigned", [](uint32_t v) { return v; }), false,
                                 nullptr);
            def_function_adapter(function<bool>("takeBool", [](bool v) { return v; }), false, nullptr);
            def_function_adapter(function<float>("takeFloat", [](float v) { return v; }), false, nullptr);
            def_function_adapter(function<int64_t>("takeLong", [](int64_t v) { return v; }), false, nullptr);
            def_function_adapter(function<std::string>("takeString", [](const std::string& v) { return v; }),
                                 false, nullptr);
            // Copies the characters into a std::string while the argument is still alive, so the
            // result does not depend on how long the pointer stays valid.
            def_function_adapter(
                function<const char*>("takeChars", [](const char* v) { return std::string(v); }), false,
                nullptr);
            def_function_adapter(function<std::wstring>("takeWide", [](const std::wstring& v) { return v; }),
                                 false, nullptr);
            // Takes no argument, so the -1 that scripts see comes from converting the result
            // alone.
            def_function_adapter(function<>("allOnes", []() { return 4294967295u; }), false, nullptr);
            def_function_adapter(function<Token, Token>("twoTokens", [](const Token& a, const Token& b)
                                                        { return a.text + b.text; }),
                                 false, nullptr);
            def_functor_adapter(functor<>("tick", []() { return 1; }), nullptr);
            def_functor_adapter(functor<int32_t>("twice", [](int32_t v) { return v * 2; }), nullptr);
            def_function_adapter(
                function<>("raiseFromFunction", []() -> int { throw std::out_of_range("no such slot"); }),
                false, nullptr);
            def_functor_adapter(functor<>("raiseFromFunctor", []() -> int { throw std::bad_alloc(); }),
                                nullptr);
        }
        takeErrors();
        s_order.clear();
    }
};

Mover Dispatch::s_mover;
} // namespace

TEST_F(Dispatch, WrongArgumentCountLeavesTheMemberUncalled)
{
    const int calls = s_mover.calls;
    EXPECT_FALSE(run("mover.moveTo(1.0)"));
    // The supplied count comes first and the expected one second. Methods put the name at the end
    // of the text, while module functions put it before the counts.
    EXPECT_NE(takeErrors().find("RuntimeError: invalid method call args is not equal 1 != 2 in 'moveTo'\n"),
              std::string::npos);
    EXPECT_FALSE(run("SaplineTest.takeInt(1, 2)"));
    EXPECT_NE(takeErrors().find("RuntimeError: invalid function call 'takeInt' args is not equal 2 != 1\n"),
              std::string::npos);
    EXPECT_EQ(s_mover.calls, calls);
    // A correct call right after two refused ones shows that they left nothing behind to fail it.
    // It also passes an int where a float is declared.
    ASSERT_TRUE(run("mover.moveTo(1.5, 2)"));
    EXPECT_EQ(s_mover.x, 1.5f);
    EXPECT_EQ(s_mover.y, 2.0f);
}

TEST_F(Dispatch, KeywordArgumentsAreIgnored)
{
    // Only the two positional arguments count towards the expected two; if speed were counted, the
    // call would fail with 3 != 2.
    ASSERT_TRUE(run("mover.moveTo(3.0, 4.0, speed=9)"));
    EXPECT_EQ(s_mover.x, 3.0f);
    EXPECT_EQ(s_mover.y, 4.0f);
}

TEST_F(Dispatch, ConversionFailurePrintsItsTextAndFailsTheCall)
{
    EXPECT_FALSE(run("mover.moveTo('left', 2.0)"));
    const std::string errors = takeErrors();
    EXPECT_NE(errors.find("RuntimeError: extract invalid 'left':<class 'str'> not cast to f"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("RuntimeError: invalid method call 'moveTo'\n"), std::string::npos) << errors;
    // The precise text reaches the log before the call's own failure.
    EXPECT_LT(errors.find("extract invalid"), errors.find("invalid method call 'moveTo'"));
}

TEST_F(Dispatch, ArgumentsConvertLastToFirst)
{
    // The result is a.text + b.text, so 'ab' shows that each value still reaches its declared
    // parameter although 'b' is converted first.
    EXPECT_EQ(eval("mover.tokens('a', 'b')"), "'ab'");
    EXPECT_EQ(s_order, (std::vector<std::string>{"b", "a"}));
    s_order.clear();

    // Both bad: the second is converted first and named in the error.
    EXPECT_FALSE(run("SaplineTest.twoTokens(1, 2)"));
    std::string errors = takeErrors();
    EXPECT_NE(errors.find("RuntimeError: extract from 2 to "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("extract from 1 to "), std::string::npos) << errors;
    EXPECT_NE(errors.find("RuntimeError: invalid function call 'twoTokens'\n"), std::string::npos) << errors;

    EXPECT_FALSE(run("SaplineTest.twoTokens('bad', 'bad')"));
    errors = takeErrors();
    EXPECT_NE(errors.find("RuntimeError: extract from 'bad' to "), std::string::npos) << errors;
    EXPECT_EQ(s_order, (std::vector<std::string>{"bad"}));
}

TEST_F(Dispatch, ResultWithoutCastFails)
{
    EXPECT_FALSE(run("mover.missingCast()"));
    const std::string errors = takeErrors();
    EXPECT_NE(errors.find("RuntimeError: ptr invalid find cast for "), std::string::npos) << errors;
    EXPECT_NE(errors.find("RuntimeError: invalid method call 'missingCast'\n"), std::string::npos) << errors;
}

TEST_F(Dispatch, EngineExceptionsBecomeScriptErrors)
{
    struct Case
    {
        const char* call;
        const char* expected;
    };
    // The expected texts are prefixes. The bad_alloc rows name just the type, because the text of
    // std::bad_alloc::what() is implementation-defined. The thrown int has no what() at all and
    // gets a fixed message.
    const Case cases[] = {
        {"mover.raiseBadAlloc()", "MemoryError"},
        {"mover.raiseRange()", "IndexError: no such frame"},
        {"mover.raiseOther()", "RuntimeError: boom"},
        {"mover.raiseUnknown()", "RuntimeError: unidentifiable C++ exception"},
        // Module functions are entries of their own.
        {"SaplineTest.raiseFromFunction()", "IndexError: no such slot"},
        {"SaplineTest.raiseFromFunctor()", "MemoryError"},
    };
    for (const Case& c : cases)
    {
        // The script catches the exception itself, so run() succeeds only if the C++ exception
        // arrived as an ordinary Python one. It leaves "TypeName: message" in caught.
        const std::string code = std::string("try:\n    ") + c.call +
                                 "\nexcept Exception as e:\n    caught = type(e).__name__ + ': ' + str(e)\n";
        ASSERT_TRUE(run(code)) << c.call;
        const std::string caught = eval("caught");
        // eval gives the repr, so substr drops the quote at each end. rfind with position 0 can
        // match only at the start, which makes this a prefix test.
        EXPECT_EQ(caught.substr(1, caught.size() - 2).rfind(c.expected, 0), 0u) << c.call << " " << caught;
        // Printed to the error log as well.
        EXPECT_NE(takeErrors().find(c.expected), std::string::npos) << c.call;
    }
}

TEST_F(Dispatch, ScalarConverters)
{
    struct Case
    {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"SaplineTest.takeInt(True)", "1"},
        {"SaplineTest.takeInt(2.9)", "2"},
        {"SaplineTest.takeInt(-2.9)", "-2"},
        {"SaplineTest.takeUnsigned(-1)", "-1"}, // read as 4294967295, which comes back as -1
        {"SaplineTest.takeLong(-1)", "-1"},
        {"SaplineTest.takeLong(2**40)", "1099511627776"},
        {"SaplineTest.allOnes()", "-1"},
        {"SaplineTest.takeBool(2)", "True"},
        {"SaplineTest.takeBool(0.0)", "False"},
        {"SaplineTest.takeFloat(3)", "3.0"},
        {"SaplineTest.takeString('caf\\u00e9')", "'café'"},
        {"SaplineTest.takeString(b'raw')", "'raw'"},
        {"SaplineTest.takeChars(b'bytes')", "'bytes'"},
        {"SaplineTest.takeChars('text')", "'text'"},
        {"SaplineTest.takeWide('\\u65e5\\u672c')", "'日本'"},
        {"SaplineTest.tick()", "1"},
        {"SaplineTest.twice(21)", "42"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(takeErrors(), "");

    // A script sees -1 go in and -1 come out, which would also hold if the value were never read
    // as unsigned. Calling the converter directly shows the 4294967295 in between.
    uint32_t value = 0;
    PyObject* minusOne = PyLong_FromLong(-1);
    EXPECT_TRUE(extract_unsigned_int(minusOne, value));
    EXPECT_EQ(value, 4294967295u);
    Py_DECREF(minusOne);

    // Refusals: each raises the scalar text and the call's failure, never a SystemError.
    const char* refused[] = {"SaplineTest.takeInt(2**40)", "SaplineTest.takeInt('1')",
                             "SaplineTest.takeBool('')", "SaplineTest.takeWide(b'x')",
                             "SaplineTest.takeFloat(None)"};
    for (const char* expression : refused)
    {
        EXPECT_EQ(eval(expression), "<error>") << expression;
        const std::string errors = takeErrors();
        EXPECT_NE(errors.find("not cast to"), std::string::npos) << expression << errors;
        // CPython raises SystemError when a native function reports failure without setting an
        // exception, or returns a result with one set.
        EXPECT_EQ(errors.find("SystemError"), std::string::npos) << errors;
    }
    // Too large even for 64 bits, so the interpreter's own conversion would raise OverflowError.
    // The extractor has to answer false and leave no exception pending.
    PyObject* huge = PyLong_FromString("123456789012345678901234567890", nullptr, 10);
    int32_t small = 5;
    EXPECT_FALSE(extract_int(huge, small));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    Py_DECREF(huge);
    const char* text = nullptr;
    size_t size = 0;
    PyObject* bytes = PyBytes_FromString("name");
    PyObject* str = PyUnicode_FromString("name");
    EXPECT_TRUE(extract_text(bytes, text, size));
    // Copied and compared before the objects are released, so the check holds even if text points
    // into their storage.
    EXPECT_EQ(std::string(text, size), "name");
    EXPECT_TRUE(extract_text(str, text, size));
    EXPECT_EQ(std::string(text, size), "name");
    Py_DECREF(bytes);
    Py_DECREF(str);
}

TEST_F(Dispatch, FunctorWithoutArgumentsRefusesArguments)
{
    // With no parameters the interpreter itself refuses the argument, hence TypeError and not the
    // RuntimeError about counts that takeInt(1, 2) gives.
    EXPECT_FALSE(run("SaplineTest.tick(1)"));
    EXPECT_NE(takeErrors().find("TypeError"), std::string::npos);
    EXPECT_EQ(eval("SaplineTest.tick.__doc__"), "'Embedding functor cpp'");
    EXPECT_EQ(eval("SaplineTest.takeInt.__doc__"), "'Embedding function cpp'");
}

TEST_F(Dispatch, ConstructorAdapterCountsArguments)
{
    // Only valid() is exercised, against the count of 2 given to the base; construct() is never
    // called here.
    struct Init : constructor_adapter_interface
    {
        Init() : constructor_adapter_interface(2) {}
        void* construct(PyObject*, PyObject*, const char*) override { return nullptr; }
    } init;
    PyObject* two = Py_BuildValue("(ii)", 1, 2);
    PyObject* three = Py_BuildValue("(iii)", 1, 2, 3);
    EXPECT_TRUE(init.valid(two));
    // The count message goes to standard output and not into a Python exception, so it is captured
    // around this one call.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(init.valid(three));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 2 args, but you call 3 params");
    // None is not a tuple and is refused as well.
    EXPECT_FALSE(init.valid(Py_None));
    Py_DECREF(two);
    Py_DECREF(three);
}
