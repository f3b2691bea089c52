// CreateProcessW of the Win32 layer: programs started without a shell, arguments split as the C run-time
// splits a command line.

#include "Shims/Win32/Windows.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <string>

using Ostrel::Tests::readFile;
using Ostrel::Tests::TempDir;

TEST(KernelProcesses, ArgumentsReachTheProgramUnchanged)
{
    TempDir dir;
    const std::string out = dir.str() + "/args.txt";
    // printf writes each argument on a line of its own; $(...) and ; stay text, no shell sees them.
    std::wstring line = L"printf \"%s\\n\" plain \"two words\" say\\\"hi a\\\\b \"$(touch " +
                        std::wstring(out.begin(), out.end()) + L".bad);\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    PROCESS_INFORMATION info = {};
    // Run through /usr/bin/env so that the output can be captured by redirecting in a child shell script.
    const std::wstring script = L"/bin/sh";
    std::wstring command =
        L"sh -c \"exec \\\"$0\\\" \\\"$@\\\" > " + std::wstring(out.begin(), out.end()) + L"\" " + line;
    ASSERT_TRUE(CreateProcessW(script.c_str(), command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                               nullptr, nullptr, &startup, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 99;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_EQ(readFile(out), "plain\ntwo words\nsay\"hi\na\\\\b\n$(touch " + out + ".bad);\n");
    EXPECT_TRUE(readFile(out + ".bad").empty());
}

TEST(KernelProcesses, ExitCodesAndMissingPrograms)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    std::wstring command = L"sh -c \"exit 3\"";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &info));
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    std::wstring missing = L"/no/such/program --flag";
    EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CreateProcessW(L"/no/such/program", missing.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
