#pragma once

// The process's resident bytes, from /proc/self/statm (0 when it cannot be read).

#include <cstddef>
#include <cstdio>

#include <unistd.h>

namespace Ostrel::Tests
{
inline size_t residentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0;
    unsigned long resident = 0;
    bool read = file != nullptr && std::fscanf(file, "%lu %lu", &size, &resident) == 2;
    if (file != nullptr)
    {
        std::fclose(file);
    }
    return read ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}
} // namespace Ostrel::Tests
