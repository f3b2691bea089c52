#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/ScriptTestKernel.h"

#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptClassWrapper.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptAPI/ScriptResourceApi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Runs in a program of its own: it uses up the binding layer's class ids, which last as long as the process.

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
template <int N> struct Filler
{
};

// Takes class ids until none is left.
template <int... I> void takeEveryClassId(std::integer_sequence<int, I...>)
{
    const auto take = [](auto id)
    {
        try
        {
            id();
        }
        catch (const Sapline::Sapline_exception&)
        {
            PyErr_Clear();
        }
    };
    (take([] { return Sapline::class_id<Filler<I>>(); }), ...);
}
} // namespace

TEST(ScriptApiRegistrationLimits, FailedRegistrationsAnswerFalseAndLeaveNothingThatReachesAFreedHolder)
{
    ScriptTestKernel kernel(false);
    ASSERT_TRUE(kernel.script()->initialize());
    // "ConstString" still finds its ids; the constants holder's class and the math classes find none.
    Sapline::class_id<const_string>();
    Sapline::class_id<const_string*>();
    takeEveryClassId(std::make_integer_sequence<int, 256>{});
    kernel.logger().clear();

    bool registered = true;
    EXPECT_NO_THROW(registered = registerConstsApi(kernel.provider()));
    EXPECT_FALSE(registered);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("Sapline: registration of class 'ConstsScriptMethod' failed"),
              std::string::npos)
        << kernel.textAt(LM_ERROR);
    EXPECT_NO_THROW(registered = registerMathApi(kernel.provider()));
    EXPECT_FALSE(registered);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("Sapline: registration of class 'Resolution' failed"),
              std::string::npos);
    EXPECT_EQ(PyErr_Occurred(), nullptr);

    // The node and resource classes and their wrappers find no ids either; the first wrapper is the node's.
    EXPECT_NO_THROW(registered = registerClassWrappers(kernel.provider()));
    EXPECT_FALSE(registered);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("Sapline: registration of class 'Node' failed"), std::string::npos)
        << kernel.textAt(LM_ERROR);
    EXPECT_NO_THROW(registered = registerIdentityClasses(kernel.provider()));
    EXPECT_FALSE(registered);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("Sapline: registration of class 'Scriptable' failed"),
              std::string::npos)
        << kernel.textAt(LM_ERROR);
    EXPECT_NO_THROW(registered = registerJoinClasses(kernel.provider()));
    EXPECT_FALSE(registered);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("Sapline: registration of class 'Join' failed"),
              std::string::npos)
        << kernel.textAt(LM_ERROR);
    // The node API as a whole fails at its first class wrapper, and its holder still goes at the end.
    EXPECT_NO_THROW(registered = registerNodeApi(kernel.provider()));
    EXPECT_FALSE(registered);
    EXPECT_NE(getNodeScriptMethod(), nullptr);
    EXPECT_NO_THROW(registered = registerEntityClasses(kernel.provider()));
    EXPECT_FALSE(registered);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("Sapline: registration of class 'Entity' failed"), std::string::npos)
        << kernel.textAt(LM_ERROR);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    // No wrapper was handed to the script service.
    for (const char* type : {"Node", "ResourceReference", "Entity", "Scene"})
    {
        kernel.logger().clear();
        EXPECT_EQ(kernel.script()->wrap(kernel.str(type), nullptr), nullptr);
        EXPECT_NE(kernel.textAt(LM_ERROR).find(std::string("ScriptEngine::wrap not found type ") + type),
                  std::string::npos)
            << kernel.textAt(LM_ERROR);
    }
    EXPECT_EQ(PyErr_Occurred(), nullptr);

    // The module function made before the failure no longer reaches the holder, which is gone.
    ASSERT_TRUE(kernel.run("import Ostrel\nmake = Ostrel.createConstString\n"));
    EXPECT_EQ(kernel.eval("Ostrel.Consts"), "None");
    ASSERT_TRUE(kernel.run("try:\n    make('x')\nexcept RuntimeError as e:\n    seen = str(e)\n"));
    EXPECT_EQ(kernel.eval("seen"), "\"invalid method call 'createConstString'\\n\"");
    EXPECT_NO_THROW(unregisterConstsApi());
    EXPECT_NO_THROW(unregisterNodeApi());
    EXPECT_EQ(getNodeScriptMethod(), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    kernel.script()->finalize();
}
