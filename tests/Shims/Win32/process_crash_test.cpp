/*
 * Checks the unhandled exception filter and the crash reports. Real signals are raised to show
 * that the filter is called with the matching exception code and can let the program go on. The
 * report test needs no crash: it fills in the exception and context records by hand, passes them
 * to MiniDumpWriteDump and looks for the expected lines in the text that was written.
 */
#include "Shims/Win32/Windows.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

using namespace Ostrel::Tests;

namespace
{
// Kept at file scope because the filter is a plain function pointer and has no other way to hand
// its results to the test.
int s_filterCalls = 0;
int s_lastSignal = 0;
DWORD s_lastCode = 0;

// Records what it was given and asks to continue, so that raise returns to the test and the checks
// after it run.
LONG continuingFilter(EXCEPTION_POINTERS* pointers)
{
    ++s_filterCalls;
    s_lastSignal = pointers->ContextRecord->Signal;
    s_lastCode = pointers->ExceptionRecord->ExceptionCode;
    return EXCEPTION_CONTINUE_EXECUTION;
}
} // namespace

TEST(ProcessCrash, ErrorModeAndFilterAnswerTheirPreviousValues)
{
    const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    // The error mode belongs to the whole process, so the earlier value is put back for other
    // tests.
    SetErrorMode(before);

    // Null as the previous filter means that none was set before this one.
    EXPECT_EQ(SetUnhandledExceptionFilter(&continuingFilter), nullptr);
    // A raised signal reaches the filter, which lets the program go on.
    ::raise(SIGTRAP);
    EXPECT_EQ(s_filterCalls, 1);
    EXPECT_EQ(s_lastSignal, SIGTRAP);
    EXPECT_EQ(s_lastCode, EXCEPTION_BREAKPOINT);
    ::raise(SIGFPE);
    EXPECT_EQ(s_filterCalls, 2);
    EXPECT_EQ(s_lastSignal, SIGFPE);
    // Setting null removes the filter and answers the one that was in place, so later tests run
    // without it.
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), &continuingFilter);
}

TEST(ProcessCrash, ReportIntoAnOrdinaryFileAndIntoACrashFile)
{
    TempDir folder;
    const std::string base = folder.str();
    // Widens byte by byte, which is right only for a folder path in plain ASCII.
    const std::wstring wideBase(base.begin(), base.end());
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<PVOID>(0x1234);
    record.NumberParameters = 2;
    // The first value tells the kind of access, 0 being a read, and the second the address
    // touched; together they give the "address 0x00000000000dead0 read" line.
    record.ExceptionInformation[0] = 0;
    record.ExceptionInformation[1] = 0xdead0;
    CONTEXT context = {};
    context.Signal = SIGSEGV;
    context.SignalCode = 1;
    EXCEPTION_POINTERS pointers = {&record, &context};
    MINIDUMP_EXCEPTION_INFORMATION information = {GetCurrentThreadId(), &pointers, FALSE};

    const std::wstring plain = wideBase + L"\\plain.dmp";
    HANDLE file =
        CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                  &information, nullptr, nullptr));
    CloseHandle(file);
    // Read only after the handle is closed, when the report is complete.
    const std::string report = readFile(folder.path() / "plain.dmp");
    EXPECT_NE(report.find("signal 11 SIGSEGV code 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("exception 0xc0000005\n"), std::string::npos);
    EXPECT_NE(report.find("instruction 0x0000000000001234\n"), std::string::npos);
    EXPECT_NE(report.find("address 0x00000000000dead0 read\n"), std::string::npos);
    EXPECT_NE(report.find("backtrace\n#0 0x"), std::string::npos);

    // A crash file is made only when asked, anew each time, and only while it is open can it be written.
    const std::wstring crashPath = wideBase + L"\\Dump_1.dmp";
    HANDLE crash = Win32PrepareCrashFile(crashPath.c_str());
    ASSERT_NE(crash, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Dump_1.dmp"));
    // Preparing only yields a handle; until the file is created there is nothing to write to and
    // the dump is refused.
    EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), crash, MiniDumpNormal,
                                   &information, nullptr, nullptr));
    ASSERT_TRUE(Win32CreateCrashFile(crash));
    EXPECT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), crash, MiniDumpNormal,
                                  &information, nullptr, nullptr));
    EXPECT_TRUE(Win32CloseCrashFile(crash));
    // The first close ended the open state, so a second one reports failure.
    EXPECT_FALSE(Win32CloseCrashFile(crash));
    const std::string dump = readFile(folder.path() / "Dump_1.dmp");
    EXPECT_NE(dump.find("address 0x00000000000dead0 read\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("backtrace\n"), std::string::npos);

    // A folder that does not exist cannot take the file.
    const std::wstring missing = wideBase + L"/no/such/Dump.dmp";
    // Preparing does not look at the folder, so it succeeds here and the failure shows only when
    // the file is created.
    HANDLE nowhere = Win32PrepareCrashFile(missing.c_str());
    ASSERT_NE(nowhere, nullptr);
    EXPECT_FALSE(Win32CreateCrashFile(nowhere));
    EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), nullptr, MiniDumpNormal,
                                   &information, nullptr, nullptr));
}
