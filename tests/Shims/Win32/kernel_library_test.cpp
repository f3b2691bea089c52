// Dynamic libraries of the Win32 layer: shared objects through dlopen and the built-in system libraries.

#include "Shims/Win32/Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
using AddFunction = int (*)(int, int);

int builtinAnswer()
{
    return 42;
}

std::wstring testLibrary()
{
    // The test library's path comes from a build macro and is widened because LoadLibraryW takes
    // wide characters.
    return fs::path(EH_KERNEL_TEST_LIBRARY).wstring();
}
} // namespace

TEST(KernelLibraries, SharedObjectSymbolsAndPath)
{
    std::wstring path = testLibrary();
    // Every slash becomes a backslash, so the load below succeeds only if the layer accepts
    // Windows-style separators.
    for (wchar_t& c : path)
    {
        if (c == L'/')
        {
            c = L'\\';
        }
    }
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    FARPROC symbol = GetProcAddress(module, "kernelTestAdd");
    ASSERT_NE(symbol, nullptr);
    // The exported function answers 1005 for 2 and 3, not the plain sum 5, so a match shows that
    // the library's own code ran.
    EXPECT_EQ(Win32ProcCast<AddFunction>(symbol)(2, 3), 1005);
    EXPECT_EQ(GetProcAddress(module, "noSuchSymbol"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
    ASSERT_GT(length, 0u);
    // Both sides are made canonical because the loader may spell the same file differently, for
    // instance through a symbolic link.
    EXPECT_EQ(fs::canonical(fs::path(std::wstring(name, length))), fs::canonical(EH_KERNEL_TEST_LIBRARY));
    EXPECT_TRUE(FreeLibrary(module));

    EXPECT_EQ(LoadLibraryW(L"/no/such/library.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(L"missing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(L""), nullptr);
}

TEST(KernelLibraries, BuiltInSystemLibraries)
{
    for (LPCWSTR name : {L"d3d9.dll", L"user32.dll", L"Kernel32.dll", L"KERNEL32.DLL", L"dbghelp.dll"})
    {
        HMODULE module = LoadLibraryW(name);
        EXPECT_NE(module, nullptr) << "built in";
        EXPECT_TRUE(FreeLibrary(module));
    }
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    EXPECT_EQ(kernel, LoadLibraryW(L"Kernel32.dll")) << "one library whatever the letter case";

    HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    // The symbol must be unknown first, otherwise the later success would not prove that
    // registration added it.
    EXPECT_EQ(GetProcAddress(dbghelp, "KernelTestAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // The module handle was taken before this call, so the lookup below also shows that an open
    // handle sees symbols registered later.
    Win32RegisterSystemSymbol(L"dbghelp.dll", "KernelTestAnswer", &builtinAnswer);
    FARPROC symbol = GetProcAddress(dbghelp, "KernelTestAnswer");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(Win32ProcCast<int (*)()>(symbol)(), 42);
    // Registering a null pointer withdraws the symbol, and the upper-case spelling must reach the
    // same library entry.
    Win32RegisterSystemSymbol(L"DBGHELP.dll", "KernelTestAnswer", static_cast<FARPROC>(nullptr));
    EXPECT_EQ(GetProcAddress(dbghelp, "KernelTestAnswer"), nullptr);

    // A name that is registered becomes a built-in library too.
    EXPECT_EQ(LoadLibraryW(L"kerneltest.dll"), nullptr);
    Win32RegisterSystemSymbol(L"kerneltest.dll", "Answer", &builtinAnswer);
    HMODULE registered = LoadLibraryW(L"kerneltest.dll");
    ASSERT_NE(registered, nullptr);
    EXPECT_NE(GetProcAddress(registered, "Answer"), nullptr);

    wchar_t name[MAX_PATH];
    EXPECT_GT(GetModuleFileNameW(registered, name, MAX_PATH), 0u)
        << "a built-in library lives in the executable";
    // A null name asks for the module of the running program itself.
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}
