// Fonts and glyph resources from glyph files written by tools/make_metadata.py and fonts drawn by
// tools/make_font.py, loaded through the resource manager and compiled into textures of the recording
// render system.

#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceFont.h"
#include "Resources/ResourceGlyph.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// `file` is pasted between the quotes unescaped, so a quote or a backslash in it would break the
// record.
std::string glyphRecord(const std::string& name, const std::string& file)
{
    return resourceRecord("Meta_ResourceGlyph", name, "ResourceGlyph", "\"FilePath\": \"" + file + "\"");
}

// `fields` holds finished key and value pairs, such as "\"Color\": [255, 0, 0, 128]", and is
// appended after a comma. An empty string adds no comma either, so the record ends cleanly after
// the image path.
std::string fontRecord(const std::string& name, const std::string& glyph, const std::string& image,
                       const std::string& fields = "")
{
    return resourceRecord("Meta_ResourceFont", name, "ResourceFont",
                          "\"GlyphResource\": \"" + glyph + "\", \"ImagePath\": \"" + image + "\"" +
                              (fields.empty() ? "" : ", " + fields));
}

// A char record of a glyph file.
std::string charRecord(uint32_t code, const std::string& rect, float width, const std::string& kerning = "")
{
    // std::to_string writes a float with six decimals, so a width of 10 becomes 10.000000. The
    // offset is the same [1, 2] for every glyph, and without pairs the Kerning key is left out
    // altogether rather than written as an empty list.
    return "{\"Code\": " + std::to_string(code) + ", \"Rect\": [" + rect + "], \"Offset\": [1, 2], \"Width\": " +
           std::to_string(width) + (kerning.empty() ? "" : ", \"Kerning\": [" + kerning + "]") + "}";
}

// Gives one pair without a separator. A caller that wants several joins them with ", " itself
// before handing them to charRecord.
std::string kerningRecord(uint32_t code, float advance)
{
    return "{\"Code\": " + std::to_string(code) + ", \"Advance\": " + std::to_string(advance) + "}";
}

// Shared ground of the font tests: each test writes its glyph files, loads records that name them
// and then compiles fonts through `take`. Loading alone compiles no font, which is why the tests
// can look at a font both before and after.
class FontResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel.setUp(&system);
        // The image every font here draws from, 300 x 100 in a 512 x 128 texture.
        kernel.picture("font.png", 300, 100, "xc:white");
        kernel.picture("outline.png", 300, 100, "xc:white");
    }
    void TearDown() override { kernel.tearDown(); }

    // Writes the records in exactly the order given, duplicates included, so a test decides what
    // order the loader meets. The height is the divisor of each glyph's advance ratio.
    void glyphFile(const std::string& file, uint32_t height, const std::vector<std::string>& chars)
    {
        std::string list;
        for (const std::string& record : chars)
        {
            // The list is empty only before the first record, so the comma comes in front of the
            // second record and those after it, and never at the end.
            list += (list.empty() ? "" : ", ") + record;
        }
        kernel.make(file, "{\"record\": \"Meta_Font\", \"Height\": " + std::to_string(height) + ", \"Char\": [" +
                              list + "]}");
    }

    // Compiles the font if needed and takes a reference, which the test has to give back with
    // decrementReference. The result is null when the compile fails, and also when the name
    // belongs to a resource of another type, because of the dynamic_cast.
    ResourceFont* take(const char* name)
    {
        return dynamic_cast<ResourceFont*>(kernel.m_resources->getResource(kernel.str(name)));
    }

    // Declared before the kernel, which is handed its address in SetUp: members are destroyed in
    // reverse order, so the render system outlives the kernel.
    RecordingRenderSystem system;
    ImageResourceKernel kernel;
};
} // namespace

