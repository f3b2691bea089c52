// Text fields over real fonts: block fonts made by tools/make_font.py, loaded through the resource manager
// and compiled into textures of the recording render system; the layout read back from the vertex arrays.

#include "Metadata/MetadataTestKernel.h"
#include "Nodes/NodeTestKernel.h"
#include "Nodes/TextFieldKernel.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Lower-case a to h, A and V: 8 x 16 blocks drawn 1 right and 2 down of the pen, advance 10; the blank
// advances 5. Kerning AV -2 and VA -3. Font height 20.
BlockFontSpec blockSpec()
{
    BlockFontSpec spec;
    for (const char* code : {"a", "b", "c", "d", "e", "f", "g", "h", "A", "V"})
    {
        spec.glyphs.push_back(BlockGlyph{code, 8, 16, 10, 1, 2});
    }
    spec.glyphs.push_back(BlockGlyph{" ", 0, 0, 5});
    spec.kerning = {{'A', 'V', -2}, {'V', 'A', -3}};
    spec.outline = true;
    spec.inset = 1;
    return spec;
}

// One glyph quad of a vertex array: its top-left and bottom-right corners and its colour.
struct Quad
{
    float left, top, right, bottom;
    uint32_t colour;
};

std::vector<Quad> quadsOf(const TVectorRenderVertex2D& vertices)
{
    std::vector<Quad> quads;
    for (size_t index = 0; index + 3 < vertices.size(); index += 4)
    {
        quads.push_back(Quad{vertices[index].pos.x, vertices[index].pos.y, vertices[index + 2].pos.x,
                             vertices[index + 2].pos.y, vertices[index].color});
    }
    return quads;
}

class TextFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(services.setUp(kernel.provider(), kernel.dir().str(), &system, false));
        std::vector<std::string> records = services.blockFont("Block", blockSpec());
        BlockFontSpec red = blockSpec();
        red.colour = "255, 0, 0, 255";
        for (std::string& record : services.blockFont("Red", red))
        {
            records.push_back(std::move(record));
        }
        BlockFontSpec tall = blockSpec();
        tall.height = 40;
        for (std::string& record : services.blockFont("Tall", tall))
        {
            records.push_back(std::move(record));
        }
        ASSERT_TRUE(services.loadResources("fonts.bin", records));
        kernel.logger().clear();
    }

    // A field of the block font with the text, enabled (so compiled) and drawn once.
    TextField* shown(const std::string& text, const char* font = "Block")
    {
        TextField* field = services.field("text", font);
        field->setText(text);
        EXPECT_TRUE(field->enable());
        frame(field);
        return field;
    }
    void frame(TextField* field) { field->render(&camera, 0); }
    std::vector<Quad> quads(TextField* field) { return quadsOf(field->getWorldVertices()); }

    std::vector<std::string> errors()
    {
        std::vector<std::string> out;
        for (const LogLine& line : kernel.logger().lines())
        {
            if (line.level == LM_ERROR && line.flag == LF_NONE)
            {
                out.push_back(line.text.substr(0, line.text.find_last_not_of('\n') + 1));
            }
        }
        return out;
    }

    NodeTestKernelOn<MetadataTestKernel> kernel;
    RecordingRenderSystem system;
    TextFieldServices services;
    TestCamera camera;
};
} // namespace

