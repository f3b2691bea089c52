/*
 * Parses an INI text inside its own buffer and answers lookups from the resulting table. load and
 * loadText fill m_text, parse_ cuts it into lines, and parseLine_ ends each part with a zero and
 * records pointers to it in m_entries. The strings the getters hand out therefore lie in the
 * buffer and hold only until the next load. Entries keep the order of the text, duplicates
 * included. A refused line ends the parse, with the entries before it still in the table.
 */
#include "Kernel/Config/Ini.h"

#include "Kernel/Log/Logger.h"

#include <cstring>

namespace Ostrel
{
namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Cuts trailing blanks and tabs of [begin, end) off by writing the terminating zero; answers the new end.
char* cutTrailingBlanks(char* begin, char* end)
{
    // Comparing with begin first keeps end[-1] from reading before the text when it is empty or
    // all blanks.
    while (end != begin && isBlank(end[-1]))
    {
        --end;
    }
    *end = '\0';
    return end;
}
} // namespace

Ini::Ini(ServiceProviderInterface* provider)
    : m_serviceProvider(provider), m_currentSection(nullptr), m_entries{}, m_entryCount(0)
{
    m_text[0] = '\0';
}

bool Ini::load(const InputStreamInterfacePtr& stream)
{
    if (stream == nullptr)
    {
        return false;
    }

    const size_t size = stream->size();
    // Checked before anything is written, so a refused text leaves the earlier table as it was.
    // The limit must leave room for the zero that parse_ writes at m_text[size].
    if (size > MaxTextSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ini::load ini size %d max %d", static_cast<int>(size), static_cast<int>(BufferSize));
        return false;
    }

    const size_t read = stream->read(m_text, size);
    if (read != size)
    {
        // A short read would leave a half-read table that looks complete.
        m_text[0] = '\0';
        m_entryCount = 0;
        m_currentSection = nullptr;
        LOGGER_ERROR(m_serviceProvider)
        ("Ini::load invalid read %d of %d bytes", static_cast<int>(read), static_cast<int>(size));
        return false;
    }

    return parse_(size);
}

bool Ini::loadText(const char* text, size_t size)
{
    if (size > MaxTextSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ini::load ini size %d max %d", static_cast<int>(size), static_cast<int>(BufferSize));
        return false;
    }
    // memcpy must not get a null pointer even for zero bytes, so an empty text may come with a
    // null one.
    if (size != 0)
    {
        std::memcpy(m_text, text, size);
    }
    return parse_(size);
}

bool Ini::parse_(size_t size)
{
    m_text[size] = '\0';
    m_entryCount = 0;
    // Every load starts outside any section: the section of an earlier text does not survive in the buffer.
    m_currentSection = nullptr;

    // The text is a zero-terminated string: a zero byte ends it.
    const size_t length = ::strnlen(m_text, size);
    char* cursor = m_text;
    char* const end = m_text + length;

    while (cursor != end)
    {
        // A run of break characters is skipped as a whole, so "\r\n" and empty lines need no case
        // of their own.
        while (cursor != end && isLineBreak(*cursor))
        {
            ++cursor;
        }
        if (cursor == end)
        {
            break;
        }
        char* line = cursor;
        while (cursor != end && !isLineBreak(*cursor))
        {
            ++cursor;
        }
        // The last line may lack a break; the zero at `end` already terminates it.
        if (cursor != end)
        {
            *cursor++ = '\0';
        }

        if (!parseLine_(line))
        {
            return false;
        }
    }
    return true;
}

