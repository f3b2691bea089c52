/*
 * Checks the binding layer from the script side: a retired method name has to report itself and
 * still reach its replacement, and the registered classes have to show the expected bases, value
 * kind and construction. The fixture registers two C++ types, compiles and mounts a small script,
 * and puts wrappers of two file-level objects into `__main__`, so the calls come from a compiled
 * file with known line numbers. The class tree test starts a kernel of its own and compares each
 * table row with the Python type and with the type scope behind it. Results come back as repr
 * text, so the expected strings carry Python's quotes.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptTestKernel.h"

#include "Script/Sapline/Sapline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// A text field of old scripts: the retired methods still reach their replacements.
class OldField
{
public:
    void setFontHeight(float height) { m_height = height; }
    float getFontHeight() const { return m_height; }

    float m_height = 12.0f;
};

// A class of scripts derived from it: the retired methods are still the base's.
class LabelField : public OldField
{
};

// Both objects are wrapped by pointer and outlive the fixture's kernel. A height set in one test
// is still there in the next, so a test that depends on the height sets it first.
OldField s_field;
LabelField s_label;

bool registerOldField(ServiceProviderInterface* provider)
{
    return Sapline::register_class(
        provider, "OldField",
        []
        {
            // Scripts cannot make these objects (refuse_new), and since they are static, dropping
            // a wrapper must not free them (destroy_nothing). The base is registered first because
            // LabelField names it in its bases.
            Sapline::class_registrar<OldField>("OldField", nullptr, &Sapline::refuse_new,
                                               &Sapline::destroy_nothing, false, nullptr)
                .def_method("setFontHeight", &OldField::setFontHeight)
                .def_method("getFontHeight", &OldField::getFontHeight)
                .def_depricated("setHeight", &OldField::setFontHeight, "use setFontHeight")
                .def_depricated("getHeight", &OldField::getFontHeight, "use getFontHeight");
            Sapline::register_type_cast(new Sapline::extract_class_type_ptr<OldField>);
            Sapline::class_registrar<LabelField>("LabelField", nullptr, &Sapline::refuse_new,
                                                 &Sapline::destroy_nothing, false, nullptr,
                                                 Sapline::bases<OldField>{});
            Sapline::register_type_cast(new Sapline::extract_class_type_ptr<LabelField>);
        });
}

// Each test gets a new kernel, so registration, packing and import are repeated in SetUp.
class Deprecated : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registerOldField(kernel.provider()));
        kernel.write("src/oldcalls.py", "def resize(field):\n"
                                        "    field.setHeight(20)\n"
                                        "    return field.getFontHeight()\n"
                                        "\n"
                                        "def height(field, *args):\n"
                                        "    return field.getHeight(*args)\n");
        ASSERT_TRUE(kernel.compile("src", "pack/Scripts"));
        ASSERT_TRUE(kernel.mountDir("scripts", "pack"));
        kernel.addModulePath("scripts", {"Scripts"});
        // The dictionary takes its own reference, so the one held here is released after the
        // insertion. The same goes for the label below.
        PyObject* field = Sapline::ptr_nothrow(&s_field);
        ASSERT_NE(field, nullptr);
        PyDict_SetItemString(kernel.mainDict(), "field", field);
        Py_DECREF(field);
        PyObject* label = Sapline::ptr_nothrow(&s_label);
        ASSERT_NE(label, nullptr);
        PyDict_SetItemString(kernel.mainDict(), "label", label);
        Py_DECREF(label);
        ASSERT_TRUE(kernel.run("import oldcalls\n"));
    }

    // The report names the class by the name it was registered under, not by its C++ type.
    std::string deprecation(const char* method, const char* hint, int line) const
    {
        // For ("setHeight", "use setFontHeight", 2) this gives "oldcalls.py[2]: method
        // OldField::setHeight depricated 'use setFontHeight'". The spelling has to match the
        // report, as the tests search for this exact text.
        return std::string("oldcalls.py[") + std::to_string(line) + "]: method OldField::" + method +
               " depricated '" + hint + "'";
    }

    ScriptTestKernel kernel;
};

TEST_F(Deprecated, ReportsFileAndLineThenDoesWhatTheReplacementDoes)
{
    // Starting from a value other than 20 proves that the script call changed the height.
    s_field.m_height = 12.0f;
    kernel.logger().clear();
    EXPECT_EQ(kernel.eval("oldcalls.resize(field)"), "20.0");
    EXPECT_EQ(s_field.m_height, 20.0f);
    const std::string errors = kernel.textAt(LM_ERROR);
    EXPECT_NE(errors.find(deprecation("setHeight", "use setFontHeight", 2)), std::string::npos) << errors;
    // The report is only a log line: it leaves no Python error pending that would disturb the next
    // call.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_EQ(kernel.eval("oldcalls.height(field)"), "20.0");
    // Every call reports again.
    EXPECT_NE(kernel.textAt(LM_ERROR).find(deprecation("getHeight", "use getFontHeight", 6)),
              std::string::npos);
    // An object of a derived class calls the base's method, which is reported under the base's name.
    kernel.logger().clear();
    // The label is a separate object, so the new height has to land in it and not in s_field.
    s_label.m_height = 12.0f;
    EXPECT_EQ(kernel.eval("oldcalls.resize(label)"), "20.0");
    EXPECT_EQ(s_label.m_height, 20.0f);
    EXPECT_NE(kernel.textAt(LM_ERROR).find(deprecation("setHeight", "use setFontHeight", 2)),
              std::string::npos)
        << kernel.textAt(LM_ERROR);
}

// The report is written before the arguments are counted, so a call that then fails still shows
// where the old name is used.
TEST_F(Deprecated, WrongCountReportsFirstThenRaisesTheCountText)
{
    kernel.logger().clear();
    ASSERT_TRUE(kernel.run("try:\n"
                           "    oldcalls.height(field, 1)\n"
                           "except RuntimeError as e:\n"
                           "    caught = str(e)\n"));
    // One argument was given and none is taken, hence 1 != 0. The repr uses double quotes because
    // the text contains single ones, and it shows the closing newline as \n.
    EXPECT_EQ(kernel.eval("caught"), "\"invalid method call args is not equal 1 != 0 in 'getHeight'\\n\"");
    const std::string errors = kernel.textAt(LM_ERROR);
    EXPECT_NE(errors.find(deprecation("getHeight", "use getFontHeight", 6)), std::string::npos) << errors;
}

// The script-visible class tree: script name, bases in the base tuple's order, value class or not, and
// the arguments of a construction that makes an object (null: scripts cannot make one).
struct ClassRow
{
    const char* name;
    std::vector<std::string> bases;
    bool pod;
    // An empty string differs from null: it means a call without arguments, as in
    // Ostrel.ConstString().
    const char* construct;
};

const ClassRow s_classTree[] = {
    {"ScriptLogger", {}, false, nullptr},
    {"ErrorScriptLogger", {}, false, nullptr},
    {"ScriptModuleFinder", {}, false, nullptr},
    {"ConstString", {}, true, ""},
    {"ConstsScriptMethod", {}, false, nullptr},
    {"vec2f", {}, true, "1, 2"},
    {"vec3f", {}, true, "1, 2, 3"},
    {"vec4f", {}, true, "1, 2, 3, 4"},
    {"box2f", {}, true, "(0, 0), (1, 1)"},
    {"Rect", {}, true, "1, 2, 3, 4"},
    {"quatf", {}, true, "1, 0, 0, 0"},
    {"Polygon", {}, true, ""},
    {"Viewport", {}, true, "(0, 0), (1, 1)"},
    {"Color", {}, true, "1, 1, 1, 1"},
    {"Resolution", {}, true, "800, 600"},
};

// Builds the repr of a Python list of names: {"A", "B"} gives "['A', 'B']". A class without listed
// bases still has the binding layer's common base type.
std::string baseList(const std::vector<std::string>& bases)
{
    if (bases.empty())
    {
        return "['Sapline_base_type']";
    }
    std::string text = "[";
    for (const std::string& base : bases)
    {
        // The text is one character long, the bracket, before the first name, so only later names
        // get a comma.
        text += (text.size() > 1 ? ", '" : "'") + base + "'";
    }
    return text + "]";
}
} // namespace

TEST(ClassTreeRows, EachClassHasItsBasesKindAndConstruction)
{
    ScriptTestKernel kernel;
    for (const ClassRow& row : s_classTree)
    {
        const std::string type = std::string("Ostrel.") + row.name;
        ASSERT_EQ(kernel.eval("isinstance(" + type + ", type)"), "True") << row.name;
        EXPECT_EQ(kernel.eval("[b.__name__ for b in " + type + ".__bases__]"), baseList(row.bases))
            << row.name;
        // The attribute lookup gives a new reference, released once the number is read; the module
        // dictionary and the class in it are borrowed. The number is the key to the C++ type
        // scope.
        PyObject* id = PyObject_GetAttrString(
            PyDict_GetItemString(PyModule_GetDict(kernel.script()->getEngineModule()), row.name),
            "__Sapline_class_type_scope");
        ASSERT_NE(id, nullptr) << row.name;
        const Sapline::class_type_scope_ptr& scope =
            Sapline::get_class_type_scope(static_cast<uint32_t>(PyLong_AsLong(id)));
        Py_DECREF(id);
        ASSERT_TRUE(scope) << row.name;
        EXPECT_EQ(scope->is_pod(), row.pod) << row.name;
        // Taken before the attempt, because the service may already hold objects of the class, as
        // it does for its output loggers. A refused construction is compared with this count, not
        // with zero.
        const size_t objects = scope->get_object_count();
        if (row.construct != nullptr)
        {
            EXPECT_EQ(kernel.eval("type(" + type + "(" + row.construct + ")).__name__"),
                      std::string("'") + row.name + "'");
        }
        else
        {
            // Only RuntimeError counts as a refusal; another exception makes run() answer false
            // and stops the test.
            ASSERT_TRUE(kernel.run("try:\n    " + type +
                                   "()\n    made = True\nexcept RuntimeError:\n    made = False\n"))
                << row.name;
            EXPECT_EQ(kernel.eval("made"), "False") << row.name;
            EXPECT_EQ(scope->get_object_count(), objects) << row.name;
        }
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}
