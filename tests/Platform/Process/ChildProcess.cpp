/*
 * Runs a helper program as a child and lets a test exchange lines with it, over a pseudo-terminal
 * or a pair of pipes. The constructor picks the transport; reading, writing and waiting then work
 * alike on the stored descriptors and process id. Bytes read past a line end stay buffered for the
 * next read.
 */
#include "Platform/Process/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace Ostrel::Tests
{
const char* childPath()
{
    return EH_PROCESS_CHILD;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, bool terminal) : m_terminal(terminal)
{
    std::vector<std::string> all;
    all.push_back(childPath());
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These point into the strings of `all`, which must therefore not change any more before the
    // exec.
    std::vector<char*> argv;
    for (std::string& argument : all)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    if (terminal)
    {
        int master = -1;
        struct termios settings = {};
        cfmakeraw(&settings);
        // Raw mode, so the output arrives as written (no "\r\n" for "\n").
        const pid_t pid = ::forkpty(&master, nullptr, &settings, nullptr);
        if (pid == 0)
        {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        m_pid = pid;
        m_output = master;
        // A second descriptor for the same terminal, so that input and output can each be closed
        // separately.
        m_input = ::dup(master);
        return;
    }

    int output[2];
    int input[2];
    // The exec closes the child's copies of the original ends, while the dup2 copies stay open.
    // Otherwise the child would hold the write end of its own input and never see it end.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0)
    {
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(input[0]);
    // The parent has closed its copy of output[1], without which reading would never reach the
    // end.
    m_pid = pid;
    m_output = output[0];
    m_input = input[1];
}

ChildProcess::~ChildProcess()
{
    if (m_input >= 0)
    {
        ::close(m_input);
    }
    // A child already waited for is not signalled, as its process id may belong to another process
    // by then.
    if (m_pid > 0 && !m_waited)
    {
        ::kill(m_pid, SIGKILL);
        wait();
    }
    if (m_output >= 0)
    {
        ::close(m_output);
    }
}

std::string ChildProcess::readLine()
{
    for (;;)
    {
        // With "a\nb" buffered, this returns "a" and keeps "b" for the next call.
        const size_t end = m_buffered.find('\n');
        if (end != std::string::npos)
        {
            std::string line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t count = ::read(m_output, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            // The terminal answers EIO once the child has gone.
            std::string rest;
            rest.swap(m_buffered);
            return rest;
        }
        m_buffered.append(chunk, static_cast<size_t>(count));
    }
}

std::string ChildProcess::readAll()
{
    std::string all;
    // Begins with what readLine had read ahead.
    all.swap(m_buffered);
    for (;;)
    {
        char chunk[4096];
        const ssize_t count = ::read(m_output, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            return all;
        }
        all.append(chunk, static_cast<size_t>(count));
    }
}

void ChildProcess::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (m_input >= 0)
    {
        (void)::write(m_input, text.data(), text.size());
    }
}

int ChildProcess::wait()
{
    if (!m_waited && m_pid > 0)
    {
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR)
        {
        }
        m_waited = true;
    }
    // The raw waitpid status, not the exit code; later calls return the stored value.
    return m_status;
}
} // namespace Ostrel::Tests