// How pieces and wrapping make lines: each row's line lengths and glyph counts in order.
TEST_F(TextFieldTest, LinesSplitAtNewlinesAndWrapAtBlanks)
{
    struct Row
    {
        const char* text;
        float maxLen;
        std::vector<float> lengths;
        std::vector<uint32_t> counts;
    };
    const Row rows[] = {
        {"a\n\nb", 2048.f, {10.f, 0.f, 10.f}, {1, 0, 1}},
        // A text ending in a newline has an empty last line; an empty text is one empty line.
        {"ab\n", 2048.f, {20.f, 0.f}, {2, 0}},
        {"", 2048.f, {0.f}, {0}},
        // A maximum below every word: each word on its own line.
        {"abc de fgh", 15.f, {30.f, 20.f, 30.f}, {3, 2, 3}},
        // Two blanks in a row stay, with the words around them, when they fit.
        {"ab  cd efgh", 60.f, {50.f, 40.f}, {6, 4}},
        {"ab cd ef", 2048.f, {70.f}, {8}},
        // A line exactly as long as the maximum stays whole.
        {"ab cd ef", 45.f, {45.f, 20.f}, {5, 2}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        TextField* field = shown(row.text);
        field->setMaxLen(row.maxLen);
        const int count = field->getCharCount();
        std::vector<float> lengths;
        std::vector<uint32_t> counts;
        float widest = 0.f;
        uint32_t total = 0;
        for (const TextLine& line : field->getLines())
        {
            lengths.push_back(line.getLength());
            counts.push_back(line.getCharsCount());
            widest = std::max(widest, line.getLength());
            total += line.getCharsCount();
        }
        EXPECT_EQ(lengths, row.lengths);
        EXPECT_EQ(counts, row.counts);
        EXPECT_EQ(count, int(total));
        EXPECT_EQ(field->getTextSize(), gx::vec2f(widest, 20.f * float(row.lengths.size())));
        field->destroy();
    }
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// The character offset follows every character but a line's last; a line without characters has no
// length at all (never the negative offset).
TEST_F(TextFieldTest, CharOffsetFollowsEveryCharacterButTheLast)
{
    TextField* field = shown("ab\n\nb");
    field->setCharOffset(3.f);
    EXPECT_EQ(field->getCharCount(), 3);
    std::vector<float> lengths;
    for (const TextLine& line : field->getLines())
    {
        lengths.push_back(line.getLength());
    }
    EXPECT_EQ(lengths, (std::vector<float>{23.f, 0.f, 10.f}));
    EXPECT_EQ(field->getTextSize(), gx::vec2f(23.f, 60.f));
}

TEST_F(TextFieldTest, LineOffsetSpacesLinesButNotTheTextSize)
{
    TextField* field = shown("a\n\nb");
    field->setLineOffset(7.f);
    EXPECT_EQ(field->getTextSize(), gx::vec2f(10.f, 60.f));
    frame(field);
    const std::vector<Quad> glyphs = quads(field);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].top, 2.f);
    EXPECT_EQ(glyphs[1].top, 2.f * 27.f + 2.f);
}

TEST_F(TextFieldTest, HorizontalAlignmentPlacesEachLineByItsLength)
{
    struct Row
    {
        const char* name;
        void (TextField::*set)();
        float first;
        float second;
    };
    // The first glyph of "ab" (length 20) and of "abcd" (length 40), each 1 right of its pen.
    const Row rows[] = {
        {"none", &TextField::setNoneAlign, 1.f, 1.f},
        {"centre", &TextField::setCenterAlign, -10.f + 1.f, -20.f + 1.f},
        {"left", &TextField::setLeftAlign, 20.f + 1.f, 40.f + 1.f},
        {"right", &TextField::setRightAlign, -20.f + 1.f, -40.f + 1.f},
    };
    TextField* field = shown("ab\nabcd");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        (field->*row.set)();
        frame(field);
        const std::vector<Quad> glyphs = quads(field);
        ASSERT_EQ(glyphs.size(), 6u);
        EXPECT_EQ(glyphs[0].left, row.first);
        EXPECT_EQ(glyphs[2].left, row.second);
        EXPECT_EQ(glyphs[2].top, 22.f);
    }
    EXPECT_TRUE(field->isRightAlign());
    EXPECT_FALSE(field->isLeftAlign());
}

