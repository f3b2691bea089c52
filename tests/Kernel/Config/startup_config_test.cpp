/*
 * Checks how StartupConfigLoader fills StartupSettings from three ini files. The application file
 * is read first and gives the paths of the other two: the game file with the project, window,
 * parameter and plugin settings, and the resource file with the packs. The tests write these files
 * into the temporary folder, run the loader and compare the record and the log. They cover a
 * complete game, the defaults, malformed values that do not stop the load, and missing or broken
 * files that do.
 */
#include "Kernel/Config/ConfigTestKernel.h"
#include "Kernel/Config/StartupConfigLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The two paths are relative to the mounted folder and must match the names writeAll uses, or the
// loader would not find the files.
const char* const ApplicationIni = "; the game's entry\n"
                                   "[Game]\n"
                                   "Path = config/game.ini\n"
                                   "[Resource]\n"
                                   "Path = config/resources.ini\n";

// The switches and the bit depth are set against their defaults, such as Bits = 16 where 32 is the
// default, so a setting that is not read shows up. Company needs its quotes, since the ';' would
// otherwise start a comment. Difficulty is repeated with another value to show which one is kept.
const char* const GameIni = "[Project]\n"
                            "Name = Lighthouse Keeper\n"
                            "Company = \"Gull & Co; Ltd\"\n"
                            "Codename = lighthouse\n"
                            "[Locale]\n"
                            "Default = de\n"
                            "[Game]\n"
                            "ContentResolution = 1024 768\n"
                            "FixedContentResolution = 0\n"
                            "PersonalityModule = Personality\n"
                            "AlreadyRunning = 1\n"
                            "WindowModeCheck = 1\n"
                            "AspectRatioViewport = 4 3 0 0 1024 768\n"
                            "AspectRatioViewport = 16 9 -85.5 0 1109.5 768\n"
                            "[Window]\n"
                            "Size = 1280 960\n"
                            "Bits = 16\n"
                            "Fullscreen = 0\n"
                            "MaxFPS = 0\n"
                            "VSync = 0\n"
                            "[Params]\n"
                            "Difficulty = hard\n"
                            "Greeting = Gr\xC3\xBC\xC3\x9F Gott\n"
                            "Difficulty = easy\n"
                            "[Plugins]\n"
                            "Name = codecs\n"
                            "Name = video\n"
                            "[DevPlugins]\n"
                            "Name = inspector\n";

// The values under [GAME_RESOURCES] are names of sections, and each such section describes one
// pack. A section name and the pack's own Name are separate: [German] describes the pack "de".
// Nowhere has no section on purpose, and Extras leaves out keys so that their defaults show.
const char* const ResourcesIni = "[GAME_RESOURCES]\n"
                                 "ResourcePack = Base\n"
                                 "ResourcePack = Extras\n"
                                 "ResourcePack = Nowhere\n"
                                 "LanguagePack = German\n"
                                 "[Base]\n"
                                 "Name = base\n"
                                 "Type = zip\n"
                                 "Path = packs/base.pak\n"
                                 "Locale = en\n"
                                 "Platform = WIN\n"
                                 "Description = \"The game; all of it\"\n"
                                 "Dev = 0\n"
                                 "PreLoad = 0\n"
                                 "[Extras]\n"
                                 "Name = extras\n"
                                 "Path = packs/extras/\n"
                                 "Dev = 1\n"
                                 "[German]\n"
                                 "Name = de\n"
                                 "Type = dir\n"
                                 "Path = lang/de/\n"
                                 "Locale = de\n";

// Holds one folder and one settings record per test. A test can change the record before load, to
// see what the loader overwrites.
class StartupConfigTest : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, which could not write its files in a useful place.
    void SetUp() override { ASSERT_TRUE(kernel.mounted()); }

    // Null leaves a file out, which differs from an empty text: that would create an empty file.
    // The game and resource files go to the paths named in ApplicationIni.
    void writeAll(const char* application, const char* game, const char* resources)
    {
        if (application != nullptr)
        {
            kernel.write("application.ini", application);
        }
        if (game != nullptr)
        {
            kernel.write("config/game.ini", game);
        }
        if (resources != nullptr)
        {
            kernel.write("config/resources.ini", resources);
        }
    }

    // The empty group name is the one under which the kernel mounted its folder. The loader lives
    // for this call alone; the result stays in the fixture's record.
    bool load()
    {
        StartupConfigLoader loader(kernel.provider());
        return loader.load(kernel.str(""), kernel.str("application.ini"), settings);
    }

    // Declared before the settings, so it is destroyed after them and outlives the strings that
    // were read through its provider.
    ConfigTestKernel kernel;
    StartupSettings settings;
};

