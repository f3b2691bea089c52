// Every record type written by the tool once with every attribute and group filled with distinct values
// and once empty, read back and compared, member by member, with what the tool's own tables say the file
// holds: values, presence flags and the construction values of absent attributes.

#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaFont.h"
#include "Metadata/MetaKeyFramesPack.h"
#include "Metadata/MetaPak.h"
#include "Metadata/MetaTexts.h"
#include "MetadataTestKernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Writes, for every root record type, NAME-filled.bin and NAME-empty.bin with the dump each must read
// back as (NAME-filled.txt, NAME-empty.txt), in the format of Dumper below.
const char* const Generator = R"PY(
import os, struct, sys
sys.path.insert(0, sys.argv[1])
import make_metadata as mm
out = sys.argv[2]

SCALE = struct.unpack('<f', struct.pack('<I', 0x3B808081))[0]
def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]
def g(x):
    return '%.9g' % f32(x)
CODES = {('Meta_Font::Meta_Char', 'Code'), ('Meta_Font::Meta_Char::Meta_Kerning', 'Code')}

counter = [0]
def value(kind):
    counter[0] += 1
    n = counter[0]
    return {
        'bool': n % 2 == 0, 'u32': 1000 + n, 'float': n + 0.5, 'const_string': 's%d' % n,
        'wstring': 'w%d\u00e9\U0001F600' % n, 'colour': [n % 256, (n * 3) % 256, (n * 7) % 256, 200],
        'vec2f': [n + 0.25, -n], 'vec3f': [n, n + 0.125, -n], 'vec4f': [n, n + 1, n + 2, n + 3.5],
        'floats': [n, n + 0.5, -n], 'polygon': [[n, n + 1], [n + 2, n + 3], [-n, 0.5]],
    }[kind]

def shown(record, name, kind, v):
    if v is None:
        if (record.name, name) in CODES:
            return '4294967295'
        return {'bool': 'false', 'u32': '0', 'float': '0', 'const_string': '', 'wstring': '',
                'colour': '1 1 1 1 identity', 'vec2f': '0 0', 'vec3f': '0 0 0', 'vec4f': '0 0 0 0',
                'floats': '[]', 'polygon': ''}[kind]
    if kind == 'bool':
        return 'true' if v else 'false'
    if kind == 'u32':
        return str(v)
    if kind in ('float',):
        return g(v)
    if kind in ('const_string', 'wstring'):
        return v
    if kind == 'colour':
        return ' '.join(g(f32(f32(c) * SCALE)) for c in v)
    if kind in ('vec2f', 'vec3f', 'vec4f'):
        return ' '.join(g(c) for c in v)
    if kind == 'floats':
        return '[' + ' '.join(g(c) for c in v) + ']'
    if kind == 'polygon':
        return ' '.join(g(x) + ',' + g(y) for x, y in v)

def build(record, filled, path, lines):
    desc = {}
    for id_, name, kind, presence in record.attributes():
        v = value(kind) if filled else None
        if v is not None:
            desc[name] = v
        present = '=' if (presence == 'plain' or v is not None) else 'absent ='
        lines.append(('%s %s %s %s' % (path, name, present, shown(record, name, kind, v))).rstrip(' '))
    for id_, element in record.includes:
        key = mm.group_key(element)
        count = 2 if filled else 1
        lines.append('%s %s count %d' % (path, key, count))
        desc[key] = [build(element, filled, '%s/%s[%d]' % (path, key, i), lines) for i in range(count)]
    for id_, base, name in record.typed:
        lines.append('%s %s count %d' % (path, name, len(record.types)))
        desc[name] = []
        for i, (type_id, element) in enumerate(record.types):
            sub = '%s/%s[%d]' % (path, name, i)
            lines.append('%s record %s' % (sub, element.name))
            child = build(element, filled, sub, lines)
            child['record'] = element.short()
            desc[name].append(child)
    return desc

for root in mm.ROOTS:
    for mode in ('filled', 'empty'):
        lines = []
        desc = build(root, mode == 'filled', root.name, lines)
        desc['record'] = root.name
        with open(os.path.join(out, '%s-%s.bin' % (root.name, mode)), 'wb') as f:
            f.write(mm.write_named(desc))
        with open(os.path.join(out, '%s-%s.txt' % (root.name, mode)), 'w', encoding='utf-8') as f:
            f.write(''.join(l + '\n' for l in lines))
)PY";