TEST_F(TextFieldTest, VerticalCentreStartsHalfTheLinesAbove)
{
    TextField* field = shown("a\nb\nc\nd");
    field->setLineOffset(5.f);
    field->setVerticalCenterAlign();
    frame(field);
    const std::vector<Quad> glyphs = quads(field);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].top, -50.f + 2.f);
    EXPECT_EQ(glyphs[1].top, -25.f + 2.f);
    EXPECT_EQ(glyphs[3].top, 25.f + 2.f);
}

TEST_F(TextFieldTest, KerningAccumulatesAndTheLengthIgnoresIt)
{
    TextField* field = shown("AVA");
    const std::vector<Quad> glyphs = quads(field);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].left, 1.f);
    EXPECT_EQ(glyphs[1].left, 11.f - 2.f);
    EXPECT_EQ(glyphs[2].left, 21.f - 5.f);
    EXPECT_EQ(field->getTextSize(), gx::vec2f(30.f, 20.f));
}

TEST_F(TextFieldTest, PixelSnapRoundsCornersAndTranslations)
{
    TextField* field = shown("aa");
    field->setCharOffset(0.5f);
    field->setLocalPosition(gx::vec3f(40.4f, 30.6f, 0.f));
    frame(field);
    std::vector<Quad> glyphs = quads(field);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].left, 41.f);
    EXPECT_EQ(glyphs[0].top, 33.f);
    EXPECT_EQ(glyphs[1].left, 40.f + 12.f);

    field->setPixelsnap(false);
    frame(field);
    glyphs = quads(field);
    EXPECT_FLOAT_EQ(glyphs[0].left, 41.4f);
    EXPECT_FLOAT_EQ(glyphs[0].top, 32.6f);
    EXPECT_FLOAT_EQ(glyphs[1].left, 40.4f + 11.5f);
}

// A new font height shows at the next frame and in the text size, as a new line offset does.
TEST_F(TextFieldTest, FontHeightAndLineOffsetChangesShowAtTheNextFrame)
{
    TextField* field = shown("ab\nab");
    ASSERT_EQ(quads(field)[0].bottom - quads(field)[0].top, 16.f);

    field->setFontHeight(40.f);
    EXPECT_EQ(field->getTextSize(), gx::vec2f(40.f, 80.f));
    frame(field);
    std::vector<Quad> glyphs = quads(field);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].right - glyphs[0].left, 16.f);
    EXPECT_EQ(glyphs[0].bottom - glyphs[0].top, 32.f);
    EXPECT_EQ(glyphs[1].left, 21.f);
    EXPECT_EQ(glyphs[2].top, 42.f);

    field->setLineOffset(10.f);
    frame(field);
    EXPECT_EQ(quads(field)[2].top, 52.f);
}

// Compiling takes the glyph file's height and drops the line offset set before.
TEST_F(TextFieldTest, CompileTakesTheGlyphFileHeight)
{
    TextField* field = services.field("text", "Tall");
    field->setFontHeight(10.f);
    field->setLineOffset(3.f);
    field->setText("a");
    ASSERT_TRUE(field->enable());
    EXPECT_EQ(field->getFontHeight(), 40.f);
    EXPECT_EQ(field->getLineOffset(), 0.f);
    frame(field);
    // The glyph of the 40-pixel glyph file drawn at its own height keeps its size.
    EXPECT_EQ(quads(field)[0].bottom - quads(field)[0].top, 16.f);
}

TEST_F(TextFieldTest, WithoutAFontTheDefaultFontIsTakenAtCompile)
{
    TextField* field = services.field("text");
    field->setText("ab");
    EXPECT_FALSE(field->enable());
    EXPECT_EQ(errors().front(), "TextField::_compile 'text' resource is null");

    services.texts()->setDefaultResourceFontName(services.str("Block"));
    ASSERT_TRUE(field->enable());
    EXPECT_EQ(field->getResourceFont(), services.resource<ResourceFont>("Block"));
    EXPECT_EQ(field->getCharCount(), 2);
}

