#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Number and text conversions and splitting. The parsers read one value with a string stream in the classic
// locale: leading white space is skipped, the value is read as far as it goes and anything after it is
// ignored; they answer false when nothing could be read, and the output is meaningful only on true.
namespace Utils
{
// One process-wide empty wide string, made on the first call.
const std::wstring& emptyWString();

// The value in decimal; always true.
bool unsignedToWString(uint32_t value, std::wstring& out);

bool stringToInt(const std::string& text, int32_t& out);
bool wstringToInt(const std::wstring& text, int32_t& out);
bool wstringToUnsigned(const std::wstring& text, uint32_t& out);
bool wstringToFloat(const std::wstring& text, float& out);

// Appends the pieces of `text` between any of the `delimiters` characters to `out`, always at least one.
// With `compress`, a run of delimiters counts as one. With `maxSplits` not 0, at most that many splits are
// made and the last piece holds the unsplit rest.
void split(std::vector<std::string>& out, const std::string& text, bool compress,
           const std::string& delimiters, unsigned int maxSplits = 0);
} // namespace Utils
