// XML text files read into the text service: the root, the entries and their attributes, offsets that do
// not read, encodings, broken files and streams that deliver fewer bytes than their size.

#include "Kernel/Core/Factory.h"
#include "Kernel/Core/FactoryPool.h"
#include "Resources/TextServiceInterface.h"
#include "Metadata/MetadataTestKernel.h"
#include "Resources/ResourcePak.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// What one key must hold after a load. An attribute missing from the XML is expected as an empty
// string or as 0, so a row spells out all five values.
struct Expected
{
    const char* key;
    const char* text;
    const char* font;
    float charOffset;
    float lineOffset;
};

// Gives each test an empty text service and a ResourcePak whose loadText_ is called directly. No
// pack is mounted or described here: the files lie in the kernel's group "pack", and results are
// read from the text service and the log.
class TextFileTest : public ::testing::Test
{
protected:
    TextFileTest()
    {
        createTextManager(&texts);
        kernel.provider()->registerService("TextService", texts);
    }
    // Unregistered before it is destroyed, so the provider does not keep a pointer to a dead
    // service.
    ~TextFileTest() override
    {
        kernel.provider()->unregisterService("TextService");
        destroyTextManager(texts);
    }

    // A fresh, empty text service under "TextService".
    void resetTexts()
    {
        // The old service leaves the provider before it is destroyed. The member then points to
        // the new one, so a pointer to the service saved before this call must not be used
        // afterwards.
        kernel.provider()->unregisterService("TextService");
        destroyTextManager(texts);
        createTextManager(&texts);
        kernel.provider()->registerService("TextService", texts);
    }

    // Reads `path` of the temporary folder (the group "pack") with a clean log.
    bool load(const std::string& path)
    {
        // Clearing first means that the log afterwards describes this one file, which lets tests
        // count its lines exactly.
        kernel.logger().clear();
        return pak.loadText_(kernel.str("pack"), kernel.str(path.c_str()));
    }

    bool loadText(const std::string& xml)
    {
        // The file name is the same each time, which is why the expected log lines can name
        // pack:texts.xml.
        kernel.dir().write("texts.xml", xml);
        return load("texts.xml");
    }

    // A failing ASSERT returns from this helper alone, not from the test that called it, so the
    // test goes on with its next checks. ASSERT also requires the helper to return void.
    void expectEntries(const std::vector<Expected>& expected)
    {
        for (const Expected& e : expected)
        {
            const TextEntry* entry = nullptr;
            // Has to be an ASSERT: without the key, entry could still be null when the next lines
            // read through it.
            ASSERT_TRUE(texts->existText(kernel.str(e.key), &entry)) << "key " << e.key;
            EXPECT_EQ(entry->text, e.text) << e.key;
            EXPECT_EQ(entry->font, e.font) << e.key;
            // Compared exactly; the tables use values such as 1.25 and 0.5 that a float holds
            // without rounding.
            EXPECT_EQ(entry->charOffset, e.charOffset) << e.key;
            EXPECT_EQ(entry->lineOffset, e.lineOffset) << e.key;
        }
    }

    // Has to stay above pak, because members are built in declaration order and pak's initializer
    // takes its provider and strings from the kernel.
    MetadataTestKernel kernel;
    TextServiceInterface* texts = nullptr;
    // The location and base folder are left empty because load is not called on this pack. For
    // loadText_ the group and the path come in as arguments.
    ResourcePak pak{kernel.provider(),    kernel.str("pack"),    kernel.str("dir"),    const_string::none(),
                    const_string::none(), kernel.str("pak.bin"), const_string::none(), true,
                    const_string::none()};
};

// A stream over a real file that delivers only its first `limit` bytes while still telling the file's
// full size, as a file cut short under a reader does.
class ShortStream final : public InputStreamInterface
{
public:
    // Holds a reference to the real stream for as long as this one lives; it must be set before
    // the first call, since the methods use it unchecked.
    InputStreamInterfacePtr inner;
    // Counted from the start of the file. It begins at 0, which delivers nothing, until
    // openInputFile sets it.
    size_t limit = 0;