TEST_F(TextFieldTest, ColourIsTheTotalTimesTheFontColourAndTheOutlineTakesTheTextAlpha)
{
    TextField* field = shown("a", "Red");
    field->setLocalColor(ColourValue(1.f, 0.5f, 1.f, 0.5f));
    field->setOutlineColor(ColourValue(0.f, 0.f, 1.f, 0.8f));
    frame(field);
    ASSERT_EQ(quads(field).size(), 1u);
    EXPECT_EQ(quads(field)[0].colour, ColourValue(1.f, 0.f, 0.f, 0.5f).getAsARGB());
    const std::vector<Quad> outline = quadsOf(field->getWorldOutlineVertices());
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].colour, ColourValue(0.f, 0.f, 1.f, 0.4f).getAsARGB());
    EXPECT_EQ(field->getOutlineColor(), ColourValue(0.f, 0.f, 1.f, 0.8f));

    // An opaque white font colour leaves the node's colour as it is.
    TextField* white = shown("a");
    white->setLocalColor(ColourValue(1.f, 0.5f, 1.f, 0.5f));
    frame(white);
    EXPECT_EQ(quads(white)[0].colour, ColourValue(1.f, 0.5f, 1.f, 0.5f).getAsARGB());
}

TEST_F(TextFieldTest, CharactersWithoutAGlyphAreLoggedAndTakeNoPlace)
{
    TextField* field = shown("aZb");
    EXPECT_EQ(errors(), std::vector<std::string>{"TextLine for resource Block invalid glyph 90"});
    const std::vector<Quad> glyphs = quads(field);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[1].left, 11.f);
    EXPECT_EQ(field->getTextSize(), gx::vec2f(20.f, 20.f));
    EXPECT_EQ(field->getCharCount(), 2);
}

