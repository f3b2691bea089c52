/*
 * Checks how an Ini table parses text, how the getIniValue readers turn its strings into typed
 * values, and how writeIniSection and writeIniSetting produce lines the table reads back. Text
 * reaches the table from memory through parse, or from a file of the temporary folder through the
 * kernel's load. A new parse replaces what the table held, so one test can load several texts in
 * turn. Log lines gather in the kernel's logger during a test, which is why some steps clear it
 * before they look for a message. Output streams live in inner blocks, so that they are released
 * before the file is read back.
 */
#include "Kernel/Config/ConfigTestKernel.h"
#include "Kernel/Config/Ini.h"
#include "Kernel/Config/IniUtil.h"
#include "Kernel/Text/UnicodeServiceInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Gives each test its own mounted folder, logger and empty table, so no entry or log line carries
// over from one test to the next.
class IniTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the framework skip the test body, so no test goes on without its
    // folder.
    void SetUp() override { ASSERT_TRUE(kernel.mounted()); }

    // The size is passed explicitly, so a zero byte inside the text reaches the table instead of
    // cutting the text short here.
    bool parse(const std::string& text) { return ini.loadText(text.data(), text.size()); }

    std::string value(const char* section, const char* key) const
    {
        // With a repeated key this gives the first value: [Game] Path below is "game.ini" although
        // "again" follows later.
        const char* found = ini.getValue(section, key);
        return found != nullptr ? std::string(found) : std::string("<none>");
    }

    // Declared before the table, because the table's initializer takes the provider from it;
    // members are destroyed in reverse order, so the kernel also outlives the table.
    ConfigTestKernel kernel;
    // Starts empty and is reused by the successive parses of a test.
    Ini ini{kernel.provider()};
};

// One line of a [S] section and the key and value it gives.
struct LineCase
{
    // Written without section header or line break; the test adds both.
    const char* line;
    // The key expected after blanks and tabs around it are cut; blanks inside it stay.
    const char* key;
    // The value expected after the trimming, the removal of quotes and the cutting of a comment.
    const char* value;
};

// Joins the fixture with the parameter interface, so each LineCase runs as a separate test with a
// fresh table.
class IniLineTest : public IniTest, public ::testing::WithParamInterface<LineCase>
{
};
} // namespace

// Puts the line under a [S] header, since a key line outside a section fails the load, then reads
// the single entry back by index rather than by key, so the parsed key itself can be compared.
TEST_P(IniLineTest, KeyLineGivesKeyAndValue)
{
    const LineCase& c = GetParam();
    ASSERT_TRUE(parse(std::string("[S]\n") + c.line + "\n")) << c.line;
    // Exactly one entry: a line split in two or dropped would show here before the texts are
    // compared.
    ASSERT_EQ(ini.getEntryCount(), 1u) << c.line;
    const char* key = nullptr;
    const char* text = nullptr;
    ASSERT_TRUE(ini.getSectionEntry("S", 0, &key, &text));
    EXPECT_STREQ(key, c.key) << c.line;
    EXPECT_STREQ(text, c.value) << c.line;
}

// The cases fix these rules. The first '=' splits the line, so "a = b = c" gives "a" and "b = c".
// An unquoted ';' or '#' ends the value, even without a blank before it: "abc#def" gives "abc".
// Quotes protect both signs and leading blanks, and text after the closing quote is dropped. A
// missing closing quote still loses the opening one, but empty quotes and a lone quote stay as
// written. A line starting with '#' is a key line, not a comment.
INSTANTIATE_TEST_SUITE_P(
    Syntax, IniLineTest,
    ::testing::Values(LineCase{"Name = value", "Name", "value"}, LineCase{"Name=value", "Name", "value"},
                      LineCase{"  \tName \t=\t  value with blanks \t ", "Name", "value with blanks"},
                      LineCase{"Name = \"quoted ; not # a comment\" ; comment", "Name",
                               "quoted ; not # a comment"},
                      LineCase{"Name = quoted ; not # a comment", "Name", "quoted"},
                      LineCase{"Name = 'single \"inner\"' tail", "Name", "single \"inner\""},
                      LineCase{"Name = \"  leading blanks kept\"", "Name", "  leading blanks kept"},
                      LineCase{"Name = \"no closing quote", "Name", "no closing quote"},
                      LineCase{"Name = abc#def", "Name", "abc"}, LineCase{"Name = \"\"", "Name", "\"\""},
                      LineCase{"Name = ''", "Name", "''"}, LineCase{"Name = \"", "Name", "\""},
                      LineCase{"Name =", "Name", ""}, LineCase{"Name = ; only a comment", "Name", ""},
                      LineCase{"Name = # only a comment", "Name", ""}, LineCase{"OnlyKey", "OnlyKey", ""},
                      LineCase{"Key with blanks = 1", "Key with blanks", "1"},
                      LineCase{"a = b = c", "a", "b = c"}, LineCase{"#Hash = 1", "#Hash", "1"},
                      LineCase{"[Open = 1", "[Open", "1"},
                      LineCase{"Path = C:\\Games\\x", "Path", "C:\\Games\\x"}));