// Compares one pack field by field. The checks are not fatal, so one call reports each field that
// differs.
void expectPack(const ResourcePackDesc& pack, const char* name, const char* type, const char* path,
                const char* locale, const char* platform, const char* description, bool dev, bool preload)
{
    EXPECT_EQ(pack.name, name);
    EXPECT_EQ(pack.type, type);
    EXPECT_EQ(pack.path, path);
    EXPECT_EQ(pack.locale, locale);
    EXPECT_EQ(pack.platform, platform);
    EXPECT_EQ(pack.description, description);
    EXPECT_EQ(pack.dev, dev);
    EXPECT_EQ(pack.preload, preload);
}
} // namespace

// Loads the three complete files and follows the values from their lines into the record,
// including the order of lists and the defaults of incomplete packs.
TEST_F(StartupConfigTest, RealisticGameFillsEverySetting)
{
    writeAll(ApplicationIni, GameIni, ResourcesIni);
    // Prints the collected log on failure, since the loader names the failed file there and
    // returns just a bool.
    ASSERT_TRUE(load()) << kernel.logger().text();

    // The names shown to people arrive as wide text; the codename and the locale below are
    // compared as narrow text.
    EXPECT_EQ(settings.projectName, L"Lighthouse Keeper");
    EXPECT_EQ(settings.companyName, L"Gull & Co; Ltd");
    EXPECT_EQ(settings.projectCodename, "lighthouse");
    EXPECT_EQ(settings.defaultLocale, "de");
    EXPECT_EQ(settings.contentResolution, Resolution(1024, 768));
    EXPECT_EQ(settings.windowResolution, Resolution(1280, 960));
    EXPECT_FALSE(settings.fixedContentResolution);
    EXPECT_EQ(settings.personalityModule, L"Personality");
    EXPECT_TRUE(settings.alreadyRunning);
    EXPECT_TRUE(settings.windowModeCheck);
    // 16 differs from the default of 32, so this value must come from the file.
    EXPECT_EQ(settings.bits, 16u);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_FALSE(settings.maxFPS);
    EXPECT_FALSE(settings.vsync);

    // Both AspectRatioViewport lines are kept in file order. The second is checked because its
    // negative and fractional edges, -85.5 and 1109.5, would expose a reader of whole or unsigned
    // numbers.
    ASSERT_EQ(settings.aspectRatioViewports.size(), 2u);
    EXPECT_FLOAT_EQ(settings.aspectRatioViewports[1].width, 16.f);
    EXPECT_FLOAT_EQ(settings.aspectRatioViewports[1].height, 9.f);
    EXPECT_FLOAT_EQ(settings.aspectRatioViewports[1].viewport.begin.x, -85.5f);
    EXPECT_FLOAT_EQ(settings.aspectRatioViewports[1].viewport.end.x, 1109.5f);
    EXPECT_FLOAT_EQ(settings.aspectRatioViewports[1].viewport.end.y, 768.f);

    // A repeated parameter keeps its first value.
    ASSERT_EQ(settings.params.size(), 2u);
    EXPECT_EQ(settings.params[kernel.str("Difficulty")], L"hard");
    EXPECT_EQ(settings.params[kernel.str("Greeting")], L"Gr\u00FC\u00DF Gott");
    // Plugins and DevPlugins use the same key, Name, in different sections, so the two lists must
    // not mix.
    EXPECT_EQ(settings.plugins, (TVectorWString{L"codecs", L"video"}));
    EXPECT_EQ(settings.devPlugins, (TVectorWString{L"inspector"}));

    // The platform host fills these.
    EXPECT_TRUE(settings.applicationPath.empty());
    EXPECT_TRUE(settings.platformName.empty());

    // One pack for each ResourcePack line, in file order, with the unknown name included.
    ASSERT_EQ(settings.resourcePacks.size(), 3u);
    expectPack(settings.resourcePacks[0], "base", "zip", "packs/base.pak", "en", "WIN", "The game; all of it",
               false, false);
    // No Type, Dev or PreLoad: "dir", the Dev given, preload on.
    expectPack(settings.resourcePacks[1], "extras", "dir", "packs/extras/", "", "", "", true, true);
    // A value that names no section gives a pack of defaults only.
    expectPack(settings.resourcePacks[2], "", "dir", "", "", "", "", false, true);
    // LanguagePack lines go into a list of their own, though the sections they name have the same
    // form.
    ASSERT_EQ(settings.languagePacks.size(), 1u);
    expectPack(settings.languagePacks[0], "de", "dir", "lang/de/", "de", "", "", false, true);

    // The pack name without a section is not reported either: the loader gives it defaults
    // silently.
    EXPECT_FALSE(kernel.logger().contains("StartupConfigLoader"));
}

