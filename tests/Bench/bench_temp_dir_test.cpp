// The benchmarks' temporary folder is removed on every way out of the program: its owner destroyed, the
// program's end with an owner that nothing destroys (a fixture made once and kept), a signal that ends
// the program; a signal the program ignores stays ignored. Each way runs in a child process whose
// temporary folder is a fresh folder of the test.

#include "Support/BenchTempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Ostrel::Bench::BenchTempDir;

namespace
{
// Makes a folder, writes a file two levels down in it and checks that it is there; false otherwise.
bool fill(const BenchTempDir& dir)
{
    if (dir.path.empty() || !fs::is_directory(dir.path))
    {
        return false;
    }
    fs::create_directories(dir.path / "sub" / "deeper");
    std::ofstream(dir.path / "sub" / "deeper" / "data.bin") << "bytes";
    return fs::exists(dir.path / "sub" / "deeper" / "data.bin");
}

struct Way
{
    const char* name;
    void (*run)();
    // How the child ends: its exit code, or the signal that ended it.
    int exitCode;
    int signal;
};

const Way Ways[] = {
    {"owner destroyed",
     []
     {
         {
             BenchTempDir dir;
             if (!fill(dir))
             {
                 _exit(2);
             }
         }
         // Nothing left for the end of the program; _exit skips it.
         _exit(0);
     },
     0, 0},
    {"owner kept to the end",
     []
     {
         static BenchTempDir* kept = new BenchTempDir();
         std::exit(fill(*kept) ? 0 : 2);
     },
     0, 0},
    {"terminated",
     []
     {
         static BenchTempDir* kept = new BenchTempDir();
         if (!fill(*kept))
         {
             _exit(2);
         }
         raise(SIGTERM);
         _exit(3);
     },
     -1, SIGTERM},
    {"interrupted while a second folder is open",
     []
     {
         static BenchTempDir* kept = new BenchTempDir();
         BenchTempDir second;
         if (!fill(*kept) || !fill(second))
         {
             _exit(2);
         }
         kill(getpid(), SIGINT);
         _exit(3);
     },
     -1, SIGINT},
    {"aborted",
     []
     {
         static BenchTempDir* kept = new BenchTempDir();
         if (!fill(*kept))
         {
             _exit(2);
         }
         std::abort();
     },
     -1, SIGABRT},
    {"hang-up ignored",
     []
     {
         std::signal(SIGHUP, SIG_IGN);
         static BenchTempDir* kept = new BenchTempDir();
         if (!fill(*kept))
         {
             _exit(2);
         }
         raise(SIGHUP);
         // Still running: the folder is there until the end.
         std::exit(fs::exists(kept->path / "sub") ? 0 : 4);
     },
     0, 0},
};
} // namespace

TEST(BenchTempDir, RemovedOnEveryWayOut)
{
    const fs::path base = fs::temp_directory_path() / ("bench-temp-dir-test-" + std::to_string(getpid()));
    for (const Way& way : Ways)
    {
        SCOPED_TRACE(way.name);
        fs::remove_all(base);
        fs::create_directories(base);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            setenv("TMPDIR", base.c_str(), 1);
            way.run();
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (way.signal == 0)
        {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), way.exitCode);
        }
        else
        {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), way.signal);
        }
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(base))
        {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{});
    }
    fs::remove_all(base);
}
