#pragma once

#include "Kernel/Files/ArchiveServiceInterface.h"
#include "Kernel/Values/Params.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// A user binary file, an account's save file: the CRC-32 of the compressed bytes (u32, little-endian), the
// length of the data (u32, little-endian), then the data as one zlib stream. No magic number, no version.
namespace UserBinaryFile
{
constexpr size_t HeaderSize = 8;
// The largest data a save file holds, and the most one zlib stream expands by (its deflate blocks give at
// most 258 bytes for every 2 bits).
constexpr uint32_t MaxDataSize = 256u << 20;
constexpr uint32_t MaxRatio = 1032;

enum class Status
{
    Done,
    ShortCrc,  // under 4 bytes
    ShortSize, // under 8 bytes
    DataSize,  // a stored length no stream of this size gives, or over the largest data
    Crc,       // the stream's CRC-32 is not the stored one
    Uncompress // the stream does not give exactly the stored length
};

// The largest file a save of MaxDataSize bytes makes; anything longer is refused unread.
size_t maxFileSize(const ArchiveServiceInterface* archive);

// Reads a whole file: on Done, out holds exactly the stored length; otherwise out is empty.
Status decode(ArchiveServiceInterface* archive, const uint8_t* bytes, size_t size, TBlobject& out);

// The header of a compressed stream of the data.
void writeHeader(uint8_t header[HeaderSize], uint32_t crc, uint32_t dataSize);
} // namespace UserBinaryFile
} // namespace Ostrel
