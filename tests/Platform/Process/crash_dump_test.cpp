/*
 * Crashes a child process on purpose and checks the dump it leaves and the way it dies. The child
 * prints the dump's file name and flushes it before it writes through a null pointer, so the name
 * can be read from the pipe although the process never ends normally. The wait status then shows
 * the signal, and the folder shows what was written.
 */
#include "Platform/Process/ChildProcess.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>

using namespace Ostrel::Tests;

TEST(CrashDump, NullWriteLeavesADumpInTheUserFolder)
{
    TempDir user;
    // The slash is needed because the child puts "Dump_" directly after the folder text.
    ChildProcess child({"crash", user.str() + "/"}, false);
    ASSERT_TRUE(child.started());
    const std::string name = child.readLine();
    const std::string rest = child.readAll();
    const int status = child.wait();

    // The process ends with the crash all the same.
    ASSERT_TRUE(WIFSIGNALED(status)) << name << "\n" << rest;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(status));

    // Four digits for the year, then five groups of an underscore and two digits, from month to
    // second.
    EXPECT_TRUE(std::regex_match(name, std::regex("Dump_[0-9]{4}(_[0-9]{2}){5}\\.dmp"))) << name;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(user.path()))
    {
        files.push_back(entry.path().filename().string());
    }
    // Exactly one file, under the very name the child announced.
    ASSERT_EQ(files, std::vector<std::string>{name});

    const std::string dump = readFile(user.path() / name);
    EXPECT_NE(dump.find("signal 11 SIGSEGV"), std::string::npos) << dump;
    EXPECT_NE(dump.find("exception 0xc0000005"), std::string::npos) << dump;
    EXPECT_NE(dump.find("address 0x0000000000000000 write"), std::string::npos) << dump;
    EXPECT_NE(dump.find("instruction 0x"), std::string::npos) << dump;
    const size_t backtrace = dump.find("backtrace\n");
    ASSERT_NE(backtrace, std::string::npos) << dump;
    // The search starts at the heading, so a mention earlier in the dump does not count as a stack
    // frame.
    EXPECT_NE(dump.find("crashWithNullWrite", backtrace), std::string::npos) << dump;
    EXPECT_NE(dump.find("main", backtrace), std::string::npos) << dump;
}

TEST(CrashDump, AFolderThatCannotTakeTheDumpStillEndsTheProcess)
{
    TempDir user;
    ChildProcess child({"crash", user.str() + "/missing/folder/"}, false);
    ASSERT_TRUE(child.started());
    child.readAll();
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // Neither a dump nor the missing folders may have been created.
    EXPECT_TRUE(std::filesystem::is_empty(user.path()));
}
