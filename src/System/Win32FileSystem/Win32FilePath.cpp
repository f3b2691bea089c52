/*
 * Turns engine paths into the wide text Win32 calls take, and file times into Unix seconds.
 */
#include "System/Win32FileSystem/Win32FilePath.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Platform/WindowsLayerInterface.h"

namespace Ostrel
{
bool joinWin32FilePath(ServiceProviderInterface* provider, const const_string& folder,
                       const const_string& path, Win32FilePath& out)
{
    WindowsLayerInterface* windowsLayer = getService<WindowsLayerInterface>(provider);
    if (windowsLayer == nullptr)
    {
        return false;
    }
    // Leaves an empty string if the layer writes nothing.
    out.text[0] = L'\0';
    return windowsLayer->concatenateFilePath(folder, path, out.text, MAX_PATH - 1);
}

namespace
{
int64_t floorDivide(int64_t value, int64_t divisor)
{
    // Division truncates toward zero, so -1 / 10000 gives 0; the step down makes it -1.
    int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
    {
        --quotient;
    }
    return quotient;
}
} // namespace

uint64_t fileTimeToSeconds(const FILETIME& time)
{
    constexpr int64_t UnixEpoch = 116444736000000000LL; // 1970-01-01 in 100-nanosecond steps since 1601
    uint64_t steps = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Steps since 1601 fit in 63 bits for every date the system can hold.
    int64_t sinceEpoch = static_cast<int64_t>(steps) - UnixEpoch;
    // Two floored divisions equal one by 10,000,000: one step before 1970 gives -1, then -1
    // second.
    int64_t seconds = floorDivide(floorDivide(sinceEpoch, 10000), 1000);
    // Past 2147483647 the value turns negative: 2147483648 becomes -2147483648.
    int32_t cut = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
    return static_cast<uint64_t>(static_cast<int64_t>(cut));
}
} // namespace Ostrel
