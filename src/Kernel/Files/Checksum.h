#pragma once

#include <cstddef>

namespace Ostrel
{
// The CRC-32 of IEEE 802.3 as zlib computes it (reflected polynomial 0xEDB88320, initial value all ones,
// final complement); 0 for an empty buffer.
unsigned crc32(const unsigned char* data, size_t size);
} // namespace Ostrel