TEST_F(FontResourceTest, GlyphFileBuildsTheSortedTable)
{
    // 'V' is written ahead of 'A' on purpose, so that the order checked below can only come from
    // the loader's sorting.
    glyphFile("glyphs.bin", 20,
              {charRecord('V', "20, 0, 8, 16", 10.f, kerningRecord('A', -3.f)),
               charRecord('A', "0, 0, 8, 16", 10.f, kerningRecord('V', -2.f) + ", " + kerningRecord('B', 1.f)),
               // A second record of 'A': its glyph is dropped, its new pair joins, its 'V' pair does not.
               charRecord('A', "100, 50, 4, 4", 30.f, kerningRecord('V', -9.f) + ", " + kerningRecord('C', 4.f))});
    ASSERT_TRUE(kernel.loadRecords({glyphRecord("Glyphs", "glyphs.bin")}));
    auto* glyphs = kernel.findAs<ResourceGlyph>("Glyphs");
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->getFontHeight(), 20.f);
    // Three records but two codes: the second 'A' makes no entry of its own.
    ASSERT_EQ(glyphs->getGlyphs().size(), 2u);
    EXPECT_EQ(glyphs->getGlyphs()[0].code, uint32_t('A'));
    EXPECT_EQ(glyphs->getGlyphs()[1].code, uint32_t('V'));

    const Glyph* a = glyphs->getGlyph('A');
    ASSERT_NE(a, nullptr);
    // The UV is in pixels of the image, not yet scaled to the texture. It is the rectangle of the
    // first 'A'; the second record would have given one starting at 100, 50.
    EXPECT_EQ(a->getUV(), gx::vec4f(0.f, 0.f, 8.f, 16.f));
    EXPECT_EQ(a->getSize(), gx::vec2f(8.f, 16.f));
    EXPECT_EQ(a->getOffset(), gx::vec2f(1.f, 2.f));
    // The ratio is the width over the font height: 10 / 20 = 0.5. The dropped record's width of 30
    // would have given 1.5.
    EXPECT_EQ(a->getRatio(), 0.5f);
    EXPECT_EQ(a->getKerning('V'), -2.f);
    EXPECT_EQ(a->getKerning('B'), 1.f);
    EXPECT_EQ(a->getKerning('C'), 4.f);
    // No pair: 0.
    EXPECT_EQ(a->getKerning('Q'), 0.f);
    // The pairs came as V, B from the first record and C from the second, and are kept sorted by
    // code: B, C, V. The repeated V adds no fourth pair.
    ASSERT_EQ(a->getKernings().size(), 3u);
    EXPECT_EQ(a->getKernings()[0].code, uint32_t('B'));
    EXPECT_EQ(a->getKernings()[2].code, uint32_t('V'));

    // From here on the log shows only what the two lookups write. hasGlyph is a quiet question and
    // accepts null for the result, while getGlyph treats an absent code as an error and logs it
    // with its decimal number, 81 for 'Q'.
    kernel.logger().clear();
    EXPECT_FALSE(glyphs->hasGlyph('Q', nullptr));
    EXPECT_TRUE(kernel.errorLines().empty());
    EXPECT_EQ(glyphs->getGlyph('Q'), nullptr);
    EXPECT_EQ(kernel.errorLines(), std::vector<std::string>{"ResourceGlyph: Glyph code 'Glyphs:81' not found"});
}

// The table does not depend on the order of the file: records of one code far apart still keep the first
// glyph, and of their pairs the first advance of each code (file order) stays.
TEST_F(FontResourceTest, GlyphFileInAnyOrderBuildsTheSameTable)
{
    // The records of 'A' and of 'C' are kept apart by other codes, so a loader that compared only
    // neighbouring records would miss the duplicates.
    glyphFile("mixed.bin", 20,
              {charRecord('C', "40, 0, 8, 16", 10.f, kerningRecord('B', 1.f)),
               charRecord('A', "0, 0, 8, 16", 10.f, kerningRecord('C', 5.f) + ", " + kerningRecord('B', 2.f)),
               charRecord('B', "20, 0, 8, 16", 10.f),
               charRecord('A', "100, 50, 4, 4", 30.f, kerningRecord('B', 9.f) + ", " + kerningRecord('A', 7.f)),
               charRecord('C', "60, 0, 4, 4", 30.f, kerningRecord('A', 3.f) + ", " + kerningRecord('B', 8.f))});
    ASSERT_TRUE(kernel.loadRecords({glyphRecord("Mixed", "mixed.bin")}));
    auto* glyphs = kernel.findAs<ResourceGlyph>("Mixed");
    ASSERT_NE(glyphs, nullptr);
    ASSERT_EQ(glyphs->getGlyphs().size(), 3u);
    // One expected entry of the table. The pairs are listed in ascending order of code, as the
    // glyph must hold them.
    struct Row
    {
        uint32_t code;
        gx::vec4f uv;
        std::vector<std::pair<uint32_t, float>> pairs;
    };
    // For 'A' the first record gives C 5 and B 2; the second adds A 7, while its B 9 comes too
    // late, which leaves A 7, B 2, C 5. A rectangle is stored as its two corners, so 20, 0 with
    // size 8 x 16 ends at 28, 16.
    const Row rows[] = {{'A', gx::vec4f(0.f, 0.f, 8.f, 16.f), {{'A', 7.f}, {'B', 2.f}, {'C', 5.f}}},
                        {'B', gx::vec4f(20.f, 0.f, 28.f, 16.f), {}},
                        {'C', gx::vec4f(40.f, 0.f, 48.f, 16.f), {{'A', 3.f}, {'B', 1.f}}}};
    for (size_t index = 0; index != std::size(rows); ++index)
    {
        const Row& row = rows[index];
        SCOPED_TRACE(char(row.code));
        const ResourceGlyph::Entry& entry = glyphs->getGlyphs()[index];
        EXPECT_EQ(entry.code, row.code);
        EXPECT_EQ(entry.glyph.getUV(), row.uv);
        // Holds for all three because the kept records have width 10 at height 20. A later
        // duplicate of width 30 would show up as 1.5.
        EXPECT_EQ(entry.glyph.getRatio(), 0.5f);
        std::vector<std::pair<uint32_t, float>> pairs;
        for (const Glyph::Kerning& pair : entry.glyph.getKernings())
        {
            pairs.emplace_back(pair.code, pair.advance);
        }
        EXPECT_EQ(pairs, row.pairs);
    }
}

