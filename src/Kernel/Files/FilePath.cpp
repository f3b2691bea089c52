/*
 * Judges paths by their text alone, without asking the platform. forEachSegment cuts a path at
 * either separator, and isInsideGroup and isGroupRoot differ in the condition they put on each
 * segment. No ".." is ever resolved: a single one is enough for a refusal.
 */
#include "Kernel/Files/FilePath.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace Ostrel::FilePath
{
namespace
{
bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Calls visit(begin, length) for every segment between separators, empty ones included; stops and answers
// false as soon as visit does.
template <class Visit> bool forEachSegment(const char* text, size_t size, Visit visit)
{
    size_t begin = 0;
    // The loop runs one step past the last character to close the final segment: "a/b" gives "a"
    // at index 1 and "b" at index 3. An empty text gives one empty segment.
    for (size_t index = 0; index <= size; ++index)
    {
        if (index == size || isSeparator(text[index]))
        {
            if (!visit(text + begin, index - begin))
            {
                return false;
            }
            begin = index + 1;
        }
    }
    return true;
}
} // namespace

bool hasZeroByte(const const_string& text)
{
    // Searches the full stored length, since a C string function would stop at the very byte
    // sought.
    return std::memchr(text.c_str(), '\0', text.size()) != nullptr;
}

bool isInsideGroup(const const_string& path)
{
    const char* text = path.c_str();
    size_t size = path.size();
    if (size == 0)
    {
        return true;
    }
    if (hasZeroByte(path))
    {
        return false;
    }
    if (isSeparator(text[0]))
    {
        return false;
    }
    // The cast matters because isalpha is undefined for negative char values. "C:file" is refused
    // too, with no separator after the colon.
    if (size >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
    {
        return false;
    }
    // Only a segment that is exactly ".." fails, so "a..b" and "..." pass.
    return forEachSegment(text, size,
                          [](const char* segment, size_t length)
                          { return !(length == 2 && segment[0] == '.' && segment[1] == '.'); });
}

// "./" splits into "." and an empty segment and is the root; "./a" stops at "a" and is not.
bool isGroupRoot(const const_string& path)
{
    return forEachSegment(path.c_str(), path.size(),
                          [](const char* segment, size_t length)
                          { return length == 0 || (length == 1 && segment[0] == '.'); });
}
} // namespace Ostrel::FilePath
