/*
 * Runs the Utils string helpers over tables of inputs with the results they must give: number
 * parsing, number formatting and splitting. Parsing is held to the rules of stream extraction:
 * leading white space is skipped, the longest numeric prefix counts, the rest is ignored, and a
 * missing or out-of-range number reports false. The loops name the current row with SCOPED_TRACE
 * where a row's text alone would not show up in a failure. One test replaces the process-wide
 * locale and has to put it back before it ends.
 */
#include "Kernel/Core/Utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <string>
#include <vector>

namespace
{
template <typename T> struct ParseCase
{
    std::wstring text;
    bool ok;
    T value;
};

// Converts character by character, which keeps the text intact only for ASCII; the tables here
// hold nothing else.
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(Utils, IntegersParseLikeAStream)
{
    // The hexadecimal row gives 0 because decimal parsing stops at the x. 2147483648 is one above
    // INT32_MAX and must fail rather than wrap or clamp.
    const ParseCase<int32_t> cases[] = {
        {L"42", true, 42},
        {L" 42", true, 42},
        {L"\t\n-17", true, -17},
        {L"+5", true, 5},
        {L"12abc", true, 12},
        {L"7 8", true, 7},
        {L"0x10", true, 0},
        {L"2147483647", true, INT32_MAX},
        {L"-2147483648", true, INT32_MIN},
        {L"2147483648", false, 0},
        {L"-", false, 0},
        {L"abc", false, 0},
        {L"", false, 0},
        {L"  ", false, 0},
    };
    for (const ParseCase<int32_t>& c : cases)
    {
        SCOPED_TRACE(narrow(c.text));
        // No row expects -1, so a parser that reports success without writing its result is
        // caught.
        int32_t wide = -1;
        EXPECT_EQ(Utils::wstringToInt(c.text, wide), c.ok);
        int32_t narrowed = -1;
        EXPECT_EQ(Utils::stringToInt(narrow(c.text), narrowed), c.ok);
        // After a failed parse the output is left unchecked; the 0 in those rows is only a filler.
        if (c.ok)
        {
            EXPECT_EQ(wide, c.value);
            EXPECT_EQ(narrowed, c.value);
        }
    }
}

TEST(Utils, UnsignedParsesLikeAStream)
{
    const ParseCase<uint32_t> cases[] = {
        {L"0", true, 0u},      {L"4294967295", true, 4294967295u},
        {L" 17px", true, 17u}, {L"4294967296", false, 0u},
        {L"px", false, 0u},    {L"", false, 0u},
    };
    for (const ParseCase<uint32_t>& c : cases)
    {
        SCOPED_TRACE(narrow(c.text));
        uint32_t value = 1;
        EXPECT_EQ(Utils::wstringToUnsigned(c.text, value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(Utils, FloatParsesLikeAStream)
{
    // The expected values have exact binary forms, so they can be compared without a tolerance.
    const ParseCase<float> cases[] = {
        {L"1.5", true, 1.5f}, {L"  -0.25x", true, -0.25f}, {L"1e3", true, 1000.f},
        {L"3", true, 3.f},    {L".5", true, 0.5f},         {L"abc", false, 0.f},
        {L"", false, 0.f},    {L".", false, 0.f},          {L"1e999", false, 0.f},
    };
    for (const ParseCase<float>& c : cases)
    {
        SCOPED_TRACE(narrow(c.text));
        float value = -1.f;
        EXPECT_EQ(Utils::wstringToFloat(c.text, value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }
}

// A locale that groups thousands and uses a comma as the decimal point.
struct GroupingPunct : std::numpunct<wchar_t>
{
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    // The string holds one byte of value 3, meaning groups of three digits repeated to the left:
    // 1234567 would be written as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(Utils, ConversionsUseTheClassicLocaleWhateverTheGlobalOne)
{
    // The new locale takes ownership of the facet, so it is not deleted here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));

    std::wstring text = L"old";
    EXPECT_TRUE(Utils::unsignedToWString(1234567u, text));
    EXPECT_EQ(text, L"1234567");
    float value = 0.f;
    // Under the global locale the point is a thousands separator, so reading 2.5 shows that the
    // global locale is not used.
    EXPECT_TRUE(Utils::wstringToFloat(L"2.5", value));
    EXPECT_EQ(value, 2.5f);

    std::locale::global(previous);
}

TEST(Utils, UnsignedToWStringWritesPlainDecimal)
{
    const std::pair<uint32_t, std::wstring> cases[] = {
        {0u, L"0"}, {7u, L"7"}, {1000000u, L"1000000"}, {4294967295u, L"4294967295"}};
    for (const auto& [value, expected] : cases)
    {
        // The old content must vanish, which tells overwriting from appending.
        std::wstring text = L"replaced";
        EXPECT_TRUE(Utils::unsignedToWString(value, text));
        EXPECT_EQ(text, expected);
    }
}

TEST(Utils, EmptyWStringIsOneSharedEmptyString)
{
    const std::wstring& first = Utils::emptyWString();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(&first, &Utils::emptyWString());
}

struct SplitCase
{
    std::string text;
    bool compress;
    std::string delimiters;
    // Zero means no limit. Otherwise this is the number of cuts, and what follows the last cut
    // stays whole as the final piece.
    unsigned int maxSplits;
    std::vector<std::string> pieces;
};

TEST(Utils, SplitPieces)
{
    // With compress, a run of delimiters is one cut: "a,,b,,c" with a limit of 1 is cut at the
    // first pair, leaving "b,,c" untouched. Runs at the ends still yield an empty piece, so three
    // spaces give two. The UINT_MAX row would expose a limit computed as maxSplits + 1, which
    // wraps to 0.
    const SplitCase cases[] = {
        {"", false, " ", 0, {""}},
        {"", true, " ", 0, {""}},
        {"a  b", false, " ", 0, {"a", "", "b"}},
        {"a  b", true, " ", 0, {"a", "b"}},
        {"a b c", false, " ", 1, {"a", "b c"}},
        {"a b c", false, " ", 2, {"a", "b", "c"}},
        {"a b c", false, " ", 5, {"a", "b", "c"}},
        {"a,", false, ",", 0, {"a", ""}},
        {",a", false, ",", 0, {"", "a"}},
        {",,a", true, ",", 0, {"", "a"}},
        {"a,b;c", false, ",;", 0, {"a", "b", "c"}},
        {"a,;b", true, ",;", 0, {"a", "b"}},
        {"a,,b,,c", true, ",", 1, {"a", "b,,c"}},
        {"abc", false, ",", 0, {"abc"}},
        {"a b", false, "", 0, {"a b"}},
        {"a  ", true, " ", 0, {"a", ""}},
        {"   ", true, " ", 0, {"", ""}},
        {"a b", false, " ", UINT_MAX, {"a", "b"}},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE("'" + c.text + "' at '" + c.delimiters + "' compress " + std::to_string(c.compress) +
                     " max " + std::to_string(c.maxSplits));
        std::vector<std::string> pieces;
        Utils::split(pieces, c.text, c.compress, c.delimiters, c.maxSplits);
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(Utils, SplitAppendsToTheOutput)
{
    std::vector<std::string> pieces = {"kept"};
    Utils::split(pieces, "x y", false, " ", 0);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "x", "y"}));
}
} // namespace