// Mixes both kinds of line break, blank lines, indented comments and a last line without a break,
// then looks at the result by key, by occurrence and by index.
TEST_F(IniTest, SectionsCommentsAndLineBreaks)
{
    const std::string text = "; leading comment\r\n"
                             "\r\n\r\n"
                             "[Game]\r\n"
                             "   ; indented comment\n"
                             "Path = game.ini\n"
                             "[ Spaced ]\n"
                             "Key = spaced\n"
                             "[game]\n"
                             "Path = lower\n"
                             "[Game]\n"
                             "Second = 2\n"
                             "Path = again";
    ASSERT_TRUE(parse(text));
    // Three entries in [Game], one in [ Spaced ] and one in [game]; comments, blank lines and
    // headers add none.
    EXPECT_EQ(ini.getEntryCount(), 5u);

    // Names are compared with their case and blanks; a repeated header continues its section.
    EXPECT_EQ(value("Game", "Path"), "game.ini");
    EXPECT_EQ(value("game", "Path"), "lower");
    EXPECT_EQ(value("GAME", "Path"), "<none>");
    EXPECT_EQ(value("Game", "path"), "<none>");
    EXPECT_EQ(value(" Spaced ", "Key"), "spaced");
    EXPECT_EQ(value("Spaced", "Key"), "<none>");
    // Path, Second and Path again: the count covers both parts of the section, although other
    // sections stand between them.
    EXPECT_EQ(ini.countSectionEntries("Game"), 3u);
    EXPECT_EQ(ini.countValues("Game", "Path"), 2u);
    EXPECT_STREQ(ini.getValueAt("Game", "Path", 0), "game.ini");
    EXPECT_STREQ(ini.getValueAt("Game", "Path", 1), "again");
    // The occurrence index starts at 0, so with two values index 2 is past the end and gives null.
    EXPECT_EQ(ini.getValueAt("Game", "Path", 2), nullptr);

    const char* key = nullptr;
    const char* text2 = nullptr;
    // The index counts within the section, across its parts: "game.ini" is 0, Second is 1 and
    // "again" is 2, with the entries of the sections between them passed over.
    ASSERT_TRUE(ini.getSectionEntry("Game", 1, &key, &text2));
    EXPECT_STREQ(key, "Second");
    EXPECT_STREQ(text2, "2");
    // An index equal to the count, and a section that does not exist, both return false.
    EXPECT_FALSE(ini.getSectionEntry("Game", 3, &key, &text2));
    EXPECT_FALSE(ini.getSectionEntry("None", 0, &key, &text2));
}

// A malformed line stops the load with false, but the entries read before it stay in the table and
// the lines after it are not read.
TEST_F(IniTest, MalformedTextsFailTheLoad)
{
    struct Case
    {
        const char* text;
        // In the third case A is stored, "= value" stops the load and B is never reached, which
        // leaves 1.
        uint32_t entriesKept;
    };
    const Case cases[] = {
        {"Key = 1\n[S]\nA = 1\n", 0},        // a key line before the first section
        {"\xEF\xBB\xBF[S]\nA = 1\n", 0},     // a byte-order mark makes the header a key line
        {"[S]\nA = 1\n= value\nB = 2\n", 1}, // a line that starts with '='
        {"[Open\nA = 1\n", 0},               // '[' without ']' is a key line before any section
        {"[S]\nA = 1\n[]\nB = 2\n", 1},      // an empty section name
        {"[S]\nA = 1\n   =\n", 1},
    };
    for (const Case& c : cases)
    {
        // A new table for each case, so the count comes from this text alone.
        Ini table(kernel.provider());
        EXPECT_FALSE(table.loadText(c.text, std::strlen(c.text))) << c.text;
        EXPECT_EQ(table.getEntryCount(), c.entriesKept) << c.text;
    }
    // Malformed lines are not logged by the table: the callers name the file.
    EXPECT_FALSE(kernel.logger().contains("Ini::load"));
}

