// The unicode service forwards to "UnicodeSystem" unchanged; the Helper conversions size, resize and
// convert through it.

#include "Kernel/Text/UnicodeService.h"
#include "Kernel/Text/UnicodeSystemInterface.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Ostrel;

namespace
{
// Records the arguments it gets and converts ASCII only, so each call can be checked.
class RecordingUnicodeSystem final : public ServiceBase<UnicodeSystemInterface>
{
public:
    // A null utf8 makes this a pure size query. Otherwise length characters and a terminator are
    // written, so the buffer needs one element more than the size reported; the capacity is
    // recorded but does not limit the copy. For "hello" with size 5, the reported size is 5 and
    // the terminator goes to utf8[5].
    bool unicodeToUtf8(const wchar_t* unicode, size_t unicodeSize, char* utf8, size_t utf8Capacity,
                       size_t* utf8Size) override
    {
        // Counted and recorded before the failure check, so a failing call can be inspected too.
        // Both directions share this counter.
        ++calls;
        lastWide = unicode;
        lastSize = unicodeSize;
        lastCapacity = utf8Capacity;
        lastOutput = utf8;
        // The counter is already raised, so it is at least 1 and a failOnCall of 0 does not match.
        // A failing call leaves the buffer and the size untouched.
        if (calls == failOnCall)
        {
            return false;
        }
        // A size of -1 asks for the length up to the terminator; another size is taken as given,
        // without looking for one.
        const size_t length = unicodeSize == static_cast<size_t>(-1) ? wcslen(unicode) : unicodeSize;
        if (utf8 != nullptr)
        {
            for (size_t i = 0; i != length; ++i)
            {
                utf8[i] = static_cast<char>(unicode[i]);
            }
            utf8[length] = '\0';
        }
        if (utf8Size != nullptr)
        {
            *utf8Size = length;
        }
        return true;
    }

    // The mirror of unicodeToUtf8, with lastNarrow in place of lastWide. The other recorded fields
    // are shared, so they describe the latest call in either direction.
    bool utf8ToUnicode(const char* utf8, size_t utf8Size, wchar_t* unicode, size_t unicodeCapacity,
                       size_t* unicodeSize) override
    {
        ++calls;
        lastNarrow = utf8;
        lastSize = utf8Size;
        lastCapacity = unicodeCapacity;
        lastOutput = unicode;
        if (calls == failOnCall)
        {
            return false;
        }
        const size_t length = utf8Size == static_cast<size_t>(-1) ? strlen(utf8) : utf8Size;
        if (unicode != nullptr)
        {
            for (size_t i = 0; i != length; ++i)
            {
                unicode[i] = static_cast<wchar_t>(utf8[i]);
            }
            unicode[length] = L'\0';
        }
        if (unicodeSize != nullptr)
        {
            *unicodeSize = length;
        }
        return true;
    }

    int calls = 0;
    int failOnCall = 0; // the number of the call that fails, 0 for none
    const wchar_t* lastWide = nullptr;
    const char* lastNarrow = nullptr;
    size_t lastSize = 0;
    size_t lastCapacity = 0;
    // Untyped so that it can hold the output pointer of either direction; null after a size query.
    const void* lastOutput = nullptr;
};

struct ServiceFixture : ::testing::Test
{
    ServiceFixture()
    {
        kernel.provider()->registerService("UnicodeSystem", &system);
        createUnicodeService(&service);
        kernel.provider()->registerService("UnicodeService", service);
    }
    ~ServiceFixture() override
    {
        // Each name is taken out before its object is gone: the service is destroyed in the next
        // step, and system, declared after kernel, dies before it.
        kernel.provider()->unregisterService("UnicodeService");
        destroyUnicodeService(service);
        kernel.provider()->unregisterService("UnicodeSystem");
    }
    Tests::TestKernel kernel;
    RecordingUnicodeSystem system;
    UnicodeServiceInterface* service = nullptr;
};
} // namespace

TEST_F(ServiceFixture, ForwardsArgumentsUnchanged)
{
    wchar_t out[8];
    size_t size = 0;
    EXPECT_TRUE(service->utf8ToUnicode("abc", 3, out, 7, &size));
    EXPECT_EQ(system.lastSize, 3u);
    EXPECT_EQ(system.lastCapacity, 7u);
    EXPECT_EQ(system.lastOutput, out);
    EXPECT_EQ(size, 3u);
    char narrow[8];
    EXPECT_TRUE(service->unicodeToUtf8(L"xy", static_cast<size_t>(-1), narrow, 7, nullptr));
    EXPECT_EQ(system.lastSize, static_cast<size_t>(-1));
    EXPECT_STREQ(narrow, "xy");
    // Relative to the calls so far, so that calls added above do not shift which one fails.
    system.failOnCall = system.calls + 1;
    EXPECT_FALSE(service->utf8ToUnicode("abc", 3, out, 7, &size)) << "the system's answer is the service's";
}

TEST_F(ServiceFixture, HelpersMeasureThenConvertIntoTheString)
{
    std::string narrow = "previous";
    ASSERT_TRUE(Helper::unicodeToUtf8(kernel.provider(), L"hello", 5, narrow));
    EXPECT_EQ(narrow, "hello");
    EXPECT_EQ(system.calls, 2) << "a size query, then the conversion";
    // The capacity is the 5 characters measured, and the next check shows that the conversion
    // wrote straight into the string, not into a temporary buffer.
    EXPECT_EQ(system.lastCapacity, 5u);
    EXPECT_EQ(system.lastOutput, static_cast<const void*>(narrow.data()));

    std::wstring wide = L"previous";
    ASSERT_TRUE(Helper::utf8ToUnicode(kernel.provider(), "", 0, wide));
    EXPECT_TRUE(wide.empty()) << "an empty result clears the output";

    // A failed size query keeps the output; a failed conversion empties it.
    wide = L"kept";
    system.failOnCall = system.calls + 1;
    EXPECT_FALSE(Helper::utf8ToUnicode(kernel.provider(), "abc", 3, wide));
    EXPECT_EQ(wide, L"kept");
    // The first call is the size query, so + 2 fails the conversion. Until then wide still holds
    // "kept", as checked above, so it is this failure that empties it.
    system.failOnCall = system.calls + 2;
    EXPECT_FALSE(Helper::utf8ToUnicode(kernel.provider(), "abc", 3, wide));
    EXPECT_TRUE(wide.empty());
    narrow = "kept";
    system.failOnCall = system.calls + 2;
    EXPECT_FALSE(Helper::unicodeToUtf8(kernel.provider(), L"abc", 3, narrow));
    EXPECT_TRUE(narrow.empty());
}

TEST(UnicodeServiceAlone, WithoutASystemEveryCallFails)
{
    Tests::TestKernel kernel;
    UnicodeServiceInterface* service = nullptr;
    EXPECT_FALSE(createUnicodeService(nullptr));
    ASSERT_TRUE(createUnicodeService(&service));
    // Registration comes first so that the service has a provider to ask; the calls below then
    // fail for want of a "UnicodeSystem".
    kernel.provider()->registerService("UnicodeService", service);
    size_t size = 0;
    EXPECT_FALSE(service->utf8ToUnicode("abc", 3, nullptr, 0, &size));
    std::wstring out = L"kept";
    EXPECT_FALSE(Helper::utf8ToUnicode(kernel.provider(), "abc", 3, out));
    EXPECT_EQ(out, L"kept");
    kernel.provider()->unregisterService("UnicodeService");
    destroyUnicodeService(service);
}
