// Packs made by the tool's pack mode, as a folder and as a zip of stored entries, mount through the file
// service; their pack description, resource file, text file, asset and compiled scripts are there.

#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaPak.h"
#include "MetadataTestKernel.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// In this raw literal \n stays a backslash and an n, which JSON then turns into a newline inside
// Value. The two texts cover both forms the tool takes: entries that it renders as XML, and text
// that it copies as it is. The source folder src is filled by makePack.
const char* const PackJson = R"({
    "description": "pak.bin",
    "scripts": [{"path": "Scripts", "source": "src"}],
    "resources": [{"path": "Resources/main.bin", "desc": {"record": "Meta_DataBlock", "Name": "Main",
        "Resources": [{"record": "ResourceImageDefault", "Name": "img", "Type": "ResourceImageDefault", "FilePath": "Images/a.txt"}]}}],
    "texts": [{"path": "Texts/texts.xml", "entries": [{"Key": "HELLO", "Value": "two\nlines & <more>", "Font": "big"}]},
              {"path": "Texts/copied.xml", "text": "<Texts/>"}],
    "files": [{"path": "Images/a.txt", "text": "not an image"}]
})";

class PackTest : public ::testing::Test
{
protected:
    // The output name is all that differs between the two tests' calls, so it decides whether the
    // tool writes a folder or a zip. The script source has to be on disk before the tool runs.
    void makePack(const std::string& output)
    {
        kernel.dir().write("src/game.py", "VALUE = 1\n");
        kernel.dir().write("desc.json", PackJson);
        ASSERT_TRUE(kernel.tool("pack '" + kernel.dir().str() + "/desc.json' -o '" + kernel.dir().str() +
                                "/" + output + "'"));
    }

    std::string read(const char* group, const char* path)
    {
        InputStreamInterfacePtr stream = kernel.files()->openInputFile(kernel.str(group), kernel.str(path));
        if (stream == nullptr)
        {
            // ASSERT macros need a function that returns void, so a missing file is reported as a
            // text that no expected content equals.
            return "<missing>";
        }
        std::string bytes(stream->size(), '\0');
        // Cut to the bytes really read, so a short read fails the comparison instead of leaving
        // zeros at the end.
        bytes.resize(stream->read(bytes.data(), bytes.size()));
        return bytes;
    }

    void checkPack(const char* group)
    {
        Quorbin::Meta_Pak pak;
        bool exists = false;
        // Calls the loader directly, because the kernel's own load is tied to the group "pack".
        // The name pak.bin is the one given as "description" in PackJson.
        ASSERT_TRUE(kernel.loader()->load(kernel.str(group), kernel.str("pak.bin"), &pak, exists))
            << kernel.logger().text();
        ASSERT_EQ(pak.get_Scripts().size(), 1u);
        EXPECT_EQ(pak.get_Scripts()[0].get_Path(), "Scripts");
        ASSERT_EQ(pak.get_Resources().size(), 1u);
        ASSERT_EQ(pak.get_Resources()[0].get_Resource().size(), 1u);
        EXPECT_EQ(pak.get_Resources()[0].get_Resource()[0].get_Path(), "Resources/main.bin");
        ASSERT_EQ(pak.get_Texts().size(), 1u);
        // Both texts land in a single group, in the order of the description.
        ASSERT_EQ(pak.get_Texts()[0].get_Text().size(), 2u);
        EXPECT_EQ(pak.get_Texts()[0].get_Text()[0].get_Path(), "Texts/texts.xml");
        EXPECT_EQ(pak.get_Texts()[0].get_Text()[1].get_Path(), "Texts/copied.xml");

        Quorbin::Meta_DataBlock block;
        ASSERT_TRUE(
            kernel.loader()->load(kernel.str(group), kernel.str("Resources/main.bin"), &block, exists));
        EXPECT_EQ(block.get_Name(), "Main");
        ASSERT_EQ(block.get_Resources().size(), 1u);

        const std::string xml = read(group, "Texts/texts.xml");
        EXPECT_NE(xml.find("<Texts>"), std::string::npos) << xml;
        // The newline must be written as &#10;, since an XML parser turns a plain line break
        // inside an attribute into a space.
        EXPECT_NE(xml.find(R"(<Text Key="HELLO" Value="two&#10;lines &amp; &lt;more&gt;" Font="big"/>)"),
                  std::string::npos)
            << xml;
        EXPECT_EQ(read(group, "Texts/copied.xml"), "<Texts/>");
        EXPECT_EQ(read(group, "Images/a.txt"), "not an image");
        // The tool stores game.py as game.pyz. Only its presence is checked, not its content.
        EXPECT_TRUE(kernel.files()->existFile(kernel.str(group), kernel.str("Scripts/game.pyz"), nullptr));
    }

    MetadataTestKernel kernel;
};
} // namespace

TEST_F(PackTest, FolderPackMountsAndLoads)
{
    makePack("packs/folder");
    // The group needs a name of its own, as the kernel has already mounted "pack".
    ASSERT_TRUE(kernel.files()->mountFileSystem(kernel.str("folder"), const_string::none(),
                                                kernel.folder(kernel.dir().path() / "packs" / "folder"),
                                                kernel.str("dir"), false));
    checkPack("folder");
}

TEST_F(PackTest, ZipPackOfStoredEntriesMountsAndLoads)
{
    makePack("packs/game.zip");
    // For the "zip" type the path names the archive file itself, not a folder.
    ASSERT_TRUE(kernel.files()->mountFileSystem(kernel.str("zipped"), const_string::none(),
                                                kernel.str((kernel.dir().str() + "/packs/game.zip").c_str()),
                                                kernel.str("zip"), false));
    checkPack("zipped");
}
