/*
 * Converts between UTF-8 and wide text in two layers. The service passes each call to the
 * platform's UnicodeSystemInterface, while the Helper functions fill a std::string or std::wstring
 * by calling the service twice, first to measure and then to convert. Both directions share
 * convertThroughService, which owns the sizing and the state of the output on failure.
 */
#include "Kernel/Text/UnicodeService.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Text/UnicodeSystemInterface.h"

namespace Ostrel
{
namespace
{
class UnicodeService final : public ServiceBase<UnicodeServiceInterface>
{
public:
    bool unicodeToUtf8(const wchar_t* unicode, size_t unicodeSize, char* utf8, size_t utf8Capacity,
                       size_t* utf8Size) override
    {
        // The system is looked up on each call, so no pointer to it is kept between calls; without
        // it the outputs stay untouched.
        UnicodeSystemInterface* system = getService<UnicodeSystemInterface>(m_serviceProvider);
        if (system == nullptr)
        {
            return false;
        }
        return system->unicodeToUtf8(unicode, unicodeSize, utf8, utf8Capacity, utf8Size);
    }

    bool utf8ToUnicode(const char* utf8, size_t utf8Size, wchar_t* unicode, size_t unicodeCapacity,
                       size_t* unicodeSize) override
    {
        UnicodeSystemInterface* system = getService<UnicodeSystemInterface>(m_serviceProvider);
        if (system == nullptr)
        {
            return false;
        }
        return system->utf8ToUnicode(utf8, utf8Size, unicode, unicodeCapacity, unicodeSize);
    }
};

// The size query, the resize and the conversion of both helpers.
template <class Out, class In, class Convert>
bool convertThroughService(const In* text, size_t size, Out& out, Convert convert)
{
    size_t needed = 0;
    // This call only measures. Wide "a€" has 2 elements and gives needed = 4, one byte for the
    // letter and three for the sign. A size of -1 goes unchanged to both calls, so each finds the
    // end itself.
    if (!convert(text, size, nullptr, 0, &needed))
    {
        return false;
    }
    // An empty text is a success and needs no second call.
    if (needed == 0)
    {
        out.clear();
        return true;
    }
    // The resize makes the elements real before they are written through data(). It may also move
    // the storage, so `text` must not point into `out`. The second call passes no size pointer,
    // since the length is already set.
    out.resize(needed);
    // The terminating zero goes into the string's own terminator place.
    if (convert(text, size, out.data(), needed, nullptr))
    {
        return true;
    }
    // The old text is gone since the resize, so a failure leaves an empty string rather than a
    // half-written one.
    out.clear();
    return false;
}
} // namespace

bool createUnicodeService(UnicodeServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new UnicodeService();
    return true;
}

void destroyUnicodeService(UnicodeServiceInterface* service)
{
    delete static_cast<UnicodeService*>(service);
}

namespace Helper
{
bool unicodeToUtf8(ServiceProviderInterface* provider, const wchar_t* text, size_t size, std::string& out)
{
    UnicodeServiceInterface* service = getService<UnicodeServiceInterface>(provider);
    if (service == nullptr)
    {
        return false;
    }
    // The lambda gives the member function the call shape convertThroughService expects; it is
    // used only during this call, so holding the plain service pointer is enough.
    return convertThroughService(
        text, size, out,
        [service](const wchar_t* in, size_t inSize, char* buffer, size_t capacity, size_t* written)
        { return service->unicodeToUtf8(in, inSize, buffer, capacity, written); });
}

bool utf8ToUnicode(ServiceProviderInterface* provider, const char* text, size_t size, std::wstring& out)
{
    UnicodeServiceInterface* service = getService<UnicodeServiceInterface>(provider);
    if (service == nullptr)
    {
        return false;
    }
    return convertThroughService(
        text, size, out,
        [service](const char* in, size_t inSize, wchar_t* buffer, size_t capacity, size_t* written)
        { return service->utf8ToUnicode(in, inSize, buffer, capacity, written); });
}
} // namespace Helper
} // namespace Ostrel
