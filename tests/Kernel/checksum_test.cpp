// CRC-32 as zlib computes it.

#include "Kernel/Files/Checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

TEST(Checksum, KnownValuesAndZlibAgreement)
{
    const std::string check = "123456789";
    EXPECT_EQ(Ostrel::crc32(reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0xCBF43926u);
    // A null pointer is accepted when the size is zero; the CRC of no bytes is 0.
    EXPECT_EQ(Ostrel::crc32(nullptr, 0), 0u);
    const unsigned char zero = 0;
    EXPECT_EQ(Ostrel::crc32(&zero, 1), 0xD202EF8Du);

    std::vector<unsigned char> data(1 << 20);
    // The fixed seed gives the same megabyte on every run, so a mismatch can be repeated. Each
    // byte comes from the top of the state, because the low bits of such a generator repeat after
    // short periods.
    uint32_t state = 7;
    for (unsigned char& byte : data)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    for (size_t size : {size_t(1), size_t(3), size_t(255), size_t(4096), data.size()})
    {
        EXPECT_EQ(Ostrel::crc32(data.data(), size),
                  static_cast<unsigned>(::crc32(0L, data.data(), static_cast<uInt>(size))))
            << size;
    }
}
