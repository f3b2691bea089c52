/*
 * Reads and writes hit masks: a fixed header followed by the levels as one compressed block. The
 * decoder validates the header first, leaving the stream at the start of the compressed bytes, and
 * decode then reads and expands them. The encoder writes the same words in the same order, with
 * the compressed size last since it is known only after compression. Both sides check the level
 * data size with HitMask::levelDataSize, so a header the encoder writes keeps the rule the decoder
 * tests.
 */
#include "Codecs/PickCodecHIT.h"

#include "Codecs/CodecStore.h"
#include "Kernel/Files/ArchiveServiceInterface.h"
#include "Kernel/Log/Logger.h"

#include <vector>

namespace Ostrel
{
namespace
{
uint32_t readLE32(const unsigned char* bytes)
{
    // Each byte is widened before its shift, so a high top byte does not run into the sign of an
    // int. Bytes 01 02 00 00 give 1 + 2 * 256 = 513 whatever the byte order of the machine.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void writeLE32(unsigned char* bytes, uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}
} // namespace

uint64_t HitMask::levelDataSize(uint32_t width, uint32_t height, uint32_t levels)
{
    // The limit of 32 levels keeps the shift below at 31 or less; shifting a 32-bit value by 32 is
    // undefined.
    if (width == 0 || height == 0 || levels == 0 || levels > MaxLevels)
    {
        return 0;
    }
    uint64_t total = 0;
    for (uint32_t k = 0; k != levels; ++k)
    {
        // A side that has shifted down to 0 adds nothing: 8 x 2 with 3 levels gives 16 + 4 + 0 =
        // 20.
        total += static_cast<uint64_t>(width >> k) * (height >> k);
    }
    return total;
}

bool PickDecoderHIT::_initialize()
{
    unsigned char header[HitMask::HeaderSize] = {};
    // The magic is read alone, so a file of another kind is reported as such before its length
    // matters.
    const size_t got = m_stream != nullptr ? m_stream->read(header, 4) : 0;
    if (got != 4 || readLE32(header) != HitMask::Magic)
    {
        LOGGER_ERROR(m_serviceProvider)("PickDecoderHIT::decode invalid magic");
        return false;
    }
    if (m_stream->read(header + 4, HitMask::HeaderSize - 4) != HitMask::HeaderSize - 4)
    {
        LOGGER_ERROR(m_serviceProvider)("PickDecoderHIT::_initialize file too short for a header");
        return false;
    }
    const uint32_t version = readLE32(header + 4);
    if (version != HitMask::Version)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickDecoderHIT::decode invalid hit version %u need %u", version, HitMask::Version);
        return false;
    }
    m_dataInfo.width = readLE32(header + 8);
    m_dataInfo.height = readLE32(header + 12);
    m_dataInfo.mipmaplevel = readLE32(header + 16);
    m_dataInfo.mipmapsize = readLE32(header + 20);
    m_mipmapcompresssize = readLE32(header + 24);
    if (m_mipmapcompresssize == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickDecoderHIT::decode invalid m_mipmapcompresssize is 0 (hit file incorupt)");
        return false;
    }

    // The stored size has to equal the one computed from the sides and the level count: 4 x 4 with
    // 3 levels needs 16 + 4 + 1 = 21 bytes.
    const uint64_t expected =
        HitMask::levelDataSize(m_dataInfo.width, m_dataInfo.height, m_dataInfo.mipmaplevel);
    if (expected > UINT32_MAX)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickDecoderHIT::_initialize mask %ux%u too large: its %u levels of %llu bytes do not fit 32 bits",
         m_dataInfo.width, m_dataInfo.height, m_dataInfo.mipmaplevel,
         static_cast<unsigned long long>(expected));
        return false;
    }
    if (expected == 0 || expected != m_dataInfo.mipmapsize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickDecoderHIT::_initialize invalid levels: %ux%u with %u levels, level data size %u",
         m_dataInfo.width, m_dataInfo.height, m_dataInfo.mipmaplevel, m_dataInfo.mipmapsize);
        return false;
    }
    // The comparison avoids an unsigned subtraction below zero. Testing the compressed size here
    // keeps decode from allocating for bytes the file does not have.
    const size_t rest = m_stream->size() > m_stream->tell() ? m_stream->size() - m_stream->tell() : 0;
    if (m_mipmapcompresssize > rest)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickDecoderHIT::_initialize compressed size %u does not fit the file's %zu bytes of data",
         m_mipmapcompresssize, rest);
        return false;
    }
    // Deflate expands to at most about 1032 times its input, so 10 compressed bytes may claim up
    // to 10320 bytes of levels. The product is taken in 64 bits so that a large compressed size
    // does not wrap.
    if (static_cast<uint64_t>(m_dataInfo.mipmapsize) > static_cast<uint64_t>(m_mipmapcompresssize) * 1032)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickDecoderHIT::_initialize level data size %u impossible from %u compressed bytes",
         m_dataInfo.mipmapsize, m_mipmapcompresssize);
        return false;
    }
    return true;
}