// Bad UTF-8 (as a texts file may hold) never throws: each bad sequence reads as U+FFFD.
TEST_F(TextFieldTest, InvalidUtf8ReadsAsReplacementCharacters)
{
    BlockFontSpec spec = blockSpec();
    spec.glyphs.push_back(BlockGlyph{"65533", 8, 8, 12, 0, 0});
    ASSERT_TRUE(services.loadResources("replacement.bin", services.blockFont("Replacement", spec)));
    struct Row
    {
        const char* text;
        std::vector<float> lefts;
    };
    const Row rows[] = {
        {"a\xC3" "b", {1.f, 10.f, 23.f}},
        {"a\xFF\xFE" "b", {1.f, 10.f, 22.f, 35.f}},
        {"a\xE2\x82", {1.f, 10.f}},
        {"\x80", {0.f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        TextField* field = shown(row.text, "Replacement");
        std::vector<float> lefts;
        for (const Quad& quad : quads(field))
        {
            lefts.push_back(quad.left);
        }
        EXPECT_EQ(lefts, row.lefts);
        field->destroy();
    }
    // A font without the replacement glyph logs it as a missing glyph and goes on.
    kernel.logger().clear();
    TextField* field = shown("a\xC3" "b");
    EXPECT_EQ(errors(), std::vector<std::string>{"TextLine for resource Block invalid glyph 65533"});
    EXPECT_EQ(field->getCharCount(), 2);

    // A line built on its own (not through a field, which repairs its text first) reads the same way.
    TextLine line(kernel.provider(), 20.f, 0.f);
    const std::string cut = "ab\xE2\x82";
    line.initialize(field->getResourceFont(), cut);
    EXPECT_EQ(line.getCharsCount(), 2u);
}

TEST_F(TextFieldTest, NotCompiledSizeAndCountAreLogged)
{
    TextField* field = services.field("loose", "Block");
    field->setText("ab");
    EXPECT_EQ(field->getTextSize(), gx::vec2f());
    EXPECT_EQ(field->getCharCount(), 0);
    EXPECT_EQ(errors(), (std::vector<std::string>{"TextField::getTextLength 'loose' not compile",
                                                  "TextField::getCharCount 'loose' not compile"}));
}

TEST_F(TextFieldTest, DirtyFlagsFollowTheTable)
{
    TextField* field = shown("ab");
    ASSERT_FALSE(field->isInvalidateTextLines());
    ASSERT_FALSE(field->isInvalidateLocalVertices());
    ASSERT_FALSE(field->isInvalidateWorldVertices());
    auto flags = [field]
    {
        return std::vector<bool>{field->isInvalidateTextLines(), field->isInvalidateLocalVertices(),
                                 field->isInvalidateWorldVertices()};
    };
    struct Row
    {
        const char* name;
        std::function<void()> change;
        std::vector<bool> expected;
    };
    const std::vector<bool> all{true, true, true};
    const Row rows[] = {
        {"text", [field] { field->setText("cd"); }, all},
        {"font height", [field] { field->setFontHeight(30.f); }, all},
        {"line offset", [field] { field->setLineOffset(2.f); }, all},
        {"char offset", [field] { field->setCharOffset(1.f); }, all},
        {"max len", [field] { field->setMaxLen(100.f); }, all},
        {"max chars", [field] { field->setMaxCharCount(1); }, all},
        {"pixel snap", [field] { field->setPixelsnap(false); }, all},
        {"outline", [field] { field->enableOutline(false); }, all},
        {"alignment", [field] { field->setCenterAlign(); }, all},
        {"colour", [field] { field->setLocalAlpha(0.5f); }, {false, true, true}},
        {"world matrix", [field] { field->setLocalPosition(gx::vec3f(3.f, 0.f, 0.f)); }, {false, false, true}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_EQ(flags(), row.expected);
        frame(field);
        EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
    }
    // An unchanged text changes nothing.
    field->setText("cd");
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
}

TEST_F(TextFieldTest, TextByKeyTakesTheEntry)
{
    services.addText("Hello", "ab cd");
    services.addText("Tall", "ab", "Tall");
    services.addText("Spaced", "ab\nab", "", 2.f, 5.f);
    TextField* field = shown("");
    field->setTextByKey(services.str("Hello"));
    EXPECT_EQ(field->getText(), "ab cd");
    EXPECT_EQ(field->getTextKey(), services.str("Hello"));
    EXPECT_EQ(field->getDefaultText(), "ab cd");

    // An entry naming a font replaces the font and recompiles with its glyph file's height.
    field->setTextByKey(services.str("Tall"));
    EXPECT_EQ(field->getResourceFont(), services.resource<ResourceFont>("Tall"));
    EXPECT_TRUE(field->isCompile());
    EXPECT_EQ(field->getFontHeight(), 40.f);
    EXPECT_EQ(services.resource<ResourceFont>("Block")->countReference(), 0u);

    // Offsets of an entry are taken after the compile, and lay the lines out again.
    frame(field);
    field->setTextByKey(services.str("Spaced"));
    EXPECT_EQ(field->getCharOffset(), 2.f);
    EXPECT_EQ(field->getLineOffset(), 5.f);
    frame(field);
    const std::vector<Quad> glyphs = quads(field);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[1].left, 1.f + 10.f + 2.f);
    EXPECT_EQ(glyphs[2].top, 2.f + 45.f);
    // An entry that changes only the line offset moves the lines at the next frame.
    services.addText("Wider", "ab\nab", "", 0.f, 9.f);
    field->setTextByKey(services.str("Wider"));
    frame(field);
    EXPECT_EQ(quads(field)[2].top, 2.f + 49.f);

    // An entry naming a font that does not exist keeps the font, with a line.
    services.addText("Lost", "ab", "Nowhere");
    kernel.logger().clear();
    field->setTextByKey(services.str("Lost"));
    EXPECT_EQ(field->getResourceFont(), services.resource<ResourceFont>("Tall"));
    EXPECT_TRUE(field->isCompile());
    EXPECT_EQ(errors(), std::vector<std::string>{"TextField::setTextByKey 'text' key 'Lost' font 'Nowhere' not found"});

    // An unknown key empties the text; the text service logs it.
    kernel.logger().clear();
    field->setTextByKey(services.str("Missing"));
    EXPECT_EQ(field->getText(), "");
    EXPECT_TRUE(kernel.logger().contains("can't find string associated with key - 'Missing'"));
    // An empty key does nothing.
    field->setTextByKey(const_string::none());
    EXPECT_EQ(field->getTextKey(), services.str("Missing"));
}

TEST_F(TextFieldTest, EntryOffsetsAreTakenBeyondATenThousandth)
{
    struct Row
    {
        float entry;
        float before;
        float after;
    };
    const Row rows[] = {
        {0.00005f, 1.f, 1.f},   // too small to take
        {0.f, 1.f, 1.f},        // none given
        {1.00005f, 1.f, 1.f},   // too close to the current one
        {-2.f, 1.f, -2.f},
        {1.5f, 1.f, 1.5f},
    };
    TextField* field = shown("ab");
    int index = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.entry);
        const std::string key = "K" + std::to_string(index++);
        services.addText(key.c_str(), "ab", "", row.entry, row.entry);
        field->setCharOffset(row.before);
        field->setLineOffset(row.before);
        field->setTextByKey(services.str(key.c_str()));
        EXPECT_EQ(field->getCharOffset(), row.after);
        EXPECT_EQ(field->getLineOffset(), row.after);
    }
}