    size_t read(void* buffer, size_t count) override
    {
        // The room is what is left before the limit. With a limit of 43 and the position at 40, a
        // request for 10 bytes reads 3, and the next one reads 0. The comparison comes first
        // because size_t is unsigned: past the limit, the subtraction would wrap to a huge number.
        const size_t room = limit > inner->tell() ? limit - inner->tell() : 0;
        return inner->read(buffer, count < room ? count : room);
    }
    // Not held to the limit: a seek beyond it works, and reads from there give 0 bytes.
    bool seek(size_t position) override { return inner->seek(position); }
    size_t tell() const override { return inner->tell(); }
    // Tells the full size on purpose; the gap between this and the bytes read is what the text
    // service has to notice.
    size_t size() const override { return inner->size(); }
    bool time(uint64_t& out) const override { return inner->time(out); }
};

// The real file service with every input stream cut short: registered in its place as "FileService".
class ShortReadFiles final : public ServiceBase<FileServiceInterface>
{
public:
    // Borrows the real service, which must outlive this object. The limit applies to each stream
    // opened through it.
    ShortReadFiles(FileServiceInterface* real, size_t limit) : m_real(real), m_limit(limit) {}

    // Reports success without calling the real service, unlike the other methods of this class.
    bool initialize() override { return true; }
    bool mountFileSystem(const const_string& name, const const_string& folder, const const_string& path,
                         const const_string& type, bool create) override
    {
        return m_real->mountFileSystem(name, folder, path, type, create);
    }
    void unmountFileSystem(const const_string& name) override { m_real->unmountFileSystem(name); }
    bool hasFileGroup(const const_string& name) const override { return m_real->hasFileGroup(name); }
    FileGroupInterface* getFileGroup(const const_string& name) const override
    {
        return m_real->getFileGroup(name);
    }
    bool existFile(const const_string& group, const const_string& path,
                   FileGroupInterface** out) const override
    {
        return m_real->existFile(group, path, out);
    }
    // The one method that changes the outcome: the real stream is opened and wrapped, so the
    // reader meets the limit without knowing of it.
    InputStreamInterfacePtr openInputFile(const const_string& group, const const_string& path) override
    {
        InputStreamInterfacePtr inner = m_real->openInputFile(group, path);
        // A file that does not open stays a null stream, so a missing file still looks missing and
        // is not taken for a short one.
        if (inner == nullptr)
        {
            return nullptr;
        }
        // The cast holds because this factory creates ShortStream objects. They are made without
        // arguments, so the stream and the limit are filled in afterwards, before anyone reads.
        ShortStream* stream = static_cast<ShortStream*>(m_streams.createObject());
        stream->inner = inner;
        stream->limit = m_limit;
        return InputStreamInterfacePtr(stream);
    }
    OutputStreamInterfacePtr openOutputFile(const const_string& group, const const_string& path) override
    {
        return m_real->openOutputFile(group, path);
    }
    // Mapped files are passed through uncut; the limit concerns streams from openInputFile.
    MappedFileInputStreamInterfacePtr openMappedInputStream(const const_string& folder,
                                                            const const_string& path) override
    {
        return m_real->openMappedInputStream(folder, path);
    }
    bool existDirectory(const const_string& group, const const_string& path) const override
    {
        return m_real->existDirectory(group, path);
    }
    bool createDirectory(const const_string& group, const const_string& path) override
    {
        return m_real->createDirectory(group, path);
    }
    bool removeDirectory(const const_string& group, const const_string& path) override
    {
        return m_real->removeDirectory(group, path);
    }
    bool removeFile(const const_string& group, const const_string& path) override
    {
        return m_real->removeFile(group, path);
    }
    bool moveFile(const const_string& group, const const_string& oldPath, const const_string& newPath) override
    {
        return m_real->moveFile(group, oldPath, newPath);
    }

private:
    FileServiceInterface* m_real;
    size_t m_limit;
    FactoryDefault<ShortStream> m_streams;
};

// One row of the table behind EntriesAndAttributes: a file that must load, the entries it must
// leave, and its log. Rows for files that fail belong in FilesThatAreRefused, as the test requires
// each load here to succeed.
struct Case
{
    const char* name;
    const char* xml;
    // Checks that these keys are present with these values; a key that must be missing has to be
    // named in the absent list.
    std::vector<Expected> entries;
    // Keys that must not be there.
    std::vector<const char*> absent;
    // The one warning line expected, or null for a file that logs nothing.
    const char* warning;
};

