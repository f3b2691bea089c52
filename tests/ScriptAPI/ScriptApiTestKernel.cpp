/*
 * Runs the script service that a whole test suite shares and gives scripts functions which record
 * what crosses the binding. SetUpTestSuite makes the kernel and then registers the probe's members
 * in the engine module. A script call such as takeRect(...) stores its converted argument in the
 * one static probe and returns it, so a test can check both directions. The kernel, its script
 * globals and the probe's stored values carry over between tests of a suite; SetUp resets just the
 * log and the call counter.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptApiTestKernel.h"

#include "Script/Sapline/Sapline.h"

namespace Ostrel::Tests
{
std::unique_ptr<ScriptTestKernel> ScriptApiSuite::s_kernel;

// A function-local static, so its address stays the same while kernels come and go; registerProbe
// hands that address to the bindings.
ValueProbe& probe()
{
    static ValueProbe s_probe;
    return s_probe;
}

// Each expansion keeps a copy for the C++ side and returns another to the script. The field holds
// the last argument, so a later call overwrites it.
#define PROBE_TAKE(Type, name, field)                                                                        \
    Type ValueProbe::name(const Type& v)                                                                     \
    {                                                                                                        \
        ++calls;                                                                                             \
        field = v;                                                                                           \
        return v;                                                                                            \
    }

PROBE_TAKE(gx::vec2f, takeVec2, v2)
PROBE_TAKE(gx::vec3f, takeVec3, v3)
PROBE_TAKE(gx::vec4f, takeVec4, v4)
PROBE_TAKE(gx::box2f, takeBox, box)
PROBE_TAKE(gx::quatf, takeQuat, quat)
PROBE_TAKE(Rect, takeRect, rect)
PROBE_TAKE(Resolution, takeResolution, resolution)
PROBE_TAKE(Viewport, takeViewport, viewport)
PROBE_TAKE(ColourValue, takeColour, colour)
PROBE_TAKE(Polygon, takePolygon, polygon)
PROBE_TAKE(const_string, takeName, name)
PROBE_TAKE(std::wstring, takeWide, wide)
PROBE_TAKE(std::string, takeNarrow, narrow)
PROBE_TAKE(TBlobject, takeBlob, blob)
PROBE_TAKE(TMapParams, takeParams, params)
PROBE_TAKE(TVectorString, takeStrings, strings)
PROBE_TAKE(TVectorWString, takeWides, wides)

uint32_t ValueProbe::colourWord(const ColourValue& v)
{
    ++calls;
    colour = v;
    return v.getAsARGB();
}

// Returns a reference to the stored polygon instead of a copy, which exercises the binding's
// handling of const reference results. It leaves the call counter alone.
const Polygon& ValueProbe::keptPolygon()
{
    return polygon;
}

void ScriptApiSuite::SetUpTestSuite()
{
    // The kernel has to exist before registerProbe, which dereferences it through kernel().
    s_kernel = std::make_unique<ScriptTestKernel>();
    registerProbe();
}

void ScriptApiSuite::TearDownTestSuite()
{
    // The names it kept belong to the string pools of the kernel.
    probe() = ValueProbe();
    s_kernel.reset();
}

void ScriptApiSuite::SetUp()
{
    kernel().logger().clear();
    probe().calls = 0;
}

void ScriptApiSuite::registerProbe()
{
    ValueProbe* p = &probe();
    Sapline::def_functor("takeVec2", p, &ValueProbe::takeVec2, nullptr);
    Sapline::def_functor("takeVec3", p, &ValueProbe::takeVec3, nullptr);
    Sapline::def_functor("takeVec4", p, &ValueProbe::takeVec4, nullptr);
    Sapline::def_functor("takeBox", p, &ValueProbe::takeBox, nullptr);
    Sapline::def_functor("takeQuat", p, &ValueProbe::takeQuat, nullptr);
    Sapline::def_functor("takeRect", p, &ValueProbe::takeRect, nullptr);
    Sapline::def_functor("takeResolution", p, &ValueProbe::takeResolution, nullptr);
    Sapline::def_functor("takeViewport", p, &ValueProbe::takeViewport, nullptr);
    Sapline::def_functor("takeColour", p, &ValueProbe::takeColour, nullptr);
    Sapline::def_functor("colourWord", p, &ValueProbe::colourWord, nullptr);
    Sapline::def_functor("takePolygon", p, &ValueProbe::takePolygon, nullptr);
    Sapline::def_functor("keptPolygon", p, &ValueProbe::keptPolygon, nullptr);
    Sapline::def_functor("takeName", p, &ValueProbe::takeName, nullptr);
    Sapline::def_functor("takeWide", p, &ValueProbe::takeWide, nullptr);
    Sapline::def_functor("takeNarrow", p, &ValueProbe::takeNarrow, nullptr);
    Sapline::def_functor("takeBlob", p, &ValueProbe::takeBlob, nullptr);
    Sapline::def_functor("takeParams", p, &ValueProbe::takeParams, nullptr);
    Sapline::def_functor("takeStrings", p, &ValueProbe::takeStrings, nullptr);
    Sapline::def_functor("takeWides", p, &ValueProbe::takeWides, nullptr);
    // Copies the module's names into the main namespace so that test scripts can call them
    // unqualified.
    ASSERT_TRUE(kernel().run("from Ostrel import *\n"));
}

// Clears the log first, so the text returned belongs to this code alone. The expectation is
// non-fatal: the log is returned even when the code unexpectedly succeeds.
std::string ScriptApiSuite::failing(const std::string& code)
{
    kernel().logger().clear();
    EXPECT_FALSE(kernel().run(code)) << code;
    return errors();
}

PyObject* ScriptApiSuite::mainObject(const char* name)
{
    // The reference is borrowed from the dictionary, so callers must not release it; an absent
    // name gives null.
    return PyDict_GetItemString(kernel().mainDict(), name);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace Ostrel::Tests
