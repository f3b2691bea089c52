#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// One stored entry of a zip pak: a range of the pak's bytes.
struct FileZipEntry
{
    const_string name;
    uint32_t offset;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
};

// Longest entry name read from a central directory header; longer names are skipped with a log line.
constexpr uint32_t FileZipMaxNameSize = 1024;

// Reads the central directory of the pak behind `stream` (the whole pak, positions from its first byte)
// into `entries`, sorted by name in const_string order with the first of equal names kept. Only entries
// stored without compression are kept; compressed ones are logged and skipped. Every offset, size and
// length read from the pak is checked against the pak before use: an entry whose local header or data
// lies outside its place is dropped with a log line, and a pak whose end record or central directory lies
// is refused with one, as is a ZIP64 pak. `path` only names the pak in log lines.
bool readZipEntries(ServiceProviderInterface* provider, InputStreamInterface* stream,
                    const const_string& path, std::vector<FileZipEntry>& entries);

// The entry of exactly that name, or null.
const FileZipEntry* findZipEntry(const std::vector<FileZipEntry>& entries, const const_string& name);
} // namespace Ostrel
