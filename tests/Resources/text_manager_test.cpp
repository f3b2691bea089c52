// The text service on its own: entries by key, the shared empty entry of a miss, replaced keys, and the
// one-pass merge of a whole file's entries against adding them one at a time.

#include "Resources/TextServiceInterface.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
const char* const MissLine =
    "TextManager::getTextEntry: TextManager can't find string associated with key - ";
const char* const DuplicateLine = "TextManager::addTextEntry: duplicate key found ";

// Owns one text manager for the length of a test. Declare it after the kernel, as the tests do:
// locals are destroyed in reverse order, so the manager then goes before the kernel whose provider
// it was given.
struct TextService
{
    explicit TextService(TestKernel& kernel)
    {
        EXPECT_TRUE(createTextManager(&service));
        service->setServiceProvider(kernel.provider());
    }
    ~TextService() { destroyTextManager(service); }
    TextServiceInterface* operator->() const { return service; }

    TextServiceInterface* service = nullptr;
};

// The defaults leave the font as none and both offsets at zero, so entry("") is also the expected
// value of a miss.
TextEntry entry(const std::string& text, const_string font = const_string::none(), float charOffset = 0.f,
                float lineOffset = 0.f)
{
    TextEntry out;
    out.text = text;
    out.font = font;
    out.charOffset = charOffset;
    out.lineOffset = lineOffset;
    return out;
}

// Compares field by field with EXPECT, so one wrong field is reported by name and the remaining
// ones are still checked.
void expectEntry(const TextEntry& actual, const TextEntry& expected)
{
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.font, expected.font);
    EXPECT_EQ(actual.charOffset, expected.charOffset);
    EXPECT_EQ(actual.lineOffset, expected.lineOffset);
}
} // namespace

TEST(TextManager, CreateRefusesNullOut)
{
    // A null out pointer is refused with false, while destroying a null service must simply
    // return.
    EXPECT_FALSE(createTextManager(nullptr));
    destroyTextManager(nullptr);
}

