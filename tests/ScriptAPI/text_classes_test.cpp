// The script classes TextField and ResourceFont over a real text field with a real block font and the
// text service, called from real Python: the format setter, the deprecated methods and the entry text.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "NodeScriptKernel.h"
#include "Nodes/TextFieldKernel.h"
#include "Script/Sapline/Sapline.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Ostrel::Tests
{
namespace
{
// Fixture that brings up the script kernel, the font and text services and one live text field,
// then publishes the field to Python as the global name field. The order in SetUp matters: the
// fonts are loaded before the field that names one of them, and the script module is compiled and
// mounted before it is imported.
class TextClasses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.registerClasses()) << kernel.errors();
        std::filesystem::create_directories(kernel.dir().path() / "fonts");
        // A fatal failure inside a helper only leaves that helper, so this macro is what stops
        // SetUp when the services fail to start.
        ASSERT_NO_FATAL_FAILURE(
            services.setUp(kernel.provider(), (kernel.dir().path() / "fonts").string(), &system, true));
        BlockFontSpec spec;
        // The ten glyphs cover each character of "Points: 7", the longest text the format test
        // expects, and all share one set of metrics.
        for (const char* code : {"A", "P", "o", "i", "n", "t", "s", ":", " ", "7"})
        {
            spec.glyphs.push_back(BlockGlyph{code, 8, 16, 10});
        }
        std::vector<std::string> records = services.blockFont("Block", spec);
        // Only the height changes before the spec is reused, so "Tall" has the same glyphs as
        // "Block". Both fonts' records then go into one resource file.
        spec.height = 40;
        for (std::string& record : services.blockFont("Tall", spec))
        {
            records.push_back(std::move(record));
        }
        ASSERT_TRUE(services.loadResources("fonts.bin", records));
        services.addText("Score", "Points");
        // Unlike "Score", this entry brings its own font and the offsets 2 and 3, which lets a
        // test tell whether the entry's settings reached the field.
        services.addText("Other", "Other", "Tall", 2.f, 3.f);

        field = services.field("score", "Block");
        ASSERT_TRUE(field->enable());
        PyObject* object = Sapline::ptr_nothrow(static_cast<Node*>(field));
        ASSERT_NE(object, nullptr);
        PyDict_SetItemString(kernel.mainDict(), "field", object);
        // PyDict_SetItemString takes its own reference, so the one returned by ptr_nothrow has to
        // be released here or the script object would leak.
        Py_DECREF(object);

        kernel.write("src/texts.py",
                     "def deprecated(field):\n"
                     "    field.setHeight(30.0)\n"
                     "    a = field.getHeight()\n"
                     "    field.setAlphaHeight(40.0)\n"
                     "    b = field.getAlphaHeight()\n"
                     "    return (a, b, tuple(field.getLength()), tuple(field.getTextSize()))\n");
        ASSERT_TRUE(kernel.compile("src", "pack/Scripts"));
        ASSERT_TRUE(kernel.mountDir("scripts", "pack"));
        kernel.addModulePath("scripts", {"Scripts"});
        ASSERT_TRUE(kernel.run("from Ostrel import *\nimport texts\n")) << kernel.errors();
    }

    void TearDown() override
    {
        // Drops the script's name for the field before the services go down. The result is
        // ignored, since after a SetUp that stopped early the name may not exist and the del would
        // fail.
        kernel.run("del field");
        services.tearDown();
    }

    // Members are destroyed in reverse order, so the services go before the render system and the
    // kernel whose provider they were given.
    NodeScriptKernel kernel;
    RecordingRenderSystem system;
    TextFieldServices services;
    // Borrowed from the services; the fixture never deletes it.
    TextField* field = nullptr;
};
} // namespace

TEST_F(TextClasses, TheFieldIsATextFieldObject)
{
    // The pointer was wrapped as a Node*, yet the script object must have the exact type
    // TextField, not just the base class.
    EXPECT_TRUE(kernel.run("check(type(field) is TextField and isinstance(field, Node))\n"
                           "check(field.getName() == 'score')\n"))
        << kernel.errors();
}

