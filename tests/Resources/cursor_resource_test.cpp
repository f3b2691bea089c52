// Cursor resources loaded from a resource file: a system cursor carries its name only; an ICO cursor holds
// the bytes of its file (made by ImageMagick) exactly while it is referenced.

#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceCursorICO.h"
#include "Resources/ResourceCursorSystem.h"
#include "Resources/ResourceVisitor.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The type is the record name without its prefix: skipping five characters of
// "Meta_ResourceCursorICO" leaves "ResourceCursorICO". The record must therefore begin with
// "Meta_". For a system cursor the path is a cursor name such as IDC_ARROW, not a file.
std::string cursorRecord(const char* record, const std::string& name, const std::string& path)
{
    return resourceRecord(record, name, record + std::string("Meta_").size(), "\"FilePath\": \"" + path + "\"");
}

// Counts the generic and the typed visits.
class CountingVisitor final : public ResourceVisitor
{
public:
    int generic = 0;
    // Only the overload for the base class is overridden, so the counter rises just when accept
    // ends up in this one.
    void visit(ResourceReference*) override { ++generic; }
};

class CursorResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel.setUp(&system);
        kernel.picture("hand.png", 32, 32, "xc:red");
        ASSERT_EQ(runCommand("convert '" + kernel.path("hand.png") + "' '" + kernel.path("hand.ico") + "'"),
                  0);
        // The temporary stream creates the file and closes it at the end of the statement, leaving
        // zero bytes.
        std::ofstream(kernel.path("empty.ico"), std::ios::binary);
        // No missing.ico is ever made, yet the load must succeed: a cursor's file is opened when
        // the cursor is compiled, not when its record is loaded.
        ASSERT_TRUE(kernel.loadRecords({
            cursorRecord("Meta_ResourceCursorSystem", "arrow", "IDC_ARROW"),
            cursorRecord("Meta_ResourceCursorICO", "hand", "hand.ico"),
            cursorRecord("Meta_ResourceCursorICO", "empty", "empty.ico"),
            cursorRecord("Meta_ResourceCursorICO", "missing", "missing.ico"),
        }))
            << kernel.logger().text();
    }
    void TearDown() override { kernel.tearDown(); }

    // A file that cannot be opened also gives an empty string, so a test should check the size
    // before relying on the bytes.
    std::string fileBytes(const std::string& name) const
    {
        std::ifstream file(kernel.path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // A null buffer and an empty one both come back as an empty string. Tests that need to tell
    // them apart call getBuffer themselves.
    static std::string bytesOf(const ResourceCursor* cursor)
    {
        uint32_t size = 12345;
        const uint8_t* buffer = cursor->getBuffer(size);
        return buffer != nullptr ? std::string(reinterpret_cast<const char*>(buffer), size) : std::string();
    }

    // Declared before the kernel, which keeps a pointer to it, so that it is destroyed after the
    // kernel.
    RecordingRenderSystem system;
    ImageResourceKernel kernel;
};
} // namespace

