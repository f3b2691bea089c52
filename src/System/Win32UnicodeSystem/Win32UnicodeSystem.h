#pragma once

#include "Kernel/Text/UnicodeSystemInterface.h"

namespace Ostrel
{
// UTF-8 and wide text through the system's MultiByteToWideChar and WideCharToMultiByte. Invalid UTF-8 is
// refused; every failure is logged.
class Win32UnicodeSystem final : public ServiceBase<UnicodeSystemInterface>
{
public:
    bool unicodeToUtf8(const wchar_t* unicode, size_t unicodeSize, char* utf8, size_t utf8Capacity,
                       size_t* utf8Size) override;
    bool utf8ToUnicode(const char* utf8, size_t utf8Size, wchar_t* unicode, size_t unicodeCapacity,
                       size_t* unicodeSize) override;
};

bool createWin32UnicodeSystem(UnicodeSystemInterface** out);
void destroyWin32UnicodeSystem(UnicodeSystemInterface* system);
} // namespace Ostrel