// Nine significant digits are enough to tell any two different finite floats apart, and Generator
// prints with the same "%.9g", so equal text means equal value. A value of 1.5 gives "1.5" on both
// sides, and negative zero keeps its sign as "-0".
std::string g(float value)
{
    // The longest output, such as "-1.17549435e-38", takes 15 characters and a terminator, so 32
    // bytes never truncate.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
    return buffer;
}

// Takes each wchar_t as one whole code point, so it relies on a 32-bit wchar_t; surrogate pairs
// are not joined. The Generator's wide strings end in U+00E9 and U+1F600, which exercise the
// two-byte and four-byte branches beside the ASCII one.
std::string utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wide : text)
    {
        const auto c = static_cast<char32_t>(wide);
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            // U+00E9 shifted right by 6 is 3, giving C3, and its low six bits are 0x29, giving A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            // U+1F600 becomes F0 9F 98 80: the top three bits are zero, then come six-bit groups
            // 0x1F, 0x18 and 0.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Text of every member of a record tree, one line each, through the records' member visits.
class Dumper
{
public:
    explicit Dumper(const char* root) : m_path(root) {}

    // The flag goes into the text as "=" or "absent =", so one string comparison checks name,
    // order, presence and value together. An absent member still prints what its getter holds,
    // which is how construction values are tested.
    template <class T> void attribute(const char* name, const T& value, bool present)
    {
        std::string line = m_path + " " + name + (present ? " = " : " absent = ") + show(value);
        // Generator strips trailing spaces from its lines too. An empty string therefore ends at
        // the "=" on both sides; trimming on one side only would make every such line differ.
        while (!line.empty() && line.back() == ' ')
        {
            line.pop_back();
        }
        m_lines.push_back(line);
    }

    // The count is written before the elements, so a wrong number of them shows up at the group
    // itself and not as a confusing mismatch further down. Each element is then walked depth first
    // by handing this same visitor to it.
    template <class Record> void include(const char* name, const std::vector<Record>& elements)
    {
        m_lines.push_back(m_path + " " + name + " count " + std::to_string(elements.size()));
        for (size_t index = 0; index != elements.size(); ++index)
        {
            beginElement(name, index);
            elements[index].visitMembers(*this);
            endElement();
        }
    }

    // Writes the count only. For the text to match Generator's, the visiting record must follow
    // it, for each element, with beginElement, record, the element's own members and endElement,
    // in that order.
    void beginTyped(const char* name, size_t count)
    {
        m_lines.push_back(m_path + " " + name + " count " + std::to_string(count));
    }
    // Keeps the whole enclosing path instead of cutting the suffix off later, so nesting depth and
    // name length do not matter. With "Meta_DataBlock" current, element 0 of "Resources" makes it
    // "Meta_DataBlock/Resources[0]".
    void beginElement(const char* name, size_t index)
    {
        m_stack.push_back(m_path);
        m_path += std::string("/") + name + "[" + std::to_string(index) + "]";
    }
    // Must pair with an earlier beginElement, because back() on an empty stack is undefined.
    void endElement()
    {
        m_path = m_stack.back();
        m_stack.pop_back();
    }
    // Appending a null pointer to a string is undefined, so a missing name becomes "<unknown>",
    // which then differs from the expected record name and fails the comparison.
    void record(const char* name) { m_lines.push_back(m_path + " record " + (name ? name : "<unknown>")); }

    const std::vector<std::string>& lines() const { return m_lines; }

private:
    // The member's own type selects the overload. A new attribute type needs one here and a
    // matching branch in both value and shown of Generator, with the same spelling of the value.
    static std::string show(bool value) { return value ? "true" : "false"; }
    static std::string show(uint32_t value) { return std::to_string(value); }
    static std::string show(float value) { return g(value); }
    static std::string show(const const_string& value) { return value.c_str(); }
    static std::string show(const std::wstring& value) { return utf8(value); }
    // The suffix separates a colour left at its construction value, expected as "1 1 1 1
    // identity", from one that was read. Filled colours have an alpha byte of 200, so they are
    // expected without it.
    static std::string show(const ColourValue& value)
    {
        return g(value.getR()) + " " + g(value.getG()) + " " + g(value.getB()) + " " + g(value.getA()) +
               (value.isIdentity() ? " identity" : "");
    }
    static std::string show(const gx::vec2f& v) { return g(v.x) + " " + g(v.y); }
    static std::string show(const gx::vec3f& v) { return g(v.x) + " " + g(v.y) + " " + g(v.z); }
    static std::string show(const gx::vec4f& v)
    {
        return g(v.x) + " " + g(v.y) + " " + g(v.z) + " " + g(v.w);
    }
    // The brackets keep an empty list visible as "[]"; without them the trimmed line would look
    // like that of an empty string.
    static std::string show(const std::vector<float>& values)
    {
        std::string out = "[";
        for (size_t index = 0; index != values.size(); ++index)
        {
            if (index)
            {
                out += ' ';
            }
            out += g(values[index]);
        }
        return out + "]";
    }
    // Prints the outer contour only, as "x,y" pairs. For n = 7 the Generator expects "7,8 9,10
    // -7,0.5", so a contour that repeated its first point at the end would fail here.
    static std::string show(const Polygon& polygon)
    {
        std::string out;
        for (const gx::vec2f& point : polygon.outer())
        {
            if (!out.empty())
            {
                out += ' ';
            }
            out += g(point.x);
            out += ',';
            out += g(point.y);
        }
        return out;
    }

    // Path of the record being visited, starting at the root's name; it prefixes every line.
    std::string m_path;
    // Paths of the enclosing records, innermost last; empty while the root's own attributes are
    // visited.
    std::vector<std::string> m_stack;
    std::vector<std::string> m_lines;
};

// The Python run is done once for the suite and its files are only read afterwards, so the tests
// can run in any order or singly.
class RoundTripTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir();
        s_dir->write("generate.py", Generator);
        // The first argument is put on sys.path so that the script can import make_metadata, and
        // the second receives the generated files. The quotes keep paths with spaces whole. A
        // Python exception gives a non-zero exit status and fails here, before any file is
        // compared.
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + s_dir->str() + "/generate.py' '" +
                             (sourceDir() / "tools").string() + "' '" + s_dir->str() + "'"),
                  0);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Root and name must denote the same record: the name selects the generated files and is also
    // the first word of every dumped line. A failed ASSERT returns from this function, so a
    // failure in the filled file leaves the empty one unchecked.
    template <class Root> void check(const char* name)
    {
        MetadataTestKernel kernel;
        // The generated files lie outside the kernel's own folder, so their directory is mounted
        // as a group of its own for the loader to find them by name.
        ASSERT_TRUE(kernel.files()->mountFileSystem(kernel.str("generated"), const_string::none(),
                                                    kernel.folder(s_dir->path()), kernel.str("dir"), false));
        // In the empty file each include group still has one element and the typed group one per
        // type, so the defaults of nested records are compared as well.
        for (const char* mode : {"filled", "empty"})
        {
            SCOPED_TRACE(std::string(name) + " " + mode);
            const std::string file = std::string(name) + "-" + mode;
            // A new object for each file; reusing one would let filled values pass for defaults,
            // or hide them.
            Root root;
            bool exists = false;
            ASSERT_TRUE(kernel.loader()->load(kernel.str("generated"), kernel.str((file + ".bin").c_str()),
                                              &root, exists))
                << kernel.logger().text();
            Dumper dumper(name);
            root.visitMembers(dumper);

            std::vector<std::string> expected;
            std::istringstream text(readFile(s_dir->path() / (file + ".txt")));
            for (std::string line; std::getline(text, line);)
            {
                expected.push_back(line);
            }
            // Guards against a missing or nearly empty expectation, which would leave almost
            // nothing to compare.
            ASSERT_GT(expected.size(), 1u);
            // The shared part is compared first and the lengths after it, so a missing member is
            // reported at the line where the texts part, not merely as two different sizes.
            const size_t common = std::min(expected.size(), dumper.lines().size());
            for (size_t index = 0; index != common; ++index)
            {
                // Stops at the first difference, since one extra or lost line shifts all that
                // follow. The index is raised by one to match the line number in the .txt file.
                ASSERT_EQ(dumper.lines()[index], expected[index]) << "line " << index + 1;
            }
            EXPECT_EQ(dumper.lines().size(), expected.size());
        }
    }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite, and null
    // outside that span.
    static TempDir* s_dir;
};