bool Ini::parseLine_(char* line)
{
    while (isBlank(*line))
    {
        ++line;
    }
    char* lineEnd = cutTrailingBlanks(line, line + std::strlen(line));
    const size_t length = static_cast<size_t>(lineEnd - line);

    // The length test comes first, so line[0] and lineEnd[-1] below are real characters. Only ';'
    // opens a comment line; '#' counts only after an '='.
    if (length == 0 || line[0] == ';')
    {
        return true;
    }

    // A header must also end in ']' once trailing blanks are gone. strchr therefore finds a
    // bracket, and the first one ends the name: "[a]b]" opens section "a".
    if (line[0] == '[' && lineEnd[-1] == ']')
    {
        char* name = line + 1;
        char* close = std::strchr(name, ']');
        if (close == name)
        {
            return false;
        }
        *close = '\0';
        const size_t nameSize = static_cast<size_t>(close - name);
        if (nameSize > MaxValueSize)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Ini::load section name size %d max %d", static_cast<int>(nameSize),
             static_cast<int>(MaxValueSize));
            return false;
        }
        m_currentSection = name;
        return true;
    }

    // A key before the first section, or a line without a key, fails the whole load.
    if (m_currentSection == nullptr || line[0] == '=')
    {
        return false;
    }

    char* key = line;
    char* keyEnd = nullptr;
    char* value = nullptr;
    char* valueEnd = nullptr;

    char* equal = std::strchr(line, '=');
    if (equal == nullptr)
    {
        // A line without '=' is a key with an empty value.
        keyEnd = lineEnd;
        value = lineEnd;
        valueEnd = lineEnd;
    }
    else
    {
        keyEnd = equal;
        char* p = equal + 1;
        while (isBlank(*p))
        {
            ++p;
        }

        // Quotes are tested before comment marks, so k="a;b" gives a;b, while the unquoted k=a;b
        // gives a. Text after the closing quote is ignored.
        const char quote = *p;
        if ((quote == '"' || quote == '\'') && p[1] != quote && p[1] != '\0')
        {
            // A quoted value runs to the next quote of the same kind, or to the end of the line.
            value = p + 1;
            char* close = std::strchr(value, quote);
            valueEnd = close != nullptr ? close : lineEnd;
        }
        else if (*p != '\0' && *p != ';' && *p != '#')
        {
            value = p;
            char* stop = std::strpbrk(value, ";#");
            valueEnd = stop != nullptr ? stop : lineEnd;
        }
        else
        {
            // '=' followed by nothing or only by a comment: an empty value.
            value = equal;
            valueEnd = equal;
        }
    }

    // Both calls also write the terminators: the key's zero lands on the '=' or on a blank before
    // it. Blanks just inside a closing quote are cut as well.
    valueEnd = cutTrailingBlanks(value, valueEnd);
    keyEnd = cutTrailingBlanks(key, keyEnd);

    // Sizes are taken after trimming, so blanks around the key do not count, and a key of exactly
    // MaxKeySize passes.
    const size_t keySize = static_cast<size_t>(keyEnd - key);
    if (keySize > MaxKeySize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ini::load section %s key size %d max %d", m_currentSection, static_cast<int>(keySize),
         static_cast<int>(MaxKeySize));
        return false;
    }
    const size_t valueSize = static_cast<size_t>(valueEnd - value);
    if (valueSize > MaxValueSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ini::load section %s key %s value size %d max %d", m_currentSection, key,
         static_cast<int>(valueSize), static_cast<int>(MaxValueSize));
        return false;
    }
    // A full table fails the load instead of dropping entries, and keeps the index below in range.
    if (m_entryCount == MaxEntries)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ini::load section %s key %s entries max %d", m_currentSection, key, static_cast<int>(MaxEntries));
        return false;
    }

    Entry& entry = m_entries[m_entryCount++];
    // Entries of one section share this pointer into the header line; no text is copied.
    entry.section = m_currentSection;
    entry.key = key;
    entry.value = value;
    return true;
}

// With duplicates the first one in the text wins.
const char* Ini::getValue(const char* section, const char* key) const
{
    return getValueAt(section, key, 0);
}

uint32_t Ini::countValues(const char* section, const char* key) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i != m_entryCount; ++i)
    {
        const Entry& entry = m_entries[i];
        // Names are compared by their characters, case included, so a section opened twice counts
        // as one.
        if (std::strcmp(entry.section, section) == 0 && std::strcmp(entry.key, key) == 0)
        {
            ++count;
        }
    }
    return count;
}

// index counts matches only: after k=1 and k=2, index 1 gives "2" and index 2 gives null. A key
// with an empty value gives an empty string, which tells it from an absent key.
const char* Ini::getValueAt(const char* section, const char* key, uint32_t index) const
{
    for (uint32_t i = 0; i != m_entryCount; ++i)
    {
        const Entry& entry = m_entries[i];
        if (std::strcmp(entry.section, section) == 0 && std::strcmp(entry.key, key) == 0)
        {
            if (index == 0)
            {
                return entry.value;
            }
            --index;
        }
    }
    return nullptr;
}

uint32_t Ini::countSectionEntries(const char* section) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i != m_entryCount; ++i)
    {
        if (std::strcmp(m_entries[i].section, section) == 0)
        {
            ++count;
        }
    }
    return count;
}

// Indexes run from 0 to countSectionEntries - 1 in text order, with repeated keys listed
// separately. The outputs are written only on success.
bool Ini::getSectionEntry(const char* section, uint32_t index, const char** key, const char** value) const
{
    for (uint32_t i = 0; i != m_entryCount; ++i)
    {
        const Entry& entry = m_entries[i];
        if (std::strcmp(entry.section, section) != 0)
        {
            continue;
        }
        if (index == 0)
        {
            *key = entry.key;
            *value = entry.value;
            return true;
        }
        --index;
    }
    return false;
}
} // namespace Ostrel
