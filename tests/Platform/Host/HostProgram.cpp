/*
 * Starts a child process from a program file placed in the game folder, then follows it by
 * polling. The constructor prepares the file, the arguments and the environment and spawns; a
 * failure on the way leaves the pid at -1, which the other methods test. The child is reaped once,
 * in ended() or in the destructor, and m_ended guards against using the pid after that. The free
 * functions poll files in the same 5 ms steps, up to the same Patience limit.
 */
#include "Platform/Host/HostProgram.h"

#include "Support/TestKernel.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace Ostrel::Tests
{
namespace
{
using Clock = std::chrono::steady_clock;
}

HostProgram::HostProgram(const HostFolder& folder, const char* program, const std::string& name,
                         const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    : m_output(folder.path() / (name + ".out"))
{
    const fs::path target = folder.path() / name;
    std::error_code error;
    // A file already there under this name is run as it is, so a second run can share the first
    // one's link.
    if (fs::exists(target) == false)
    {
        fs::create_hard_link(program, target, error);
        if (error)
        {
            // Hard links cannot cross file systems, so a copy is the fallback.
            fs::copy_file(program, target, error);
            if (error)
            {
                return;
            }
        }
    }
    std::vector<std::string> words{target.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
    {
        argv.push_back(word.data());
    }
    // Both pointer arrays end in null, as posix_spawn expects, and point into the strings of their
    // vectors, which must not change before the spawn.
    argv.push_back(nullptr);

    // The test's environment, with the given variables in place of those of the same names.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable = *entry;
        // The key keeps its '=', so an extra "HOME=/x" replaces "HOME=/root" but leaves
        // "HOMEPAGE=y" alone.
        const std::string key = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& extra) { return extra.rfind(key, 0) == 0; }))
        {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables)
    {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Runs after the open above, so standard error follows standard output into the file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&m_pid, target.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

HostProgram::~HostProgram()
{
    if (m_pid > 0 && m_ended == false)
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool HostProgram::signal(int number) const
{
    // Once the child is reaped its pid may belong to another process, hence the m_ended test.
    return m_pid > 0 && m_ended == false && ::kill(m_pid, number) == 0;
}

bool HostProgram::ended()
{
    // With WNOHANG, waitpid answers 0 while the child runs. Its pid comes back once, when it is
    // reaped, and m_status is kept from then on.
    if (m_pid > 0 && m_ended == false && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
    {
        m_ended = true;
    }
    return m_ended;
}

int HostProgram::wait()
{
    const Clock::time_point deadline = Clock::now() + Patience;
    while (m_pid > 0 && ended() == false && Clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The raw wait status, not the exit code. After a timeout the child is still running and a
    // later call can wait again.
    return m_ended ? m_status : -1;
}

int HostProgram::exitCode()
{
    const int status = wait();
    // A child ended by a signal has no exit code and gives -1 too.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string HostProgram::output() const
{
    return readFile(m_output);
}

int runIn(const HostFolder& folder, const char* program, const std::string& name,
          const std::vector<std::string>& arguments)
{
    HostProgram run(folder, program, name, arguments);
    return run.exitCode();
}

bool waitForText(const fs::path& file, const std::string& text)
{
    const Clock::time_point deadline = Clock::now() + Patience;
    // Only the file is watched: if its writer has ended without the text, the wait still lasts the
    // full Patience.
    while (readFile(file).find(text) == std::string::npos)
    {
        if (Clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool waitForLines(const fs::path& folder, const std::string& first, const std::string& second)
{
    const Clock::time_point deadline = Clock::now() + Patience;
    while (Clock::now() < deadline)
    {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        {
            const std::string text = readFile(entry.path());
            const std::string::size_type at = text.find(first);
            // The second search starts where the first match begins, so equal texts are satisfied
            // by a single occurrence. Both must be in one file.
            if (at != std::string::npos && text.find(second, at) != std::string::npos)
            {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace Ostrel::Tests
