#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

#include <string>
#include <utility>

// Runs in a program of its own: it uses up the class ids and the module-function records.

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
template <int N> struct Distinct
{
};

template <int... I> void registerMany(std::integer_sequence<int, I...>)
{
    (class_id<Distinct<I>>(), ...);
}

struct OneTooMany
{
};
} // namespace

TEST(SaplineLimits, ClassIdsRunFromOneTo255)
{
    EXPECT_EQ(class_id<Distinct<1000>>(), 1u);
    EXPECT_EQ(class_id<Distinct<1000>*>(), 2u);
    registerMany(std::make_integer_sequence<int, 253>{});
    EXPECT_EQ(class_id<Distinct<252>>(), 255u);
    EXPECT_STREQ(get_class_type_name(255), type_info_name(typeid(Distinct<252>)));
    EXPECT_THROW(get_class_type_id(typeid(OneTooMany)), Sapline_exception);
    // Known types still answer their ids.
    EXPECT_EQ(class_id<Distinct<0>>(), 3u);

    // The same request from a bound function fails at the boundary as a script error.
    testModule();
    def_function_adapter(function<>("registerOneMore", []() { return class_id<OneTooMany>(); }), false,
                         nullptr);
    EXPECT_FALSE(run("SaplineTest.registerOneMore()"));
    const std::string errors = takeErrors();
    EXPECT_NE(errors.find("RuntimeError"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("SystemError"), std::string::npos) << errors;
}

TEST(SaplineLimits, At255FunctorsTheNextOneIsRefused)
{
    testModule();
    static char names[256][16];
    for (int i = 0; i != 255; ++i)
    {
        std::snprintf(names[i], sizeof(names[i]), "f%d", i);
        def_functor_adapter(functor<>(names[i], [i]() { return i; }), nullptr);
    }
    EXPECT_EQ(eval("SaplineTest.f254()"), "254");
    std::snprintf(names[255], sizeof(names[255]), "f255");
    EXPECT_THROW(def_functor_adapter(functor<>(names[255], []() { return 255; }), nullptr),
                 Sapline_exception);
    EXPECT_EQ(eval("hasattr(SaplineTest, 'f255')"), "False");
    // Function records are a table of their own.
    def_function_adapter(function<>("stillRoom", []() { return 1; }), false, nullptr);
    EXPECT_EQ(eval("SaplineTest.stillRoom()"), "1");
}
