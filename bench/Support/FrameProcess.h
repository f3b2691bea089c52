#pragma once

// A program run in a process of its own with descriptor 3 on a pipe, on which it writes a byte when its
// first frame is presented: the seconds from the spawn to that byte and to the program's end. Its standard
// output and error go to /dev/null. A reading stays negative when it did not happen, and both do when the
// program did not end with status 0.

#include "Support/SecondsOf.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Ostrel::Bench
{
struct FrameProcessRun
{
    double firstFrame = -1; // from the spawn to the byte on descriptor 3
    double end = -1;        // from the spawn to the end of the process
};

inline FrameProcessRun runFrameProcess(const std::string& program, std::vector<std::string> arguments)
{
    using Clock = std::chrono::steady_clock;
    FrameProcessRun run;
    int channel[2];
    if (::pipe(channel) != 0)
    {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : arguments)
    {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const Clock::time_point begin = Clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    if (spawned)
    {
        // A program that writes no byte closes the pipe when it ends, which ends the wait as well.
        char byte = 0;
        pollfd ready{channel[0], POLLIN, 0};
        double firstFrame = -1;
        if (::poll(&ready, 1, 120000) == 1 && ::read(channel[0], &byte, 1) == 1)
        {
            firstFrame = std::chrono::duration<double>(Clock::now() - begin).count();
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        {
            run.firstFrame = firstFrame;
            run.end = std::chrono::duration<double>(Clock::now() - begin).count();
        }
    }
    ::close(channel[0]);
    return run;
}
} // namespace Ostrel::Bench
