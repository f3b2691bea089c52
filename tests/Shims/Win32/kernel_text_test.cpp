// UTF-8 and wide (UTF-32) text conversion of the Win32 layer.

#include "Shims/Win32/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Works in two passes: a call without a buffer returns how many wide characters are needed, and a
// second call fills a string of just that size. The default flag makes malformed bytes fail the
// first call; flags 0 has them replaced instead. An empty text also comes back as "<fail>",
// because a source size of 0 is refused.
std::wstring toWide(const std::string& text, DWORD flags = MB_ERR_INVALID_CHARS)
{
    const int needed =
        MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (needed == 0)
    {
        return L"<fail>";
    }
    std::wstring out(static_cast<size_t>(needed), L'\0');
    // The filling call has to report the same count as the measuring one. A mismatch is only
    // recorded, so the string is still returned and the caller's own comparison runs too.
    EXPECT_EQ(
        MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), needed),
        needed);
    return out;
}

// Mirrors toWide with the same two passes, but is lenient by default: callers that want bad code
// points refused pass WC_ERR_INVALID_CHARS.
std::string toUtf8(const std::wstring& text, DWORD flags = 0)
{
    const int needed = WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (needed == 0)
    {
        return "<fail>";
    }
    std::string out(static_cast<size_t>(needed), '\0');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(),
                                  needed, nullptr, nullptr),
              needed);
    return out;
}
} // namespace

TEST(KernelText, RoundTripsIncludingNonBmp)
{
    struct Case
    {
        std::string utf8;
        std::wstring wide;
    };
    // The wide side holds one element per code point, so the emoji is a single 0x1F600 and not a
    // surrogate pair. U+10FFFF is the highest code point there is. A real U+FFFD in the input is
    // valid text and must not be mistaken for a failed conversion.
    const Case cases[] = {
        {"plain ascii", L"plain ascii"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE2\x82\xAC 20", L"\u20AC 20"},
        {"\xF0\x9F\x98\x80 smile", std::wstring(1, static_cast<wchar_t>(0x1F600)) + L" smile"},
        {"\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
        {"\xEF\xBF\xBD", L"\uFFFD"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(toWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(toUtf8(c.wide, WC_ERR_INVALID_CHARS), c.utf8) << c.utf8;
    }
}

TEST(KernelText, InvalidUtf8IsRefusedOrReplaced)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::wstring lenient;
    };
    // The lenient column fixes how many U+FFFD a bad sequence gives. Bytes that could have begun a
    // valid character are replaced together, so E2 82 at the end gives one. In E0 80 80 the second
    // byte cannot follow E0, so each byte is replaced on its own, giving three; F4 90 80 80 gives
    // four in the same way.
    const Case cases[] = {
        {"overlong slash", "a\xC0\xAF", L"a\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated", "x\xE2\x82", L"x\uFFFD"},
        {"lone continuation", "\x80y", L"\uFFFDy"},
        {"invalid lead", "\xFE", L"\uFFFD"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, or the code left by the case before would satisfy the check
        // below.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                      static_cast<int>(c.bytes.size()), nullptr, 0),
                  0)
            << c.name;
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << c.name;
        EXPECT_EQ(toWide(c.bytes, 0), c.lenient) << c.name;
    }

    // A 32-bit wchar_t can hold values that are no characters at all: a lone surrogate here, and a
    // number above U+10FFFF further down. Both turn into the three bytes of U+FFFD unless the
    // strict flag is given.
    const std::wstring surrogate(1, static_cast<wchar_t>(0xD800));
    EXPECT_EQ(toUtf8(surrogate), "\xEF\xBF\xBD");
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, surrogate.data(), 1, nullptr, 0, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    const std::wstring tooLarge(1, static_cast<wchar_t>(0x110000));
    EXPECT_EQ(toUtf8(tooLarge), "\xEF\xBF\xBD");
}

TEST(KernelText, SizesTerminatorsAndBuffers)
{
    // -1: the terminating zero is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    wchar_t wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::wstring(wide), L"abc");
    // Two bytes for the accented letter and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);

    // A source of size 0 is a bad argument, as on the system.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abc", 0, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Too small a buffer fails and writes nothing past it.
    wchar_t two[3] = {L'x', L'x', L'#'};
    // Three characters into room for two; the third element is a guard outside the size that was
    // passed.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, two, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(two[2], L'#');
    char narrow[4] = {'x', 'x', 'x', '#'};
    // The euro sign takes three bytes and only two are offered.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20AC", 1, narrow, 2, nullptr, nullptr), 0)
        << "a character never goes in part";
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(narrow[3], '#');

    // Refused in turn: no source, no destination though a size is given, and a code page other
    // than UTF-8.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    char used = 0;
    BOOL usedDefault = FALSE;
    // One byte is enough for this letter, so the failure can only come from the default character
    // arguments.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, &used, 1, "?", &usedDefault), 0)
        << "no default character for UTF-8";
}
