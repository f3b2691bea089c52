/*
 * Converts between numbers and text through string streams held to the classic locale, and cuts
 * strings into pieces. The four text readers all go through the one parse template, so a change
 * there reaches each of them. split stands apart from them: it walks the text once from left to
 * right and only appends to the caller's vector.
 */
#include "Kernel/Core/Utils.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace Utils
{
namespace
{
template <typename Char, typename T> bool parse(const std::basic_string<Char>& text, T& out)
{
    std::basic_istringstream<Char> stream(text);
    // A new stream takes the global locale, where another decimal mark or digit grouping could
    // change what is read.
    stream.imbue(std::locale::classic());
    stream >> out;
    // Reaching the end of the text sets only eofbit, so "42" succeeds; "abc" or a number out of
    // range sets failbit.
    return !stream.fail() && !stream.bad();
}
} // namespace

const std::wstring& emptyWString()
{
    static const std::wstring empty;
    return empty;
}

bool unsignedToWString(uint32_t value, std::wstring& out)
{
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    out = stream.str();
    return true;
}

bool stringToInt(const std::string& text, int32_t& out)
{
    return parse(text, out);
}

bool wstringToInt(const std::wstring& text, int32_t& out)
{
    return parse(text, out);
}

bool wstringToUnsigned(const std::wstring& text, uint32_t& out)
{
    return parse(text, out);
}

bool wstringToFloat(const std::wstring& text, float& out)
{
    return parse(text, out);
}

void split(std::vector<std::string>& out, const std::string& text, bool compress,
           const std::string& delimiters, unsigned int maxSplits)
{
    // Room for the expected pieces; never more than the text can yield (one more than its length), so a
    // huge maximum does not turn into a huge allocation.
    const size_t expected = maxSplits != 0 ? static_cast<size_t>(maxSplits) + 1 : 10;
    out.reserve(out.size() + std::min(expected, text.size() + 1));

    size_t start = 0;
    unsigned int splits = 0;
    for (;;)
    {
        if (maxSplits != 0 && splits == maxSplits)
        {
            break;
        }
        const size_t position = text.find_first_of(delimiters, start);
        if (position == std::string::npos)
        {
            break;
        }
        out.push_back(text.substr(start, position - start));
        start = position + 1;
        if (compress)
        {
            // For "a,,b" the search resumes at 2 and moves on to 3, giving "a" and "b"; a leading
            // delimiter still yields an empty first piece.
            start = text.find_first_not_of(delimiters, start);
            if (start == std::string::npos)
            {
                // Only delimiters remain: the rest is the empty piece.
                start = text.size();
            }
        }
        ++splits;
    }
    // start is at most text.size(), so substr cannot throw; "a," ends with an empty piece.
    out.push_back(text.substr(start));
}
} // namespace Utils
