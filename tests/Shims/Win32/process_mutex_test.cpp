/*
 * Checks named mutexes, which are backed by lock files in the runtime folder: a name is taken as
 * long as some handle to it is open. CreateMutexW gives a handle in either case, and the last
 * error tells whether the name was new or already there, so it has to be read straight after the
 * call. The fixture gives each test an empty folder of its own, which lets the tests count and
 * inspect the files that appear.
 */
#include "Shims/Win32/Windows.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Ostrel::Tests;

namespace
{
// Points $XDG_RUNTIME_DIR at a fresh folder for one test.
class ProcessMutexTest : public ::testing::Test
{
protected:
    // The old value is copied into a string because the pointer from getenv may no longer hold
    // once setenv has run.
    void SetUp() override
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_hadOld = old != nullptr;
        if (m_hadOld)
        {
            m_old = old;
        }
        ::setenv("XDG_RUNTIME_DIR", runtime.str().c_str(), 1);
    }
    // Restores the variable or removes it again, so that a later test does not see a folder that
    // belonged to this one.
    void TearDown() override
    {
        if (m_hadOld)
        {
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        }
        else
        {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Gives bare file names without their folder, in no particular order.
    std::vector<std::string> lockFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(runtime.path()))
        {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir runtime;

private:
    // Tells a variable that was not set from one set to an empty string; the two are restored
    // differently.
    bool m_hadOld = false;
    std::string m_old;
};
} // namespace

TEST_F(ProcessMutexTest, NameIsTakenWhileAHandleIsOpen)
{
    // A stale code is planted to show that a successful creation resets the last error itself.
    SetLastError(12345);
    HANDLE first = CreateMutexW(nullptr, FALSE, L"OstrelonMutex_Game");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    HANDLE second = CreateMutexW(nullptr, FALSE, L"OstrelonMutex_Game");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    HANDLE other = CreateMutexW(nullptr, FALSE, L"OstrelonMutex_Other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    // The name stays taken while any handle is open, whichever was first.
    EXPECT_TRUE(CloseHandle(first));
    // The first handle is closed, yet the second still holds the name, so this one finds it taken.
    HANDLE third = CreateMutexW(nullptr, FALSE, L"OstrelonMutex_Game");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(third));
    EXPECT_TRUE(CloseHandle(second));

    // With all three handles closed the name is free, and creating it counts as new again.
    HANDLE again = CreateMutexW(nullptr, FALSE, L"OstrelonMutex_Game");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(CloseHandle(other));
    // A closed handle is no longer valid, so closing it twice fails.
    EXPECT_FALSE(CloseHandle(other));
}

TEST_F(ProcessMutexTest, LockFilesStayInsideTheRuntimeFolder)
{
    // Names that are awkward as file names: path separators, a parent folder, letters outside
    // ASCII and a leading dot. "a/b" and "a%2Fb" stand together because escaping the slash but not
    // the percent sign would turn both into one file.
    const wchar_t* names[] = {L"OstrelonMutex_../../escape", L"OstrelonMutex_a/b", L"OstrelonMutex_a%2Fb",
                              L"OstrelonMutex_\u00DCml\u00E4ut \u2603", L".hidden"};
    // The handles stay open through the loop, so two names that shared a file would show up as
    // ERROR_ALREADY_EXISTS.
    std::vector<HANDLE> handles;
    for (const wchar_t* name : names)
    {
        HANDLE handle = CreateMutexW(nullptr, FALSE, name);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "names must not share a file";
        handles.push_back(handle);
    }
    const std::vector<std::string> files = lockFiles();
    EXPECT_EQ(files.size(), std::size(names));
    for (const std::string& file : files)
    {
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_NE(file[0], '.');
    }
    EXPECT_FALSE(std::filesystem::exists(runtime.path().parent_path().parent_path() / "escape"));
    for (HANDLE handle : handles)
    {
        CloseHandle(handle);
    }
}

TEST_F(ProcessMutexTest, LongNamesAreHashedAndStayDistinct)
{
    // 400 characters are more than a file name can usually hold. The two names differ only in the
    // last one, so simply cutting them short would make them the same.
    const std::wstring base(400, L'x');
    HANDLE a = CreateMutexW(nullptr, FALSE, (base + L"a").c_str());
    ASSERT_NE(a, nullptr);
    HANDLE b = CreateMutexW(nullptr, FALSE, (base + L"b").c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    for (const std::string& file : lockFiles())
    {
        EXPECT_LT(file.size(), 255u);
    }
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(ProcessMutexTest, RefusedArguments)
{
    // Asking for ownership at creation is refused, as are a missing and an empty name; none of
    // them may leave a file behind.
    EXPECT_EQ(CreateMutexW(nullptr, TRUE, L"OstrelonMutex_Owned"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, nullptr), nullptr);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, L""), nullptr);
    EXPECT_TRUE(lockFiles().empty());

    // Without a usable runtime folder the lock files go to /tmp.
    ::setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
    // The process id keeps test runs apart, since /tmp is shared by everything on the machine.
    const std::wstring name = L"OstrelonMutex_tmp_" + std::to_wstring(::getpid());
    HANDLE handle = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(handle, nullptr);
    const std::string file =
        "/tmp/enginehost-mutex-OstrelonMutex_tmp_" + std::to_string(::getpid()) + ".lock";
    EXPECT_TRUE(std::filesystem::exists(file));
    CloseHandle(handle);
    // This file lies outside the fixture's folder, so the test removes it itself.
    std::filesystem::remove(file);
}
