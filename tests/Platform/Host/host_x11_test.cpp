// The host on a real X server: its window is mapped there, drawn through Mesa, read back from the screen
// and clicked as a player would, with no hook into the engine.

#include "Platform/Host/ExpectInOrder.h"
#include "Platform/Host/HostFolder.h"
#include "Platform/Host/HostProgram.h"
#include "Platform/Host/XServer.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace Ostrel::Tests;

namespace
{
// The sanitizers' settings for a spawned program, which has not the test executables' defaults: every
// leak report fails the run, but for the narrow suppressions of libraries we cannot mend.
std::string lsanOptions()
{
    return "LSAN_OPTIONS=suppressions=" + (sourceDir() / "tests" / "lsan.supp").string() + ":print_suppressions=0";
}
} // namespace

TEST(HostX11, TheTestGameWindowIsDrawnReadBackAndClickedOnARealServer)
{
    XServer server(1280, 1024);
    ASSERT_TRUE(server.started()) << server.error();

    HostFolder folder;
    std::vector<std::string> environment = server.environment();
    environment.push_back(lsanOptions());
    // Frames run until the signal below ends the game.
    HostProgram game(folder, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=2000000000"}, environment);
    ASSERT_TRUE(game.started());

    const std::optional<unsigned long> window = server.waitForWindow(game.pid(), Patience);
    ASSERT_TRUE(window.has_value()) << game.output();
    const std::optional<XServer::Geometry> geometry = server.geometry(*window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, 800);
    EXPECT_EQ(geometry->height, 600);

    const std::string log = (folder.userFolder() / "Game.log").string();
    ASSERT_TRUE(waitForText(log, "HostTestApplication: createRenderWindow")) << game.output();
    // The test application draws no object: once frames are presented, every pixel of the window is the
    // render service's clear colour (black). The first frames may come late on a busy machine.
    std::vector<std::uint8_t> pixels;
    size_t other = 1;
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (other != 0 && std::chrono::steady_clock::now() < deadline)
    {
        pixels = server.grab(*geometry);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(800 * 600 * 3));
        other = 0;
        for (size_t at = 0; at < pixels.size(); at += 3)
        {
            other += pixels[at] != 0 || pixels[at + 1] != 0 || pixels[at + 2] != 0;
        }
    }
    EXPECT_EQ(other, 0u) << "first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);

    ASSERT_TRUE(server.click(geometry->x + 400, geometry->y + 300));
    EXPECT_TRUE(waitForText(log, "HostTestApplication: button 0 0 down")) << readFile(log);
    EXPECT_TRUE(waitForText(log, "HostTestApplication: button 0 0 up")) << readFile(log);

    ASSERT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.exitCode(), 0) << game.output();
    expectInOrder(readFile(log), {"HostTestApplication: createRenderWindow", "HostTestApplication: button 0 0 down",
                                  "HostTestApplication: finalize"});
}
