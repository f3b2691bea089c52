// The platform host run inside the test process with the test application: start-up, configuration
// errors shown in message boxes, options, the main loop and frame pacing, and the shutdown order.

#include "Platform/Host/ExpectInOrder.h"
#include "Platform/Host/HostFolder.h"
#include "Platform/Host/HostTestApplication.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceCell.h"
#include "Platform/FrameLimiter.h"
#include "Platform/WinApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

using namespace Ostrel;
using namespace Ostrel::Tests;
namespace fs = std::filesystem;

namespace
{
// One start-up of the host in a folder of its own, from constructor to destructor. A test may call
// host.finalize() itself when it needs the finished log or journal; the destructor then calls it
// again, so finalize has to bear being repeated.
struct HostRun
{
    explicit HostRun(const std::string& commandLine, const GameSettingsText& settings = GameSettingsText(),
                     bool applicationIni = true, const std::string& executableName = "enginehost",
                     int messageBoxAnswer = 0)
        : folder(settings, applicationIni, executableName)
    {
        // The journal is static and outlives the host, so entries of an earlier run would
        // otherwise be taken for this one's.
        HostTestApplication::journal().clear();
        // Zero means that no answer is scripted. The answer has to be in place before initialize,
        // because the box opens during start-up.
        if (messageBoxAnswer != 0)
        {
            Win32UserHooks::scriptMessageBoxAnswer(messageBoxAnswer);
        }
        // The result is kept instead of asserted, since several tests expect start-up to fail and
        // then look at the boxes and the journal.
        started = host.initialize(GetModuleHandleW(nullptr), commandLine);
    }
    ~HostRun() { host.finalize(); }

    // Gives each box as "caption: text". The characters are narrowed one by one, which keeps the
    // text intact only for ASCII, as the expected messages are.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const Win32UserHooks::MessageBoxRecord& box : Win32UserHooks::messageBoxes())
        {
            std::string text(box.text.begin(), box.text.end());
            std::string caption(box.caption.begin(), box.caption.end());
            out.push_back(caption + ": " + text);
        }
        return out;
    }

    // The log file of the run (the user folder outside development mode).
    std::string log() const { return HostFolder::readFirst(folder.userFolder(), "Game.log"); }

    // Declared before the host, so it exists when start-up reads it and, members being destroyed
    // in reverse order, is still there while the host goes away.
    HostFolder folder;
    WinApplication host;
    bool started = false;
};

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(HostStartup, RunsTheFramesTheGameAsksForAndShutsDownInOrder)
{
    // Declared outside the block because the text is needed after the run and its folder are gone.
    std::string log;
    {
        // The script parameters reach initGame as 'frames=4', and the fourth tick answers stop.
        // Without -log:0 the verbosity would be LM_ERROR and the informational lines expected
        // below would be missing.
        HostRun run("-log:0 -s:frames=4");
        ASSERT_TRUE(run.started);
        EXPECT_NE(run.host.getWindow(), nullptr);
        run.host.loop();
        EXPECT_FALSE(run.host.isRunning());
        // Shut down before reading, so that the log also holds the application's finalize line.
        run.host.finalize();
        log = HostFolder::readFirst(run.folder.userFolder(), "Game.log");
    }

    // By now the destructor has called finalize a second time, and the destroy entry must still be
    // the last one.
    const std::vector<std::string>& calls = HostTestApplication::journal();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "initialize");
    EXPECT_TRUE(contains(calls, "initGame 'frames=4'"));
    // The platform tag reaches the application's settings, "WIN" without " -platform:".
    EXPECT_TRUE(contains(calls, "platform WIN"));
    EXPECT_TRUE(contains(calls, "tick 4 stop"));
    // The sound service and the interpreter outlive the application's finalize; by its destruction the
    // sound and input services are gone, the interpreter, unicode and file services are still there.
    EXPECT_TRUE(contains(calls,
                         "finalize SoundService+ ScriptService+ CodecService+ InputService+ UnicodeService+ "
                         "FileService+"));
    EXPECT_EQ(calls.back(),
              "destroy SoundService- ScriptService+ InputService- UnicodeService+ FileService+");

    // The date, system and memory lines are given by their beginnings only, as the rest depends on
    // the machine and the moment.
    expectInOrder(log, {"WinApplication: Starting log to Game.log",
                        "Inititalizing Thread Service...",
                        "Initializing Particle Service...",
                        "Initializing Render Service...",
                        "Initializing Sound Service...",
                        "Initializing Script Service...",
                        "Initializing Codec Service...",
                        "Initializing Input Service...",
                        "HostTestApplication: initialize",
                        "Initializing Plugin Service...",
                        "initialize Application...",
                        "command: ' -log:0 -s:frames=4 '",
                        "HostTestApplication: setup",
                        "initialize Image Codec...",
                        "initialize Sound Codec...",
                        "Locale en",
                        "HostTestApplication: createGame en packs 1",
                        "Application Initialize... WIN",
                        "Date: ",
                        "OS: Windows ",
                        "Memory: ",
                        "SVN Revision: 3122",
                        "Initializing Game data...",
                        "HostTestApplication: initGame 'frames=4'",
                        "Creating Render Window...",
                        "HostTestApplication: createRenderWindow",
                        "HostTestApplication: tick 4 stop",
                        "HostTestApplication: finalize"});
}

