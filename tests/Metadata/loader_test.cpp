// The loader service on files written by tools/make_metadata.py into a "dir" group: the example resource
// file byte for byte, every failure path with its exact lines, hostile sizes and counts, string sharing
// and a load after a failed one.

#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaPak.h"
#include "MetadataTestKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;
using Quorbin::Meta_DataBlock;

namespace
{
// Three tests make their file from this text, and the first compares every byte of the resulting
// body, so a change here reaches all of them. The tool takes the image record's name with the
// Meta_ prefix, as here, or without it, as in the string sharing test.
const char* const ExampleJson = R"({"record": "Meta_DataBlock", "Name": "Main",
    "Resources": [{"record": "Meta_ResourceImageDefault", "Name": "img", "Type": "ResourceImageDefault",
                   "FilePath": "a.png"}]})";

// Copies four bytes out, since an offset into a string need not be aligned for a uint32_t, and
// takes them in the machine's own byte order. There is no bounds check: the file must hold at
// least at + 4 bytes. The tests ask for offset 8, the size of the body, and offset 12, the size of
// the packed stream.
uint32_t headerWord(const std::string& file, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, file.data() + at, 4);
    return value;
}

// GoogleTest builds a new fixture for each test, so a test starts with its own loader, log and
// temporary folder, and only loads within one test can affect each other.
class LoaderTest : public ::testing::Test
{
protected:
    // The decompressed body of a file of the pack.
    std::string body(const std::string& path)
    {
        const std::string file = readFile(kernel.dir().path() / path);
        std::string out(headerWord(file, 8), '\0');
        size_t produced = 0;
        // The packed stream starts after the 16 header bytes. The buffer has exactly the size the
        // header names and is then cut to what came out, so a body shorter than announced shows up
        // as a shorter string.
        EXPECT_TRUE(kernel.archive()->uncompress(out.data(), out.size(), &produced, file.data() + 16,
                                                 file.size() - 16));
        out.resize(produced);
        return out;
    }

    MetadataTestKernel kernel;
};
} // namespace

TEST_F(LoaderTest, ExampleResourceFileIsItsFiftySevenBytesAndLoads)
{
    // The ASSERT_TRUE inside make returns only from make: when the tool fails, the test is marked
    // as failed but still runs on to the load.
    kernel.make("example.bin", ExampleJson);

    // The string table comes first: the count 4, then each string after its length, such as hex 14
    // for the 20 letters of ResourceImageDefault. The root follows: one attribute, id 1 with
    // string 0; no include groups; one typed group of one element under id 3. That element has
    // type id 4, three attributes that give ids 1, 2 and 3 the strings 1, 2 and 3, and two zero
    // counts. This makes 40 + 17 = 57 bytes.
    const std::string expected = std::string("\x04\x00\x00\x00", 4) + "\x04Main" + "\x03img" +
                                 "\x14ResourceImageDefault" +
                                 "\x05"
                                 "a.png" +
                                 std::string("\x01\x01\x00", 3) + std::string("\x00", 1) + "\x01\x01\x03" +
                                 "\x04" + "\x03\x01\x01\x02\x02\x03\x03" + std::string("\x00\x00", 2);
    // Pieces with zero bytes are built with an explicit length, as a C string would end at the
    // first zero. The \x05 stands apart from a.png because the escape would otherwise take the a
    // as another hex digit. A slip in either shows here as a wrong size.
    ASSERT_EQ(expected.size(), 57u);
    // The unpacked body is compared and not the file, whose packed bytes depend on how zlib
    // compresses.
    EXPECT_EQ(body("example.bin"), expected);

    Meta_DataBlock block;
    bool exists = false;
    ASSERT_TRUE(kernel.load("example.bin", block, &exists));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(kernel.errors().empty());
    // This line is not logged at LM_ERROR, so it is looked up in the whole log while errors()
    // stays empty.
    EXPECT_TRUE(kernel.logger().contains("LoaderEngine::load pak 'pack:example.bin'\n"));

    EXPECT_EQ(block.get_Name(), "Main");
    EXPECT_TRUE(block.get_Include().empty());
    ASSERT_EQ(block.get_Resources().size(), 1u);
    // The block holds its resources by pointer to a base type, so the cast is what shows that type
    // id 4 made an image record.
    const auto* image =
        dynamic_cast<const Meta_DataBlock::Meta_ResourceImageDefault*>(block.get_Resources()[0].get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_Name(), "img");
    EXPECT_EQ(image->get_Type(), "ResourceImageDefault");
    EXPECT_EQ(image->get_FilePath(), "a.png");
    EXPECT_FALSE(image->has_CodecType());
    EXPECT_FALSE(image->has_UV());
}