// Offsets are read as a leading number: "2.5abc" gives 2.5 and "  4px" gives 4, both without a
// warning. "wide" and the empty string hold no number, so they leave 0 and log a warning, yet the
// entry and its other attributes are kept.
const std::vector<Case>& cases()
{
    // Built once, on the first call. A Text without a Key is dropped silently, while an empty Key
    // is a valid one. Names are case-sensitive and just direct children of the root count, so
    // "text", INNER and DEEP give no entry. In attribute values a literal line break or tab
    // becomes a space, with "\r\n" giving a single one, while &#10; and &#x9; keep the real
    // characters.
    static const std::vector<Case> table = {
        {"empty Texts", "<Texts/>", {}, {}, nullptr},
        {"empty Texts with declaration and blanks",
         "<?xml version=\"1.0\"?>\n<Texts>\n  \n</Texts>\n",
         {},
         {},
         nullptr},
        {"all attributes",
         R"(<Texts><Text Key="A" Value="Hello" Font="big" CharOffset="1.25" LineOffset="-3"/></Texts>)",
         {{"A", "Hello", "big", 1.25f, -3.f}},
         {},
         nullptr},
        {"no Value gives empty text",
         R"(<Texts><Text Key="A" Font="f"/></Texts>)",
         {{"A", "", "f", 0.f, 0.f}},
         {},
         nullptr},
        {"empty Key is a key",
         R"(<Texts><Text Key="" Value="v"/></Texts>)",
         {{"", "v", "", 0.f, 0.f}},
         {},
         nullptr},
        {"number followed by letters",
         R"(<Texts><Text Key="A" CharOffset="2.5abc" LineOffset="  4px"/></Texts>)",
         {{"A", "", "", 2.5f, 4.f}},
         {},
         nullptr},
        {"CharOffset of letters",
         R"(<Texts><Text Key="A" Value="v" CharOffset="wide" LineOffset="1"/></Texts>)",
         {{"A", "v", "", 0.f, 1.f}},
         {},
         "TextManager::loadResource pack:texts.xml invalid read for text A charOffset wide\n"},
        {"LineOffset of letters",
         R"(<Texts><Text Key="B" CharOffset="1" LineOffset=""/></Texts>)",
         {{"B", "", "", 1.f, 0.f}},
         {},
         "TextManager::loadResource pack:texts.xml invalid read for text B lineOffset \n"},
        {"Text without Key skipped",
         R"(<Texts><Text Value="lost"/><Text Key="K" Value="kept"/></Texts>)",
         {{"K", "kept", "", 0.f, 0.f}},
         {},
         nullptr},
        {"other children, nested elements, comments and text ignored",
         R"(<Texts>
              <!-- a comment -->
              loose text
              <Other Key="O" Value="other"/>
              <text Key="L" Value="lower case"/>
              <Text Key="N" Value="outer" key="x" VALUE="y"><Text Key="INNER" Value="inner"/>body</Text>
              <Group><Text Key="DEEP" Value="deep"/></Group>
            </Texts>)",
         {{"N", "outer", "", 0.f, 0.f}},
         {"O", "L", "INNER", "DEEP", "x"},
         nullptr},
        {"character references and literal breaks",
         "<Texts><Text Key=\"A\" Value=\"one&#10;two&#x9;three &amp; &lt;four&gt; &quot;\"/>"
         "<Text Key=\"B\" Value=\"five\nsix\tseven\r\neight\"/></Texts>",
         {{"A", "one\ntwo\tthree & <four> \"", "", 0.f, 0.f}, {"B", "five six seven eight", "", 0.f, 0.f}},
         {},
         nullptr},
    };
    return table;
}
} // namespace

TEST_F(TextFileTest, EntriesAndAttributes)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        // Most rows use the key A. Without a fresh service an entry of an earlier row could
        // satisfy a check, and the duplicate-key message would spoil the rows that expect an empty
        // log.
        resetTexts();

        // True is also expected for the rows with a warning: an offset that does not read does not
        // fail the file.
        ASSERT_TRUE(loadText(c.xml)) << kernel.logger().text();
        expectEntries(c.entries);
        for (const char* key : c.absent)
        {
            EXPECT_FALSE(texts->existText(kernel.str(key), nullptr)) << key;
        }
        const std::vector<LogLine> lines = kernel.logger().lines();
        if (c.warning == nullptr)
        {
            // Not one line at any level may be logged, informational ones included.
            EXPECT_TRUE(lines.empty()) << kernel.logger().text();
        }
        else
        {
            // Stops the test before lines[0] is read from an empty list.
            ASSERT_EQ(lines.size(), 1u) << kernel.logger().text();
            EXPECT_EQ(lines[0].level, LM_WARNING);
            EXPECT_EQ(lines[0].text, c.warning);
        }
    }
}

