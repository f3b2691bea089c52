#pragma once

// One script service for a whole test suite, with the script API registered, module functions of a test
// holder that take and return each value type, and the error log read back.

#include "Script/ScriptTestKernel.h"

#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Polygon.h"
#include "Kernel/Values/Rect.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Ostrel::Tests
{
// What the test functions received last, and what they hand back.
struct ValueProbe
{
    int calls = 0;
    gx::vec2f v2;
    gx::vec3f v3;
    gx::vec4f v4;
    gx::box2f box;
    gx::quatf quat;
    Rect rect;
    Resolution resolution;
    Viewport viewport;
    ColourValue colour;
    Polygon polygon;
    const_string name;
    std::wstring wide;
    std::string narrow;
    TBlobject blob;
    TMapParams params;
    TVectorString strings;
    TVectorWString wides;

    gx::vec2f takeVec2(const gx::vec2f& v);
    gx::vec3f takeVec3(const gx::vec3f& v);
    gx::vec4f takeVec4(const gx::vec4f& v);
    gx::box2f takeBox(const gx::box2f& v);
    gx::quatf takeQuat(const gx::quatf& v);
    Rect takeRect(const Rect& v);
    Resolution takeResolution(const Resolution& v);
    Viewport takeViewport(const Viewport& v);
    ColourValue takeColour(const ColourValue& v);
    uint32_t colourWord(const ColourValue& v);
    Polygon takePolygon(const Polygon& v);
    const Polygon& keptPolygon();
    const_string takeName(const const_string& v);
    std::wstring takeWide(const std::wstring& v);
    std::string takeNarrow(const std::string& v);
    TBlobject takeBlob(const TBlobject& v);
    TMapParams takeParams(const TMapParams& v);
    TVectorString takeStrings(const TVectorString& v);
    TVectorWString takeWides(const TVectorWString& v);
};

ValueProbe& probe();

// The suite's kernel: made by the first test of a suite, gone after its last.
class ScriptApiSuite : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static ScriptTestKernel& kernel() { return *s_kernel; }
    // Registers the test functions in the engine module (again after a restart).
    static void registerProbe();
    static std::string errors() { return kernel().textAt(LM_ERROR); }
    // Runs a statement that must fail; answers the error log of it.
    static std::string failing(const std::string& code);
    static bool run(const std::string& code) { return kernel().run(code); }
    static std::string eval(const std::string& code) { return kernel().eval(code); }
    static PyObject* mainObject(const char* name);

    static std::unique_ptr<ScriptTestKernel> s_kernel;
};

bool contains(const std::string& text, const std::string& part);
} // namespace Ostrel::Tests
