// Clocks, local time, version and memory information of the kernel half.

#include "Shims/Win32/KernelInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace
{
// Answers Win32 queries about time, system version and memory from Linux clocks, uname, sysinfo
// and /proc/meminfo. The performance counter and the tick functions share one monotonic clock, so
// changes to the wall clock do not move them, while the two calendar functions read the real-time
// clock and share one conversion. Nothing is kept between calls. GetVersionExW and
// GlobalMemoryStatusEx need the caller to fill in the structure's size first.
uint64_t monotonicNanoseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Weekdays
// start with Sunday as 0 on both sides and need no shift.
void fillSystemTime(const struct tm& parts, long nanoseconds, LPSYSTEMTIME time)
{
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    // struct tm allows second 60 for a leap second; it is held at 59 to stay within the range of
    // SYSTEMTIME.
    time->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(nanoseconds / 1000000L);
}

// "MemAvailable" of /proc/meminfo in bytes, or 0 when it cannot be read.
uint64_t availableMemory()
{
    FILE* file = fopen("/proc/meminfo", "r");
    if (file == nullptr)
    {
        return 0;
    }
    char line[256];
    uint64_t result = 0;
    while (fgets(line, sizeof(line), file) != nullptr)
    {
        unsigned long long kilobytes = 0;
        // The blank in the format matches a run of spaces, and the result is 1 only if the label
        // matched and a number followed. A value of 2048 kB gives 2097152 bytes; without such a
        // line the result stays 0.
        if (sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1)
        {
            result = static_cast<uint64_t>(kilobytes) * 1024u;
            break;
        }
    }
    fclose(file);
    return result;
}
} // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (counter == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // One count is one nanosecond, so 1.5 seconds advance the counter by 1500000000.
    // GlobalMemoryStatusEx aside, this unit must agree with QueryPerformanceFrequency, by which
    // callers divide.
    counter->QuadPart = static_cast<LONGLONG>(monotonicNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (frequency == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

ULONGLONG GetTickCount64()
{
    return monotonicNanoseconds() / 1000000ull;
}

DWORD GetTickCount()
{
    // The low 32 bits wrap to 0 about every 49.7 days. An unsigned difference of two ticks stays
    // right across one wrap.
    return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFull);
}

DWORD timeGetTime()
{
    // Sharing the clock of GetTickCount keeps values from the two functions comparable.
    return GetTickCount();
}

void GetLocalTime(LPSYSTEMTIME time)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts;
    // The _r form writes into a local structure, so concurrent callers do not share a result
    // buffer.
    localtime_r(&now.tv_sec, &parts);
    fillSystemTime(parts, now.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts;
    gmtime_r(&now.tv_sec, &parts);
    fillSystemTime(parts, now.tv_nsec, time);
}

BOOL GetVersionExW(LPOSVERSIONINFOW info)
{
    if (info == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    // The size tells which of the two layouts the caller owns and so how much may be written.
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    struct utsname name;
    if (uname(&name) != 0)
    {
        Win32Detail::setLastErrorFromErrno(errno);
        return FALSE;
    }
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    // Reading stops at the first part that does not match, and the rest stay 0:
    // "5.15.0-91-generic" gives 5, 15 and 0, and "6.1" gives build 0.
    sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;

    std::string text = std::string(name.sysname) + " " + name.release;
    std::wstring wide;
    if (!Win32Detail::utf8ToWide(text.data(), text.size(), wide))
    {
        wide = L"Linux";
    }
    // At most 127 characters are copied, which leaves room for the terminator in the 128-character
    // field.
    const size_t length = wide.size() < 127 ? wide.size() : 127;
    wmemcpy(info->szCSDVersion, wide.c_str(), length);
    info->szCSDVersion[length] = L'\0';
    if (size == sizeof(OSVERSIONINFOEXW))
    {
        // The extended structure begins with the same fields, so the common part above is already
        // filled in. These writes are allowed only for the larger size.
        OSVERSIONINFOEXW* extended = reinterpret_cast<OSVERSIONINFOEXW*>(info);
        extended->wServicePackMajor = 0;
        extended->wServicePackMinor = 0;
        extended->wSuiteMask = 0;
        extended->wProductType = 1; // a workstation
        extended->wReserved = 0;
    }
    return TRUE;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status)
{
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo info;
    if (sysinfo(&info) != 0)
    {
        Win32Detail::setLastErrorFromErrno(errno);
        return FALSE;
    }
    // sysinfo counts memory in blocks of mem_unit bytes; a unit of 0 is taken as bytes so the
    // totals do not vanish.
    const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    const uint64_t total = static_cast<uint64_t>(info.totalram) * unit;
    uint64_t available = availableMemory();
    // Free plus buffer memory stands in when the better estimate is missing or exceeds the total.
    // An available amount above the total would also make the unsigned load calculation below
    // wrap.
    if (available == 0 || available > total)
    {
        available = (static_cast<uint64_t>(info.freeram) + static_cast<uint64_t>(info.bufferram)) * unit;
    }
    const uint64_t swapTotal = static_cast<uint64_t>(info.totalswap) * unit;
    const uint64_t swapFree = static_cast<uint64_t>(info.freeswap) * unit;
    // With 8 GiB in total and 2 GiB available, 100 - 25 gives a load of 75. The division rounds
    // down, so the load rounds up: one third available gives 67.
    status->dwMemoryLoad = total == 0 ? 0 : static_cast<DWORD>(100 - available * 100 / total);
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    // The page file figures cover physical memory plus swap, not swap alone.
    status->ullTotalPageFile = total + swapTotal;
    status->ullAvailPageFile = available + swapFree;
    status->ullTotalVirtual = 0x00007FFFFFFE0000ull; // the user part of the 47-bit address space
    status->ullAvailVirtual = status->ullTotalVirtual;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status)
{
    if (status == nullptr)
    {
        return;
    }
    MEMORYSTATUSEX extended;
    extended.dwLength = sizeof(extended);
    // There is no return value to report a failure, so the caller's structure is left untouched
    // and only the last error tells.
    if (!GlobalMemoryStatusEx(&extended))
    {
        return;
    }
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = extended.dwMemoryLoad;
    status->dwTotalPhys = static_cast<SIZE_T>(extended.ullTotalPhys);
    status->dwAvailPhys = static_cast<SIZE_T>(extended.ullAvailPhys);
    status->dwTotalPageFile = static_cast<SIZE_T>(extended.ullTotalPageFile);
    status->dwAvailPageFile = static_cast<SIZE_T>(extended.ullAvailPageFile);
    status->dwTotalVirtual = static_cast<SIZE_T>(extended.ullTotalVirtual);
    status->dwAvailVirtual = static_cast<SIZE_T>(extended.ullAvailVirtual);
}
