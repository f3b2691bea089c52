// The sample game on the built enginehost, reached only as a player reaches it: its game folder built by
// tools/make_sample.py, the program spawned in it, its window found, read back and clicked on a real X
// server of the test's own, its sound captured by OpenAL Soft's wave back-end, its files read after it
// ended. Nothing of the engine is hooked.

#include "Platform/Host/ExpectInOrder.h"
#include "Platform/Host/HostFolder.h"
#include "Platform/Host/HostProgram.h"
#include "Platform/Host/XServer.h"
#include "Support/TestKernel.h"
#include "System/OALSoundSystem/OALTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace Ostrel::Tests;
namespace fs = std::filesystem;

namespace
{
// Where the sample's scene puts its nodes, in content pixels (samples/lighthouse/scripts/LighthouseScene.py);
// the window is as large as the content, so a content pixel is a window pixel.
constexpr int WindowWidth = 1024;
constexpr int WindowHeight = 768;
constexpr int SpriteX = 448;
constexpr int SpriteY = 280;
constexpr int SpriteSize = 128;
// The greeting begins at (400, 440); its box holds one line of the 24-point title font.
constexpr int TextX = 400;
constexpr int TextY = 440;
constexpr int TextWidth = 320;
constexpr int TextHeight = 48;

// Enough frames that the click comes long before the game ends, on a loaded machine and under the
// sanitizers (the frame limiter holds the game to 60 frames a second at most).
const char* const Frames = "-s:frames=900";

struct Rgba
{
    std::uint8_t r, g, b, a;
};

// The sample's game folder in a fresh temporary folder, with enginehost's compiled start-up modules.
class SampleFolder : public HostFolder
{
public:
    SampleFolder()
    {
        std::string command = "/usr/bin/python3 '" + (sourceDir() / "tools" / "make_sample.py").string() + "' '" +
                              (sourceDir() / "samples" / "lighthouse").string() + "' '" + path().string() + "'";
        built = runCommand(command) == 0;
        std::error_code error;
        fs::copy(EH_PYTHON_CACHE, path() / "python-cache", fs::copy_options::recursive, error);
    }

    fs::path sampleUser() const { return dataFolder() / "Ostrel Samples" / "Lighthouse"; }
    fs::path log() const { return sampleUser() / "Game.log"; }
    fs::path capture() const { return path() / "capture.wav"; }

    // OpenAL Soft's wave back-end writing what it mixes into capture.wav, 16-bit stereo at 44.1 kHz.
    std::string waveConf() const
    {
        const fs::path conf = path() / "alsoft-wave.conf";
        std::ofstream out(conf);
        out << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
               "dither = false\noutput-limiter = false\n[wave]\nfile = "
            << capture().string() << "\n";
        return "ALSOFT_CONF=" + conf.string();
    }

    // The lighthouse picture as the tool drew it, read out of the pack: RGBA rows.
    std::vector<Rgba> picture() const
    {
        const fs::path raw = path() / "lighthouse.rgba";
        const std::string command =
            "/usr/bin/python3 -c \"import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1])"
            ".read('images/lighthouse.png'))\" '" +
            (path() / "packs" / "base.zip").string() + "' | convert png:- -depth 8 rgba:'" + raw.string() + "'";
        std::vector<Rgba> pixels;
        if (runCommand(command) != 0)
        {
            return pixels;
        }
        const std::string bytes = readFile(raw);
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        {
            pixels.push_back({std::uint8_t(bytes[at]), std::uint8_t(bytes[at + 1]), std::uint8_t(bytes[at + 2]),
                              std::uint8_t(bytes[at + 3])});
        }
        return pixels;
    }

    bool built = false;
};

// The sanitizers' settings for the spawned program: every report fails it, but for the narrow
// suppressions of libraries we cannot mend.
std::string lsanOptions()
{
    return "LSAN_OPTIONS=suppressions=" + (sourceDir() / "tests" / "lsan.supp").string() + ":print_suppressions=0";
}

bool near(int value, int expected)
{
    return std::abs(value - expected) <= 2;
}

// What a frame read back shows, measured against the sample's scene.
struct FrameCheck
{
    size_t spriteWrong = 0;   // pixels of the sprite's rectangle that are not the picture over the background
    size_t textPixels = 0;    // pixels of the text field's box that are not the background
    size_t elsewhereWrong = 0; // pixels outside both that are not the background
    std::string firstWrong;