TEST(HostStartup, DevelopmentModeKeepsTheUserFolderBesideTheExecutable)
{
    HostRun run("-dev -log:0 -s:frames=1");
    ASSERT_TRUE(run.started);
    run.host.loop();
    run.host.finalize();
    EXPECT_TRUE(fs::is_directory(run.folder.path() / "User"));
    // The time-stamped log file name: Game_YYYY_MM_DD_HH_MM_SS.log.
    std::string log = HostFolder::readFirst(run.folder.path() / "User", "Game_");
    EXPECT_NE(log.find("WinApplication: Starting log to Game_"), std::string::npos);
    // The ordinary user folder is not even created in this mode.
    EXPECT_FALSE(fs::exists(run.folder.userFolder()));
}

TEST(HostStartup, ConfigurationErrorsShowTheirMessageBoxAndEndStartUp)
{
    struct Case
    {
        const char* project;
        bool applicationIni;
        const char* box;
    };
    // Each case takes away one thing: the application.ini file, then the company, then the project
    // name. The first keeps both names, so the absent file alone causes its error.
    const Case cases[] = {
        {"Name = Host Test\nCompany = Ostrel Tests\n", false,
         "Config Loading Error: WinApplication::setupApplicationSetting_ invalid load startup config "
         "application.ini"},
        {"Name = Host Test\n", true, "Config Loading Error: Invalid get company name from game setting"},
        {"Company = Ostrel Tests\n", true,
         "Config Loading Error: Invalid get project name from game setting"},
    };
    for (const Case& c : cases)
    {
        GameSettingsText settings;
        settings.project = c.project;
        HostRun run("", settings, c.applicationIni);
        EXPECT_FALSE(run.started) << c.box;
        EXPECT_EQ(run.host.getWindow(), nullptr);
        // An assertion, because the next check reads element 0.
        ASSERT_EQ(run.boxes().size(), 1u) << c.box;
        EXPECT_EQ(run.boxes()[0], c.box);
        // The configuration is checked before the application's initialize: no entry was written
        // since the journal was cleared.
        EXPECT_TRUE(HostTestApplication::journal().empty());
    }
}