// A load drops the old entries and also forgets the current section. If [First] were still open,
// "B = 2" would be accepted as one of its keys instead of failing as a key line before any
// section.
TEST_F(IniTest, ReloadStartsOutsideAnySection)
{
    ASSERT_TRUE(parse("[First]\nA = 1\n"));
    EXPECT_FALSE(parse("B = 2\n"));
    // The failed load has already removed the entry of the first text; the old content is not
    // restored.
    EXPECT_EQ(ini.getEntryCount(), 0u);
    ASSERT_TRUE(parse("[Second]\nB = 2\n"));
    EXPECT_EQ(value("Second", "B"), "2");
    EXPECT_EQ(value("First", "A"), "<none>");
}

// A zero byte ends the text early but is no error: the load succeeds with what came before it.
TEST_F(IniTest, ZeroByteEndsTheText)
{
    // The length is given because the constructor would otherwise stop at the zero: 4 for the
    // header line, 5 for "A = 1", 1 for the zero, 1 for the line break and 6 for "B = 2" with its
    // break make 17.
    const std::string text("[S]\nA = 1\0\nB = 2\n", 17);
    ASSERT_TRUE(parse(text));
    EXPECT_EQ(ini.getEntryCount(), 1u);
    EXPECT_EQ(value("S", "B"), "<none>");
}

// The size limit of a file is exclusive: 16383 bytes load, while 16384 bytes are refused before an
// entry is stored.
TEST_F(IniTest, FileSizeLimit)
{
    // A section, one key, then comment lines up to the size.
    auto makeText = [](size_t size)
    {
        std::string text = "[S]\nA = 1\n";
        // Each round adds exactly 100 bytes and runs only while more than 100 are missing, so 1 to
        // 100 bytes remain and the subtraction below cannot wrap. For 16383 the first 10 bytes and
        // 163 rounds leave 73.
        while (size - text.size() > 100)
        {
            text += ';';
            text.append(98, 'x');
            text += '\n';
        }
        // One byte is set aside for the ';' that opens the last comment: of the 73 remaining
        // bytes, 72 are filler.
        const size_t last = size - text.size() - 1;
        text += ';';
        text.append(last, 'x');
        return text;
    };
    kernel.write("max.ini", makeText(16383));
    kernel.write("over.ini", makeText(16384));
    // Confirms the sizes on disk first, so that a fault in makeText is not taken for one in the
    // limit.
    ASSERT_EQ(kernel.read("max.ini").size(), 16383u);
    ASSERT_EQ(kernel.read("over.ini").size(), 16384u);

    EXPECT_TRUE(kernel.load(ini, "max.ini"));
    EXPECT_EQ(value("S", "A"), "1");

    Ini over(kernel.provider());
    EXPECT_FALSE(kernel.load(over, "over.ini"));
    EXPECT_EQ(over.getEntryCount(), 0u);
    EXPECT_TRUE(kernel.logger().contains("Ini::load ini size 16384 max 16384"));
}

// Each limit is tried at its last accepted size and one step beyond it. The numbers in the log
// lines are part of what is checked.
TEST_F(IniTest, EntryKeyValueAndSectionLimitsFailWithALogLine)
{
    auto entries = [](uint32_t count)
    {
        std::string text = "[S]\n";
        for (uint32_t i = 0; i != count; ++i)
        {
            text += 'K';
            text += std::to_string(i);
            text += '=';
            text += std::to_string(i);
            text += '\n';
        }
        return text;
    };
    // The keys run from K0 to K255, so the 256 entries fill the table exactly.
    ASSERT_TRUE(parse(entries(256)));
    EXPECT_EQ(ini.getEntryCount(), 256u);
    EXPECT_EQ(value("S", "K255"), "255");

    EXPECT_FALSE(parse(entries(257)));
    EXPECT_TRUE(kernel.logger().contains("Ini::load section S key K256 entries max 256"));
    // K256 is refused, and the 256 entries before it stay, as with a malformed line.
    EXPECT_EQ(ini.getEntryCount(), 256u);

    ASSERT_TRUE(parse("[S]\n" + std::string(63, 'k') + " = v\n"));
    // Removes the earlier messages, so the key size line found next comes from the 64-character
    // key.
    kernel.logger().clear();
    EXPECT_FALSE(parse("[S]\n" + std::string(64, 'k') + " = v\n"));
    EXPECT_TRUE(kernel.logger().contains("key size 64 max 63"));

    ASSERT_TRUE(parse("[S]\nK = " + std::string(255, 'v') + "\n"));
    EXPECT_EQ(value("S", "K").size(), 255u);
    // The quotes are not counted: 258 characters stand after the '=', yet the size logged is 256.
    EXPECT_FALSE(parse("[S]\nK = \"" + std::string(256, 'v') + "\"\n"));
    EXPECT_TRUE(kernel.logger().contains("Ini::load section S key K value size 256 max 255"));

    ASSERT_TRUE(parse("[" + std::string(255, 's') + "]\nK = 1\n"));
    EXPECT_FALSE(parse("[" + std::string(256, 's') + "]\nK = 1\n"));
    EXPECT_TRUE(kernel.logger().contains("Ini::load section name size 256 max 255"));
}