// Covers two kinds of refusal, XML that parses but has the wrong root and XML that the parser
// rejects, then files that do not open. Each gives false, one error line and no entries.
TEST_F(TextFileTest, FilesThatAreRefused)
{
    struct Refused
    {
        const char* xml;
        std::string line;
    };
    // The parser's own wording is asked from pugixml here, so the expected lines follow the
    // library in use and do not fix its text in the test.
    pugi::xml_document probe;
    // Copied into a string at once, since the probe document is loaded again with other text
    // below.
    const std::string mismatch = probe.load_string("<Texts><Text Key=\"A\"></Texts>").description();
    const std::string noElement = probe.load_string("").description();
    // In the first row the root differs in case alone; in the second a proper Texts sits one level
    // too deep. The remaining rows do not parse, so their lines carry the parser's description.
    const std::vector<Refused> refused = {
        {R"(<texts><Text Key="A" Value="v"/></texts>)",
         "TextManager::loadResource invalid format file pack:texts.xml root node not Texts\n"},
        {R"(<Root><Texts><Text Key="A"/></Texts></Root>)",
         "TextManager::loadResource invalid format file pack:texts.xml root node not Texts\n"},
        {"<Texts><Text Key=\"A\"></Texts>",
         "TextManager::loadResource invalid format file pack:texts.xml xml error " + mismatch + "\n"},
        {"", "TextManager::loadResource invalid format file pack:texts.xml xml error " + noElement + "\n"},
        {"just some words", "TextManager::loadResource invalid format file pack:texts.xml xml error " +
                                std::string(probe.load_string("just some words").description()) + "\n"},
    };
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.xml);
        EXPECT_FALSE(loadText(r.xml));
        const std::vector<LogLine> lines = kernel.logger().lines();
        ASSERT_EQ(lines.size(), 1u) << kernel.logger().text();
        EXPECT_EQ(lines[0].level, LM_ERROR);
        EXPECT_EQ(lines[0].text, r.line);
        // Three of the rows contain a Text with the key A, so this shows that a refused file
        // leaves no part of itself behind. It also lets the rows share one service without a
        // reset.
        EXPECT_FALSE(texts->existText(kernel.str("A"), nullptr));
    }

    EXPECT_FALSE(load("missing.xml"));
    EXPECT_EQ(kernel.errors().back(), "TextManager::loadResource invalid open file pack:missing.xml");
    // Called without the load helper, so the log is not cleared and still holds the line about
    // missing.xml; hence the search for the new line below. texts.xml does exist in "pack" from
    // the rows above, so the unknown group is what fails.
    EXPECT_FALSE(pak.loadText_(kernel.str("nogroup"), kernel.str("texts.xml")));
    EXPECT_TRUE(kernel.logger().contains("TextManager::loadResource invalid open file nogroup:texts.xml\n"));
}

// A later entry replaces the earlier one whole; the two are not merged.
TEST_F(TextFileTest, SecondFileOfAKeyWins)
{
    kernel.dir().write("first.xml",
                       R"(<Texts><Text Key="K" Value="one" Font="a" CharOffset="1" LineOffset="2"/>
                                              <Text Key="ONLY1" Value="1"/></Texts>)");
    kernel.dir().write("second.xml",
                       R"(<Texts><Text Key="K" Value="two"/><Text Key="ONLY2" Value="2"/></Texts>)");
    ASSERT_TRUE(load("first.xml"));
    ASSERT_TRUE(load("second.xml"));
    // K takes its font and both offsets from the second file, which sets none of them, so "a", 1
    // and 2 give way to the empty string and 0. Keys found in one file alone stay as they were.
    expectEntries({{"K", "two", "", 0.f, 0.f}, {"ONLY1", "1", "", 0.f, 0.f}, {"ONLY2", "2", "", 0.f, 0.f}});
    const std::vector<LogLine> lines = kernel.logger().lines();
    // The log was cleared when second.xml was loaded, so the one line is about K; ONLY2 is new and
    // logs nothing.
    ASSERT_EQ(lines.size(), 1u) << kernel.logger().text();
    EXPECT_EQ(lines[0].level, LM_INFO);
    EXPECT_EQ(lines[0].text, "TextManager::addTextEntry: duplicate key found K\n");

    // Inside one file the last entry of a key wins too.
    ASSERT_TRUE(loadText(
        R"(<Texts><Text Key="D" Value="a"/><Text Key="D" Value="b"/><Text Key="D" Value="c"/></Texts>)"));
    expectEntries({{"D", "c", "", 0.f, 0.f}});
    // Three entries give two messages: b replaces a, then c replaces b.
    EXPECT_EQ(kernel.logger().countContaining("duplicate key found D"), 2u);
}

