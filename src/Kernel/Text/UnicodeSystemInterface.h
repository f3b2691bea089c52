#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>

namespace Ostrel
{
// The platform's conversion between UTF-8 and wide text (UTF-32 here: wchar_t is 32 bits).
//
// Conventions of both operations: an input size of -1 (all bits set) means a text ended by a zero; a
// null output buffer with capacity 0 only measures; the capacity counts the elements available for text
// and the buffer holds capacity + 1 elements, the last for the terminating zero; the size written is the
// number of elements of text, without the zero.
class UnicodeSystemInterface : public ServiceInterface
{
public:
    virtual bool unicodeToUtf8(const wchar_t* unicode, size_t unicodeSize, char* utf8, size_t utf8Capacity,
                               size_t* utf8Size) = 0;
    virtual bool utf8ToUnicode(const char* utf8, size_t utf8Size, wchar_t* unicode, size_t unicodeCapacity,
                               size_t* unicodeSize) = 0;

protected:
    ~UnicodeSystemInterface() = default;
};

OSTREL_SERVICE_KEY(UnicodeSystemInterface, "UnicodeSystem");
} // namespace Ostrel
