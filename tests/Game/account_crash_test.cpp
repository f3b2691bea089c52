// Crash safety of the account files: writers killed at many moments leave every file whole, and writes
// the system refuses leave the old files as they were.

#include "AccountTestKernel.h"

#include "Support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
constexpr int SettingCount = 200;

class AccountCrashTest : public AccountTest
{
protected:
    AccountCrashTest()
    {
        player = &static_cast<Account&>(*accounts().createAccount());
        for (int index = 0; index != SettingCount; ++index)
        {
            player->addSetting(str("Setting" + std::to_string(index)), L"", nullptr);
        }
        saves[0] = blob(patternBytes(1 << 20, 1));
        saves[1] = blob(patternBytes(1 << 20, 2));
        // The bytes of each version as a complete write leaves them.
        for (int version = 1; version >= 0; --version)
        {
            EXPECT_TRUE(write(version));
            settingsFiles[version] = userFile("Player_1/settings.ini");
            saveFiles[version] = userFile("Player_1/progress.sav");
        }
    }

    // Writes one version of the settings and of the save.
    bool write(int version)
    {
        for (int index = 0; index != SettingCount; ++index)
        {
            player->changeSetting(str("Setting" + std::to_string(index)),
                                  std::wstring(40, version == 0 ? L'a' : L'b') + std::to_wstring(index));
        }
        return player->save() && player->writeBinaryFile(str("progress.sav"), saves[version]);
    }

    bool isOneVersion(const std::string& bytes, const std::string (&versions)[2])
    {
        return bytes == versions[0] || bytes == versions[1];
    }

    // Name, size and modification time of every entry of the account's folder whose name starts with the
    // prefix.
    using FileStates = std::set<std::tuple<std::string, uintmax_t, int64_t>>;
    FileStates states(const std::string& prefix) const
    {
        FileStates found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(user() / "Player_1", error))
        {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
            {
                continue;
            }
            struct stat info = {};
            if (::stat(entry.path().c_str(), &info) == 0)
            {
                found.emplace(name, static_cast<uintmax_t>(info.st_size),
                              static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
            }
        }
        return found;
    }

    Account* player = nullptr;
    TBlobject saves[2];
    std::string settingsFiles[2];
    std::string saveFiles[2];
};
} // namespace

TEST_F(AccountCrashTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    ASSERT_NE(settingsFiles[0], settingsFiles[1]);
    for (int kill = 0; kill != 20; ++kill)
    {
        SCOPED_TRACE(kill);
        // Each kill follows the first change of one of the two files (or of anything written for it) by
        // its own delay, so that the kills land while that file is being written, at 10 moments each.
        const std::string watched = kill % 2 == 0 ? "settings.ini" : "progress.sav";
        const std::chrono::microseconds delay((kill / 2) * 80);
        const FileStates before = states(watched);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Rewrites both files in turn until it is killed.
            for (int round = 1;; ++round)
            {
                if (!write(round % 2))
                {
                    _exit(3);
                }
            }
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (states(watched) == before && std::chrono::steady_clock::now() < giveUp)
        {
        }
        std::this_thread::sleep_for(delay);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);

        EXPECT_TRUE(isOneVersion(userFile("Player_1/settings.ini"), settingsFiles));
        EXPECT_TRUE(isOneVersion(userFile("Player_1/progress.sav"), saveFiles));
        TBlobject data;
        ASSERT_TRUE(player->loadBinaryFile(str("progress.sav"), data));
        EXPECT_TRUE(data == saves[0] || data == saves[1]);
    }
}

TEST_F(AccountCrashTest, AWriteTheSystemCutsShortLeavesTheOldFiles)
{
    // The system cuts writes short at the process's file size limit.
    FileSizeLimit limit(4000);
    ASSERT_TRUE(limit.active());
    for (int index = 0; index != SettingCount; ++index)
    {
        player->changeSetting(str("Setting" + std::to_string(index)), L"changed");
    }
    const bool settingsSaved = player->save();
    const bool binarySaved = player->writeBinaryFile(str("progress.sav"), saves[1]);
    limit.restore();

    EXPECT_FALSE(settingsSaved);
    EXPECT_TRUE(contains("Account::save can't open file for writing. Account 'Player_1' settings not saved"));
    EXPECT_FALSE(binarySaved);
    EXPECT_TRUE(contains("Account::writeBinaryFile: account Player_1 invalid write 'data' progress.sav (not create)"));
    EXPECT_EQ(userFile("Player_1/settings.ini"), settingsFiles[0]);
    EXPECT_EQ(userFile("Player_1/progress.sav"), saveFiles[0]);
    EXPECT_EQ(tree(), (std::vector<std::string>{"user", "user/Player_1", "user/Player_1/progress.sav",
                                                "user/Player_1/settings.ini"}));
}
