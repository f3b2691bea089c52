/*
 * Starts a private Xvfb for a test and drives it through command-line tools. The constructor
 * spawns the server and reads its display number from a pipe; m_display is set only once that
 * number has arrived, otherwise m_error says what failed. Window search, geometry, screen capture
 * and pointer actions all build a shell line and hand it to run(), which puts that display in
 * front, so they need a server that started. The destructor ends the process.
 */
#include "Platform/Host/XServer.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Ostrel::Tests
{
namespace
{
using Clock = std::chrono::steady_clock;

// A server under a loaded machine can take a while to open its display.
constexpr std::chrono::seconds StartBound{60};
} // namespace

XServer::XServer(int width, int height)
{
    int pipeEnds[2] = {-1, -1};
    if (::pipe(pipeEnds) != 0)
    {
        m_error = "pipe failed";
        return;
    }
    // The server writes its display number to the pipe's write end, which it inherits as fd 3.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset matters because each tool is a short-lived client: without it the server would
    // reset itself whenever the last client disconnects.
    std::vector<std::string> words{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                   "-noreset"};
    // These pointers lead into the strings of words, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& word : words)
    {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end goes first: it may itself be fd 3.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn does not search PATH, hence the full path in argv[0], and it returns the error
    // number instead of setting errno.
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0)
    {
        m_pid = -1;
        m_error = "Xvfb could not be started (is the package xvfb installed?)";
        ::close(pipeEnds[0]);
        return;
    }

    std::string number;
    const Clock::time_point deadline = Clock::now() + StartBound;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline)
    {
        pollfd wanted{pipeEnds[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline again while the server is
        // silent.
        if (::poll(&wanted, 1, 100) <= 0)
        {
            continue;
        }
        char buffer[32];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof(buffer));
        // With the parent's write end closed, a server that exits early shows up here as end of
        // file, so the wait ends without using up StartBound.
        if (got <= 0)
        {
            break;
        }
        number.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (number.find('\n') == std::string::npos)
    {
        m_error = "Xvfb gave no display number";
        return;
    }
    // Cuts from the newline on: "99\n" becomes "99" and the display ":99".
    number.erase(number.find('\n'));
    m_display = ":" + number;
}

XServer::~XServer()
{
    // The pid is also set when the server ran but gave no display number, so that one is ended and
    // reaped too. A pid of -1 must not reach kill, which would signal every process it may.
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::vector<std::string> XServer::environment() const
{
    return {"DISPLAY=" + m_display, "SDL_VIDEODRIVER=x11"};
}

int XServer::run(const std::string& command, std::string* output) const
{
    const std::string line = "DISPLAY='" + m_display + "' " + command;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr)
    {
        return -1;
    }
    std::array<char, 65536> buffer{};
    size_t got = 0;
    // Reads to the end even when output is null, so that the command never blocks on a full pipe.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        if (output != nullptr)
        {
            output->append(buffer.data(), got);
        }
    }
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit code and answers -1, like a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<unsigned long> XServer::waitForWindow(pid_t pid, std::chrono::seconds bound) const
{
    std::string output;
    // When the bound passes, timeout exits with a nonzero code and the result is empty. The bound
    // must be above 0, which timeout takes as no limit.
    const std::string command = "timeout " + std::to_string(bound.count()) +
                                " xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
    if (run(command, &output) != 0)
    {
        return std::nullopt;
    }
    std::istringstream lines(output);
    unsigned long window = 0;
    if (!(lines >> window))
    {
        return std::nullopt;
    }
    return window;
}

std::optional<XServer::Geometry> XServer::geometry(unsigned long window) const
{
    std::string output;
    if (run("xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null", &output) != 0)
    {
        return std::nullopt;
    }
    Geometry geometry;
    int found = 0;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        // For "WIDTH=640" equals is 5, the key "WIDTH" and the value 640; lines with other keys
        // are passed over.
        const std::string::size_type equals = line.find('=');
        if (equals == std::string::npos)
        {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        int* field = key == "X" ? &geometry.x
                     : key == "Y" ? &geometry.y
                     : key == "WIDTH" ? &geometry.width
                     : key == "HEIGHT" ? &geometry.height
                     : nullptr;
        if (field != nullptr)
        {
            *field = value;
            ++found;
        }
    }
    // A partial answer counts as none: X, Y, WIDTH and HEIGHT must all have been seen.
    if (found != 4)
    {
        return std::nullopt;
    }
    return geometry;
}

std::vector<std::uint8_t> XServer::grab(const Geometry& area) const
{
    std::string output;
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    const std::string command = "import -silent -window root -crop " + crop + " +repage -depth 8 rgb:- 2>/dev/null";
    // The size check catches a rectangle reaching past the screen, which import clips: 640x480
    // must give exactly 921600 bytes.
    if (run(command, &output) != 0 ||
        output.size() != static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 3)
    {
        return {};
    }
    return std::vector<std::uint8_t>(output.begin(), output.end());
}

bool XServer::movePointer(int x, int y) const
{
    return run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " >/dev/null 2>&1") == 0;
}

bool XServer::click(int x, int y, int button) const
{
    // No button is pressed when the move failed, so a click cannot land at the old position.
    return movePointer(x, y) && run("xdotool click " + std::to_string(button) + " >/dev/null 2>&1") == 0;
}
} // namespace Ostrel::Tests
