/*
 * Checks and unpacks a save file held in memory, and writes the header for a new one. decode goes
 * from cheap tests to costly ones: the sizes, the checksum, then the decompression, so the output
 * is allocated only for a plausible length.
 */
#include "Game/UserBinaryFile.h"

#include "Kernel/Files/Checksum.h"

namespace Ostrel::UserBinaryFile
{
namespace
{
uint32_t readU32(const uint8_t* bytes)
{
    // Shifting makes the result independent of the host's byte order: bytes 1, 2, 0, 0 give 513.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void writeU32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}
} // namespace

size_t maxFileSize(const ArchiveServiceInterface* archive)
{
    return HeaderSize + archive->compressBound(MaxDataSize);
}

Status decode(ArchiveServiceInterface* archive, const uint8_t* bytes, size_t size, TBlobject& out)
{
    out.clear();
    if (size < 4)
    {
        return Status::ShortCrc;
    }
    if (size < HeaderSize)
    {
        return Status::ShortSize;
    }
    const uint32_t storedCrc = readU32(bytes);
    const uint32_t dataSize = readU32(bytes + 4);
    const uint8_t* stream = bytes + HeaderSize;
    // Cannot wrap, as shorter files have returned. An empty stream passes the ratio test only with
    // a stored length of 0; 10 bytes allow up to 10320.
    const size_t streamSize = size - HeaderSize;
    // A hostile length would have the buffer made before the stream proves it wrong.
    if (dataSize > MaxDataSize || static_cast<uint64_t>(dataSize) > static_cast<uint64_t>(streamSize) * MaxRatio ||
        streamSize > archive->compressBound(dataSize))
    {
        return Status::DataSize;
    }
    if (crc32(stream, streamSize) != storedCrc)
    {
        return Status::Crc;
    }
    out.resize(dataSize);
    size_t uncompressed = 0;
    // A stream that ends early counts as a failure too, and clearing drops partial data.
    if (!archive->uncompress(out.data(), out.size(), &uncompressed, stream, streamSize) ||
        uncompressed != dataSize)
    {
        out.clear();
        return Status::Uncompress;
    }
    return Status::Done;
}

void writeHeader(uint8_t header[HeaderSize], uint32_t crc, uint32_t dataSize)
{
    writeU32(header, crc);
    writeU32(header + 4, dataSize);
}
} // namespace Ostrel::UserBinaryFile
