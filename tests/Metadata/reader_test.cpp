// The checked cursor's size codes and every value kind, read through a record type of the tests that has
// one attribute per kind, from files in the tool's raw form.

#include "Metadata/MetadataSchema.h"
#include "MetadataTestKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The ids 1 to 12 are the ones the JSON attribute lists below use, and the value kind named here
// must agree with the "kind" given there: the tool writes bytes by the one and the loader reads
// them by the other. A changed id or kind has to change in both places.
#define TEST_META_ALL_KINDS(A, O, G, T, Y)                                                                   \
    A(1, Flag, Bool)                                                                                         \
    A(2, Number, U32)                                                                                        \
    A(3, Real, Float)                                                                                        \
    A(4, Label, ConstString)                                                                                 \
    O(5, Text, WString)                                                                                      \
    O(6, Tint, Colour)                                                                                       \
    A(7, Pair, Vec2f)                                                                                        \
    A(8, Triple, Vec3f)                                                                                      \
    A(9, Quad, Vec4f)                                                                                        \
    A(10, List, FloatList)                                                                                   \
    O(11, Outline, Polygon)                                                                                  \
    O(12, Letter, Char)

// The file does not name the type of its root. The record handed to the load decides how attribute
// ids are read, so a type known only to these tests can be loaded by the ordinary loader.
class Meta_AllKinds : public Varnex::Metadata
{
    VARNEX_RECORD(Meta_AllKinds, "Meta_AllKinds", Varnex::Metadata, TEST_META_ALL_KINDS)
};

// Copies the bits with memcpy, since reading a uint32_t through a float pointer would break the
// aliasing rules.
float fromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Lets the colour tests compare exactly: == takes 0.0 and -0.0 as equal, their bits differ.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class ReaderTest : public ::testing::Test
{
protected:
    // Loads a root of the test record type from raw attributes (a JSON list).
    bool loadAttributes(const std::string& attributes, Meta_AllKinds& out)
    {
        // Each call overwrites kinds.bin, so a test can load several records one after the other.
        // An empty list "[]" still gives a valid root, only without attributes.
        kernel.make("kinds.bin", "{\"raw\": {\"root\": {\"attributes\": " + attributes + "}}}");
        return kernel.load("kinds.bin", out);
    }

    MetadataTestKernel kernel;
};
} // namespace

TEST(MetadataReader, SizeCodes)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        uint32_t value;
        size_t length;
    };
    // Values up to 254 take one byte. FF announces four more bytes with the lowest first, so FF 2C
    // 01 00 00 is 0x012C = 300. A small value such as 5 may also come in the long form.
    const std::vector<Case> cases = {
        {{0x00}, 0, 1},
        {{0xFE}, 254, 1},
        {{0xFF, 0xFF, 0x00, 0x00, 0x00}, 255, 5},
        {{0xFF, 0x2C, 0x01, 0x00, 0x00}, 300, 5},
        {{0xFF, 0x05, 0x00, 0x00, 0x00}, 5, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, 5},
    };
    for (const Case& c : cases)
    {
        size_t position = 0;
        // The reader works on the caller's position by reference, which is how the test sees how
        // many bytes a code took.
        Varnex::MetadataReader reader(c.bytes.data(), c.bytes.size(), position);
        EXPECT_EQ(reader.readSize(), c.value);
        EXPECT_EQ(position, c.length);
    }

    // A long form cut by the end, and a read at the end, throw and leave the position where it was.
    const uint8_t cut[] = {0x07, 0xFF, 0x01, 0x00};
    // Starts past the 07, at an FF that has two bytes behind it where the long form needs four.
    size_t position = 1;
    Varnex::MetadataReader reader(cut, sizeof(cut), position);
    EXPECT_THROW(reader.readSize(), Varnex::ArchiveException);
    EXPECT_EQ(position, 1u);
    // Setting the variable moves the reader, which shares it.
    position = sizeof(cut);
    EXPECT_THROW(reader.readSize(), Varnex::ArchiveException);
    EXPECT_THROW(reader.readU32(), Varnex::ArchiveException);
    EXPECT_EQ(position, sizeof(cut));
}

TEST(MetadataReader, CountsMustFitTheBytesLeft)
{
    // Three bytes left after the count: three one-byte items, or one item of three bytes plus the spare.
    const uint8_t bytes[] = {0x03, 0xAA, 0xBB, 0xCC};
    size_t position = 0;
    Varnex::MetadataReader reader(bytes, sizeof(bytes), position);
    // The argument is the least number of bytes an item takes: 3 items of 1 byte just fit the 3
    // bytes left.
    EXPECT_EQ(reader.readCount(1), 3u);
    position = 0;
    // Now 3 items need 6 bytes. The refusal also puts the position back before the count byte
    // itself.
    EXPECT_THROW(reader.readCount(2), Varnex::ArchiveException);
    EXPECT_EQ(position, 0u);
    const uint8_t two[] = {0x02, 0xAA, 0xBB, 0xCC};
    size_t at = 0;
    Varnex::MetadataReader spare(two, sizeof(two), at);
    // The second argument allows items beyond those that fit in full: 3 / 3 = 1, plus 1 spare,
    // gives 2. This is the rule that lets the last typed element of a body be a bare type id.
    EXPECT_EQ(spare.readCount(3, 1), 2u);
}

