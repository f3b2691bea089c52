/*
 * Reads a DDS texture whose blocks are zlib-compressed and hands the blocks on still
 * block-compressed. The file starts with the uncompressed size, the compressed size and the DDS
 * magic, 4 bytes each, then the 124-byte DDS header and the zlib data. _initialize checks these,
 * fills the data info and leaves the stream at the first compressed byte, where decode goes on
 * reading, so the stream must not be moved in between. decode inflates straight into the caller's
 * buffer, or through a temporary one when the pitch differs from the file's block rows.
 */
#include "Codecs/ImageDecoderDDZ.h"

#include "Codecs/CodecStore.h"
#include "Kernel/Files/ArchiveServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Values/PixelFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Ostrel
{
namespace
{
constexpr uint32_t DDSMagic = 0x20534444; // "DDS "
constexpr uint32_t FlagMipMapCount = 0x20000;
constexpr uint32_t PixelFlagFourCC = 0x4;

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of the
// pointer matters. Bytes 44 44 53 20 (hex) give 0x20534444.
uint32_t readLE32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Codes other than DXT1 to DXT5 give PF_UNKNOWN, DX10 among them.
PixelFormat formatOfFourCC(const unsigned char* fourCC)
{
    if (std::memcmp(fourCC, "DXT", 3) != 0)
    {
        return PF_UNKNOWN;
    }
    switch (fourCC[3])
    {
    case '1':
        return PF_DXT1;
    case '2':
        return PF_DXT2;
    case '3':
        return PF_DXT3;
    case '4':
        return PF_DXT4;
    case '5':
        return PF_DXT5;
    default:
        return PF_UNKNOWN;
    }
}
} // namespace

bool ImageDecoderDDZ::_initialize()
{
    if (m_stream == nullptr || m_stream->size() == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDZ::_initialize file zero size");
        return false;
    }
    unsigned char prefix[12] = {};
    if (m_stream->read(prefix, sizeof(prefix)) != sizeof(prefix))
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDZ::_initialize file too short for a header");
        return false;
    }
    m_uncompressedSize = readLE32(prefix);
    m_compressedSize = readLE32(prefix + 4);
    if (readLE32(prefix + 8) != DDSMagic)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDS::initialize invalid dds file magic number");
        return false;
    }
    if (m_stream->read(m_header, sizeof(m_header)) != sizeof(m_header))
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDZ::_initialize file too short for a header");
        return false;
    }
    // The magic is not part of m_header, so these offsets are 4 lower than offsets counted from
    // the magic: the height stands at 8 here and at 12 there.
    const uint32_t headerSize = readLE32(m_header);
    const uint32_t flags = readLE32(m_header + 4);
    const uint32_t height = readLE32(m_header + 8);
    const uint32_t width = readLE32(m_header + 12);
    const uint32_t depth = readLE32(m_header + 20);
    const uint32_t mipmaps = readLE32(m_header + 24);
    const uint32_t pixelFormatSize = readLE32(m_header + 72);
    const uint32_t pixelFlags = readLE32(m_header + 76);
    if (headerSize != DDSHeaderSize && pixelFormatSize != 32)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDS::initialize invalid dds file header");
        return false;
    }
    if ((flags & FlagMipMapCount) != 0 && mipmaps != 0)
    {
        // Only a warning: the count is passed on in the data info, while the size computed below
        // covers the top level alone.
        LOGGER_WARNING(m_serviceProvider)("ImageDecoderDDS::initialize dds file has mipmaps");
    }

    m_dataInfo.mipmaps = mipmaps;
    m_dataInfo.depth = depth;
    m_dataInfo.channels = 3;
    m_dataInfo.height = height;
    m_dataInfo.width = width;
    m_dataInfo.reserved = 0;

    // Without a four-character code the pixels are not block-compressed, and the block arithmetic
    // below would not apply.
    if ((pixelFlags & PixelFlagFourCC) == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDS::initialize dds file no compress");
        return false;
    }
    if (width == 0 || height == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderDDZ::_initialize zero size picture %ux%u", width, height);
        return false;
    }

    const PixelFormat format = formatOfFourCC(m_header + 80);
    m_dataInfo.format = format;
    m_dataInfo.size = getMemorySize(width, height, 1, format);
    // A block format sizes every picture above 0 bytes, so 0 says the level does not fit 32 bits: no size
    // the data info can carry, and every later check against it would pass.
    if (format != PF_UNKNOWN && m_dataInfo.size == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderDDZ::_initialize picture %ux%u too large: its level does not fit 32 bits", width,
         height);
        return false;
    }
    // A partial block row counts as a whole one: height 10 gives (10 + 3) / 4 = 3 rows. A 16 x 10
    // DXT1 level has 4 blocks of 8 bytes per row, 96 bytes in all, and 96 / 3 gives 32 bytes per
    // row.
    m_blockRows = (height + 3) / 4;
    m_blockRowBytes = m_blockRows != 0 ? m_dataInfo.size / m_blockRows : 0;

    // The compressed data must be in the file, and zlib inflates at most 1032 bytes per byte.
    const size_t rest = m_stream->size() > m_stream->tell() ? m_stream->size() - m_stream->tell() : 0;
    if (m_compressedSize == 0 || m_compressedSize > rest)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderDDZ::_initialize compressed size %u does not fit the file's %zu bytes of data",
         m_compressedSize, rest);
        return false;
    }
    // Bounds what decode may allocate on the header's word: 10 compressed bytes allow at most
    // 10320 uncompressed ones. The product is taken in 64 bits because it can exceed 32.
    if (static_cast<uint64_t>(m_uncompressedSize) > static_cast<uint64_t>(m_compressedSize) * 1032)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderDDZ::_initialize uncompressed size %u impossible from %u compressed bytes",
         m_uncompressedSize, m_compressedSize);
        return false;
    }
    return true;
}

