#pragma once

#include "Kernel/Values/AspectRatioViewports.h"
#include "Kernel/Core/ConstString.h"
#include "Kernel/Config/Ini.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ostrel
{
// Typed look-ups of one setting. A missing key, or a value that does not parse, answers false and leaves
// the output as it was (except where said).

// The UTF-8 value as wide text through "UnicodeService". An empty value clears the output. A value that
// does not convert clears the output and answers false.
bool getIniValue(const Ini& ini, const char* section, const char* key, std::wstring& value,
                 ServiceProviderInterface* provider);
bool getIniValue(const Ini& ini, const char* section, const char* key, std::string& value);
bool getIniValue(const Ini& ini, const char* section, const char* key, const_string& value,
                 ServiceProviderInterface* provider);
// "width height"; an unparsable value is logged.
bool getIniValue(const Ini& ini, const char* section, const char* key, Resolution& value,
                 ServiceProviderInterface* provider);
// An integer; any number other than 0 is true.
bool getIniValue(const Ini& ini, const char* section, const char* key, bool& value);
bool getIniValue(const Ini& ini, const char* section, const char* key, uint32_t& value);

// List readers: every value of the section and key, in file order, appended to the output. No value at all
// answers true with nothing appended.

// Six numbers each: aspect width, aspect height, viewport begin x, begin y, end x, end y. The first value
// that does not give six numbers is logged and ends the reading with false; the records before it stay.
bool getIniValue(const Ini& ini, const char* section, const char* key, TVectorAspectRatioViewports& values,
                 ServiceProviderInterface* provider);
bool getIniValue(const Ini& ini, const char* section, const char* key, TVectorString& values);
// A value that does not convert is appended as an empty text.
bool getIniValue(const Ini& ini, const char* section, const char* key, TVectorWString& values,
                 ServiceProviderInterface* provider);

// Every entry of a section as a parameter: the key as a const_string, the value as wide text. A key
// already in the map keeps its value. A key or value that does not convert ends the reading with false.
bool getIniValue(const Ini& ini, const char* section, TMapParams& values, ServiceProviderInterface* provider);

// Writes a whole line as given (a header such as "[SETTINGS]") and a line feed.
bool writeIniSection(ServiceProviderInterface* provider, const OutputStreamInterfacePtr& stream,
                     const char* text, size_t size);

// Writes "key = value" and a line feed, the value as UTF-8. The value is converted and checked before
// anything is written, so a refused value leaves the stream untouched. A value that would not read back as
// it is (a leading blank, a ';', '#' or quote) is written in quotes; a value with a line break or a zero
// character, one longer than a table value, or one that no quoting can carry is refused with a log line.
bool writeIniSetting(ServiceProviderInterface* provider, const OutputStreamInterfacePtr& stream,
                     const char* key, const std::wstring& value);
} // namespace Ostrel
