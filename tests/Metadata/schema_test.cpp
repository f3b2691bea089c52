// The record schemas: the C++ tables against the tool's, ids that record types refuse, and record types
// that number the same attributes differently.

#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaFont.h"
#include "Metadata/MetaPak.h"
#include "Metadata/MetaTexts.h"
#include "Metadata/Schema.h"
#include "MetadataTestKernel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;
using Quorbin::Meta_DataBlock;

// Runs the tool's "schema" command with its output redirected to a file and compares that text
// with describeSchema. Order counts as well as content, so a record or attribute changed on one
// side must be changed at the same place on the other.
TEST(MetadataSchema, ToolAndEngineTablesAreEqualLineByLine)
{
    TempDir dir;
    const std::string out = dir.str() + "/schema.txt";
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                         "' schema > '" + out + "'"),
              0);
    std::vector<std::string> tool;
    std::istringstream text(readFile(out));
    for (std::string line; std::getline(text, line);)
    {
        tool.push_back(line);
    }
    const Varnex::SchemaLines engine = Quorbin::describeSchema();
    // Must come before front(), which is undefined on an empty list.
    ASSERT_FALSE(engine.empty());
    EXPECT_EQ(engine.front(), "record Meta_Pak");
    const size_t common = std::min(tool.size(), engine.size());
    for (size_t index = 0; index != common; ++index)
    {
        ASSERT_EQ(engine[index], tool[index]) << "line " << index + 1;
    }
    // Catches records or attributes that one side has after the end of the other, which the loop
    // over the shared length cannot see.
    EXPECT_EQ(engine.size(), tool.size());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own kernel and none
// sees another's files or log.
class SchemaTest : public ::testing::Test
{
protected:
    MetadataTestKernel kernel;
};

TEST_F(SchemaTest, IdsARecordTypeDoesNotDefineFailTheParse)
{
    struct Case
    {
        // Shown through SCOPED_TRACE when a case fails.
        const char* name;
        // The JSON value of "raw" alone; the loop wraps it into a complete description. The raw
        // form spells out numeric ids, which lets a case use ones the named form has no name for.
        const char* raw;
        bool font; // the root is a Meta_Font; a Meta_DataBlock otherwise
    };
    // The cases cover each way an id can be wrong. Type ids 3 and 24 lie just outside 4 and 23,
    // which are used elsewhere as real types. Groups 2 and 3 are tried with their kinds swapped,
    // since an id is valid only for its own kind of group. Groups with no elements are refused
    // too, so the id is checked even when there is nothing to read in it.
    const std::vector<Case> cases = {
        {"type id 3 in the typed group", R"({"root": {"typed": [{"id": 3, "elements": [{"type": 3}]}]}})",
         false},
        {"type id 24 in the typed group", R"({"root": {"typed": [{"id": 3, "elements": [{"type": 24}]}]}})",
         false},
        {"type id 0 in the typed group", R"({"root": {"typed": [{"id": 3, "elements": [{"type": 0}]}]}})",
         false},
        {"unknown group id", R"({"root": {"groups": [{"id": 4, "elements": []}]}})", false},
        {"typed group under an include id", R"({"root": {"typed": [{"id": 2, "elements": [{"type": 4}]}]}})",
         false},
        {"include group under the typed id", R"({"root": {"groups": [{"id": 3, "elements": [{}]}]}})", false},
        {"unknown attribute of a resource record",
         R"({"root": {"typed": [{"id": 3, "elements": [{"type": 7, "record": {"attributes": [{"id": 4, "kind": "u32", "value": 1}]}}]}]}})",
         false},
        {"group of a record without groups",
         R"({"root": {"typed": [{"id": 3, "elements": [{"type": 4, "record": {"groups": [{"id": 1, "elements": []}]}}]}]}})",
         false},
        {"typed group of a child record",
         R"({"root": {"groups": [{"id": 2, "elements": [{"typed": [{"id": 3, "elements": []}]}]}]}})", false},
        {"kerning as group 5 of the font", R"({"root": {"groups": [{"id": 5, "elements": [{}]}]}})", true},
        {"typed group of the font", R"({"root": {"typed": [{"id": 2, "elements": [{"type": 4}]}]}})", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kernel.make("refused.bin", std::string("{\"raw\": ") + c.raw + "}");
        // Declared outside the branches because the two roots are different types, while the
        // checks below are the same for both.
        bool loaded = false;
        if (c.font)
        {
            Quorbin::Meta_Font font;
            loaded = kernel.load("refused.bin", font);
        }
        else
        {
            Meta_DataBlock block;
            loaded = kernel.load("refused.bin", block);
        }
        EXPECT_FALSE(loaded);
        // Compares the whole list, so a second message fails the case just as a missing one does.
        // The misspelling is part of the expected text and must match the loader's message
        // exactly.
        EXPECT_EQ(kernel.errors(), std::vector<std::string>{"LoaderEngine::loadBinary invlid parse (error)"});
    }
}

// Attribute 1 is the Name of a Meta_DataBlock, while Meta_Pak and Meta_Texts define no attributes
// of their own and must fail on it.
TEST_F(SchemaTest, RootsWithoutAttributesRefuseAttributeOne)
{
    kernel.make(
        "attribute.bin",
        R"({"raw": {"strings": ["x"], "root": {"attributes": [{"id": 1, "kind": "const_string", "value": "x"}]}}})");
    Quorbin::Meta_Pak pak;
    EXPECT_FALSE(kernel.load("attribute.bin", pak));
    Quorbin::Meta_Texts texts;
    EXPECT_FALSE(kernel.load("attribute.bin", texts));
    // The same file is a valid resource file.
    Meta_DataBlock block;
    // Loading the same bytes here shows that the file is well formed, so the two refusals above
    // come from the record types and not from a broken file.
    EXPECT_TRUE(kernel.load("attribute.bin", block));
    EXPECT_EQ(block.get_Name(), "x");
}

TEST_F(SchemaTest, CombineAndMultiplyKeepTheirOwnNumberings)
{
    // The raw form gives the same ids to both records; the values land in different members.
    kernel.make("images.bin", R"({"raw": {"root": {"typed": [{"id": 3, "elements": [
        {"type": 19, "record": {"attributes": [{"id": 3, "kind": "const_string", "value": "alpha.png"},
                                               {"id": 9, "kind": "bool", "value": true}]}},
        {"type": 20, "record": {"attributes": [{"id": 3, "kind": "bool", "value": true},
                                               {"id": 9, "kind": "const_string", "value": "mask.png"}]}}]}]}}})");
    // Id 3 is AlphaFilePath in type 19 but WrapU in type 20, and id 9 is WrapU in type 19 but
    // AlphaCodecType in type 20. Sharing one numbering between the two classes would read a string
    // as a bool.
    Meta_DataBlock block;
    ASSERT_TRUE(kernel.load("images.bin", block)) << kernel.logger().text();
    ASSERT_EQ(block.get_Resources().size(), 2u);

    // The pointer form of the cast gives null for a wrong class, which the assertion below reports
    // before anything is dereferenced.
    const auto* combine = dynamic_cast<const Meta_DataBlock::Meta_ResourceImageCombineRGBAndAlpha*>(
        block.get_Resources()[0].get());
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->get_AlphaFilePath(), "alpha.png");
    EXPECT_TRUE(combine->has_WrapU());
    EXPECT_TRUE(combine->get_WrapU());
    // WrapV was not written, so its flag must stay false although WrapU was set.
    EXPECT_FALSE(combine->has_WrapV());

    const auto* multiply = dynamic_cast<const Meta_DataBlock::Meta_ResourceImageMultiplyRGBAndAlpha*>(
        block.get_Resources()[1].get());
    ASSERT_NE(multiply, nullptr);
    EXPECT_TRUE(multiply->get_WrapU());
    EXPECT_EQ(multiply->get_AlphaCodecType(), "mask.png");
    // Id 3 filled this member in the other record; here it must be untouched.
    EXPECT_FALSE(multiply->has_AlphaFilePath());
}