// Reads one text through the readers for wide, narrow and const_string text, resolution, bool and
// uint32_t. A missing key returns false and leaves the target as it was, which is why the targets
// start with recognizable values.
TEST_F(IniTest, ScalarReaders)
{
    // The literal is split after \x9F because a hexadecimal escape takes in each hexadecimal digit
    // that follows, and the 'e' is one.
    ASSERT_TRUE(parse("[T]\n"
                      "Wide = Gr\xC3\xBC\xC3\x9F"
                      "e \xE2\x82\xAC\n"
                      "EmptyWide =\n"
                      "BadUtf8 = \xFF\xFE\n"
                      "Name = plain text\n"
                      "Size = 1024 768\n"
                      "SizeX = 1024x768\n"
                      "Negative = -5 10\n"
                      "One = 1\n"
                      "Zero = 0\n"
                      "Seven = 7 apples\n"
                      "Word = true\n"
                      "Bits = 32\n"
                      "MinusOne = -1\n"
                      "Huge = 4294967296\n"));

    std::wstring wide = L"old";
    EXPECT_TRUE(getIniValue(ini, "T", "Wide", wide, kernel.provider()));
    EXPECT_EQ(wide, L"Gr\u00FC\u00DFe \u20AC");
    // A key with an empty value counts as found: the reader returns true and overwrites "old" with
    // an empty string.
    EXPECT_TRUE(getIniValue(ini, "T", "EmptyWide", wide, kernel.provider()));
    EXPECT_EQ(wide, L"");
    wide = L"old";
    EXPECT_FALSE(getIniValue(ini, "T", "Missing", wide, kernel.provider()));
    EXPECT_EQ(wide, L"old");
    EXPECT_FALSE(getIniValue(ini, "T", "BadUtf8", wide, kernel.provider()));

    std::string narrow = "old";
    // This reader takes no provider, and the list test shows that it does no conversion for narrow
    // lists either: bytes that are not UTF-8 pass through there.
    EXPECT_TRUE(getIniValue(ini, "T", "Name", narrow));
    EXPECT_EQ(narrow, "plain text");
    EXPECT_FALSE(getIniValue(ini, "T", "Missing", narrow));
    EXPECT_EQ(narrow, "plain text");

    const_string name;
    EXPECT_TRUE(getIniValue(ini, "T", "Name", name, kernel.provider()));
    EXPECT_EQ(name, "plain text");
    EXPECT_FALSE(getIniValue(ini, "T", "Missing", name, kernel.provider()));
    EXPECT_EQ(name, "plain text");

    // Starts at a value that differs from the one in the text, so the read is seen to change it.
    Resolution size(1, 2);
    EXPECT_TRUE(getIniValue(ini, "T", "Size", size, kernel.provider()));
    EXPECT_EQ(size, Resolution(1024, 768));
    EXPECT_FALSE(getIniValue(ini, "T", "SizeX", size, kernel.provider()));
    EXPECT_TRUE(
        kernel.logger().contains("getIniValue section T key SizeX value 1024x768 invalid parse resolution"));
    EXPECT_FALSE(getIniValue(ini, "T", "Negative", size, kernel.provider()));
    EXPECT_TRUE(kernel.logger().contains("key Negative value -5 10 invalid parse resolution"));
    // Neither the "1024x768" form nor the negative width has touched the size read before.
    EXPECT_EQ(size, Resolution(1024, 768));
    // Without this the messages of the two refused values would still be found, and the check that
    // a missing key logs no parse error would fail.
    kernel.logger().clear();
    EXPECT_FALSE(getIniValue(ini, "T", "Missing", size, kernel.provider()));
    EXPECT_FALSE(kernel.logger().contains("invalid parse"));

    bool flag = true;
    EXPECT_TRUE(getIniValue(ini, "T", "Zero", flag));
    EXPECT_FALSE(flag);
    // The leading number decides and the text after it is ignored: 7 is not zero, so the flag
    // becomes true.
    EXPECT_TRUE(getIniValue(ini, "T", "Seven", flag));
    EXPECT_TRUE(flag);
    // The word is tried with the flag at false and then at true, because a single try could not
    // tell "unchanged" from "set to that value".
    flag = false;
    EXPECT_FALSE(getIniValue(ini, "T", "Word", flag));
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_FALSE(getIniValue(ini, "T", "Word", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(getIniValue(ini, "T", "Missing", flag));
    EXPECT_TRUE(flag);

    uint32_t bits = 7;
    EXPECT_TRUE(getIniValue(ini, "T", "Bits", bits));
    EXPECT_EQ(bits, 32u);
    // A negative number is refused rather than wrapped to a large unsigned one.
    EXPECT_FALSE(getIniValue(ini, "T", "MinusOne", bits));
    // 4294967296 is one more than a uint32_t can hold; it is refused, not cut to 0.
    EXPECT_FALSE(getIniValue(ini, "T", "Huge", bits));
    EXPECT_FALSE(getIniValue(ini, "T", "Word", bits));
    EXPECT_FALSE(getIniValue(ini, "T", "Missing", bits));
    EXPECT_EQ(bits, 32u);
}

// The list readers collect the repeated values of a key in file order, and the map reader collects
// a whole section. Unlike the scalar readers, they treat a missing key or section as an empty list
// and return true.
TEST_F(IniTest, ListReaders)
{
    ASSERT_TRUE(parse("[Game]\n"
                      "AspectRatioViewport = 4 3 0 0 1024 768\n"
                      "AspectRatioViewport = 16.0 9.0 0.5 -1.25 1366 768\n"
                      "AspectRatioViewport = 16 10 0 0 1280\n"
                      "AspectRatioViewport = 5 4 0 0 1280 1024\n"
                      "[Plugins]\n"
                      "Name = first\n"
                      "Other = skipped\n"
                      "Name = zw\xC3\xB6lf\n"
                      "Name = \xFF\n"
                      "[Params]\n"
                      "Mode = easy\n"
                      "Title = \"Caf\xC3\xA9 ; Bar\"\n"
                      "Mode = hard\n"));

    TVectorAspectRatioViewports viewports;
    // The third value has five numbers instead of six, which ends the reading with false. The two
    // viewports before it stay, and the valid fourth one is not reached.
    EXPECT_FALSE(getIniValue(ini, "Game", "AspectRatioViewport", viewports, kernel.provider()));
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_FLOAT_EQ(viewports[0].width, 4.f);
    EXPECT_FLOAT_EQ(viewports[0].height, 3.f);
    EXPECT_FLOAT_EQ(viewports[0].viewport.end.x, 1024.f);
    EXPECT_FLOAT_EQ(viewports[1].width, 16.f);
    EXPECT_FLOAT_EQ(viewports[1].viewport.begin.x, 0.5f);
    EXPECT_FLOAT_EQ(viewports[1].viewport.begin.y, -1.25f);
    EXPECT_FLOAT_EQ(viewports[1].viewport.end.x, 1366.f);
    EXPECT_FLOAT_EQ(viewports[1].viewport.end.y, 768.f);
    EXPECT_TRUE(kernel.logger().contains(
        "getIniValue section Game key AspectRatioViewport value 16 10 0 0 1280 invalid parse aspect ration"));

    TVectorAspectRatioViewports none;
    EXPECT_TRUE(getIniValue(ini, "Game", "Missing", none, kernel.provider()));
    EXPECT_TRUE(none.empty());

    // The reader appends: "kept" stays in front of the values found. The lone \xFF byte is copied
    // as it is, since narrow strings are not converted.
    TVectorString names{"kept"};
    EXPECT_TRUE(getIniValue(ini, "Plugins", "Name", names));
    EXPECT_EQ(names, (TVectorString{"kept", "first", "zw\xC3\xB6lf", "\xFF"}));
    TVectorString noNames;
    EXPECT_TRUE(getIniValue(ini, "Plugins", "Missing", noNames));
    EXPECT_TRUE(noNames.empty());

    // A value that does not convert is appended empty; the reading goes on.
    TVectorWString wideNames;
    EXPECT_TRUE(getIniValue(ini, "Plugins", "Name", wideNames, kernel.provider()));
    EXPECT_EQ(wideNames, (TVectorWString{L"first", L"zw\u00F6lf", L""}));

    TMapParams params;
    // The first value of a repeated key wins: Mode stays "easy", and the section's three lines
    // give two parameters.
    EXPECT_TRUE(getIniValue(ini, "Params", params, kernel.provider()));
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[kernel.str("Mode")], L"easy");
    EXPECT_EQ(params[kernel.str("Title")], L"Caf\u00E9 ; Bar");

    // An unconvertible parameter value ends the reading; the pairs before it stay.
    TMapParams broken;
    // "first" and "skipped" are stored, the second Name is a repeat that adds no pair, and the
    // \xFF value then fails, which leaves two.
    EXPECT_FALSE(getIniValue(ini, "Plugins", broken, kernel.provider()));
    EXPECT_EQ(broken.size(), 2u);

    TMapParams empty;
    EXPECT_TRUE(getIniValue(ini, "Missing", empty, kernel.provider()));
    EXPECT_TRUE(empty.empty());
}

// Writes values that are awkward for the syntax, loads the file and compares. The writer must add
// quotes wherever the reader would otherwise trim, cut or unquote the value.
TEST_F(IniTest, WrittenSettingsReadBackUnchanged)
{
    // The position in this list gives the key, Key0 to Key13. A value such as the one starting
    // with a double quote needs quotes of the other kind, or the reader would take its first
    // character as an opening quote.
    const std::wstring values[] = {
        L"plain",
        L"",
        L"semi;colon",
        L"hash # sign",
        L"  leading blanks",
        L"\tleading tab",
        L"\"starts with a quote",
        L"'single at start",
        L"it's",
        L"say \"hi\"",
        L"mixed \"double\" and 'single'",
        L"; \"both\" needs single? no: it's double",
        L"\u00DCml\u00E4ut \u20AC",
        L"C:\\path\\to [x] = y",
    };

    {
        // The block ends the stream's life before the file is loaded below.
        OutputStreamInterfacePtr stream = kernel.create("settings.ini");
        ASSERT_NE(stream, nullptr);
        const char header[] = "[SETTINGS]";
        // The size leaves out the terminating zero of the array, which would otherwise be counted
        // as part of the header.
        ASSERT_TRUE(writeIniSection(kernel.provider(), stream, header, sizeof(header) - 1));
        int index = 0;
        for (const std::wstring& text : values)
        {
            // The number advances for the refused value too, so the second loop finds each value
            // under the same key.
            const std::string key = "Key" + std::to_string(index++);
            const bool written = writeIniSetting(kernel.provider(), stream, key.c_str(), text);
            // The one value with both quote kinds that also needs quoting is refused.
            if (text.find(L';') == 0)
            {
                EXPECT_FALSE(written);
            }
            else
            {
                EXPECT_TRUE(written) << key;
            }
        }
    }

    ASSERT_TRUE(kernel.load(ini, "settings.ini")) << kernel.read("settings.ini");
    int index = 0;
    for (const std::wstring& text : values)
    {
        const std::string key = "Key" + std::to_string(index++);
        // A marker that is in none of the values, so the empty one is seen to be really read.
        std::wstring read = L"<unset>";
        if (text.find(L';') == 0)
        {
            // The refused value has left no line behind, so its key is missing from the loaded
            // table.
            EXPECT_FALSE(getIniValue(ini, "SETTINGS", key.c_str(), read, kernel.provider()));
            continue;
        }
        EXPECT_TRUE(getIniValue(ini, "SETTINGS", key.c_str(), read, kernel.provider())) << key;
        EXPECT_EQ(read, text) << key << "\n" << kernel.read("settings.ini");
    }
    // Quotes are added where they are needed: "plain" has none and "semi;colon" gets double ones.
    // The value with both kinds of quote stays bare, because it contains no comment sign and
    // starts with a letter.
    EXPECT_TRUE(kernel.read("settings.ini").find("Key0 = plain\n") != std::string::npos);
    EXPECT_TRUE(kernel.read("settings.ini").find("Key2 = \"semi;colon\"\n") != std::string::npos);
    EXPECT_TRUE(kernel.read("settings.ini").find("Key10 = mixed \"double\" and 'single'\n") !=
                std::string::npos);
}

// A refused setting must leave no partial line, so the file is compared in full after each case
// and the reason is looked up in the log.
TEST_F(IniTest, RefusedSettingsLeaveTheFileUnchanged)
{
    struct Case
    {
        std::wstring value;
        const char* logged;
    };
    // A line break would end the setting, and the rest would be read as a line of its own. The
    // size limit counts UTF-8 bytes, not characters: 100 euro signs of 3 bytes each give the same
    // 300 as 300 letters.
    const Case cases[] = {
        {L"first\nInjected = 1", "writeIniSetting key Login value with a line break"},
        {L"first\rsecond", "writeIniSetting key Login value with a line break"},
        {std::wstring(L"zero\0inside", 11), "writeIniSetting key Login value with a zero character"},
        {std::wstring(300, L'x'), "writeIniSetting key Login value size 300 max 255"},
        {std::wstring(100, L'\u20AC'), "writeIniSetting key Login value size 300 max 255"},
        {L"#\"double\" and 'single'", "writeIniSetting key Login value with both quotes"},
    };
    for (const Case& c : cases)
    {
        // Several cases expect the same message, so one left by an earlier case would hide a
        // missing one.
        kernel.logger().clear();
        {
            OutputStreamInterfacePtr stream = kernel.create("account.ini");
            ASSERT_NE(stream, nullptr);
            // 9 is the length of "[ACCOUNT]" without its terminating zero; the line break after it
            // comes from the writer.
            ASSERT_TRUE(writeIniSection(kernel.provider(), stream, "[ACCOUNT]", 9));
            EXPECT_FALSE(writeIniSetting(kernel.provider(), stream, "Login", c.value));
        }
        EXPECT_EQ(kernel.read("account.ini"), "[ACCOUNT]\n");
        EXPECT_TRUE(kernel.logger().contains(c.logged)) << c.logged << "\n" << kernel.logger().text();
    }

    // The longest value a table takes is written and read back.
    {
        OutputStreamInterfacePtr stream = kernel.create("account.ini");
        ASSERT_TRUE(writeIniSection(kernel.provider(), stream, "[ACCOUNT]", 9));
        EXPECT_TRUE(writeIniSetting(kernel.provider(), stream, "Login", std::wstring(255, L'x')));
    }
    ASSERT_TRUE(kernel.load(ini, "account.ini"));
    // 255 bytes is the limit of both the writer and the table, so what the writer accepts at its
    // limit still loads.
    EXPECT_EQ(value("ACCOUNT", "Login"), std::string(255, 'x'));
}

namespace
{
// The unicode system replaces what it cannot encode, so its conversions do not fail; this one does.
class FailingUnicodeService final : public ServiceBase<UnicodeServiceInterface>
{
public:
    // Returns false without touching the output buffer or the size.
    bool unicodeToUtf8(const wchar_t*, size_t, char*, size_t, size_t*) override { return false; }
    bool utf8ToUnicode(const char*, size_t, wchar_t*, size_t, size_t*) override { return false; }
};
} // namespace

// The conversion has to succeed before the first byte of the line is written; otherwise the key
// would be left in the file without its value.
TEST_F(IniTest, FailedConversionWritesNothing)
{
    // A second kernel supplies the provider and the logger for the writers, while the file itself
    // belongs to the fixture's kernel. The failure is therefore looked up in this kernel's log.
    TestKernel failing;
    FailingUnicodeService unicode;
    {
        OutputStreamInterfacePtr stream = kernel.create("account.ini");
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(writeIniSection(failing.provider(), stream, "[ACCOUNT]", 9));
        // Registered after the file is opened: the file service's own look-up of the key is done.
        ASSERT_TRUE(failing.provider()->registerService("UnicodeService", &unicode));
        EXPECT_FALSE(writeIniSetting(failing.provider(), stream, "Login", L"player"));
        // The service is a local object registered by its address, so it is taken out before it
        // goes out of scope.
        failing.provider()->unregisterService("UnicodeService");
    }
    EXPECT_EQ(kernel.read("account.ini"), "[ACCOUNT]\n");
    EXPECT_TRUE(failing.logger().contains("writeIniSetting key Login invalid convert value"));
}