TEST(HostStartup, LogOptionsSetTheVerbosity)
{
    // The verbosity is the highest level the log still lets through for that command line.
    struct Case
    {
        const char* line;
        int verbosity;
    };
    // A higher -log number is quieter, from 0 for LM_INFO to 3 for LM_ERROR. The value 7 names no
    // level, so the default stays: LM_ERROR normally, LM_MESSAGE with -dev. In the last case
    // -verbose wins over -log:0.
    const Case cases[] = {
        {"", LM_ERROR},       {"-log:7", LM_ERROR},   {"-dev -log:7", LM_MESSAGE},
        {"-log:0", LM_INFO},  {"-log:1", LM_MESSAGE}, {"-log:2", LM_WARNING},
        {"-log:3", LM_ERROR}, {"-dev", LM_MESSAGE},   {"-log:0 -verbose", LM_VERBOSE},
    };
    for (const Case& c : cases)
    {
        // The loop is never run here; the verbosity is already settled when initialize returns.
        HostRun run(std::string(c.line) + " -s:frames=1");
        ASSERT_TRUE(run.started) << c.line;
        LogServiceInterface* log = getService<LogServiceInterface>(run.host.getServiceProvider());
        EXPECT_TRUE(log->validMessage(c.verbosity, 0)) << c.line;
        // Together with the check above this pins the level exactly: for "-log:2", LM_WARNING
        // passes and the next level is refused. LM_VERBOSE is the top of the table, so nothing
        // above it is tried.
        if (c.verbosity < LM_VERBOSE)
        {
            EXPECT_FALSE(log->validMessage(c.verbosity + 1, 0)) << c.line;
        }
        // LM_ERROR passes with flag 0 at every verbosity in the table, so a refusal here comes
        // from the flag 1 and not from the level.
        EXPECT_FALSE(log->validMessage(LM_ERROR, 1)) << "profiler lines without -profiler: " << c.line;
    }
}

TEST(HostStartup, MuteAndPlatformOptions)
{
    std::string log;
    {
        HostRun run("-log:0 -mute -platform:MAC -s:frames=1");
        ASSERT_TRUE(run.started);
        run.host.finalize();
        log = HostFolder::readFirst(run.folder.userFolder(), "Game.log");
    }
    // The text with "Silent" in it does not contain this one, so the two searches tell the
    // services apart.
    EXPECT_EQ(log.find("Initializing Sound Service..."), std::string::npos);
    EXPECT_NE(log.find("Initializing Silent Sound Service..."), std::string::npos);
    EXPECT_NE(log.find("Application Initialize... MAC"), std::string::npos);
    EXPECT_TRUE(contains(HostTestApplication::journal(), "platform MAC"));
}

TEST(HostStartup, ScreenSaverMarkers)
{
    // An answer of 0 scripts none, `box` tells whether a message box is expected, and null
    // `parameters` mean that no initGame entry is looked for.
    struct Case
    {
        const char* line;
        int answer;
        bool starts;
        bool box;
        const char* parameters;
    };
    // With a name ending in .scr, p in either case ends start-up silently. Lower-case c asks
    // first: No ends start-up, Yes starts the game with empty parameters. Upper-case C starts
    // without asking. The word "screensaver" is appended after a space, so "-s:x" gives 'x
    // screensaver' and "-C", with no script parameters, gives ' screensaver'.
    const Case cases[] = {
        {"/P", 0, false, false, nullptr},
        {"-p", 0, false, false, nullptr},
        {"-C", 0, true, false, "initGame ' screensaver'"},
        {" -c", IDNO, false, true, nullptr},
        {"/c", IDYES, true, true, "initGame ''"},
        {"-s:x", 0, true, false, "initGame 'x screensaver'"},
    };
    for (const Case& c : cases)
    {
        HostRun run(std::string("-log:0 ") + c.line, GameSettingsText(), true, "game.scr", c.answer);
        bool started = run.started;
        // Finalized first, so that a failure message below can show the complete log.
        run.host.finalize();
        EXPECT_EQ(started, c.starts) << c.line << "\n" << run.log();
        EXPECT_EQ(run.boxes().empty(), !c.box) << c.line;
        if (c.parameters != nullptr)
        {
            EXPECT_TRUE(contains(HostTestApplication::journal(), c.parameters)) << c.line;
        }
    }
}