TEST_F(ReaderTest, EveryValueKind)
{
    Meta_AllKinds record;
    ASSERT_TRUE(loadAttributes(R"([
        {"id": 1, "kind": "bool", "value": true},
        {"id": 2, "kind": "u32", "value": 4000000000},
        {"id": 3, "kind": "float", "value": -2.5},
        {"id": 4, "kind": "const_string", "value": "label"},
        {"id": 5, "kind": "wstring", "value": "a\u00e9\ud83d\ude00z"},
        {"id": 6, "kind": "colour", "value": [255, 128, 0, 255]},
        {"id": 7, "kind": "vec2f", "value": [1, 2]},
        {"id": 8, "kind": "vec3f", "value": [3, 4, 5]},
        {"id": 9, "kind": "vec4f", "value": [6, 7, 8, 9]},
        {"id": 10, "kind": "floats", "value": [1.5, -0.25, 3]},
        {"id": 11, "kind": "polygon", "value": [[0, 0], [10, 0], [10, 5]]},
        {"id": 12, "kind": "char", "value": "\u00e9"}])",
                               record))
        << kernel.logger().text();

    EXPECT_TRUE(record.get_Flag());
    // Above the largest signed 32-bit value, so a signed read on the way would show.
    EXPECT_EQ(record.get_Number(), 4000000000u);
    EXPECT_EQ(record.get_Real(), -2.5f);
    EXPECT_EQ(record.get_Label(), "label");
    EXPECT_TRUE(record.has_Text());
    // The surrogate pair d83d de00 in the JSON is the single character U+1F600, which has to come
    // out as the compiler encodes it in a wide literal.
    EXPECT_EQ(record.get_Text(), std::wstring(L"a\u00e9\U0001F600z"));

    // Components scaled by the float nearest 1/255, bit for bit, through the setters.
    const float scale = fromBits(0x3B808081u);
    const Ostrel::ColourValue& tint = record.get_Tint();
    EXPECT_EQ(bitsOf(tint.getR()), bitsOf(1.0f));
    EXPECT_EQ(bitsOf(tint.getG()), bitsOf(128.f * scale));
    EXPECT_EQ(tint.getG(), 0.501960814f);
    EXPECT_EQ(bitsOf(tint.getB()), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(tint.getA()), bitsOf(1.0f));
    // A new colour is marked as identity, and the colour read from the file must have lost that
    // mark.
    EXPECT_FALSE(tint.isIdentity());
    // Alpha is the top byte, then red, green and blue: FF, FF, 80 for 128, and 00.
    EXPECT_EQ(tint.getAsARGB(), 0xFFFF8000u);

    EXPECT_EQ(record.get_Pair(), gx::vec2f(1, 2));
    EXPECT_EQ(record.get_Triple(), gx::vec3f(3, 4, 5));
    // The first number of the file goes to x and the last to w.
    EXPECT_EQ(record.get_Quad().w, 9.f);
    EXPECT_EQ(record.get_Quad().x, 6.f);
    EXPECT_EQ(record.get_List(), (std::vector<float>{1.5f, -0.25f, 3.f}));

    // Appended as given: neither closed nor reordered.
    const auto& ring = record.get_Outline().outer();
    // The six floats of the file make three points.
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[0], gx::vec2f(0, 0));
    EXPECT_EQ(ring[1], gx::vec2f(10, 0));
    EXPECT_EQ(ring[2], gx::vec2f(10, 5));
    EXPECT_TRUE(record.get_Outline().inners().empty());

    EXPECT_EQ(record.get_Letter(), L'\u00e9');
}

TEST_F(ReaderTest, ColourOf127AndAnOpaqueWhiteThatIsNoLongerMarkedSo)
{
    Meta_AllKinds record;
    ASSERT_TRUE(loadAttributes(R"([{"id": 6, "kind": "colour", "value": [127, 255, 255, 255]}])", record));
    // 127 / 255 rounded to the nearest float is 0.498039216. The product with the rounded scale is
    // one float higher, so this value tells a multiplication from a division.
    EXPECT_EQ(record.get_Tint().getR(), 0.498039246f);
    EXPECT_EQ(bitsOf(record.get_Tint().getR()), bitsOf(127.f * fromBits(0x3B808081u)));

    Meta_AllKinds white;
    ASSERT_TRUE(loadAttributes(R"([{"id": 6, "kind": "colour", "value": [255, 255, 255, 255]}])", white));
    // The colour equals white by its components, yet isIdentity is false: equality does not look
    // at the mark.
    EXPECT_EQ(white.get_Tint(), Ostrel::ColourValue(1, 1, 1, 1));
    EXPECT_FALSE(white.get_Tint().isIdentity());
}

