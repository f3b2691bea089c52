/*
 * Turns the central directory of a zip pak into a sorted list of byte ranges that can be searched
 * by name. Reading starts from the end record in the pak's last bytes, goes back to the start of
 * the directory and walks its headers forward, checking each entry against its local header to
 * find where its data begins. Records that cannot be used are skipped or make the whole pak fail,
 * depending on the fault. The list is then sorted in the same order the look-up bisects by, and
 * the two must stay in step.
 */
#include "Kernel/Files/FileZipReader.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"

#include <algorithm>
#include <utility>

namespace Ostrel
{
namespace
{
// Signatures as `readU32` returns them: the bytes 50 4B 05 06 in the pak give 0x06054B50.
constexpr uint32_t EndRecordSignature = 0x06054B50;
constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t LocalHeaderSignature = 0x04034B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint64_t Zip64LocatorSize = 20;
// The record sizes count the fixed part only; names, extra fields and comments follow it and are
// added where needed.
constexpr uint64_t EndRecordSize = 22;
constexpr uint64_t CentralHeaderSize = 46;
constexpr uint64_t LocalHeaderSize = 30;

// Low byte first, whatever the byte order of the machine: 34 12 gives 0x1234. Reading by bytes
// also needs no alignment.
uint16_t readU16(const unsigned char* data)
{
    return static_cast<uint16_t>(data[0] | (data[1] << 8));
}

// Each byte is widened to unsigned before the shift, since a high byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t readU32(const unsigned char* data)
{
    return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
           (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

// Exactly `size` bytes at `position`, or false.
bool readAt(InputStreamInterface* stream, uint64_t position, void* buffer, size_t size)
{
    if (!stream->seek(position))
    {
        return false;
    }
    // A short read counts as a failure, so callers never parse bytes that were not filled.
    return stream->read(buffer, size) == size;
}

// Compares by the name's own order, which has to match the sort in `readZipEntries`.
bool entryLess(const FileZipEntry& entry, const const_string& name)
{
    return entry.name < name;
}

// Holds a copy of the name's hash that stays readable after the entry has been moved out.
struct HashedEntry
{
    uint32_t hash;
    FileZipEntry entry;
};
} // namespace

// `entries` is replaced only on success and left untouched when the answer is false. A pak without
// usable entries still succeeds, with an empty list.
bool readZipEntries(ServiceProviderInterface* provider, InputStreamInterface* stream,
                    const const_string& path, std::vector<FileZipEntry>& entries)
{
    const uint64_t fileSize = stream->size();

    unsigned char end[EndRecordSize];
    // The size is tested first, as the subtraction would wrap for a file shorter than 22 bytes.
    if (fileSize < EndRecordSize || !readAt(stream, fileSize - EndRecordSize, end, sizeof(end)))
    {
        LOGGER_ERROR(provider)("FileSystemZip::initialize invalid zip format %s", path.c_str());
        return false;
    }
    const uint64_t endPosition = fileSize - EndRecordSize;

    // The end record is expected in exactly the last 22 bytes, so a pak with an archive comment
    // after it is refused here.
    if (readU32(end) != EndRecordSignature)
    {
        LOGGER_ERROR(provider)
        ("FileSystemZip::initialize bad 'End of Central Dir' signature zip %s", path.c_str());
        return false;
    }

    // A pack with ZIP64 end records keeps its real counts and offsets there (the plain end record then
    // may hold placeholders), which this reader does not follow. Their locator lies right before the end
    // record.
    unsigned char locator[4];
    if (endPosition >= Zip64LocatorSize &&
        readAt(stream, endPosition - Zip64LocatorSize, locator, sizeof(locator)) &&
        readU32(locator) == Zip64LocatorSignature)
    {
        LOGGER_ERROR(provider)("FileSystemZip::initialize ZIP64 pack '%s' is not supported", path.c_str());
        return false;
    }
    // Used only for the log line below; the walk ends at a missing signature, not at this count.
    const uint32_t countedEntries = readU16(end + 10);

    const uint64_t directorySize = readU32(end + 12);
    if (directorySize > endPosition)
    {
        LOGGER_ERROR(provider)
        ("FileSystemZip::initialize central directory size %llu larger than the pak zip %s",
         static_cast<unsigned long long>(directorySize), path.c_str());
        return false;
    }
    // The start is worked out from the directory's size, not from its stored offset. In a pak of
    // 1000 bytes the end record is at 978, and a directory of 100 bytes starts at 878.
    const uint64_t directoryBegin = endPosition - directorySize;

    // Every header lies between the directory's start and the end record, so the cursor never passes
    // the end record and the 4 bytes read at it always exist.
    // Entries are collected in directory order and sorted once at the end.
    std::vector<FileZipEntry> found;
    uint64_t cursor = directoryBegin;
    for (;;)
    {
        unsigned char header[CentralHeaderSize];
        if (!readAt(stream, cursor, header, 4) || readU32(header) != CentralHeaderSignature)
        {
            if (cursor == directoryBegin && countedEntries != 0)
            {
                LOGGER_ERROR(provider)
                ("FileSystemZip::initialize central directory of zip %s gives none of the %u entries its "
                 "end record counts",
                 path.c_str(), countedEntries);
            }
            break;
        }
        // Written as a subtraction because `cursor` never exceeds `endPosition`, so it cannot
        // wrap. Only the 4 signature bytes were read so far; the full header is read once it is
        // known to fit.
        if (endPosition - cursor < CentralHeaderSize || !readAt(stream, cursor, header, sizeof(header)))
        {
            LOGGER_ERROR(provider)
            ("FileSystemZip::initialize central directory header at %llu runs past the "
             "directory zip %s",
             static_cast<unsigned long long>(cursor), path.c_str());
            return false;
        }

        const uint16_t method = readU16(header + 10);
        const uint32_t compressedSize = readU32(header + 20);
        const uint32_t uncompressedSize = readU32(header + 24);
        const uint64_t nameSize = readU16(header + 28);
        const uint64_t extraSize = readU16(header + 30);
        const uint64_t commentSize = readU16(header + 32);
        const uint64_t localOffset = readU32(header + 42);

        // Distance to the next header: a name of 8 bytes with no extra field or comment gives 46 +
        // 8 = 54.
        const uint64_t recordSize = CentralHeaderSize + nameSize + extraSize + commentSize;
        if (endPosition - cursor < recordSize)
        {
            LOGGER_ERROR(provider)
            ("FileSystemZip::initialize central directory header at %llu runs past the "
             "directory zip %s",
             static_cast<unsigned long long>(cursor), path.c_str());
            return false;
        }
        const uint64_t namePosition = cursor + CentralHeaderSize;
        // Moves on before the entry is judged, so every `continue` below goes to the next header
        // instead of repeating this one.
        cursor += recordSize;

        // Records without data, such as those of folders, get no entry; neither does an empty
        // file, so `findZipEntry` answers null for it.
        if (compressedSize == 0)
        {
            continue;
        }

        // Has to come before the name is read, since `nameBuffer` holds no more than this limit.
        if (nameSize > FileZipMaxNameSize)
        {
            LOGGER_ERROR(provider)
            ("FileSystemZip::initialize file name of %llu bytes too long at %llu zip %s",
             static_cast<unsigned long long>(nameSize), static_cast<unsigned long long>(namePosition),
             path.c_str());
            continue;
        }

        char nameBuffer[FileZipMaxNameSize];
        if (!readAt(stream, namePosition, nameBuffer, nameSize))
        {
            LOGGER_ERROR(provider)("FileSystemZip::initialize invalid zip format %s", path.c_str());
            return false;
        }
        // The buffer has no terminating zero, so the length is passed along.
        const_string name = Helper::stringizeStringSize(provider, nameBuffer, nameSize);

        if (method != 0)
        {
            LOGGER_ERROR(provider)
            ("FileSystemZip::initialize compressed %d file '%s'", static_cast<int>(method), name.c_str());
            continue;
        }

        // Stored data has the same size in both fields. A difference refuses the whole pak, where
        // the neighbouring checks drop only the entry.
        if (uncompressedSize != compressedSize)
        {
            LOGGER_ERROR(provider)
            ("FileSystemZip::initialize stored file '%s' sizes differ %u:%u zip %s", name.c_str(),
             compressedSize, uncompressedSize, path.c_str());
            return false;
        }

        // Entry data and local headers lie before the central directory. An entry whose local header or
        // data lies elsewhere is dropped; the other entries of the pack stay.
        unsigned char local[LocalHeaderSize];
        // The first test keeps the subtraction from wrapping. With the directory at 878, the last
        // accepted header offset is 848.
        if (directoryBegin < LocalHeaderSize || localOffset > directoryBegin - LocalHeaderSize ||
            !readAt(stream, localOffset, local, sizeof(local)) || readU32(local) != LocalHeaderSignature)
        {
            LOGGER_ERROR(provider)
            ("FileSystemZip::initialize file '%s' invalid local header offset %llu zip %s", name.c_str(),
             static_cast<unsigned long long>(localOffset), path.c_str());
            continue;
        }

        // The name and extra lengths are taken from the local header, as its extra field may
        // differ in length from the central one. A header at 0 with a name of 8 bytes and no extra
        // field puts the data at 38.
        const uint64_t dataOffset = localOffset + LocalHeaderSize + readU16(local + 26) + readU16(local + 28);
        // The offset must fit the entry's 32-bit field, and must not pass the directory before the
        // subtraction can tell how much room is left.
        if (dataOffset > UINT32_MAX || dataOffset > directoryBegin ||
            directoryBegin - dataOffset < compressedSize)
        {
            LOGGER_ERROR(provider)
            ("FileSystemZip::initialize file '%s' data %llu:%u outside the pak zip %s", name.c_str(),
             static_cast<unsigned long long>(dataOffset), compressedSize, path.c_str());
            continue;
        }

        found.push_back(FileZipEntry{std::move(name), static_cast<uint32_t>(dataOffset), compressedSize,
                                     uncompressedSize});
    }

    // Stable, so that of equal names the first in the directory is the one kept. The names' hashes ride
    // along with the records, so most comparisons settle without reading the names' holders; ties fall
    // back to the names' own order (hash first, then text), which the look-up uses.
    std::vector<HashedEntry> hashed;
    hashed.reserve(found.size());
    for (FileZipEntry& entry : found)
    {
        // Taken before the entry is moved away on the next line.
        const uint32_t hash = entry.name.hash();
        hashed.push_back(HashedEntry{hash, std::move(entry)});
    }
    std::stable_sort(hashed.begin(), hashed.end(),
                     [](const HashedEntry& a, const HashedEntry& b)
                     { return a.hash != b.hash ? a.hash < b.hash : a.entry.name < b.entry.name; });
    found.clear();
    for (size_t index = 0; index != hashed.size(); ++index)
    {
        HashedEntry& item = hashed[index];
        // Equal names are neighbours after the sort, so comparing with the last kept entry is
        // enough. The previous item may already be moved from, hence its saved hash and
        // `found.back()` are used instead of its name.
        if (index == 0 || hashed[index - 1].hash != item.hash || !(found.back().name == item.entry.name))
        {
            found.push_back(std::move(item.entry));
        }
    }
    entries.swap(found);

    // Leaves the stream at its first byte again after the jumps above.
    stream->seek(0);
    return true;
}

// `entries` must be in the order `readZipEntries` gives. The result points into the vector and is
// valid only until the vector changes.
const FileZipEntry* findZipEntry(const std::vector<FileZipEntry>& entries, const const_string& name)
{
    auto found = std::lower_bound(entries.begin(), entries.end(), name, &entryLess);
    if (found == entries.end() || !(found->name == name))
    {
        return nullptr;
    }
    return &*found;
}
} // namespace Ostrel
