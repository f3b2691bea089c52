#pragma once

// Starts the test child process with its standard streams on pipes or on a pseudo-terminal.

#include <string>
#include <vector>

namespace Ostrel::Tests
{
class ChildProcess
{
public:
    // Standard output and error go to one pipe (or the terminal), standard input comes from a pipe.
    ChildProcess(const std::vector<std::string>& arguments, bool terminal);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // One line of output without its line end; empty at the end of the output.
    std::string readLine();
    // Everything up to the end of the output.
    std::string readAll();
    void writeLine(const std::string& line);
    // Waits for the end and answers the wait status.
    int wait();

private:
    int m_pid = -1;
    int m_output = -1;
    int m_input = -1;
    bool m_terminal = false;
    std::string m_buffered;
    bool m_waited = false;
    int m_status = 0;
};

// The path of the child executable.
const char* childPath();
} // namespace Ostrel::Tests