TempDir* RoundTripTest::s_dir = nullptr;
} // namespace

TEST_F(RoundTripTest, PackDescription)
{
    check<Quorbin::Meta_Pak>("Meta_Pak");
}

// The typed group gets one element for each entry of the tool's type table, in table order, so the
// "record" lines also check that every type id creates its own class.
TEST_F(RoundTripTest, ResourceFileWithEveryResourceRecord)
{
    check<Quorbin::Meta_DataBlock>("Meta_DataBlock");
}

TEST_F(RoundTripTest, KeyFramesPack)
{
    check<Quorbin::Meta_KeyFramesPack>("Meta_KeyFramesPack");
}

// The character and kerning Code attributes are the exception among integers: when absent they
// must read 4294967295, the largest uint32_t, where other absent integers read 0.
TEST_F(RoundTripTest, Font)
{
    check<Quorbin::Meta_Font>("Meta_Font");
}

TEST_F(RoundTripTest, Texts)
{
    check<Quorbin::Meta_Texts>("Meta_Texts");
}

// The accessors by name, on a few members of the filled resource file.
TEST_F(RoundTripTest, AccessorsFollowTheTables)
{
    MetadataTestKernel kernel;
    kernel.make("window.bin", R"({"record": "Meta_DataBlock", "Name": "W", "Resources": [
        {"record": "ResourceWindow", "Name": "frame", "LeftTopImage": "corner", "RightOffset": [4, 5]},
        {"record": "ResourceMovie", "Name": "m", "MovieCamera3D": [{"CameraFOV": 1}, {"CameraFOV": 2}],
         "MovieLayer3D": [{"Name": "deep", "Polygon": [[1, 1], [2, 2]], "PlayCount": 3}]},
        {"record": "ResourceFont", "Name": "f", "OutlineImageCodecType": "pngImage"}]})");
    Quorbin::Meta_DataBlock block;
    ASSERT_TRUE(kernel.load("window.bin", block));
    using Block = Quorbin::Meta_DataBlock;
    // Casting to a reference throws std::bad_cast if the element has another type, so a wrong
    // class ends the test here and no member is read through it. The indices rely on the resources
    // keeping their order in the JSON.
    const auto& window = dynamic_cast<const Block::Meta_ResourceWindow&>(*block.get_Resources()[0]);
    EXPECT_FALSE(window.has_BackgroundImage());
    EXPECT_EQ(window.get_LeftTopImage(), "corner");
    EXPECT_TRUE(window.get_TopImage().empty());
    EXPECT_EQ(window.get_RightOffset(), gx::vec2f(4, 5));
    // Only RightOffset was written, so this also shows that the two offsets do not share storage
    // or an id.
    EXPECT_EQ(window.get_LeftOffset(), gx::vec2f(0, 0));

    const auto& movie = dynamic_cast<const Block::Meta_ResourceMovie&>(*block.get_Resources()[1]);
    // The size is asserted before back() and the index below are used, as both are undefined on an
    // empty vector.
    ASSERT_EQ(movie.get_MovieCamera3D().size(), 2u);
    EXPECT_EQ(movie.get_MovieCamera3D().back().get_CameraFOV(), 2.f);
    EXPECT_TRUE(movie.get_MovieLayer2D().empty());
    ASSERT_EQ(movie.get_MovieLayer3D().size(), 1u);
    EXPECT_TRUE(movie.get_MovieLayer3D()[0].has_Polygon());
    EXPECT_EQ(movie.get_MovieLayer3D()[0].get_PlayCount(), 3u);
    EXPECT_FALSE(movie.get_MovieLayer3D()[0].has_Stretch());
    EXPECT_FALSE(movie.has_FrameDuration());

    const auto& font = dynamic_cast<const Block::Meta_ResourceFont&>(*block.get_Resources()[2]);
    EXPECT_TRUE(font.has_OutlineImageCodecType());
    EXPECT_FALSE(font.has_OutlineImagePath());
    EXPECT_FALSE(font.has_Color());
}