size_t ImageDecoderDDZ::decode(void* buffer, size_t bufferSize)
{
    if (!beginDecode_("ImageDecoderDDZ"))
    {
        return 0;
    }
    ArchiveServiceInterface* archive = getService<ArchiveServiceInterface>(m_serviceProvider);
    if (archive == nullptr || m_compressedSize == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDZ::decode uncompress failed");
        return 0;
    }

    // Rows of blocks wider apart than the file's go through a store of their own, row by row.
    const uint32_t pitch = m_options.pitch;
    // A pitch of 0 or one equal to the block row means the rows lie back to back, just as the
    // stream holds them, and need no second buffer. The pitch counts bytes per row of blocks here,
    // not per row of pixels.
    const bool spread = pitch != 0 && pitch != m_blockRowBytes && m_blockRowBytes != 0;
    if (spread)
    {
        if (pitch < m_blockRowBytes)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ImageDecoderDDZ::decode pitch %u below the %u bytes of a row of blocks", pitch,
             m_blockRowBytes);
            return 0;
        }
        // The last row needs only its own bytes, not a full pitch: 3 rows of 32 bytes at pitch 40
        // take 40 x 2 + 32 = 112 bytes.
        if (static_cast<uint64_t>(pitch) * (m_blockRows - 1) + m_blockRowBytes > bufferSize)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ImageDecoderDDZ::decode buffer %zu below %u rows of blocks at pitch %u", bufferSize,
             m_blockRows, pitch);
            return 0;
        }
    }

    // The store belongs to CodecStore and is used by reference, so whatever it held before is
    // overwritten.
    std::vector<unsigned char>& compressed = CodecStore::ddzCompressed();
    compressed.resize(m_compressedSize, 0);
    if (m_stream->read(compressed.data(), m_compressedSize) != m_compressedSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderDDZ::decode file shorter than its compressed size %u", m_compressedSize);
        return 0;
    }

    size_t produced = 0;
    if (!spread)
    {
        // The smaller of the two, so that the output limit exceeds neither the caller's buffer nor
        // the size the header states.
        const size_t limit = std::min<size_t>(m_uncompressedSize, bufferSize);
        if (!archive->uncompress(buffer, limit, &produced, compressed.data(), m_compressedSize))
        {
            LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDZ::decode uncompress failed");
            return 0;
        }
        return produced;
    }

    const size_t levelBytes = m_dataInfo.size;
    std::vector<unsigned char> blocks(m_uncompressedSize);
    // The copy below handles exactly one level, so data that inflates to more or less than the top
    // level is refused on this path.
    if (!archive->uncompress(blocks.data(), blocks.size(), &produced, compressed.data(), m_compressedSize) ||
        produced != levelBytes)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderDDZ::decode uncompress failed");
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    for (uint32_t row = 0; row != m_blockRows; ++row)
    {
        // With rows of 32 bytes and pitch 40, row 2 moves from offset 64 to offset 80. The 8 bytes
        // between rows keep what the buffer held.
        std::memcpy(out + static_cast<size_t>(row) * pitch,
                    blocks.data() + static_cast<size_t>(row) * m_blockRowBytes, m_blockRowBytes);
    }
    // Counts the block bytes only, without the gaps that the pitch leaves.
    return produced;
}
} // namespace Ostrel