TEST_F(FontResourceTest, FontCompilesTexturesAndTheGlyphResource)
{
    // The glyph file needs an 'A': a font whose glyph resource lacks that letter refuses to
    // compile.
    glyphFile("glyphs.bin", 20, {charRecord('A', "0, 0, 8, 16", 10.f)});
    ASSERT_TRUE(kernel.loadRecords({glyphRecord("Glyphs", "glyphs.bin"),
                                    fontRecord("Font", "Glyphs", "font.png", "\"Color\": [255, 0, 0, 128]"),
                                    fontRecord("Outlined", "Glyphs", "font.png",
                                               "\"OutlineImagePath\": \"outline.png\"")}));
    // findAs only looks the resource up. It neither compiles the font nor takes a reference, so
    // the uncompiled state can be examined first.
    auto* font = kernel.findAs<ResourceFont>("Font");
    ASSERT_NE(font, nullptr);
    // Not compiled: no glyphs, and nothing logged.
    kernel.logger().clear();
    EXPECT_FALSE(font->hasGlyph('A', nullptr));
    EXPECT_EQ(font->getGlyph('A'), nullptr);
    EXPECT_TRUE(kernel.errorLines().empty());
    // The record lists red, green, blue, alpha, while the packed value starts with alpha: 128 is
    // 0x80 and 255 is 0xFF, which gives 0x80FF0000. The colour comes from the record and is there
    // before any compile.
    EXPECT_EQ(font->getColor().getAsARGB(), 0x80FF0000u);

    ASSERT_EQ(take("Font"), font);
    // The part of the texture that the image covers: 300 / 512 = 0.5859375 across and 100 / 128 =
    // 0.78125 down.
    EXPECT_EQ(font->getTextureUV(), gx::vec4f(0.f, 0.f, 0.5859375f, 0.78125f));
    EXPECT_NE(font->getTexture(), nullptr);
    // Without an outline image: no outline texture.
    EXPECT_EQ(font->getOutlineTexture(), nullptr);
    auto* glyphs = kernel.findAs<ResourceGlyph>("Glyphs");
    EXPECT_EQ(font->getResourceGlyph(), glyphs);
    // The one reference belongs to the compiled font. The lookup through findAs two lines up did
    // not add to it.
    EXPECT_EQ(glyphs->countReference(), 1u);
    const Glyph* glyph = nullptr;
    // The font passes the question on to its glyph resource, so both give the address of the same
    // glyph and not a copy.
    EXPECT_TRUE(font->hasGlyph('A', &glyph));
    EXPECT_EQ(glyph, glyphs->getGlyph('A'));

    ResourceFont* outlined = take("Outlined");
    ASSERT_NE(outlined, nullptr);
    EXPECT_NE(outlined->getOutlineTexture(), nullptr);
    // Both fonts share one glyph resource, and each compiled font holds a reference of its own to
    // it.
    EXPECT_EQ(glyphs->countReference(), 2u);

    // The last references give back the textures and the glyph resource.
    font->decrementReference();
    // Only with this second release does the glyph resource fall to zero; after the first one the
    // outlined font still held it.
    outlined->decrementReference();
    EXPECT_EQ(font->getTexture(), nullptr);
    EXPECT_EQ(outlined->getOutlineTexture(), nullptr);
    EXPECT_EQ(font->getResourceGlyph(), nullptr);
    EXPECT_EQ(glyphs->countReference(), 0u);
    EXPECT_EQ(kernel.textureCount(), 0u);
}