size_t PickDecoderHIT::decode(void* buffer, size_t bufferSize)
{
    if (m_decoded)
    {
        LOGGER_ERROR(m_serviceProvider)("PickDecoderHIT::decode already decoded (a decoder decodes once)");
        return 0;
    }
    // Marked before the read, because even a failed attempt may have moved the stream past the
    // compressed bytes.
    m_decoded = true;
    if (m_mipmapcompresssize == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("PickDecoderHIT::decode read 0 bite");
        return 0;
    }
    std::vector<unsigned char>& compressed = CodecStore::hitCompressed();
    compressed.resize(m_mipmapcompresssize, 0);
    const size_t got = m_stream->read(compressed.data(), m_mipmapcompresssize);
    if (got == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("PickDecoderHIT::decode read 0 bite");
        return 0;
    }
    if (got != m_mipmapcompresssize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickDecoderHIT::decode read %zu of %u compressed bytes", got, m_mipmapcompresssize);
        return 0;
    }
    ArchiveServiceInterface* archive = getService<ArchiveServiceInterface>(m_serviceProvider);
    size_t produced = 0;
    if (archive == nullptr ||
        !archive->uncompress(buffer, bufferSize, &produced, compressed.data(), m_mipmapcompresssize))
    {
        LOGGER_ERROR(m_serviceProvider)("PickDecoderHIT::decode invalid uncompress");
        return 0;
    }
    return produced;
}

size_t PickEncoderHIT::encode(const void* data, const CodecDataInfo* dataInfo)
{
    if (data == nullptr || dataInfo == nullptr || m_stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("PickEncoderHIT::encode no mask to write");
        return 0;
    }
    const PickCodecDataInfo* info = static_cast<const PickCodecDataInfo*>(dataInfo);
    const uint64_t expected = HitMask::levelDataSize(info->width, info->height, info->mipmaplevel);
    // Equality with the 32-bit mipmapsize also bounds the total to what the header word can hold.
    if (expected == 0 || expected != info->mipmapsize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("PickEncoderHIT::encode invalid levels: %ux%u with %u levels, level data size %u", info->width,
         info->height, info->mipmaplevel, info->mipmapsize);
        return 0;
    }
    ArchiveServiceInterface* archive = getService<ArchiveServiceInterface>(m_serviceProvider);
    if (archive == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("PickEncoderHIT::encode invalid compress");
        return 0;
    }

    // Six words, 24 bytes: the seventh, the compressed size, follows once compression is done. A
    // failure after this write leaves the header in the stream.
    unsigned char header[HitMask::HeaderSize - 4];
    writeLE32(header, HitMask::Magic);
    writeLE32(header + 4, HitMask::Version);
    writeLE32(header + 8, info->width);
    writeLE32(header + 12, info->height);
    writeLE32(header + 16, info->mipmaplevel);
    writeLE32(header + 20, info->mipmapsize);
    if (!m_stream->write(header, sizeof(header)))
    {
        LOGGER_ERROR(m_serviceProvider)("PickEncoderHIT::encode write of the header failed");
        return 0;
    }

    // compressBound gives room for data that does not shrink; just the compressedSize bytes really
    // produced are written.
    std::vector<unsigned char> compressed(archive->compressBound(info->mipmapsize));
    size_t compressedSize = 0;
    if (!archive->compress(compressed.data(), compressed.size(), &compressedSize, data, info->mipmapsize))
    {
        LOGGER_ERROR(m_serviceProvider)("PickEncoderHIT::encode invalid compress");
        return 0;
    }
    unsigned char size[4];
    writeLE32(size, static_cast<uint32_t>(compressedSize));
    if (!m_stream->write(size, sizeof(size)) || !m_stream->write(compressed.data(), compressedSize))
    {
        LOGGER_ERROR(m_serviceProvider)("PickEncoderHIT::encode write of the compressed levels failed");
        return 0;
    }
    return compressedSize;
}
} // namespace Ostrel
