/*
 * Checks the standard handles, the life of a console from AllocConsole to FreeConsole, and the
 * lookup of system functions by name. The console test is one sequence: calls must fail before the
 * console exists, share one set of size and attributes while it does, and fail again once it is
 * freed. It therefore needs a process that starts without a console.
 */
#include "Shims/Win32/Windows.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ProcessConsole, OwnConsoleKeepsSizeAndAttributes)
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    // Asking again gives the same handle, which the later comparisons rely on.
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), output);
    EXPECT_NE(error, output);
    EXPECT_NE(input, output);
    // 42 names none of the three standard handles.
    EXPECT_EQ(GetStdHandle(42), INVALID_HANDLE_VALUE);

    // Without a console the console calls fail.
    CONSOLE_SCREEN_BUFFER_INFO info;
    EXPECT_FALSE(GetConsoleScreenBufferInfo(output, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetConsoleTextAttribute(output, FOREGROUND_RED));
    EXPECT_FALSE(FreeConsole());

    ASSERT_TRUE(AllocConsole());
    // A process has at most one console, so both a second allocation and attaching to the parent's
    // are denied.
    EXPECT_FALSE(AllocConsole());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(AttachConsole(ATTACH_PARENT_PROCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
    EXPECT_EQ(info.wAttributes, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    EXPECT_EQ(info.dwSize.X, 80);
    COORD size = {info.dwSize.X, 1000};
    EXPECT_TRUE(SetConsoleScreenBufferSize(output, size));
    // Set through the error handle and read back through the output handle below.
    EXPECT_TRUE(SetConsoleTextAttribute(error, FOREGROUND_RED | FOREGROUND_GREEN));
    // One screen buffer behind the output and error handles; input is no screen buffer.
    ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
    EXPECT_EQ(info.dwSize.Y, 1000);
    EXPECT_EQ(info.wAttributes, FOREGROUND_RED | FOREGROUND_GREEN);
    EXPECT_FALSE(GetConsoleScreenBufferInfo(input, &info));

    // A descriptor opened on a standard handle is a duplicate of the standard descriptor.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(output), _O_TEXT);
    // Descriptors 0 to 2 are the standard ones, so a duplicate starts at 3 and closing it leaves
    // standard output open.
    ASSERT_GE(descriptor, 3);
    // An empty write shows that the descriptor is usable without printing anything.
    EXPECT_EQ(::write(descriptor, "", 0), 0);
    ::close(descriptor);
    EXPECT_EQ(_open_osfhandle(reinterpret_cast<intptr_t>(nullptr), _O_TEXT), -1);
    EXPECT_EQ(_get_osfhandle(STDERR_FILENO), reinterpret_cast<intptr_t>(error));

    EXPECT_TRUE(FreeConsole());
    EXPECT_FALSE(GetConsoleScreenBufferInfo(output, &info));
}

TEST(ProcessConsole, EntryPointsFoundByNameInTheSystemLibraries)
{
    HMODULE kernel32 = LoadLibraryW(L"Kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    // The lookup must give the very function this test is linked with, hence the comparison of
    // addresses.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel32, "AttachConsole")),
              reinterpret_cast<void*>(&AttachConsole));
    FreeLibrary(kernel32);
    HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    ASSERT_NE(dbghelp, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")),
              reinterpret_cast<void*>(&MiniDumpWriteDump));
    FreeLibrary(dbghelp);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}