TEST_F(CursorResourceTest, ASystemCursorCompilesWithNoBytesAndKeepsItsName)
{
    // Finding a resource neither compiles it nor takes a reference; getResource does both, and
    // decrementReference gives the reference back.
    auto* arrow = kernel.findAs<ResourceCursorSystem>("arrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->getType(), "ResourceCursorSystem");
    ASSERT_EQ(kernel.m_resources->getResource(kernel.str("arrow")), arrow);
    EXPECT_TRUE(arrow->isCompile());
    // Sizes start at a nonzero value throughout these tests to show that getBuffer writes 0 even
    // when it returns null.
    uint32_t size = 99;
    EXPECT_EQ(arrow->getBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(arrow->getPath(), "IDC_ARROW");
    arrow->decrementReference();
    // Giving back the last reference undoes the compile, while the path comes from the record and
    // outlives it.
    EXPECT_FALSE(arrow->isCompile());
    EXPECT_EQ(arrow->getPath(), "IDC_ARROW");
    EXPECT_TRUE(kernel.errorLines().empty());
}

TEST_F(CursorResourceTest, AnIcoCursorHoldsItsFileBytesWhileReferenced)
{
    auto* hand = kernel.findAs<ResourceCursorICO>("hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->getType(), "ResourceCursorICO");
    const std::string file = fileBytes("hand.ico");
    // Makes sure there are enough bytes for the comparison below. That one passes an explicit
    // length of 4 because its text begins with a zero byte and would otherwise count as empty.
    ASSERT_GT(file.size(), 22u);
    // An .ico starts with its reserved word 0 and type 1.
    ASSERT_EQ(file.substr(0, 4), std::string("\0\0\1\0", 4));

    // Not compiled: no bytes.
    uint32_t size = 7;
    EXPECT_EQ(hand->getBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);

    ASSERT_EQ(kernel.m_resources->getResource(kernel.str("hand")), hand);
    EXPECT_EQ(bytesOf(hand), file);
    hand->getBuffer(size);
    EXPECT_EQ(size, file.size());

    // The last reference frees the bytes; the path stays.
    hand->decrementReference();
    EXPECT_EQ(hand->getBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(hand->getPath(), "hand.ico");

    // A new reference reads the file again, as it is now.
    kernel.picture("hand.png", 16, 16, "xc:blue");
    // The icon is overwritten under the same name, so only reading the file again can deliver the
    // new bytes.
    ASSERT_EQ(runCommand("convert '" + kernel.path("hand.png") + "' '" + kernel.path("hand.ico") + "'"),
              0);
    const std::string changed = fileBytes("hand.ico");
    // Without a real difference between the two files, the comparison below would also pass with
    // the old bytes.
    ASSERT_NE(changed, file);
    ASSERT_EQ(kernel.m_resources->getResource(kernel.str("hand")), hand);
    EXPECT_EQ(bytesOf(hand), changed);
    hand->decrementReference();
    EXPECT_TRUE(kernel.errorLines().empty());
}

TEST_F(CursorResourceTest, AZeroByteFileGivesAnEmptyBuffer)
{
    auto* empty = kernel.findAs<ResourceCursorICO>("empty");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(kernel.m_resources->getResource(kernel.str("empty")), empty);
    uint32_t size = 5;
    // An empty file still compiles. For an ICO cursor a non-null buffer of size 0 means compiled
    // but empty, and null means not compiled, as the last check shows after the release.
    EXPECT_NE(empty->getBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
    empty->decrementReference();
    EXPECT_EQ(empty->getBuffer(size), nullptr);
}

TEST_F(CursorResourceTest, AMissingFileFailsWithTheFileServiceLineOnly)
{
    auto* missing = kernel.findAs<ResourceCursorICO>("missing");
    ASSERT_NE(missing, nullptr);
    // Drops earlier lines so that only the errors of the failing getResource are examined.
    kernel.logger().clear();
    EXPECT_EQ(kernel.m_resources->getResource(kernel.str("missing")), nullptr);
    EXPECT_FALSE(missing->isCompile());
    // A failed compile leaves no reference behind, so the caller has nothing to give back.
    EXPECT_EQ(missing->countReference(), 0u);
    uint32_t size = 5;
    EXPECT_EQ(missing->getBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
    // The file service's lines (its file system's beneath), ending with its own; none of the cursor's.
    const std::vector<std::string> errors = kernel.errorLines();
    // Stops the test here if there are no lines, since back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "FileEngine::openInputFile can't open input file 'pack' 'missing.ico'");
    for (const std::string& line : errors)
    {
        EXPECT_EQ(line.find("Cursor"), std::string::npos) << line;
    }
}

// A file that delivers fewer bytes than its size says (a kernel attribute file: 4096 by its size, a few
// bytes when read) fails the compile: no unread bytes reach the platform.
TEST_F(CursorResourceTest, AShortReadFailsTheCompile)
{
    const char* const target = "/sys/devices/system/cpu/online";
    std::ifstream probe(target, std::ios::binary);
    // The extra parentheses make this a variable; without them the line would declare a function.
    const std::string content((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
    std::error_code error;
    // With an error code, file_size reports a missing file instead of throwing, so a system
    // without it reaches the skip below.
    const auto claimed = std::filesystem::file_size(target, error);
    if (error || content.size() >= claimed)
    {
        GTEST_SKIP() << target << " does not read short here";
    }
    // A link keeps the mismatch between claimed and delivered size; a copy would be an ordinary
    // file with its true size.
    std::filesystem::create_symlink(target, kernel.path("short.ico"));
    // Uses its own resource file name, so the images.bin written by SetUp is not overwritten.
    ASSERT_TRUE(kernel.loadRecords({cursorRecord("Meta_ResourceCursorICO", "short", "short.ico")}, "short.bin"));
    auto* cursor = kernel.findAs<ResourceCursorICO>("short");
    ASSERT_NE(cursor, nullptr);
    kernel.logger().clear();
    EXPECT_EQ(kernel.m_resources->getResource(kernel.str("short")), nullptr);
    EXPECT_FALSE(cursor->isCompile());
    uint32_t size = 5;
    EXPECT_EQ(cursor->getBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
    // Exactly one line is expected. If the file delivers 4 bytes and claims 4096, it says "read 4
    // of 4096 bytes".
    EXPECT_EQ(kernel.errorLines(),
              (std::vector<std::string>{"ResourceCursorICO::_compile: 'short' read " + std::to_string(content.size()) +
                                        " of " + std::to_string(claimed) + " bytes of 'short.ico'"}));
}

TEST_F(CursorResourceTest, BothKindsTakeTheGenericVisit)
{
    // Neither cursor is referenced here, so accept has to work on resources that are not compiled.
    CountingVisitor visitor;
    kernel.find("arrow")->accept(&visitor);
    kernel.find("hand")->accept(&visitor);
    EXPECT_EQ(visitor.generic, 2);
}
