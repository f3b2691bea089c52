#pragma once

// A real X server of the test's own (Xvfb on a display it picks itself, so tests running side by side
// never share one) and the tools a player's hands and eyes stand for: xdotool finds windows, moves the
// pointer and clicks; ImageMagick reads the screen back. Programs started with environment() draw into it
// through SDL's X11 driver and Mesa.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Ostrel::Tests
{
class XServer
{
public:
    // A screen of width x height pixels, 24 bits deep.
    XServer(int width, int height);
    ~XServer();

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False when the server did not start (its output is in error()).
    bool started() const { return m_display.empty() == false; }
    const std::string& display() const { return m_display; }
    const std::string& error() const { return m_error; }

    // The variables that send a program's window to this server.
    std::vector<std::string> environment() const;

    struct Geometry
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // The first visible window of the process, once it is mapped, within the bound.
    std::optional<unsigned long> waitForWindow(pid_t pid, std::chrono::seconds bound) const;
    // Where the window is on the screen.
    std::optional<Geometry> geometry(unsigned long window) const;
    // The pixels of a rectangle of the screen, 3 bytes (red, green, blue) per pixel, row by row; empty
    // when the screen could not be read.
    std::vector<std::uint8_t> grab(const Geometry& area) const;
    // Moves the pointer to the screen point and presses and releases the button there.
    bool click(int x, int y, int button = 1) const;
    bool movePointer(int x, int y) const;

    // Runs a shell command with DISPLAY naming this server; answers its exit code and, with `output`,
    // its standard output.
    int run(const std::string& command, std::string* output = nullptr) const;

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
};
} // namespace Ostrel::Tests