    bool good() const { return spriteWrong == 0 && textPixels > 100 && elsewhereWrong == 0; }
};

FrameCheck checkFrame(const std::vector<std::uint8_t>& rgb, const std::vector<Rgba>& picture)
{
    FrameCheck check;
    auto note = [&](int x, int y, const std::uint8_t* pixel) {
        if (check.firstWrong.empty())
        {
            check.firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                               std::to_string(pixel[0]) + " " + std::to_string(pixel[1]) + " " +
                               std::to_string(pixel[2]);
        }
    };
    for (int y = 0; y != WindowHeight; ++y)
    {
        for (int x = 0; x != WindowWidth; ++x)
        {
            const std::uint8_t* pixel = &rgb[(static_cast<size_t>(y) * WindowWidth + x) * 3];
            const bool background = pixel[0] <= 2 && pixel[1] <= 2 && pixel[2] <= 2;
            if (x >= SpriteX && x < SpriteX + SpriteSize && y >= SpriteY && y < SpriteY + SpriteSize)
            {
                // The picture's opaque pixels as drawn, its clear ones the background (black).
                const Rgba& want = picture[static_cast<size_t>(y - SpriteY) * SpriteSize + (x - SpriteX)];
                const bool opaque = want.a == 255;
                const bool right = opaque ? near(pixel[0], want.r) && near(pixel[1], want.g) && near(pixel[2], want.b)
                                          : background;
                if (!right)
                {
                    ++check.spriteWrong;
                    note(x, y, pixel);
                }
            }
            else if (x >= TextX && x < TextX + TextWidth && y >= TextY && y < TextY + TextHeight)
            {
                check.textPixels += background ? 0 : 1;
            }
            else if (!background)
            {
                ++check.elsewhereWrong;
                note(x, y, pixel);
            }
        }
    }
    return check;
}

// No report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer in the program's output.
void expectNoSanitizerReport(const std::string& output)
{
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    {
        EXPECT_EQ(output.find(report), std::string::npos) << output;
    }
}

// One run of the sample on the server: the window comes, shows the scene and is clicked once on the
// lighthouse; the game ends by itself after its frames. Answers the game's log.
std::string playOnce(const SampleFolder& folder, const XServer& server, const std::vector<Rgba>& picture)
{
    std::vector<std::string> environment = server.environment();
    environment.push_back(lsanOptions());
    environment.push_back(folder.waveConf());
    HostProgram game(folder, EH_ENGINEHOST, "enginehost", {"-log:0", Frames}, environment);
    EXPECT_TRUE(game.started());
    if (!game.started())
    {
        return std::string();
    }

    const std::optional<unsigned long> window = server.waitForWindow(game.pid(), Patience);
    EXPECT_TRUE(window.has_value()) << game.output() << readFile(folder.log());
    if (!window.has_value())
    {
        return std::string();
    }
    std::string title;
    EXPECT_EQ(server.run("xdotool getwindowname " + std::to_string(*window), &title), 0);
    EXPECT_EQ(title, "Lighthouse\n");
    const std::optional<XServer::Geometry> geometry = server.geometry(*window);
    EXPECT_TRUE(geometry.has_value());
    if (!geometry.has_value() || geometry->width != WindowWidth || geometry->height != WindowHeight)
    {
        ADD_FAILURE() << "the window is not " << WindowWidth << " x " << WindowHeight;
        return std::string();
    }

    // The first frames may come late on a busy machine: frames are read until one shows the scene.
    FrameCheck check;
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    do
    {
        const std::vector<std::uint8_t> rgb = server.grab(*geometry);
        EXPECT_EQ(rgb.size(), static_cast<size_t>(WindowWidth * WindowHeight * 3));
        if (rgb.size() != static_cast<size_t>(WindowWidth * WindowHeight * 3))
        {
            return std::string();
        }
        check = checkFrame(rgb, picture);
    } while (!check.good() && !game.ended() && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(check.spriteWrong, 0u) << check.firstWrong;
    EXPECT_GT(check.textPixels, 100u);
    EXPECT_EQ(check.elsewhereWrong, 0u) << check.firstWrong;

    // As a player does: the pointer comes into the window from outside it (the window may have come up
    // under it, where no move has told the window about it) onto the lighthouse's centre, and presses and
    // releases the button there.
    EXPECT_TRUE(server.movePointer(geometry->x + WindowWidth + 10, geometry->y + WindowHeight + 10));
    EXPECT_TRUE(server.click(geometry->x + SpriteX + SpriteSize / 2, geometry->y + SpriteY + SpriteSize / 2));
    EXPECT_TRUE(waitForText(folder.log(), "clicked 0 0 False")) << readFile(folder.log());

    EXPECT_EQ(game.exitCode(), 0) << game.output();
    expectNoSanitizerReport(game.output());
    return readFile(folder.log());
}
} // namespace

TEST(SampleGame, PlayedOnARealServerItDrawsItsSceneTakesAClickPlaysItsSoundAndKeepsTheCountAcrossRuns)
{
    XServer server(1280, 1024);
    ASSERT_TRUE(server.started()) << server.error();
    SampleFolder folder;
    ASSERT_TRUE(folder.built);
    const std::vector<Rgba> picture = folder.picture();
    ASSERT_EQ(picture.size(), static_cast<size_t>(SpriteSize * SpriteSize));

    // The first run: a new account, no save yet; the click is the first.
    const std::string first = playOnce(folder, server, picture);
    expectInOrder(first, {"Lighthouse account Player_1 clicks 0", "Lighthouse has no save yet",
                          "set current scene 'Lighthouse'", "Creating Render Window...", "clicked 0 0 True",
                          "Lighthouse saved clicks=1", "clicked 0 0 False", "Lighthouse quits after its frames",
                          "Lighthouse onAccountFinalize", "Lighthouse onFinalize", "Lighthouse onDestroy"});
    const std::string accounts = readFile(folder.sampleUser() / "accounts.ini");
    EXPECT_NE(accounts.find("SelectAccountID = Player_1\n"), std::string::npos) << accounts;
    EXPECT_NE(accounts.find("Account = Player_1\n"), std::string::npos) << accounts;
    EXPECT_NE(readFile(folder.sampleUser() / "Player_1" / "settings.ini").find("Clicks = 1\n"), std::string::npos);

    // The click tone (880 Hz, 0.4 s) is in what the sound device mixed.
    Capture capture;
    ASSERT_TRUE(readWave(folder.capture(), capture));
    EXPECT_NEAR(capture.toneHz(), 880.0, 10.0);
    EXPECT_NEAR(capture.activeSpanMs(), 400.0, 60.0);

    // The second run of the same folder: the account is selected again, the save is read back, and the
    // count goes on.
    const std::string second = playOnce(folder, server, picture);
    expectInOrder(second, {"Lighthouse account Player_1 clicks 1", "Lighthouse save read back: clicks=1",
                           "clicked 0 0 True", "Lighthouse saved clicks=2", "Lighthouse onDestroy"});
    EXPECT_NE(readFile(folder.sampleUser() / "Player_1" / "settings.ini").find("Clicks = 2\n"), std::string::npos);
}

// Headless (the tests' SDL offscreen driver), the sample starts through every step of the host's start-up
// in order, runs its frames and ends by itself.
TEST(SampleGame, HeadlessItRunsThroughTheStartUpStepsItsFramesAndEndsWithZero)
{
    SampleFolder folder;
    ASSERT_TRUE(folder.built);
    HostProgram game(folder, EH_ENGINEHOST, "enginehost", {"-log:0", "-s:frames=60"}, {lsanOptions()});
    ASSERT_TRUE(game.started());
    ASSERT_EQ(game.exitCode(), 0) << game.output();
    expectNoSanitizerReport(game.output());
    expectInOrder(readFile(folder.log()),
                  {"WinApplication: Starting log to Game.log", "Inititalizing Thread Service...",
                   "Initializing Particle Service...", "Initializing Render Service...",
                   "Initializing Sound Service...", "Initializing Script Service...", "init module 'Ostrel'",
                   "Initializing Codec Service...", "Initializing Input Service...",
                   "Inititalizing PrototypeManager...", "Inititalizing Watchdog...", "Initializing Plugin Service...",
                   "initialize Application...", "command: ' -log:0 -s:frames=60 '", "initialize Image Codec...",
                   "initialize Sound Codec...", "Application:createGame load game resource",
                   "PrototypeManager::addPrototype add Scene:Lighthouse", "SVN Revision: 3122",
                   "Initializing Game data...", "Initialize params 'frames=60' platform = 'WIN' master = '1'",
                   "Creating Render Window...", "Lighthouse quits after its frames",
                   "WinApplication::finalize shutting down", "Lighthouse onDestroy",
                   "WinApplication::finalize services released, closing the log"});
}
