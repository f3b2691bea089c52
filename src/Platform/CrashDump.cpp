#include "Platform/CrashDump.h"

namespace Ostrel
{
namespace
{
// Set once by installCrashHandler. The filter runs inside the handler of a fatal signal, where nothing
// may allocate, take a lock or load a library: the dump file and the dump writer are made ready here, and
// the filter only uses what they hold.
std::wstring s_dumpPath;
HANDLE s_dumpFile = nullptr;
MINIDUMPWRITEDUMP s_miniDumpWriteDump = nullptr;
} // namespace

void installCrashHandler(const std::wstring& dumpPath)
{
    s_dumpPath = dumpPath;
    s_dumpFile = Win32PrepareCrashFile(s_dumpPath.c_str());

    // The library stays loaded for the rest of the process: the filter is never removed.
    HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    if (dbghelp != nullptr)
    {
        s_miniDumpWriteDump = reinterpret_cast<MINIDUMPWRITEDUMP>(
            reinterpret_cast<void (*)()>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    }

    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&crashFilter);
}

LONG crashFilter(EXCEPTION_POINTERS* exceptionPointers)
{
    if (s_dumpFile == nullptr || Win32CreateCrashFile(s_dumpFile) == FALSE)
    {
        return EXCEPTION_EXECUTE_HANDLER;
    }

    if (s_miniDumpWriteDump != nullptr)
    {
        MINIDUMP_EXCEPTION_INFORMATION information;
        information.ThreadId = GetCurrentThreadId();
        information.ExceptionPointers = exceptionPointers;
        information.ClientPointers = FALSE;
        s_miniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), s_dumpFile, MiniDumpNormal,
                            &information, nullptr, nullptr);
    }

    Win32CloseCrashFile(s_dumpFile);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace Ostrel