TEST_F(ReaderTest, AbsentAttributesKeepConstructionValues)
{
    Meta_AllKinds record;
    ASSERT_TRUE(loadAttributes("[]", record));
    EXPECT_FALSE(record.get_Flag());
    EXPECT_EQ(record.get_Number(), 0u);
    EXPECT_TRUE(record.get_Label().empty());
    EXPECT_FALSE(record.has_Text());
    EXPECT_FALSE(record.has_Tint());
    // The getter may be called without asking has_Tint first; it then gives the colour made at
    // construction, still marked as identity.
    EXPECT_TRUE(record.get_Tint().isIdentity());
    EXPECT_TRUE(record.get_List().empty());
    EXPECT_FALSE(record.has_Outline());
    EXPECT_FALSE(record.has_Letter());
    // All bits set, a value that no character read from a file can have, since Unicode ends at
    // 10FFFF.
    EXPECT_EQ(static_cast<uint32_t>(record.get_Letter()), 0xFFFFFFFFu);
}

TEST_F(ReaderTest, TextsThatDoNotConvertAreLeftEmpty)
{
    Meta_AllKinds record;
    // The bytes FF and FE never occur in UTF-8. The load still succeeds, and the whole text is
    // dropped, including the valid letters around them.
    ASSERT_TRUE(loadAttributes(R"([{"id": 5, "kind": "wstring", "value": {"hex": "61 ff fe 62"}}])", record));
    EXPECT_TRUE(record.has_Text());
    EXPECT_TRUE(record.get_Text().empty());

    Meta_AllKinds empty;
    ASSERT_TRUE(loadAttributes(R"([{"id": 5, "kind": "wstring", "value": ""}])", empty));
    EXPECT_TRUE(empty.get_Text().empty());
    // has_Text tells that the attribute was in the file, not that it has any text.
    EXPECT_TRUE(empty.has_Text());
}

TEST_F(ReaderTest, MalformedValuesFailTheParse)
{
    // Unlike a wide text, a character that does not convert fails the load. Five floats cannot be
    // split into points, a vec4f needs 16 bytes where 8 are given, and the text length FF 00 00 00
    // 01 asks for 0x01000000 = 16777216 bytes with a single letter present.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"odd polygon count", R"([{"id": 11, "kind": "polygon", "value": [1, 2, 3, 4, 5]}])"},
        {"polygon count past the body",
         R"([{"id": 11, "kind": "polygon", "value": {"count": 1000000, "values": [1, 2]}}])"},
        {"float list count past the body",
         R"([{"id": 10, "kind": "floats", "value": {"count": {"long": 4000000000}, "values": []}}])"},
        {"character of five bytes", R"([{"id": 12, "kind": "char", "value": "abcde"}])"},
        {"empty character", R"([{"id": 12, "kind": "char", "value": ""}])"},
        {"character that is no UTF-8", R"([{"id": 12, "kind": "char", "value": {"hex": "ff"}}])"},
        {"float cut by the end", R"([{"id": 3, "bytes": "00 00"}])"},
        {"vector cut by the end", R"([{"id": 9, "bytes": "00 00 80 3f 00 00 00 40"}])"},
        {"text length past the body", R"([{"id": 5, "bytes": "ff 00 00 00 01 61"}])"},
    };
    for (const auto& [name, attributes] : cases)
    {
        SCOPED_TRACE(name);
        Meta_AllKinds record;
        EXPECT_FALSE(loadAttributes(attributes, record));
        // (The unicode system logs a text it cannot convert on its own.)
        ASSERT_FALSE(kernel.errors().empty());
        // Only the last line is compared, as the loader's own line comes after any line logged
        // while a value was read.
        EXPECT_EQ(kernel.errors().back(), "LoaderEngine::loadBinary invlid parse (error)");
    }
}

TEST_F(ReaderTest, LongFormsOfSmallValuesAreAccepted)
{
    Meta_AllKinds record;
    // Each count, id and index here takes five bytes, such as FF 04 00 00 00 for id 4. The loader
    // must therefore go by the decoded number and not by the length of its code.
    kernel.make("long.bin",
                R"({"raw": {"strings": ["x"], "root": {"attribute_count": {"long": 2}, "attributes": [
        {"id": {"long": 4}, "kind": "const_string", "value": {"index": {"long": 0}}},
        {"id": {"long": 10}, "kind": "floats", "value": {"count": {"long": 2}, "values": [1, 2]}}],
        "group_count": {"long": 0}, "typed_count": {"long": 0}}}})");
    ASSERT_TRUE(kernel.load("long.bin", record)) << kernel.logger().text();
    EXPECT_EQ(record.get_Label(), "x");
    EXPECT_EQ(record.get_List(), (std::vector<float>{1.f, 2.f}));
}
