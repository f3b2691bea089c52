/*
 * Computes a CRC-32 one byte at a time from a 256-entry table built at compile time.
 */
#include "Kernel/Files/Checksum.h"

#include <array>
#include <cstdint>

namespace Ostrel
{
namespace
{
constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table = {};
    for (uint32_t index = 0; index != 256; ++index)
    {
        uint32_t value = index;
        for (int bit = 0; bit != 8; ++bit)
        {
            // The polynomial is reflected, so bits leave at the low end and a set one folds the
            // polynomial in.
            value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[index] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> s_table = makeTable();
} // namespace

unsigned crc32(const unsigned char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t index = 0; index != size; ++index)
    {
        // The low byte of the running value, mixed with the data, picks the entry; the other 24
        // bits move down.
        crc = s_table[(crc ^ data[index]) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}
} // namespace Ostrel