// The same file in UTF-8 and in UTF-16LE with a byte-order mark, converted by iconv, gives equal entries.
TEST_F(TextFileTest, Utf8AndUtf16GiveEqualEntries)
{
    // The text mixes characters of two, three and four bytes in UTF-8. The die needs a surrogate
    // pair in UTF-16, so a reader that handled single 16-bit units alone would fail here. The
    // declaration names no encoding, which leaves the byte-order mark to tell the second file
    // apart.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<Texts>\n"
        "  <Text Key=\"GREETING\" Value=\"Grüße, € und 漢字 and 🎲&#10;next\" Font=\"Ünï\"/>\n"
        "  <Text Key=\"Ключ\" Value=\"значение\" CharOffset=\"0.5\"/>\n"
        "</Texts>\n";
    kernel.dir().write("utf8.xml", xml);
    // With the plain name UTF-16, iconv writes a byte-order mark and picks the byte order itself,
    // which is why the result is checked below.
    ASSERT_EQ(runCommand("iconv -f UTF-8 -t UTF-16 '" + kernel.dir().str() + "/utf8.xml' > '" +
                         kernel.dir().str() + "/utf16.xml'"),
              0);
    const std::string utf16 = readFile(kernel.dir().path() / "utf16.xml");
    // Makes sure there are four bytes to compare, and that an empty conversion is reported here.
    ASSERT_GE(utf16.size(), 4u);
    // The mark FF FE is followed by "<" as the two bytes 3C 00. The length 4 is given because the
    // literal contains a zero byte, where a string built from the pointer alone would end.
    ASSERT_EQ(utf16.substr(0, 4), std::string("\xFF\xFE<\0", 4)) << "iconv wrote no little-endian BOM";

    const std::vector<Expected> expected = {
        {"GREETING", "Grüße, € und 漢字 and 🎲\nnext", "Ünï", 0.f, 0.f},
        {"Ключ", "значение", "", 0.5f, 0.f},
    };
    ASSERT_TRUE(load("utf8.xml")) << kernel.logger().text();
    expectEntries(expected);

    // Without this the entries of the UTF-8 file would still be there, and the check below could
    // pass on them.
    resetTexts();
    ASSERT_TRUE(load("utf16.xml")) << kernel.logger().text();
    expectEntries(expected);
}

// A stream that delivers fewer bytes than its size fails the file; the bytes it did deliver, a complete
// document on their own, are not parsed.
TEST_F(TextFileTest, StreamShorterThanItsSizeFails)
{
    // 43 bytes long, which is also the limit: the cut falls exactly at the end of a complete
    // document.
    const std::string head = R"(<Texts><Text Key="A" Value="read"/></Texts>)";
    // The comment and its line break add 30 bytes, so the file is 73 bytes long. Changing this
    // text means changing the 30 in the expected line.
    kernel.dir().write("texts.xml", head + "<!-- the rest of the file -->\n");
    ShortReadFiles shortFiles(kernel.files(), head.size());
    // The wrapper has to take the place of the real service under the same name, because the text
    // service is handed no stream and opens the file through the registered file service.
    kernel.provider()->unregisterService("FileService");
    kernel.provider()->registerService("FileService", &shortFiles);

    EXPECT_FALSE(load("texts.xml"));
    const std::vector<LogLine> lines = kernel.logger().lines();
    ASSERT_EQ(lines.size(), 1u) << kernel.logger().text();
    EXPECT_EQ(lines[0].level, LM_ERROR);
    // With these texts the line ends in "read 43 of 73 bytes".
    EXPECT_EQ(lines[0].text, "TextManager::loadResource invalid read file pack:texts.xml read " +
                                 std::to_string(head.size()) + " of " + std::to_string(head.size() + 30) +
                                 " bytes\n");
    EXPECT_FALSE(texts->existText(kernel.str("A"), nullptr));

    // shortFiles lives on the stack of this test, so it has to leave the provider before the test
    // ends, and the kernel gets its own service back.
    kernel.provider()->unregisterService("FileService");
    kernel.provider()->registerService("FileService", kernel.files());
    // The same file loads through the real service, trailing comment included, so the failure
    // above came from the short read and not from the contents.
    EXPECT_TRUE(load("texts.xml")) << kernel.logger().text();
    EXPECT_TRUE(texts->existText(kernel.str("A"), nullptr));
}