TEST(TextManager, EntriesByKeyAndTheEmptyEntryOfAMiss)
{
    TestKernel kernel;
    TextService texts(kernel);
    // Every field differs from its default here, so a field dropped on the way into the table
    // would show. The empty string below is an ordinary key with its own entry.
    texts->addTextEntry(kernel.str("TITLE"), entry("Game", kernel.str("big"), 1.5f, -2.f));
    texts->addTextEntry(kernel.str(""), entry("empty key"));

    expectEntry(texts->getTextEntry(kernel.str("TITLE")), entry("Game", kernel.str("big"), 1.5f, -2.f));
    expectEntry(texts->getTextEntry(kernel.str("")), entry("empty key"));

    const TextEntry* found = nullptr;
    EXPECT_TRUE(texts->existText(kernel.str("TITLE"), &found));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text, "Game");
    // The out pointer is optional: with null the call only answers whether the key is there.
    EXPECT_TRUE(texts->existText(kernel.str("TITLE"), nullptr));
    // Cleared first, so that the pointer left by the earlier hit can't be taken for an answer.
    // Keys are case sensitive: "title" misses although "TITLE" is present.
    found = nullptr;
    EXPECT_FALSE(texts->existText(kernel.str("title"), &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(texts->existText(kernel.str("MISSING"), nullptr));
    // Adding new keys, finding them and a failed existText all stay silent. Of the lookups used
    // here, only getTextEntry reports a miss.
    EXPECT_TRUE(kernel.logger().lines().empty()) << kernel.logger().text();

    // Every miss logs one line and answers the empty entry with its offsets reset, even when a caller
    // wrote into it.
    const TextEntry& miss = texts->getTextEntry(kernel.str("MISSING"));
    expectEntry(miss, entry(""));
    const_cast<TextEntry&>(miss) = entry("scribbled", kernel.str("f"), 3.f, 4.f);
    expectEntry(texts->getTextEntry(kernel.str("OTHER")), entry(""));
    // The two lines come from 'MISSING' and 'OTHER'. The earlier existText misses add nothing to
    // the count.
    EXPECT_EQ(kernel.logger().countContaining(MissLine), 2u);
    EXPECT_TRUE(kernel.logger().contains(std::string(MissLine) + "'MISSING'\n"));
    EXPECT_TRUE(kernel.logger().contains(std::string(MissLine) + "'OTHER'\n"));
    for (const LogLine& line : kernel.logger().lines())
    {
        EXPECT_EQ(line.level, LM_ERROR);
    }

    // The default font name starts empty and is read back as it was set.
    EXPECT_TRUE(texts->getDefaultResourceFontName().empty());
    texts->setDefaultResourceFontName(kernel.str("Arial"));
    EXPECT_EQ(texts->getDefaultResourceFontName(), "Arial");
}

TEST(TextManager, KeyGivenAgainReplacesTheEntryWithOneInfoLine)
{
    TestKernel kernel;
    TextService texts(kernel);
    texts->addTextEntry(kernel.str("K"), entry("first", kernel.str("a"), 1.f, 2.f));
    // The second entry leaves font and offsets at their defaults, so replacing must also wipe "a",
    // 1 and 2. A merge that kept old fields would fail the comparison below.
    texts->addTextEntry(kernel.str("K"), entry("second"));
    expectEntry(texts->getTextEntry(kernel.str("K")), entry("second"));

    const std::vector<LogLine> lines = kernel.logger().lines();
    ASSERT_EQ(lines.size(), 1u) << kernel.logger().text();
    EXPECT_EQ(lines[0].level, LM_INFO);
    // The key stands bare in this line, whereas the line for a miss puts it in quotes.
    EXPECT_EQ(lines[0].text, std::string(DuplicateLine) + "K\n");
}

// A whole file's entries merged at once give the table and the lines of adding them one by one: keys
// repeated inside the batch (the last wins) and keys already in the table (replaced), over several files.
TEST(TextManager, BatchOfEntriesMatchesAddingThemOneByOne)
{
    TestKernel kernel;
    std::vector<TVectorTextEntries> files(4);
    for (size_t file = 0; file != files.size(); ++file)
    {
        // As 7 and 250 share no factor, indexes 0 to 249 reach each of the 250 numbers once, and
        // 250 to 299 repeat the numbers of 0 to 49. In file 0, index 250 gives 1750 % 250 = 0, the
        // same key as index 0. The 131 per file only shifts the order.
        for (int index = 0; index != 300; ++index)
        {
            // Keys of a file overlap the previous files and repeat inside the file.
            const int number = (index * 7 + static_cast<int>(file) * 131) % 250;
            // Text and offsets carry the file and index, so the comparison at the end can tell
            // which of several entries for a key has won.
            files[file].emplace_back(kernel.str(("KEY_" + std::to_string(number)).c_str()),
                                     entry("file " + std::to_string(file) + " entry " + std::to_string(index),
                                           kernel.str(("font" + std::to_string(index % 3)).c_str()),
                                           static_cast<float>(index), static_cast<float>(file)));
        }
    }

    TextService one(kernel);
    for (const TVectorTextEntries& file : files)
    {
        for (const auto& [key, value] : file)
        {
            one->addTextEntry(key, value);
        }
    }
    // Counted before the log is cleared, because both services write to the same kernel logger.
    // With 1200 entries over 250 distinct keys, 950 adds find their key already present.
    const size_t oneDuplicates = kernel.logger().countContaining(DuplicateLine);
    EXPECT_EQ(oneDuplicates, kernel.logger().lines().size());
    EXPECT_GT(oneDuplicates, 300u);
    kernel.logger().clear();

    TextService batch(kernel);
    for (const TVectorTextEntries& file : files)
    {
        // The batch call empties the vector it is given, so it works on a copy of the const file.
        TVectorTextEntries copy = file;
        batch->addTextEntries(copy);
        EXPECT_TRUE(copy.empty());
    }
    EXPECT_EQ(kernel.logger().countContaining(DuplicateLine), oneDuplicates);
    EXPECT_EQ(kernel.logger().lines().size(), oneDuplicates);

    // Runs past 249 so that keys 250 to 269, which no file holds, are checked as misses in both
    // services.
    for (int number = 0; number != 270; ++number)
    {
        const const_string key = kernel.str(("KEY_" + std::to_string(number)).c_str());
        const TextEntry* expected = nullptr;
        const TextEntry* actual = nullptr;
        ASSERT_EQ(one->existText(key, &expected), number < 250) << number;
        ASSERT_EQ(batch->existText(key, &actual), number < 250) << number;
        if (number < 250)
        {
            expectEntry(*actual, *expected);
        }
    }
}