// Each failing step logs its line, and what the compile took before it goes back at once.
TEST_F(FontResourceTest, FailedCompilesLogAndGiveBackWhatTheyTook)
{
    glyphFile("glyphs.bin", 20, {charRecord('A', "0, 0, 8, 16", 10.f)});
    // A valid glyph file that lacks just the letter the compile asks for.
    glyphFile("noA.bin", 20, {charRecord('B', "0, 0, 8, 16", 10.f)});
    // Loading succeeds although several of the named files do not exist. A missing image or glyph
    // name shows up only when the font compiles.
    ASSERT_TRUE(kernel.loadRecords({
        glyphRecord("Glyphs", "glyphs.bin"),
        glyphRecord("NoA", "noA.bin"),
        glyphRecord("Missing", "missing.bin"),
        fontRecord("NoImage", "Glyphs", "nothing.png"),
        fontRecord("BadOutline", "Glyphs", "font.png", "\"OutlineImagePath\": \"nothing.png\""),
        fontRecord("NoGlyphName", "", "font.png"),
        fontRecord("UnknownGlyph", "Nowhere", "font.png"),
        fontRecord("WithoutA", "NoA", "font.png"),
        fontRecord("MissingFile", "Missing", "font.png"),
    }));
    // The expected lines stand in the order in which they are logged, the cause from the lower
    // layer before the font's own line.
    struct Row
    {
        const char* font;
        std::vector<std::string> lines;
    };
    // UnknownGlyph names no resource at all, whereas Missing is a resource that was loaded without
    // glyphs since its file is absent. MissingFile therefore gets as far as the check for 'A'
    // (code 65) and fails there, just like WithoutA.
    const Row rows[] = {
        {"NoImage",
         {"RenderEngine::loadTexture: Image file 'nothing.png' was not found",
          "ResourceFont::_compile 'NoImage' invalid loading font image 'nothing.png'"}},
        {"BadOutline",
         {"RenderEngine::loadTexture: Image file 'nothing.png' was not found",
          "ResourceFont::_compile 'BadOutline' can't loaded outline image file 'nothing.png'"}},
        {"NoGlyphName", {"ResourceFont::_compile 'NoGlyphName' can't setup resource glyph"}},
        {"UnknownGlyph", {"ResourceFont::_compile 'UnknownGlyph' can't get resource glyph 'Nowhere'"}},
        {"WithoutA",
         {"ResourceGlyph: Glyph code 'NoA:65' not found",
          "ResourceFont::_compile: 'WithoutA' can't get from glyph 'NoA' - 'A'"}},
        {"MissingFile",
         {"ResourceGlyph: Glyph code 'Missing:65' not found",
          "ResourceFont::_compile: 'MissingFile' can't get from glyph 'Missing' - 'A'"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.font);
        // Drops the lines of the load and of the previous row, so each row is compared with its
        // own compile alone.
        kernel.logger().clear();
        EXPECT_EQ(take(row.font), nullptr);
        std::vector<std::string> lines;
        // rfind with position 0 can match only at the start of the line, so this keeps the lines
        // that begin with one of the three names and not those that merely mention one.
        for (const std::string& line : kernel.errorLines())
        {
            // The file and resource services below have lines of their own.
            if (line.rfind("ResourceFont", 0) == 0 || line.rfind("ResourceGlyph", 0) == 0 ||
                line.rfind("RenderEngine", 0) == 0)
            {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, row.lines);
        // Looks at the refused font itself, which stays loaded: no half-built state may remain in
        // it.
        auto* font = kernel.findAs<ResourceFont>(row.font);
        EXPECT_EQ(font->getTexture(), nullptr);
        EXPECT_EQ(font->getOutlineTexture(), nullptr);
        EXPECT_EQ(font->getResourceGlyph(), nullptr);
        EXPECT_EQ(kernel.textureCount(), 0u);
        for (const char* glyph : {"Glyphs", "NoA", "Missing"})
        {
            // Every row checks all three glyph resources, including the ones its font never names,
            // so a reference left behind by an earlier row would be seen too.
            EXPECT_EQ(kernel.find(glyph)->countReference(), 0u) << glyph;
        }
    }
}

TEST_F(FontResourceTest, MissingOrBrokenGlyphFilesLoadEmpty)
{
    // This file exists and can be opened, but does not hold the font record the loader looks for,
    // so it fails at parsing and not at opening.
    kernel.make("broken.bin", "{\"raw\": {\"magic\": 1}}");
    glyphFile("flat.bin", 0, {charRecord('A', "0, 0, 8, 16", 10.f)});
    // The load reports success even so: an absent glyph file is logged and leaves an empty
    // resource that can still be found by name.
    ASSERT_TRUE(kernel.loadRecords({glyphRecord("Missing", "missing.bin")}));
    EXPECT_EQ(kernel.errorLines(),
              (std::vector<std::string>{"LoaderEngine::import invalid open bin 'pack':'missing.bin'",
                                        "ResourceGlyph: Glyph 'Missing' not found 'pack:missing.bin'"}));
    auto* missing = kernel.findAs<ResourceGlyph>("Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getFontHeight(), 0.f);
    EXPECT_TRUE(missing->getGlyphs().empty());

    ASSERT_TRUE(kernel.loadRecords({glyphRecord("Broken", "broken.bin")}, "broken-res.bin"));
    const std::vector<std::string> broken = kernel.errorLines();
    ASSERT_FALSE(broken.empty());
    // Only the last line is fixed here, because the parser may write lines of its own before it.
    EXPECT_EQ(broken.back(), "ResourceGlyph: Glyph 'Broken' invalid parse 'pack:broken.bin'");
    EXPECT_TRUE(kernel.findAs<ResourceGlyph>("Broken")->getGlyphs().empty());

    // A font height of 0 would make every advance ratio infinite: no glyph, one line.
    ASSERT_TRUE(kernel.loadRecords({glyphRecord("Flat", "flat.bin")}, "flat-res.bin"));
    // The whole list is compared, so this relies on the lines of the Broken load above being gone
    // by now.
    EXPECT_EQ(kernel.errorLines(),
              std::vector<std::string>{
                  "ResourceGlyph::_loader 'Flat' font height 0 is not above 0, no glyph added 'pack:flat.bin'"});
    EXPECT_TRUE(kernel.findAs<ResourceGlyph>("Flat")->getGlyphs().empty());
}

// A font drawn by the tool from DejaVu: its glyph file's height and advances are the annotate metrics.
TEST_F(FontResourceTest, ToolDrawsATrueTypeFont)
{
    // The tool's input: it names the picture and the glyph file to write, three letters to draw
    // and one kerning pair by hand, which is checked below.
    kernel.dir().write("dejavu.json",
                       "{\"image\": \"dejavu.png\", \"glyphs\": \"dejavu.bin\", \"truetype\": "
                       "{\"font\": \"DejaVu-Sans\", \"size\": 32, \"chars\": \"AHI\"}, "
                       "\"kerning\": [{\"first\": \"A\", \"second\": \"H\", \"advance\": -1}]}");
    // The output goes to the kernel's own directory, where the records loaded next find both
    // files. The single quotes keep a path with spaces in one piece.
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_font.py").string() + "' '" +
                         kernel.path("dejavu.json") + "' -o '" + kernel.dir().str() + "'"),
              0);
    ASSERT_TRUE(kernel.loadRecords({glyphRecord("DejaVuGlyph", "dejavu.bin"),
                                    fontRecord("DejaVu", "DejaVuGlyph", "dejavu.png")}));
    ResourceFont* font = take("DejaVu");
    ASSERT_NE(font, nullptr);
    const ResourceGlyph* glyphs = font->getResourceGlyph();
    // Only a lower bound, since the exact line height at size 32 comes from the font's metrics.
    EXPECT_GT(glyphs->getFontHeight(), 30.f);
    const Glyph* a = font->getGlyph('A');
    const Glyph* h = font->getGlyph('H');
    const Glyph* i = font->getGlyph('I');
    ASSERT_TRUE(a != nullptr && h != nullptr && i != nullptr);
    EXPECT_EQ(a->getKerning('H'), -1.f);
    // Cells in one row, one pixel apart, each as high as the font's line.
    EXPECT_EQ(a->getUV().x, 1.f);
    // The z of a UV is its right edge, so H begins one pixel after A ends. The gap keeps
    // neighbouring letters from touching.
    EXPECT_EQ(h->getUV().x, a->getUV().z + 1.f);
    EXPECT_EQ(a->getSize().y, glyphs->getFontHeight());
    // The narrow I advances less than the wide H.
    EXPECT_LT(i->getRatio(), h->getRatio());
    font->decrementReference();
}
