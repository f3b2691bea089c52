// The host as a program: the test application's executable and the enginehost executable, each run in a
// game folder of its own.

#include "Platform/Host/ExpectInOrder.h"
#include "Platform/Host/HostFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace Ostrel::Tests;
namespace fs = std::filesystem;

namespace
{
// Links (or copies) the program into the folder, so that the folder is its executable's folder, and runs
// it there; answers its exit status, or -1.
int runIn(const HostFolder& folder, const char* program, const std::string& name,
          const std::vector<std::string>& arguments)
{
    const fs::path target = folder.path() / name;
    std::error_code error;
    fs::create_hard_link(program, target, error);
    if (error)
    {
        fs::copy_file(program, target, error);
        if (error)
        {
            return -1;
        }
    }
    std::vector<std::string> words{target.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
    {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, target.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) == false)
    {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

TEST(HostProcess, TheTestGameRunsItsFramesAndExitsWithZero)
{
    HostFolder folder;
    ASSERT_EQ(runIn(folder, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=3"}), 0);
    const std::string log = HostFolder::readFirst(folder.userFolder(), "Game.log");
    expectInOrder(log,
                  {"WinApplication: Starting log to Game.log", "Initializing Render Service...",
                   "Initializing Script Service...", "HostTestApplication: initialize",
                   "command: ' -log:0 -s:frames=3 '", "Creating Render Window...",
                   "HostTestApplication: createRenderWindow", "HostTestApplication: tick 3 stop",
                   "HostTestApplication: finalize",
                   "HostTestApplication: destroy SoundService- ScriptService+ InputService- UnicodeService+ "
                   "FileService+"});
}

TEST(HostProcess, EngineHostWithoutAnApplicationEndsItsStartUpAndExitsWithZero)
{
    HostFolder folder;
    ASSERT_EQ(runIn(folder, EH_ENGINEHOST, "enginehost", {"-log:0"}), 0);
    const std::string log = HostFolder::readFirst(folder.userFolder(), "Game.log");
    expectInOrder(log, {"WinApplication: Starting log to Game.log", "Initializing Input Service..."});
    EXPECT_EQ(log.find("Initializing Plugin Service..."), std::string::npos) << log;
}