TEST_F(TextClasses, TextByKeyFormatFeedsTheEntryTextAndTheValue)
{
    ASSERT_TRUE(kernel.run("field.setTextByKeyFormat('Score', '%s: %u', 7)\n")) << kernel.errors();
    EXPECT_EQ(field->getText(), "Points: 7");
    // eval answers the repr of the result: the key object prints without quotes, while the default
    // text is a Python str and prints with them.
    EXPECT_EQ(kernel.eval("field.getTextKey()"), "Score");
    EXPECT_EQ(kernel.eval("field.getDefaultText()"), "'Points'");

    // One directive or three, or a width past the bound: the call raises RuntimeError; the key, font and
    // offsets it took stay.
    for (const char* format : {"%s", "%s %u %u", "%s %99999999999u"})
    {
        SCOPED_TRACE(format);
        // The exception is caught in the script, so run itself succeeds and the message is left in
        // raised, or None if the call went through.
        ASSERT_TRUE(kernel.run("try:\n"
                               "    field.setTextByKeyFormat('Other', '" +
                               std::string(format) +
                               "', 7)\n"
                               "    raised = None\n"
                               "except RuntimeError as error:\n"
                               "    raised = str(error)\n"))
            << kernel.errors();
        // These two checks together demand an exception that also carries a message: "''" is the
        // repr of an empty one.
        EXPECT_NE(kernel.eval("raised"), "None");
        EXPECT_NE(kernel.eval("raised"), "''");
        EXPECT_EQ(field->getText(), "Points: 7");
        EXPECT_EQ(field->getTextKey(), services.str("Other"));
        EXPECT_EQ(field->getResourceFont(), services.resource<ResourceFont>("Tall"));
        EXPECT_EQ(field->getCharOffset(), 2.f);
        EXPECT_EQ(field->getLineOffset(), 3.f);
        // An error left pending in the interpreter would surface in some later, unrelated call.
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        // Back to the starting state for the next format. The offsets are zeroed by hand so that
        // the 2 and 3 checked in the next pass must come from that pass's own refused call.
        ASSERT_TRUE(kernel.run("field.setTextByKeyFormat('Score', '%s: %u', 7)\nfield.setCharOffset(0.0)\n"
                               "field.setLineOffset(0.0)\n"))
            << kernel.errors();
    }
}

TEST_F(TextClasses, DeprecatedMethodsReportAndActAsTheirReplacements)
{
    field->setText("Points");
    kernel.logger().clear();
    // Both deprecated setters write the one font height, so the field ends at 40. "Points" is six
    // equal glyphs, so a length of 120 means 20 for each at that height.
    EXPECT_EQ(kernel.eval("texts.deprecated(field)"), "(30.0, 40.0, (120.0, 40.0), (120.0, 40.0))");
    EXPECT_EQ(field->getFontHeight(), 40.f);
    const std::string errors = kernel.errors();
    for (const char* line : {"texts.py[2]: method TextField::setHeight depricated 'use setFontHeight'",
                             "texts.py[3]: method TextField::getHeight depricated 'use getFontHeight'",
                             "texts.py[4]: method TextField::setAlphaHeight depricated 'use setFontHeight'",
                             "texts.py[5]: method TextField::getAlphaHeight depricated 'use getFontHeight'",
                             "texts.py[6]: method TextField::getLength depricated 'use getTextSize'"})
    {
        EXPECT_TRUE(NodeScriptKernel::contains(errors, line)) << line << "\n" << errors;
    }
}

TEST_F(TextClasses, FontsAreResourceFontObjects)
{
    PyObject* font =
        Sapline::ptr_nothrow(static_cast<ResourceReference*>(services.resource<ResourceFont>("Block")));
    ASSERT_NE(font, nullptr);
    PyDict_SetItemString(kernel.mainDict(), "font", font);
    Py_DECREF(font);
    // The global is deleted here because TearDown removes only field.
    EXPECT_TRUE(kernel.run("check(type(font) is ResourceFont and isinstance(font, ResourceReference))\n"
                           "check(font.getName() == 'Block' and font.isCompile())\n"
                           "del font\n"))
        << kernel.errors();
}

