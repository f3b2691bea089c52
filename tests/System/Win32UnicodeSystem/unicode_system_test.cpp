// The platform's text conversion behind the unicode service, with the windows layer for error texts.

#include "Kernel/Text/UnicodeService.h"
#include "Platform/WindowsLayer.h"
#include "Support/TestKernel.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ostrel;

namespace
{
// The largest size_t, passed as an input length to say that the text runs up to its terminating
// zero; any other length is an exact count of elements.
constexpr size_t ZeroEnded = static_cast<size_t>(-1);

struct UnicodeFixture : ::testing::Test
{
    // The system is created and registered before the service that converts through it, and the
    // layer is added for the error texts.
    UnicodeFixture()
    {
        createWin32UnicodeSystem(&system);
        kernel.provider()->registerService("UnicodeSystem", system);
        createUnicodeService(&service);
        kernel.provider()->registerService("UnicodeService", service);
        kernel.provider()->registerService("WindowsLayerService", &layer);
    }
    // Undoes the constructor in reverse: each service leaves the provider before its object is
    // destroyed, so the provider never holds a dangling pointer.
    ~UnicodeFixture() override
    {
        kernel.provider()->unregisterService("WindowsLayerService");
        kernel.provider()->unregisterService("UnicodeService");
        destroyUnicodeService(service);
        kernel.provider()->unregisterService("UnicodeSystem");
        destroyWin32UnicodeSystem(system);
    }

    // Declared first and so destroyed last: the layer below goes while the kernel still exists.
    Tests::TestKernel kernel;
    UnicodeSystemInterface* system = nullptr;
    UnicodeServiceInterface* service = nullptr;
    VistaWindowsLayer layer;
};

// One character of each UTF-8 length, 1 + 2 + 3 + 4 bytes plus a final z: 11 bytes for 5
// characters.
const std::string Mixed = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // A é € 😀 z
// The cast keeps U+1F600 in one element only where wchar_t is wider than 16 bits; a 16-bit wchar_t
// would cut it to 0xF600.
const std::wstring MixedWide = std::wstring(L"A\u00E9\u20AC") + static_cast<wchar_t>(0x1F600) + L"z";
} // namespace

TEST_F(UnicodeFixture, RoundTripWithNonBmpThroughHelpers)
{
    std::wstring wide;
    ASSERT_TRUE(Helper::utf8ToUnicode(kernel.provider(), Mixed.data(), Mixed.size(), wide));
    EXPECT_EQ(wide, MixedWide);
    EXPECT_EQ(wide.size(), 5u) << "one wide element per character, also beyond the BMP";
    std::string back;
    ASSERT_TRUE(Helper::unicodeToUtf8(kernel.provider(), wide.c_str(), ZeroEnded, back));
    EXPECT_EQ(back, Mixed);

    // back still holds the round-trip text here, so the empty result shows that the helper clears
    // old content.
    EXPECT_TRUE(Helper::unicodeToUtf8(kernel.provider(), L"", 0, back));
    EXPECT_TRUE(back.empty());
    wide = L"old";
    EXPECT_TRUE(Helper::utf8ToUnicode(kernel.provider(), "", ZeroEnded, wide));
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(kernel.logger().lines().empty());
}

