#pragma once

#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// A fixed-size, in-memory table of (section, key, value) entries parsed in place from an ini text.
//
// Syntax: "[name]" section headers; "key = value" lines whose value is in double quotes, in single quotes
// or unquoted (an unquoted value ends before the first ';' or '#'); lines starting with ';' are comments;
// a key line before the first section header is an error. Every text the table hands out points into its
// own buffer and stays valid while the table lives and is not loaded again. The table allocates nothing.
class Ini
{
public:
    static constexpr size_t BufferSize = 16384; // the text and its terminating zero
    static constexpr size_t MaxTextSize = BufferSize - 1;
    static constexpr uint32_t MaxEntries = 256;
    static constexpr size_t MaxKeySize = 63;    // characters of a key
    static constexpr size_t MaxValueSize = 255; // characters of a value or a section name

    explicit Ini(ServiceProviderInterface* provider);
    Ini(const Ini&) = delete;
    Ini& operator=(const Ini&) = delete;

    // Reads the whole stream (from its current position, normally the start) and parses it. True when every
    // line parsed; the entries parsed before a failing line stay. A text larger than the buffer, more key
    // lines than the table holds, or a key, value or section name over its limit fail with a log line.
    bool load(const InputStreamInterfacePtr& stream);

    // Parses a text held in memory; the same rules as load.
    bool loadText(const char* text, size_t size);

    // The value of the first entry with that section and key, or null.
    const char* getValue(const char* section, const char* key) const;
    uint32_t countValues(const char* section, const char* key) const;
    // The value of the index-th entry with that section and key (from 0, in file order), or null.
    const char* getValueAt(const char* section, const char* key, uint32_t index) const;

    uint32_t countSectionEntries(const char* section) const;
    bool getSectionEntry(const char* section, uint32_t index, const char** key, const char** value) const;

    uint32_t getEntryCount() const { return m_entryCount; }
    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

private:
    struct Entry
    {
        const char* section;
        const char* key;
        const char* value;
    };

    bool parse_(size_t size);
    bool parseLine_(char* line);

    ServiceProviderInterface* m_serviceProvider;
    char m_text[BufferSize];
    const char* m_currentSection;
    Entry m_entries[MaxEntries];
    uint32_t m_entryCount;
};
} // namespace Ostrel
