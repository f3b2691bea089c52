// The host as a program: the test application's executable and the enginehost executable, each run in a
// game folder of its own.

#include "Platform/Host/ExpectInOrder.h"
#include "Platform/Host/HostFolder.h"
#include "Platform/Host/HostProgram.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace Ostrel::Tests;
namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

// The log lines an orderly shutdown of the host writes.
const char* const ShuttingDown = "WinApplication::finalize shutting down";
const char* const LogClosed = "WinApplication::finalize services released, closing the log";

// The symbols of a file's dynamic symbol table, defined or undefined ones, as `nm` lists them.
std::set<std::string> dynamicSymbols(const std::string& file, const char* which)
{
    std::set<std::string> symbols;
    const std::string command = std::string("nm -D ") + which + " '" + file + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return symbols;
    }
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr)
    {
        std::string text(line.data());
        text.erase(text.find_last_not_of("\r\n") + 1);
        const std::string::size_type blank = text.find_last_of(' ');
        symbols.insert(blank == std::string::npos ? text : text.substr(blank + 1));
    }
    ::pclose(pipe);
    return symbols;
}
} // namespace

TEST(HostProcess, TheTestGameRunsItsFramesAndExitsWithZero)
{
    HostFolder folder;
    ASSERT_EQ(runIn(folder, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=3"}), 0);
    const std::string log = HostFolder::readFirst(folder.userFolder(), "Game.log");
    expectInOrder(log,
                  {"WinApplication: Starting log to Game.log", "Initializing Render Service...",
                   "Initializing Script Service...", "HostTestApplication: initialize",
                   "command: ' -log:0 -s:frames=3 '", "Creating Render Window...",
                   "HostTestApplication: createRenderWindow", "HostTestApplication: tick 3 stop",
                   ShuttingDown, "HostTestApplication: finalize",
                   "HostTestApplication: destroy SoundService- ScriptService+ InputService- UnicodeService+ "
                   "FileService+",
                   LogClosed});
}

// A folder of settings without a game: the application creates its services and the script API, the
// plug-in step runs, and the start-up ends where the game's pack cannot be loaded; the shutdown follows.
TEST(HostProcess, EngineHostOnAFolderWithoutAGameEndsItsStartUpAtTheGameAndExitsWithZero)
{
    HostFolder folder;
    ASSERT_EQ(runIn(folder, EH_ENGINEHOST, "enginehost", {"-log:0"}), 0);
    const std::string log = HostFolder::readFirst(folder.userFolder(), "Game.log");
    expectInOrder(log, {"WinApplication: Starting log to Game.log", "Initializing Input Service...",
                        "Inititalizing PrototypeManager...", "Inititalizing Watchdog...",
                        "Initializing Plugin Service...", "initialize Application...",
                        "Application:createGame load game resource", "Application create game failed",
                        ShuttingDown, LogClosed});
    EXPECT_EQ(log.find("Application initialize failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Creating Render Window..."), std::string::npos) << log;
}

namespace
{
// The project's own plug-ins (an image codec with a converter; the video codec that games bring for their
// videos) and the line each one's initialize logs once it registered its codec type.
struct PluginRow
{
    const char* library;
    const char* name;
    const char* registered;
};
const PluginRow PluginRows[] = {
    {EH_CODEC_TEST_PLUGIN, "codec.so", "RawPlugin::initialize registered codec type rawImage"},
    {EH_VIDEO_TEST_PLUGIN, "video.so", "PatternVideoPlugin::initialize registered codec type pluginVideo"}};

// Runs the program in a game folder whose settings list the plug-in under [Plugins]; answers the log,
// which shows no failed load, and the line of the plug-in's load.
std::string runWithPlugin(const PluginRow& row, const char* program, const char* name,
                          const std::vector<std::string>& arguments, std::string& loaded)
{
    GameSettingsText settings;
    settings.sections = std::string("[Plugins]\nName = ") + row.name + "\n";
    HostFolder folder(settings);
    fs::copy_file(row.library, folder.path() / row.name);
    EXPECT_EQ(runIn(folder, program, name, arguments), 0);
    const std::string log = HostFolder::readFirst(folder.userFolder(), "Game.log");
    loaded = "PluginService::loadPlugin load " + folder.path().string() + "\\" + row.name;
    EXPECT_EQ(log.find("can't load"), std::string::npos) << log;
    EXPECT_EQ(log.find("Plugin::initialize invalid"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load plugin"), std::string::npos) << log;
    return log;
}
} // namespace

// The plug-ins of the settings load into enginehost before the game is made, their kernel symbols
// resolved against the executable.
TEST(HostProcess, EngineHostLoadsThePluginsOfItsSettingsBeforeTheGame)
{
    for (const PluginRow& row : PluginRows)
    {
        SCOPED_TRACE(row.name);
        std::string loaded;
        const std::string log = runWithPlugin(row, EH_ENGINEHOST, "enginehost", {"-log:0"}, loaded);
        expectInOrder(log, {"Initializing Plugin Service...", loaded, row.registered,
                            "Application create game failed", ShuttingDown, LogClosed});
    }
}

// A plug-in links no kernel of its own: its kernel symbols (constant strings, the log, the factories)
// resolve against the executable that loads it.
TEST(HostProcess, TheTestGameLoadsTheCodecPluginOfItsSettings)
{
    for (const PluginRow& row : PluginRows)
    {
        SCOPED_TRACE(row.name);
        std::string loaded;
        const std::string log =
            runWithPlugin(row, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=1"}, loaded);
        expectInOrder(log, {loaded, row.registered, "HostTestApplication: createGame",
                            "HostTestApplication: tick 1 stop"});
    }
}

TEST(HostProcess, TheExecutablesExportTheKernelSymbolsThatPluginsUse)
{
    std::set<std::string> needed;
    for (const std::string& symbol : dynamicSymbols(EH_CODEC_TEST_PLUGIN, "--undefined-only"))
    {
        if (symbol.find("6Ostrel") != std::string::npos || symbol.find("6Tolvex") != std::string::npos)
        {
            needed.insert(symbol);
        }
    }
    ASSERT_FALSE(needed.empty()) << "nm lists no kernel symbol the plug-in uses";
    for (const char* program : {EH_ENGINEHOST, EH_HOST_TEST_GAME})
    {
        const std::set<std::string> exported = dynamicSymbols(program, "--defined-only");
        for (const std::string& symbol : needed)
        {
            EXPECT_EQ(exported.count(symbol), 1u) << program << " does not export " << symbol;
        }
    }
}

// SIGTERM (as Ctrl-C's SIGINT) is a close request of the main window: the application is asked as by
// the window's close button, and the loop ends into the normal shutdown.
TEST(HostProcess, TheTestGameClosesOnSigtermInItsLoop)
{
    HostFolder folder;
    HostProgram game(folder, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=1000000000"});
    ASSERT_TRUE(game.started());
    const fs::path log = folder.userFolder() / "Game.log";
    ASSERT_TRUE(waitForText(log, "HostTestApplication: createRenderWindow")) << readFile(log);
    ASSERT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.exitCode(), 0) << readFile(log);
    expectInOrder(readFile(log),
                  {"WinApplication::loop close requested by console control event 2",
                   "HostTestApplication: onClose", ShuttingDown, "HostTestApplication: finalize",
                   "HostTestApplication: destroy", LogClosed});
}

// A signal during start-up ends the start-up at its next step; what was started is shut down. OpenAL
// Soft reads its settings when the sound step opens its device, and here they come through a named pipe:
// enginehost waits in that step, with its log file open, until the test has sent the signal.
TEST(HostProcess, EngineHostOnTheSampleGameEndsItsStartUpOnSigterm)
{
    HostFolder folder;
    std::string command = "/usr/bin/python3 '";
    for (const fs::path& word :
         {sourceDir() / "tools" / "make_sample.py", sourceDir() / "samples" / "lighthouse"})
    {
        command += word.string();
        command += "' '";
    }
    command += folder.path().string();
    command += "'";
    ASSERT_EQ(runCommand(command), 0);
    const fs::path settings = folder.path() / "alsoft.fifo";
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    std::string conf = "ALSOFT_CONF=";
    conf += settings.string();
    HostProgram host(folder, EH_ENGINEHOST, "enginehost", {"-log:0"}, {conf});
    ASSERT_TRUE(host.started());

    // The writer's end opens once the reader is there.
    int writer = -1;
    const Clock::time_point deadline = Clock::now() + Patience;
    while ((writer = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           host.ended() == false && Clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(writer, 0) << host.output();
    EXPECT_TRUE(host.signal(SIGTERM));
    const std::string text = "[general]\ndrivers = null\n";
    EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(writer);

    EXPECT_EQ(host.exitCode(), 0) << host.output();
    const std::string log = readFile(folder.dataFolder() / "Ostrel Samples" / "Lighthouse" / "Game.log");
    expectInOrder(log, {"WinApplication: Starting log to Game.log", "Initializing Sound Service...",
                        "WinApplication::initialize stopped: close requested by console control event 2",
                        ShuttingDown, LogClosed});
    EXPECT_EQ(log.find("Initializing Script Service..."), std::string::npos) << log;
}

// Instances in one user folder: each holds its log file locked; one that finds Game.log held writes the
// next free number and says so first, and the running instance's log stays whole.
TEST(HostProcess, InstancesInOneUserFolderKeepTheirOwnLogFiles)
{
    HostFolder folder;
    const char* const window = "HostTestApplication: createRenderWindow";
    HostProgram first(folder, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=1000000000", "-s:first"});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForLines(folder.userFolder(), "initGame 'frames=1000000000 first'", window));
    HostProgram second(folder, EH_HOST_TEST_GAME, "hostgame",
                       {"-log:0", "-s:frames=1000000000", "-s:second"});
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(waitForLines(folder.userFolder(), "initGame 'frames=1000000000 second'", window));
    EXPECT_EQ(runIn(folder, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=1"}), 0);
    ASSERT_TRUE(first.signal(SIGTERM));
    ASSERT_TRUE(second.signal(SIGTERM));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);

    const std::string log = readFile(folder.userFolder() / "Game.log");
    EXPECT_EQ(log.rfind("WinApplication: Starting log to Game.log\n", 0), 0u) << log;
    EXPECT_EQ(log.find('\0'), std::string::npos) << "a hole in the running instance's log";
    expectInOrder(log,
                  {"initGame 'frames=1000000000 first'", window, "HostTestApplication: onClose", LogClosed});
    EXPECT_EQ(log.find("in use by another instance"), std::string::npos) << log;
    EXPECT_EQ(log.find("second"), std::string::npos) << log;

    struct Expected
    {
        const char* file;
        const char* call;
    };
    for (const Expected& expected : {Expected{"Game-2.log", "initGame 'frames=1000000000 second'"},
                                     Expected{"Game-3.log", "HostTestApplication: tick 1 stop"}})
    {
        const std::string other = readFile(folder.userFolder() / expected.file);
        const std::string firstLine =
            std::string("WinApplication::initializeLogFile_ Game.log is in use by another "
                        "instance, this log is ") +
            expected.file + "\n";
        EXPECT_EQ(other.rfind(firstLine, 0), 0u) << other;
        expectInOrder(other, {std::string("WinApplication: Starting log to ") + expected.file, expected.call,
                              LogClosed});
    }
}

// The company and project names each name one folder of the user's data folder: a name that would leave
// it, or make a hidden folder, ends the start-up before any folder is made or any log file written.
TEST(HostProcess, CompanyAndProjectNamesThatLeaveTheirFolderEndTheStartUp)
{
    struct Case
    {
        const char* name;
        const char* company;
        // What the name would have made, from the game folder.
        const char* made;
        const char* refused;
    };
    const Case cases[] = {
        {"Host Test", "../escaped", "escaped", "../escaped"},
        {"../../escaped", "Ostrel Tests", "escaped", "../../escaped"},
        {"Host Test", "Ostrel/Tests", "xdg/Ostrel", "Ostrel/Tests"},
        {"Host\\Test", "Ostrel Tests", "xdg/Ostrel Tests", "Host\\Test"},
        {"..", "Ostrel Tests", "xdg/Ostrel Tests", ".."},
        {".hidden", "Ostrel Tests", "xdg/Ostrel Tests", ".hidden"},
    };
    for (const Case& c : cases)
    {
        GameSettingsText settings;
        settings.project = std::string("Name = ") + c.name + "\nCompany = " + c.company + "\n";
        HostFolder folder(settings);
        HostProgram game(folder, EH_HOST_TEST_GAME, "hostgame", {"-console", "-log:0", "-s:frames=1"});
        EXPECT_EQ(game.exitCode(), 0) << c.refused;
        const std::string output = game.output();
        EXPECT_NE(
            output.find(std::string("WinApplication::setupUserDirectory_ invalid company or project name '") +
                        c.refused + "'"),
            std::string::npos)
            << output;
        EXPECT_EQ(output.find("Inititalizing Thread Service..."), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(folder.path() / c.made)) << c.refused;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path(), error))
        {
            EXPECT_NE(entry.path().extension(), ".log") << entry.path();
        }
    }

    // Dots inside a name or at its end leave no folder: such names are the game's folders as they stand.
    const std::pair<const char*, const char*> kept[] = {{"Host..Test", "Ostrel.Tests"},
                                                        {"Host Test.", "Ostrel.."}};
    for (const auto& [name, company] : kept)
    {
        GameSettingsText settings;
        settings.project = std::string("Name = ") + name + "\nCompany = " + company + "\n";
        HostFolder folder(settings);
        EXPECT_EQ(runIn(folder, EH_HOST_TEST_GAME, "hostgame", {"-log:0", "-s:frames=1"}), 0) << name;
        const std::string log = readFile(folder.dataFolder() / company / name / "Game.log");
        EXPECT_NE(log.find("HostTestApplication: tick 1 stop"), std::string::npos) << name << log;
        EXPECT_EQ(log.find("invalid company or project name"), std::string::npos) << log;
    }
}

namespace
{
// Turns the copy of the build's compiled start-up modules into one that tells what the start-up did: the
// compiled `encodings` package (the first module the start-up reads from the standard library) first
// notes "cache" in a file (in bytes: no codec can be looked up before the package has run), makes the
// interpreter note every source module it compiles from then on, and runs the package's own code. It keeps
// the time stamp and size of the source, so the interpreter's own check takes it for the source's compiled
// file.
const char* const NotingEncodings = R"(import importlib.util, os, sys
cache, notes = sys.argv[1], sys.argv[2]
with open(os.path.join(cache, 'compiled.txt')) as listing:
    source = next(line for line in listing.read().split() if line.endswith('/encodings/__init__.py'))
prologue = '''
def _note(text, _open=__import__('_io').open, _notes=%r):
    with _open(_notes, 'ab') as out:
        out.write(text.encode() + b'\\n')
_note('cache')
def _noting(compile_source, note):
    def source_to_code(self, data, path, *, _optimize=-1):
        note('compiled ' + str(path))
        return compile_source(self, data, path, _optimize=_optimize)
    return source_to_code
import _frozen_importlib_external
_loader = _frozen_importlib_external.SourceLoader
_loader.source_to_code = _noting(_loader.source_to_code, _note)
del _note, _noting, _loader, _frozen_importlib_external
''' % notes
with open(source) as text:
    code = compile(prologue + text.read(), source, 'exec', optimize=2)
sys.pycache_prefix = cache
stat = os.stat(source)
with open(importlib.util.cache_from_source(source, optimization=2), 'wb') as out:
    out.write(importlib._bootstrap_external._code_to_timestamp_pyc(code, stat.st_mtime, stat.st_size))
)";

// A game folder with a copy of the build's cache folder beside the executable, its `encodings` noting
// into "notes.txt" of the folder.
void copyNotingCache(const HostFolder& folder)
{
    const fs::path cache = folder.path() / "python-cache";
    fs::copy(EH_PYTHON_CACHE, cache, fs::copy_options::recursive);
    const fs::path tool = folder.path() / "noting_encodings.py";
    {
        std::FILE* out = std::fopen(tool.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(NotingEncodings, out);
        std::fclose(out);
    }
    ASSERT_EQ(runCommand(std::string(std::getenv("ENGINEHOST_PYTHON")) + " -I '" + tool.string() + "' '" +
                         cache.string() + "' '" + (folder.path() / "notes.txt").string() + "'"),
              0);
}
} // namespace

// The executable finds the interpreter's compiled start-up modules beside itself, wherever it was copied
// to: the start-up reads them, and compiles no source module.
TEST(HostProcess, EngineHostCopiedWithItsCacheStartsFromTheCompiledModules)
{
    HostFolder folder;
    copyNotingCache(folder);
    ASSERT_EQ(runIn(folder, EH_ENGINEHOST, "enginehost", {"-log:0"}), 0);
    EXPECT_EQ(readFile(folder.path() / "notes.txt"), "cache\n");
    const std::string log = HostFolder::readFirst(folder.userFolder(), "Game.log");
    expectInOrder(
        log, {"Initializing Script Service...", "Initializing Codec Service...", ShuttingDown, LogClosed});
}

// A cache folder that names another interpreter version is not used: the start-up compiles the sources,
// as it does without a cache, and the engine starts all the same.
TEST(HostProcess, EngineHostIgnoresTheCacheOfAnotherInterpreterVersion)
{
    HostFolder folder;
    copyNotingCache(folder);
    {
        std::FILE* tag = std::fopen((folder.path() / "python-cache" / "cache_tag").c_str(), "w");
        ASSERT_NE(tag, nullptr);
        std::fputs("cpython-310\n", tag);
        std::fclose(tag);
    }
    ASSERT_EQ(runIn(folder, EH_ENGINEHOST, "enginehost", {"-log:0"}), 0);
    EXPECT_FALSE(fs::exists(folder.path() / "notes.txt")) << readFile(folder.path() / "notes.txt");
    const std::string log = HostFolder::readFirst(folder.userFolder(), "Game.log");
    expectInOrder(
        log, {"Initializing Script Service...", "Initializing Codec Service...", ShuttingDown, LogClosed});
}