TEST_F(TextFieldTest, TextByKeyFormatFeedsTheEntryThenTheValue)
{
    services.addText("Score", "Points");
    TextField* field = shown("");
    field->setTextByKeyFormat(services.str("Score"), "%s: %u", 7);
    EXPECT_EQ(field->getText(), "Points: 7");
    // Directives that name their argument, reuse one, or pad within the bound are formats like others.
    struct Good
    {
        const char* format;
        const char* text;
    };
    for (const Good& row : {Good{"%2$u %1$s", "7 Points"}, Good{"%1$s %1$s %2$u", "Points Points 7"},
                            Good{"%|8|%04u", "  Points0007"}, Good{"%000000000008s%u", "00Points7"},
                            Good{"100000: %s %u %%", "100000: Points 7 %"}})
    {
        SCOPED_TRACE(row.format);
        ASSERT_TRUE(field->setTextByKeyFormat(services.str("Score"), row.format, 7));
        EXPECT_EQ(field->getText(), row.text);
    }
    field->setTextByKeyFormat(services.str("Score"), "%s: %u", 7);

    // Too few or too many directives, a broken one, an argument past the two, and numbers that Boost.Format
    // would overflow or pad to gigabytes: refused with a line and the reason, nothing thrown; the key, font
    // and offsets already taken stay, the text does not change.
    for (const char* format : {"%s", "%s %u %u", "%s %", "%|", "%1$s %3$s", "%99999999999s %u",
                               "%s %2000000000u", "%|1000000000|%u", "%10000000000$s %u", "%s %.123456789u",
                               "%s %-+10000u"})
    {
        SCOPED_TRACE(format);
        services.addText("Other", "Other", "Tall", 3.f);
        kernel.logger().clear();
        std::string error;
        EXPECT_FALSE(field->setTextByKeyFormat(services.str("Other"), format, 7, &error));
        EXPECT_FALSE(error.empty());
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors().front(),
                  "TextField::setTextByKeyFormat 'text' key 'Other' invalid format '" + std::string(format) +
                      "': " + error);
        EXPECT_EQ(field->getTextKey(), services.str("Other"));
        EXPECT_EQ(field->getResourceFont(), services.resource<ResourceFont>("Tall"));
        EXPECT_EQ(field->getText(), "Points: 7");
        EXPECT_TRUE(field->setTextByKeyFormat(services.str("Score"), "%s: %u", 7));
    }
}
} // namespace Ostrel::Tests