// A game file with just a name and a resource file without packs are enough for a successful load,
// and each setting left out gets its default.
TEST_F(StartupConfigTest, DefaultsOfAGameWithOnlyAName)
{
    // The six switches are first set against their defaults, so the checks below prove that the
    // loader writes the defaults itself and does not rely on a fresh record.
    settings.fullscreen = false;
    settings.vsync = false;
    settings.maxFPS = false;
    settings.fixedContentResolution = false;
    settings.alreadyRunning = true;
    settings.windowModeCheck = true;
    // The game file has no [Window], [Game] or other optional section, and [GAME_RESOURCES] is
    // empty.
    writeAll(ApplicationIni, "[Project]\nName = Tiny\n", "[GAME_RESOURCES]\n");
    ASSERT_TRUE(load()) << kernel.logger().text();

    EXPECT_EQ(settings.projectName, L"Tiny");
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_TRUE(settings.vsync);
    EXPECT_TRUE(settings.maxFPS);
    EXPECT_TRUE(settings.fixedContentResolution);
    EXPECT_FALSE(settings.alreadyRunning);
    EXPECT_FALSE(settings.windowModeCheck);
    EXPECT_EQ(settings.bits, 32u);
    EXPECT_TRUE(settings.companyName.empty());
    EXPECT_TRUE(settings.projectCodename.empty());
    EXPECT_TRUE(settings.defaultLocale.empty());
    // A resolution of 0 by 0 stands for a size that was not given.
    EXPECT_EQ(settings.contentResolution, Resolution(0, 0));
    EXPECT_EQ(settings.windowResolution, Resolution(0, 0));
    EXPECT_TRUE(settings.aspectRatioViewports.empty());
    EXPECT_TRUE(settings.params.empty());
    EXPECT_TRUE(settings.plugins.empty());
    EXPECT_TRUE(settings.devPlugins.empty());
    EXPECT_TRUE(settings.personalityModule.empty());
    EXPECT_TRUE(settings.resourcePacks.empty());
    EXPECT_TRUE(settings.languagePacks.empty());
}

// A value that cannot be read is no reason to fail the load: the setting keeps its default and the
// settings after it are still read.
TEST_F(StartupConfigTest, MalformedValuesKeepTheirDefaults)
{
    // "true" is refused because switches are read as numbers. The valid VSync line after it shows
    // that the reading goes on.
    writeAll(ApplicationIni,
             "[Window]\n"
             "Fullscreen = true\n"
             "VSync = 0\n"
             "Size = 800x600\n"
             "Bits = many\n"
             "[Game]\n"
             "AspectRatioViewport = 4 3 0 0 800 600\n"
             "AspectRatioViewport = 16 9 wide\n",
             "[GAME_RESOURCES]\n");
    ASSERT_TRUE(load());

    // This is the default; the check after it shows a value that came from the file.
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_FALSE(settings.vsync);
    EXPECT_EQ(settings.windowResolution, Resolution(0, 0));
    EXPECT_EQ(settings.bits, 32u);
    // The viewport read before the malformed line stays, although the list reader reports a
    // failure.
    ASSERT_EQ(settings.aspectRatioViewports.size(), 1u);
    EXPECT_FLOAT_EQ(settings.aspectRatioViewports[0].viewport.end.x, 800.f);
    EXPECT_TRUE(kernel.logger().contains(
        "getIniValue section Window key Size value 800x600 invalid parse resolution"));
    EXPECT_TRUE(kernel.logger().contains(
        "getIniValue section Game key AspectRatioViewport value 16 9 wide invalid parse aspect ration"));
}