TEST(HostStartup, PacingFollowsTheLimiterUnlessVSyncIsOn)
{
    GameSettingsText paced;
    // The presence of MaxFPS creates the limiter, even with the value 0; the run without the key,
    // further down, gets none.
    paced.window = "Size = 800 600\nFullscreen = 0\nVSync = 0\nMaxFPS = 0\n";
    {
        HostRun run("-s:frames=25", paced);
        ASSERT_TRUE(run.started);
        ASSERT_NE(run.host.getFrameLimiter(), nullptr);
        // The clock starts after initialize, so the time start-up takes does not count towards the
        // band.
        auto begin = std::chrono::steady_clock::now();
        run.host.loop();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // 25 passes at the truncated 16 ms period are 0.4 s (62.5 passes a second); the machine is shared,
        // so the band is wide, but an unpaced loop would be far quicker.
        EXPECT_GT(seconds, 0.3);
        EXPECT_LT(seconds, 3.0);
    }

    {
        // Without MaxFPS the game runs without the limiter.
        HostRun run("-s:frames=5");
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.host.getFrameLimiter(), nullptr);
    }

    // With vsync on, the limiter exists but the loop never waits for it.
    GameSettingsText synced;
    synced.window = "Size = 800 600\nFullscreen = 0\nVSync = 1\nMaxFPS = 0\n";
    HostRun syncedRun("-s:frames=25", synced);
    ASSERT_TRUE(syncedRun.started);
    FrameLimiter* limiter = syncedRun.host.getFrameLimiter();
    ASSERT_NE(limiter, nullptr);
    syncedRun.host.setVSync(true);
    EXPECT_FALSE(limiter->isEnabled());
    // Even a running limiter, here with a long period, does not pace a loop with vsync on: waiting for
    // it would take ten seconds, far above what a loaded machine takes for 25 unpaced passes.
    limiter->setPeriod(400.f);
    // Switched on after setVSync, which has just left it disabled. Only the loop's own regard for
    // vsync can now keep it from waiting.
    limiter->setEnabled(true);
    auto begin = std::chrono::steady_clock::now();
    syncedRun.host.loop();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 5.0);
}

TEST(HostStartup, AnApplicationThatFailsItsInitializeEndsStartUp)
{
    // The flag is shared by the whole process and has to be set before the constructor, which
    // already runs initialize.
    HostTestApplication::failInitialize() = true;
    HostRun run("");
    // Put back at once, so that hosts of later tests start normally.
    HostTestApplication::failInitialize() = false;
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.host.getWindow(), nullptr);
    run.host.finalize();
    // Searching backwards from position 0 is a prefix test, as the entry goes on with the state of
    // the services. The application object existed here, so it is destroyed even though start-up
    // failed.
    EXPECT_EQ(HostTestApplication::journal().back().rfind("destroy", 0), 0u);
}

TEST(HostStartup, PluginsOfTheSettingsAreLoadedFromTheApplicationFolder)
{
    // `sections` is text added to the game settings, and `starts` is the expected result of
    // initialize.
    struct Case
    {
        const char* sections;
        bool starts;
    };
    // A plug-in that cannot be loaded ends start-up; a development plug-in does not.
    const Case cases[] = {
        {"[Plugins]\nName = plug.so\n[DevPlugins]\nName = missing.so\n", true},
        {"[Plugins]\nName = plug.so\nName = missing.so\n", false},
    };
    for (const Case& c : cases)
    {
        GameSettingsText settings;
        settings.sections = c.sections;
        // The folder and the host are made separately here, not through HostRun, because the
        // plug-in must be copied in before start-up looks for it.
        HostFolder folder(settings);
        // Only the folder holds the plug-in: the library search path does not.
        fs::copy_file(EH_TEST_PLUGIN, folder.path() / "plug.so");
        std::string log;
        {
            WinApplication host;
            EXPECT_EQ(host.initialize(GetModuleHandleW(nullptr), "-log:0 -s:frames=1"), c.starts)
                << c.sections;
            host.finalize();
            log = HostFolder::readFirst(folder.userFolder(), "Game.log");
        }
        // The application folder as the host keeps it, with its trailing separator.
        const std::string plugin = folder.path().string() + "\\plug.so";
        const std::string missing = folder.path().string() + "\\missing.so";
        EXPECT_NE(log.find("PluginService::loadPlugin load " + plugin), std::string::npos) << log;
        EXPECT_EQ(log.find("can't load " + plugin), std::string::npos) << log;
        // Both cases log this failure from the loader. They differ in the application's own line,
        // checked next, and in whether start-up goes on.
        EXPECT_NE(log.find("PluginService::loadPlugin can't load " + missing + " plugin [invalid load]"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(c.starts ? "Application Failed to load dev plugin missing.so"
                                    : "Application Failed to load plugin missing.so"),
                  std::string::npos)
            << log;
        // plug.so comes first in both cases and loads, so the failing start-up must be blamed on
        // missing.so alone.
        EXPECT_EQ(log.find("Application Failed to load plugin plug.so"), std::string::npos) << log;
    }
}
