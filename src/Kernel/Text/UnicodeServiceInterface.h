#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>

namespace Ostrel
{
// The engine's conversion between UTF-8 and wide text; every call goes unchanged to "UnicodeSystem" and
// follows its conventions (UnicodeSystemInterface.h).
class UnicodeServiceInterface : public ServiceInterface
{
public:
    virtual bool unicodeToUtf8(const wchar_t* unicode, size_t unicodeSize, char* utf8, size_t utf8Capacity,
                               size_t* utf8Size) = 0;
    virtual bool utf8ToUnicode(const char* utf8, size_t utf8Size, wchar_t* unicode, size_t unicodeCapacity,
                               size_t* unicodeSize) = 0;

protected:
    ~UnicodeServiceInterface() = default;
};

OSTREL_SERVICE_KEY(UnicodeServiceInterface, "UnicodeService");
} // namespace Ostrel