// Goes through the loader's steps in turn and breaks one at a time. Each failure must return false
// and log exactly the expected lines.
TEST_F(StartupConfigTest, EachMissingOrBrokenFileFailsWithItsLines)
{
    // 10 bytes for the section line, 11 for the name and 17000 for the comment make 17021, the
    // size in the expected message. The string must live as long as the table below, which keeps a
    // pointer to its text.
    const std::string big = "[Project]\nName = Big\n" + std::string(17000, ';');
    // A null text means that the file is not written at all; the lines are the expected errors in
    // the order of logging.
    struct Case
    {
        const char* name;
        const char* application;
        const char* game;
        const char* resources;
        std::vector<std::string> lines;
    };
    // The order follows the loader: open and parse the application file, find and read the game
    // file, then find and read the resource file. A failure in a nested step gives more than one
    // line: the oversized game file is reported by the table, then by loadGame_ and finally by
    // load.
    const Case cases[] = {
        {"no application.ini",
         nullptr,
         GameIni,
         ResourcesIni,
         {"StartupConfigLoader::load Invalid open application settings application.ini"}},
        {"broken application.ini",
         "Path = game.ini\n",
         GameIni,
         ResourcesIni,
         {"StartupConfigLoader::load Invalid load application settings application.ini"}},
        {"no game path",
         "[Resource]\nPath = config/resources.ini\n",
         GameIni,
         ResourcesIni,
         {"StartupConfigLoader::load Not found Game Path application.ini"}},
        {"no game file",
         ApplicationIni,
         nullptr,
         ResourcesIni,
         {"StartupConfigLoader::load Invalid open game setting config/game.ini"}},
        {"broken game file",
         ApplicationIni,
         "Name = no section\n",
         ResourcesIni,
         {"StartupConfigLoader::loadGame_ Invalid load game settings 'config/game.ini'",
          "StartupConfigLoader::load Invalid load game setting config/game.ini"}},
        {"game file too large",
         ApplicationIni,
         big.c_str(),
         ResourcesIni,
         {"Ini::load ini size 17021 max 16384",
          "StartupConfigLoader::loadGame_ Invalid load game settings 'config/game.ini'",
          "StartupConfigLoader::load Invalid load game setting config/game.ini"}},
        {"no resource path",
         "[Game]\nPath = config/game.ini\n",
         GameIni,
         ResourcesIni,
         {"StartupConfigLoader::load Not found Resources Path application.ini"}},
        {"no resource file",
         ApplicationIni,
         GameIni,
         nullptr,
         {"StartupConfigLoader::load Invalid open resourcesPack setting 'config/resources.ini'",
          "StartupConfigLoader::load Invalid load resourcesPack setting config/resources.ini"}},
        {"broken resource file",
         ApplicationIni,
         GameIni,
         "ResourcePack = Base\n",
         {"StartupConfigLoader::loadResourcePacks_ Invalid load resource settings 'config/resources.ini'",
          "StartupConfigLoader::load Invalid load resourcesPack setting config/resources.ini"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new kernel for each case brings an empty folder and an empty log; a file left by the
        // case before would turn "missing" into "present".
        ConfigTestKernel local;
        ASSERT_TRUE(local.mounted());
        if (c.application != nullptr)
        {
            local.write("application.ini", c.application);
        }
        if (c.game != nullptr)
        {
            local.write("config/game.ini", c.game);
        }
        if (c.resources != nullptr)
        {
            local.write("config/resources.ini", c.resources);
        }
        // A new record as well, so the check at the end of the loop cannot see values from an
        // earlier case.
        StartupSettings record;
        StartupConfigLoader loader(local.provider());
        EXPECT_FALSE(loader.load(local.str(""), local.str("application.ini"), record));

        // The lines come at level 0, in this order (the file service adds its own).
        std::vector<std::string> errors;
        for (const LogLine& line : local.logger().lines())
        {
            // Lines from other sources, such as the file service, are left out, so the comparison
            // covers those of the loader and the table.
            if (line.level == LM_ERROR && (line.text.find("StartupConfigLoader") != std::string::npos ||
                                           line.text.find("Ini::load") != std::string::npos))
            {
                errors.push_back(line.text);
            }
        }
        // Fatal, because the loop below uses one index for both lists and would read past the end
        // of the shorter one.
        ASSERT_EQ(errors.size(), c.lines.size()) << local.logger().text();
        for (size_t i = 0; i != c.lines.size(); ++i)
        {
            // The stored log text ends in a line break that the table of cases leaves out.
            EXPECT_EQ(errors[i], c.lines[i] + "\n");
        }

        // Without a resource path the game settings were read all the same.
        if (std::string(c.name) == "no resource path")
        {
            // The game file is read before the resource path is looked up, so a failed load can
            // leave a partly filled record.
            EXPECT_EQ(record.projectName, L"Lighthouse Keeper");
            EXPECT_TRUE(record.resourcePacks.empty());
        }
    }
}