TEST_F(TextClasses, TheFontIsReadAndSetByName)
{
    EXPECT_TRUE(kernel.run("name = field.getResourceFont()\n"
                           "check(type(name).__name__ == 'ConstString' and name == 'Block')\n"
                           "field.setResourceFont('Tall')\n"
                           "check(field.getResourceFont() == 'Tall')\n"))
        << kernel.errors();
    EXPECT_EQ(field->getResourceFont(), services.resource<ResourceFont>("Tall"));
    // A missing name and the glyph resource (no font) change nothing.
    for (const char* name : {"Nothing", "BlockGlyph"})
    {
        SCOPED_TRACE(name);
        // Cleared on each pass, so a warning about the first name cannot satisfy the check for the
        // second.
        kernel.logger().clear();
        ASSERT_TRUE(kernel.run(std::string("field.setResourceFont('") + name + "')")) << kernel.errors();
        EXPECT_TRUE(NodeScriptKernel::contains(
            kernel.textAt(LM_WARNING), std::string("TextField_setResource score not found resource ") + name))
            << kernel.textAt(LM_WARNING);
        EXPECT_EQ(field->getResourceFont(), services.resource<ResourceFont>("Tall"));
    }
    field->setResourceFont(nullptr);
    kernel.logger().clear();
    // With no font set, the getter answers an empty name and logs a warning instead of raising.
    EXPECT_EQ(kernel.eval("field.getResourceFont() == ''"), "True");
    EXPECT_TRUE(
        NodeScriptKernel::contains(kernel.textAt(LM_WARNING), "TextField_getResource score resource is null"))
        << kernel.textAt(LM_WARNING);
}

namespace
{
// The kernel's unicode service, counting the conversions to wide text.
class CountingUnicode final : public ServiceBase<UnicodeServiceInterface>
{
public:
    explicit CountingUnicode(UnicodeServiceInterface* real) : m_real(real) {}
    int toWide = 0;

    bool unicodeToUtf8(const wchar_t* unicode, size_t unicodeSize, char* utf8, size_t utf8Capacity,
                       size_t* utf8Size) override
    {
        return m_real->unicodeToUtf8(unicode, unicodeSize, utf8, utf8Capacity, utf8Size);
    }
    bool utf8ToUnicode(const char* utf8, size_t utf8Size, wchar_t* unicode, size_t unicodeCapacity,
                       size_t* unicodeSize) override
    {
        // Counted before forwarding, so calls that only ask for the length and calls that fail are
        // included.
        ++toWide;
        return m_real->utf8ToUnicode(utf8, utf8Size, unicode, unicodeCapacity, unicodeSize);
    }

private:
    UnicodeServiceInterface* m_real;
};
} // namespace

TEST_F(TextClasses, TheTextCrossesAsUnicodeThroughTheUnicodeService)
{
    // The doubled backslashes leave the escapes for Python to decode. The three characters take 2,
    // 1 and 4 bytes in UTF-8, seven in all, and the last lies beyond 16 bits.
    ASSERT_TRUE(kernel.run("field.setText('\\u00e9t\\U0001F600')\n"
                           "check(field.getText() == '\\u00e9t\\U0001F600')\n"))
        << kernel.errors();
    EXPECT_EQ(field->getText(), "\xc3\xa9t\xf0\x9f\x98\x80");

    ServiceProviderInterface* provider = kernel.provider();
    // The real service must be fetched before it is unregistered, as the counting one forwards to
    // it and it is put back at the end.
    auto* real = static_cast<UnicodeServiceInterface*>(provider->getService("UnicodeService"));
    CountingUnicode counting(real);
    provider->unregisterService("UnicodeService");
    provider->registerService("UnicodeService", &counting);
    EXPECT_EQ(kernel.eval("field.getText()"), "'\u00e9t\U0001f600'");
    // One call asks for the length and a second fills the buffer.
    EXPECT_EQ(counting.toWide, 2);
    field->setText("");
    // Reset after the text is set, so only the conversions made by the getter are counted.
    counting.toWide = 0;
    EXPECT_EQ(kernel.eval("field.getText()"), "''");
    // The length asked is 0: there is nothing to convert.
    EXPECT_EQ(counting.toWide, 1);
    ASSERT_TRUE(kernel.run("field.setText('')\ncheck(field.getText() == '')\n")) << kernel.errors();
    EXPECT_EQ(field->getText(), "");
    // The counting service lives on this function's stack, so the provider must let go of it
    // before the test returns and TearDown runs.
    provider->unregisterService("UnicodeService");
    provider->registerService("UnicodeService", real);
}
} // namespace Ostrel::Tests
