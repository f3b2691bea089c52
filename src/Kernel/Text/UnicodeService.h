#pragma once

#include "Kernel/Text/UnicodeServiceInterface.h"

#include <cstddef>
#include <string>

namespace Ostrel
{
bool createUnicodeService(UnicodeServiceInterface** out);
void destroyUnicodeService(UnicodeServiceInterface* service);

namespace Helper
{
// Wide text (size -1: ended by a zero) to UTF-8 through "UnicodeService". False when the size query
// fails (out unchanged) or the conversion fails (out emptied).
bool unicodeToUtf8(ServiceProviderInterface* provider, const wchar_t* text, size_t size, std::string& out);
// UTF-8 (size -1: ended by a zero) to wide text, the same way.
bool utf8ToUnicode(ServiceProviderInterface* provider, const char* text, size_t size, std::wstring& out);
} // namespace Helper
} // namespace Ostrel