TEST_F(UnicodeFixture, MeasureAndBufferConventions)
{
    size_t size = 99;
    // Measuring: a null buffer with capacity 0 gives the length without the zero, either input form.
    EXPECT_TRUE(service->utf8ToUnicode(Mixed.data(), Mixed.size(), nullptr, 0, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(service->utf8ToUnicode(Mixed.c_str(), ZeroEnded, nullptr, 0, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(service->unicodeToUtf8(MixedWide.c_str(), ZeroEnded, nullptr, 0, &size));
    EXPECT_EQ(size, Mixed.size());

    // Capacity counts text; the zero goes after it.
    wchar_t exact[6];
    for (size_t input : {Mixed.size(), ZeroEnded})
    {
        // Refilled on each pass, so the second input form cannot pass on text left by the first.
        wmemset(exact, L'#', 6);
        EXPECT_TRUE(service->utf8ToUnicode(Mixed.c_str(), input, exact, 5, &size));
        EXPECT_EQ(size, 5u);
        EXPECT_EQ(std::wstring(exact), MixedWide);
    }
    char narrow[4] = {'#', '#', '#', '#'};
    // Three characters fill the capacity and the zero takes narrow[3]; the size pointer may be
    // null.
    EXPECT_TRUE(service->unicodeToUtf8(L"abc", ZeroEnded, narrow, 3, nullptr));
    EXPECT_STREQ(narrow, "abc");

    // One element short fails and is logged.
    EXPECT_FALSE(service->utf8ToUnicode(Mixed.c_str(), ZeroEnded, exact, 4, &size));
    EXPECT_EQ(kernel.logger().countContaining("Win32UnicodeSystem::utf8ToUnicode"), 1u);
    // narrow has four bytes, but the capacity of 3 leaves no room for the fourth character, since
    // the last byte is kept for the zero.
    EXPECT_FALSE(service->unicodeToUtf8(L"abcd", 4, narrow, 3, &size));
    EXPECT_TRUE(kernel.logger().contains("Win32UnicodeSystem::unicodeToUtf8 abcd WideCharToMultiByte 0\n"));

    // A buffer of capacity 0 has room for the zero only.
    wchar_t one[1] = {L'#'};
    EXPECT_FALSE(service->utf8ToUnicode("abc", 3, one, 0, &size));
    EXPECT_EQ(one[0], L'#');
    EXPECT_TRUE(service->utf8ToUnicode("", ZeroEnded, one, 0, &size));
    EXPECT_EQ(one[0], L'\0');

    // Size 0: an empty text, nothing logged.
    kernel.logger().clear();
    // A preset that differs from the expected 0 proves that the call writes the size.
    size = 7;
    EXPECT_TRUE(service->utf8ToUnicode("ignored", 0, exact, 5, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(exact[0], L'\0');
    EXPECT_TRUE(kernel.logger().lines().empty());
}

TEST_F(UnicodeFixture, InvalidUtf8IsRefusedWithTheSystemText)
{
    // C0 AF is an overlong form of the slash, which UTF-8 forbids.
    const std::string bad = "ab\xC0\xAF";
    wchar_t out[16];
    // Must still be 42 after the failed call: a refused conversion leaves the caller's size alone.
    size_t size = 42;
    EXPECT_FALSE(service->utf8ToUnicode(bad.data(), bad.size(), out, 15, &size));
    EXPECT_EQ(size, 42u);
    const std::vector<Tests::LogLine> lines = kernel.logger().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LM_ERROR);
    EXPECT_EQ(lines[0].text,
              "Win32UnicodeSystem::utf8ToUnicode ab\xC0\xAF MultiByteToWideChar 0 No mapping for the "
              "Unicode character exists in the target multi-byte code page.\r\n\n");

    // The input is read only within its size: no terminating zero needed.
    const char unterminated[3] = {'x', '\xE2', '\x82'};
    EXPECT_FALSE(service->utf8ToUnicode(unterminated, 3, out, 15, &size));
    EXPECT_TRUE(
        kernel.logger().contains("Win32UnicodeSystem::utf8ToUnicode x\xE2\x82 MultiByteToWideChar 0"));

    // A long input is logged as far as a log line goes.
    kernel.logger().clear();
    // FF never occurs in UTF-8, so the conversion fails and the whole input is offered to the log;
    // the result must be one line within BufferSize.
    const std::string huge(100000, '\xFF');
    EXPECT_FALSE(service->utf8ToUnicode(huge.data(), huge.size(), out, 15, &size));
    ASSERT_EQ(kernel.logger().lines().size(), 1u);
    EXPECT_LE(kernel.logger().lines()[0].text.size(), LoggerOperator::BufferSize);

    std::wstring wide = L"kept";
    EXPECT_FALSE(Helper::utf8ToUnicode(kernel.provider(), bad.data(), bad.size(), wide));
    EXPECT_EQ(wide, L"kept") << "a failed size query leaves the output as it was";

    // This direction is lenient: a low surrogate without its partner is replaced and the call
    // succeeds, while malformed UTF-8 above is refused.
    const std::wstring lone(1, static_cast<wchar_t>(0xDC00));
    std::string narrow = "kept";
    EXPECT_TRUE(Helper::unicodeToUtf8(kernel.provider(), lone.c_str(), 1, narrow))
        << "a lone surrogate becomes U+FFFD, as the system does without WC_ERR_INVALID_CHARS";
    EXPECT_EQ(narrow, "\xEF\xBF\xBD");
}