TEST_F(LoaderTest, MissingAndEmptyFiles)
{
    Meta_DataBlock block;
    // Starts as true, so that the false below must come from the load.
    bool exists = true;
    EXPECT_FALSE(kernel.load("missing.bin", block, &exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(kernel.errors(),
              std::vector<std::string>{"LoaderEngine::import invalid open bin 'pack':'missing.bin'"});

    // An empty file is found but has no header to read: exists tells whether the file is there,
    // not whether it could be loaded.
    kernel.dir().write("empty.bin", "");
    EXPECT_FALSE(kernel.load("empty.bin", block, &exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(kernel.errors(), std::vector<std::string>{"LoaderEngine::importBin_ invalid size (empty)"});
}

// Broken files in the tool's raw form: each fails with exactly the lines given.
TEST_F(LoaderTest, BrokenFilesFailWithTheirLines)
{
    struct Case
    {
        const char* name;
        // The tool fills in what a description leaves out, so a case breaks only what it names:
        // with body_size 9 alone, the stream still unpacks to the usual 4 bytes.
        const char* raw; // the "raw" object of the description
        // Compared whole and in order. An empty list means that the load fails without an error
        // line, as it does for a wrong magic or version.
        std::vector<std::string> errors;
    };
    // A packed size of 4000000000 is refused against the 12 bytes present. A body of 2000000 is
    // refused because 12 bytes can inflate to at most 12 x 1032 = 12384, while a body of 9 is
    // within that bound and fails only once 4 bytes come out. The bracketed codes are zlib's: -3
    // for bad data, -5 for an output buffer with no room left. The later cases unpack well and
    // break in the parse, such as a string of length 9 with 2 bytes left.
    const std::vector<Case> cases = {
        {"magic", R"({"magic": 305419896})", {}},
        {"version", R"({"version": 31})", {}},
        {"short header",
         R"({"cut": 10})",
         {"LoaderEngine::importBin_ invalid size 10 (the header takes 16 bytes)"}},
        {"corrupt zlib",
         R"({"packed": "78 9c 01 02 03 04 05 06 07 08"})",
         {"ArchiveService::uncompress invalid uncompress code [-3]",
          "LoaderEngine::loadBinary invlid uncompress"}},
        {"body larger than its stream",
         R"({"body_size": 9})",
         {"LoaderEngine::loadBinary invlid uncompress size 4 need 9"}},
        {"body smaller than its stream",
         R"({"body": "01 00 00 00 00", "body_size": 4})",
         {"ArchiveService::uncompress invalid uncompress code [-5]",
          "LoaderEngine::loadBinary invlid uncompress"}},
        {"body beyond zlib's ratio",
         R"({"body_size": 2000000})",
         {"LoaderEngine::loadBinary invlid body size 2000000 for compress size 12"}},
        {"packed size beyond the file",
         R"({"packed_size": 4000000000})",
         {"LoaderEngine::loadBinary invlid compress size 12 need 4000000000"}},
        {"root ends early",
         R"({"strings": ["Main"], "root": {"attributes": [{"id": 1, "kind": "const_string", "value": "Main"}]}, "after_root": "00"})",
         {"LoaderEngine::loadBinary invlid parse (read != archive)"}},
        {"unknown attribute",
         R"({"root": {"attributes": [{"id": 7, "kind": "u32", "value": 1}]}})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"string index past the table",
         R"({"strings": ["Main"], "root": {"attributes": [{"id": 1, "kind": "const_string", "value": {"index": 1}}]}})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"string count past the body",
         R"({"strings": ["Main"], "string_count": 4000000000})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"string cut by the body's end",
         R"({"body": "01 00 00 00 09 61 62"})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"count cut in its long form",
         R"({"body": "00 00 00 00 ff 01 00"})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"group id given twice",
         R"({"root": {"groups": [{"id": 2, "elements": []}, {"id": 2, "elements": []}]}})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"include and typed group with one id",
         R"({"root": {"groups": [{"id": 3, "elements": []}], "typed": [{"id": 3, "elements": []}]}})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"hostile include count",
         R"({"root": {"groups": [{"id": 2, "count": {"long": 4000000000}}]}})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"hostile typed count",
         R"({"root": {"typed": [{"id": 3, "count": {"long": 4000000000}}]}})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
        {"record cut before its typed count",
         R"({"root": {"no_typed_count": true}})",
         {"LoaderEngine::loadBinary invlid parse (error)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One file name and one loader serve all cases, so each case after the first also runs on
        // a loader that has just failed.
        kernel.make("broken.bin", std::string("{\"raw\": ") + c.raw + "}");
        Meta_DataBlock block;
        bool exists = false;
        EXPECT_FALSE(kernel.load("broken.bin", block, &exists));
        // Even a file with the wrong magic counts as existing.
        EXPECT_TRUE(exists);
        EXPECT_EQ(kernel.errors(), c.errors);
    }
}

TEST_F(LoaderTest, PackedBodyOneByteShortNamesBothNumbers)
{
    kernel.make("full.bin", ExampleJson);
    std::string file = readFile(kernel.dir().path() / "full.bin");
    // The header goes on promising the full stream after the last byte is dropped. Nothing follows
    // the stream in the tool's file, so the loader finds packed - 1 bytes. The expected numbers
    // come from the file because the packed length depends on zlib.
    const uint32_t packed = headerWord(file, 12);
    file.pop_back();
    kernel.dir().write("short.bin", file);

    Meta_DataBlock block;
    EXPECT_FALSE(kernel.load("short.bin", block));
    EXPECT_EQ(kernel.errors(),
              std::vector<std::string>{"LoaderEngine::loadBinary invlid compress size " +
                                       std::to_string(packed - 1) + " need " + std::to_string(packed)});
}

TEST_F(LoaderTest, BodyOfAnEmptyStringTableGivesAnEmptyRoot)
{
    // The four bytes are a string count of 0. The root then starts at the very end of the body and
    // is read as empty. A record that has begun must have all its counts, which is why the broken
    // case without a typed count fails.
    kernel.make("empty-root.bin", R"({"raw": {"body": "00 00 00 00"}})");
    Meta_DataBlock block;
    ASSERT_TRUE(kernel.load("empty-root.bin", block));
    EXPECT_TRUE(block.get_Name().empty());
    EXPECT_TRUE(block.get_Resources().empty());

    // Bytes after the compressed stream are never read.
    kernel.make("trailing.bin", R"({"raw": {"body": "00 00 00 00", "after_stream": "de ad be ef"}})");
    // The packed size is a lower bound on what must follow the header: a missing byte is refused,
    // four extra ones are not.
    EXPECT_TRUE(kernel.load("trailing.bin", block));
}

// A typed element may end the body with its type id alone: its record starts at the end and is read as
// empty, so the element count may be one more than the bytes left could hold as full elements.
TEST_F(LoaderTest, LastTypedElementAtTheEndOfTheBodyIsReadAsEmpty)
{
    // Root: no attributes, no include groups, one typed group of two elements under id 3: a full image
    // record of three zero counts, then type id 4 as the body's last byte.
    kernel.make("last-empty.bin", R"({"raw": {"body": "00 00 00 00  00 00 01 02 03  04 00 00 00  04"}})");
    // Five bytes follow the group's id: 4 for the first element, its type id and three counts, and
    // 1 for the second, a type id with no record behind it.
    Meta_DataBlock block;
    ASSERT_TRUE(kernel.load("last-empty.bin", block)) << kernel.logger().text();
    ASSERT_EQ(block.get_Resources().size(), 2u);
    for (const auto& resource : block.get_Resources())
    {
        // The type id alone fixes the class, so the element without a record is an image too, only
        // with an empty name.
        EXPECT_NE(dynamic_cast<const Meta_DataBlock::Meta_ResourceImageDefault*>(resource.get()), nullptr);
        EXPECT_TRUE(resource->get_Name().empty());
    }

    // Three elements announced for the same bytes are more than they can hold.
    kernel.make("one-more.bin", R"({"raw": {"body": "00 00 00 00  00 00 01 03 03  04 00 00 00  04"}})");
    // Three elements need at least 4 + 4 + 1 = 9 bytes where 5 are left.
    Meta_DataBlock more;
    EXPECT_FALSE(kernel.load("one-more.bin", more));
    EXPECT_EQ(kernel.errors(), std::vector<std::string>{"LoaderEngine::loadBinary invlid parse (error)"});
}

// A body above the largest size is refused from the header alone, even when the packed size would allow
// zlib to make that much of it.
TEST_F(LoaderTest, BodyAboveTheLargestSizeIsRefusedBeforeItIsAllocated)
{
    // 262144 x 1032 = 270532608, so the bound from the packed size would let a body of 268435457
    // bytes pass. That size is one byte above 256 MiB, which leaves the fixed limit as the reason
    // for the refusal.
    const uint32_t packed = 262144; // 1032 x this is above 256 MiB
    std::string padding;
    padding.reserve(packed * 3);
    for (uint32_t index = 0; index != packed; ++index)
    {
        padding += "00 ";
    }
    // The padding makes the file really hold the 262144 packed bytes its header claims; without it
    // the file would be too short, which is a failure of its own.
    kernel.make("huge.bin", R"({"raw": {"body": "00 00 00 00", "body_size": 268435457, "packed_size": )" +
                                std::to_string(packed) + R"(, "after_stream": ")" + padding + R"("}})");
    Meta_DataBlock block;
    EXPECT_FALSE(kernel.load("huge.bin", block));
    EXPECT_EQ(kernel.errors(), std::vector<std::string>{"LoaderEngine::loadBinary invlid body size 268435457 "
                                                        "for compress size 262144"});
}

TEST_F(LoaderTest, OneStringInSeveralAttributesIsOneSharedHolder)
{
    kernel.make("shared.bin", R"({"record": "Meta_DataBlock", "Name": "same",
        "Resources": [{"record": "ResourceImageDefault", "Name": "same", "Type": "same", "FilePath": "same",
                       "CodecType": "same"}]})");
    Meta_DataBlock block;
    ASSERT_TRUE(kernel.load("shared.bin", block));
    const auto& image =
        static_cast<const Meta_DataBlock::Meta_ResourceImageDefault&>(*block.get_Resources()[0]);
    // Equal text would also pass with five separate copies, so the holder pointers are compared:
    // the root's name and the image's four attributes must lead to one holder.
    const Tolvex::const_string_holder* holder = block.get_Name().holder();
    EXPECT_EQ(block.get_Name(), "same");
    EXPECT_EQ(image.get_Name().holder(), holder);
    EXPECT_EQ(image.get_Type().holder(), holder);
    EXPECT_EQ(image.get_FilePath().holder(), holder);
    EXPECT_EQ(image.get_CodecType().holder(), holder);
    EXPECT_TRUE(image.has_CodecType());
}

TEST_F(LoaderTest, LoadAfterAFailedOneStartsAfresh)
{
    // The failed file fills the string table with strings that the good file must not see.
    kernel.make("bad.bin", R"({"raw": {"strings": ["one", "two", "three", "four", "five"],
        "root": {"attributes": [{"id": 1, "kind": "const_string", "value": "two"}, {"id": 9, "kind": "u32", "value": 0}]}}})");
    kernel.make("good.bin", ExampleJson);

    // Attribute id 9 is unknown and comes after the name, so this load fails when its five strings
    // and the name have already been read.
    Meta_DataBlock failed;
    EXPECT_FALSE(kernel.load("bad.bin", failed));
    Meta_DataBlock block;
    ASSERT_TRUE(kernel.load("good.bin", block));
    EXPECT_TRUE(kernel.errors().empty());
    // Main is string 0 of the good file and img is string 1. With the failed file's table still in
    // place, the same indexes would give "one" and "two".
    EXPECT_EQ(block.get_Name(), "Main");
    ASSERT_EQ(block.get_Resources().size(), 1u);
    EXPECT_EQ(block.get_Resources()[0]->get_Name(), "img");
    EXPECT_EQ(block.get_Resources()[0]->get_Type(), "ResourceImageDefault");

    // And the same loader reads the same file again.
    Meta_DataBlock again;
    ASSERT_TRUE(kernel.load("good.bin", again));
    EXPECT_EQ(again.get_Resources()[0]->get_Name(), "img");
}

TEST_F(LoaderTest, ToolWritesLongSizeCodesFromTwoHundredFiftyFive)
{
    // FF marks the long form, so a single byte can carry 254 at most. The two names lie on either
    // side of that step.
    const std::string name254(254, 'a');
    const std::string name255(255, 'b');
    kernel.make("long.bin", "{\"record\": \"Meta_Pak\", \"Scripts\": [{\"Path\": \"" + name254 +
                                "\"}, {\"Path\": \"" + name255 + "\"}]}");
    const std::string bytes = body("long.bin");
    // String count, then 254 as the one byte FE and 255 as FF FF 00 00 00.
    ASSERT_GE(bytes.size(), 4u + 1 + 254 + 5 + 255);
    // Where char is signed, FE would compare as -2 without the cast.
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 0xFE);
    // The second size code starts at offset 259, after the 4 bytes of the count, one length byte
    // and 254 letters.
    EXPECT_EQ(bytes.substr(4 + 1 + 254, 5), std::string("\xFF\xFF\x00\x00\x00", 5));

    Quorbin::Meta_Pak pak;
    // Reading both names back shows that the loader changes form at the same size as the tool.
    ASSERT_TRUE(kernel.load("long.bin", pak));
    ASSERT_EQ(pak.get_Scripts().size(), 2u);
    EXPECT_EQ(std::string(pak.get_Scripts()[0].get_Path().c_str()), name254);
    EXPECT_EQ(std::string(pak.get_Scripts()[1].get_Path().c_str()), name255);
}

TEST(LoaderEngineCreation, NullOutAndNullEngine)
{
    // Without a place to put the engine, creation reports false. Destroying null must simply
    // return.
    EXPECT_FALSE(createLoaderEngine(nullptr));
    destroyLoaderEngine(nullptr);
}
