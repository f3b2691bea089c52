#pragma once

// A program run in a game folder: linked (or copied) into the folder, so that the folder is its
// executable's folder, and started there with further environment variables; its standard output and
// error go to "<name>.out" in the folder. A run still going at the end is killed. With the waits on the
// files it writes.

#include "Platform/Host/HostFolder.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Ostrel::Tests
{
// Waits are generous: the machine may be busy, and a program under the sanitizers starts slowly.
constexpr std::chrono::seconds Patience{120};

class HostProgram
{
public:
    HostProgram(const HostFolder& folder, const char* program, const std::string& name,
                const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
    ~HostProgram();

    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    bool signal(int number) const;

    // True once the program has ended (its status is then kept).
    bool ended();
    // Waits for the end and answers the wait status, or -1 when the program did not end in time.
    int wait();
    // The exit code of a program that ended by returning, or -1.
    int exitCode();

    std::string output() const;

private:
    std::filesystem::path m_output;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// Runs the program to its end and answers its exit code, or -1.
int runIn(const HostFolder& folder, const char* program, const std::string& name,
          const std::vector<std::string>& arguments);

// Waits until the file holds the text (a log line of the running program).
bool waitForText(const std::filesystem::path& file, const std::string& text);

// Waits until a file of the folder holds the first text and, after it, the second (the log of one of
// several running programs, wherever it writes it).
bool waitForLines(const std::filesystem::path& folder, const std::string& first, const std::string& second);
} // namespace Ostrel::Tests