TEST_F(SchemaTest, ElementsKeepFileOrderAndAFailingElementFailsItsParent)
{
    // Three different resource types in one list show that order is kept across types and not
    // grouped by them.
    kernel.make("order.bin", R"({"record": "Meta_DataBlock", "Name": "G",
        "Include": [{"Path": "first.bin"}, {"Path": "second.bin"}],
        "Resources": [{"record": "ResourceSound", "Name": "s", "FilePath": "s.ogg", "DefaultVolume": 0.5},
                      {"record": "ResourceExternal", "Name": "e", "Type": "PluginThing"},
                      {"record": "ResourceShape", "Name": "p", "Polygon": [[1, 2], [3, 4], [5, 6]]}]})");
    Meta_DataBlock block;
    ASSERT_TRUE(kernel.load("order.bin", block));
    ASSERT_EQ(block.get_Include().size(), 2u);
    EXPECT_EQ(block.get_Include()[0].get_Path(), "first.bin");
    EXPECT_EQ(block.get_Include()[1].get_Path(), "second.bin");
    ASSERT_EQ(block.get_Resources().size(), 3u);
    EXPECT_NE(dynamic_cast<const Meta_DataBlock::Meta_ResourceSound*>(block.get_Resources()[0].get()),
              nullptr);
    EXPECT_NE(dynamic_cast<const Meta_DataBlock::Meta_ResourceExternal*>(block.get_Resources()[1].get()),
              nullptr);
    // Read through the base class: for an external resource this is the Type written in the file,
    // not a name fixed by the class.
    EXPECT_EQ(block.get_Resources()[1]->get_Type(), "PluginThing");
    // This cast is unchecked, so it depends on the shape being the third resource written.
    const auto& shape = static_cast<const Meta_DataBlock::Meta_ResourceShape&>(*block.get_Resources()[2]);
    // Three points in, three out: the contour is not closed by repeating the first one.
    EXPECT_EQ(shape.get_Polygon().outer().size(), 3u);

    // An odd point count in the last element fails the whole file.
    kernel.make("odd.bin", R"({"raw": {"strings": ["p"], "root": {"typed": [{"id": 3, "elements": [
        {"type": 23, "record": {"attributes": [{"id": 1, "kind": "const_string", "value": "p"}]}},
        {"type": 22, "record": {"attributes": [{"id": 3, "kind": "polygon", "value": [1, 2, 3]}]}}]}]}}})");
    // The raw polygon is a flat list of numbers taken in pairs, so 1, 2, 3 leaves the last x
    // without a y. The element before it is read first, yet load still has to return false for the
    // file as a whole.
    Meta_DataBlock odd;
    EXPECT_FALSE(kernel.load("odd.bin", odd));
}
