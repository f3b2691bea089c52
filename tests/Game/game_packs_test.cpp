// The game's resource and language packs: which descriptors become packs, which language packs the locale
// and the platform pick, the load list's order, and that only the packs marked for pre-loading are
// loaded and applied, made by the tool's pack mode as folders; and the game parameters.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/Game.h"
#include "Kernel/Core/Notification.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/LoaderServiceInterface.h"
#include "Resources/ResourcePak.h"
#include "Resources/TextServiceInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "ScriptTestKernel.h"
#include "Services/Consts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// The script test kernel with the loader, text and notification services, the engine's constant table
// and a game (never initialised: the packs need no player). The game's folder "game" of the kernel's
// folder is the current one, as the host makes it at start-up, so the packs' relative paths resolve in it.
class GamePacks : public ::testing::Test
{
protected:
    GamePacks()
    {
        ServiceProviderInterface* services = kernel.provider();
        createLoaderEngine(&loader);
        services->registerService("LoaderService", loader);
        createTextManager(&texts);
        services->registerService("TextService", texts);
        createNotificationService(&notification);
        services->registerService("NotificationService", notification);
        createConsts(&consts);
        services->registerService("Consts", consts);
        consts->initialize();
        GameServiceInterface* service = nullptr;
        createGame(&service);
        game = static_cast<Game*>(service);
        game->setServiceProvider(services);
        game->setBaseDir(kernel.folder(kernel.dir().path()));
        std::filesystem::create_directories(kernel.dir().path() / "game");
        std::filesystem::current_path(kernel.dir().path() / "game");
    }

    ~GamePacks() override
    {
        std::filesystem::current_path(startFolder);
        destroyGame(game);
        ServiceProviderInterface* services = kernel.provider();
        services->unregisterService("Consts");
        destroyConsts(consts);
        services->unregisterService("NotificationService");
        destroyNotificationService(notification);
        services->unregisterService("TextService");
        destroyTextManager(texts);
        services->unregisterService("LoaderService");
        destroyLoaderEngine(loader);
    }

    // The folder pack "<folder>/<name>" of the kernel's folder for the description, made by the tool.
    bool packTool(const std::string& name, const std::string& json, const std::string& folder = "game/packs") const
    {
        kernel.write("desc.json", json);
        return runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                          "' pack '" + kernel.dir().str() + "/desc.json' -o '" + kernel.dir().str() + "/" + folder +
                          "/" + name + "'") == 0;
    }

    // A pack with one text whose key is the pack's name (or a text file whose root is not "Texts").
    bool makePack(const std::string& name, bool broken = false, const std::string& folder = "game/packs") const
    {
        const std::string text = broken ? R"("text": "<texts/>")"
                                        : R"("entries": [{"Key": ")" + name + R"(", "Value": "from )" + name +
                                              R"("}])";
        return packTool(name, R"({"description": "pak.bin", "texts": [{"path": "Texts/texts.xml", )" + text + "}]}",
                        folder);
    }

    // A descriptor of the pack "packs/<name>" of the game's folder, by its path from there.
    ResourcePackDesc desc(const std::string& name, const char* locale = "", const char* platform = "",
                          bool preload = true, bool dev = false) const
    {
        ResourcePackDesc made;
        made.name = kernel.str(name.c_str());
        made.type = kernel.str("dir");
        made.locale = kernel.str(locale);
        made.platform = kernel.str(platform);
        made.path = kernel.str(("packs/" + name + "/").c_str());
        made.description = kernel.str("pak.bin");
        made.preload = preload;
        made.dev = dev;
        return made;
    }

    std::string names(const std::vector<ResourcePak*>& paks) const
    {
        std::string joined;
        for (const ResourcePak* pak : paks)
        {
            joined += (joined.empty() ? "" : " ") + std::string(pak->getName().c_str());
        }
        return joined;
    }

    bool hasText(const char* key) const { return texts->existText(kernel.str(key), nullptr); }

    const std::filesystem::path startFolder = std::filesystem::current_path();
    ScriptTestKernel kernel;
    LoaderServiceInterface* loader = nullptr;
    TextServiceInterface* texts = nullptr;
    NotificationServiceInterface* notification = nullptr;
    Consts* consts = nullptr;
    Game* game = nullptr;
};

struct PickCase
{
    const char* what;
    const char* locale;
    const char* platform;
    TVectorResourcePackDesc resources;
    TVectorResourcePackDesc languages;
    // The load list's pack names.
    const char* paks;
};

// Dev descriptors are never made; the language packs of the wanted locale, else of "eng", else of the
// first language pack's locale, each with an empty platform or the game's, come after every resource pack
// in descriptor order. None of these packs is pre-loaded, so none is mounted.
TEST_F(GamePacks, DescriptorsAndLocalesMakeTheLoadList)
{
    auto lang = [this](const char* name, const char* locale, const char* platform = "", bool dev = false)
    { return desc(name, locale, platform, false, dev); };
    auto res = [this](const char* name, bool dev = false) { return desc(name, "", "", false, dev); };
    const PickCase cases[] = {
        {"wanted locale", "fra", "WIN", {res("Base"), res("Tools", true)},
         {lang("En", "eng"), lang("Fr", "fra"), lang("FrDev", "fra", "", true)}, "Base Fr"},
        {"two of the wanted locale in order", "fra", "WIN", {res("Base"), res("More")},
         {lang("Fr1", "fra"), lang("En", "eng"), lang("Fr2", "fra", "WIN")}, "Base More Fr1 Fr2"},
        {"eng when the locale has none", "deu", "WIN", {res("Base")},
         {lang("Ru", "rus"), lang("En", "eng"), lang("Fr", "fra")}, "Base En"},
        {"the first pack's locale without eng, its platform matching", "deu", "WIN", {},
         {lang("FrMac", "fra", "MAC"), lang("Ru", "rus"), lang("FrWin", "fra", "WIN"), lang("Fr", "fra")},
         "FrWin Fr"},
        {"an empty platform for every platform, WIN only for WIN", "eng", "MAC", {res("Base")},
         {lang("EnWin", "eng", "WIN"), lang("En", "eng")}, "Base En"},
        {"the platform WIN takes both", "eng", "WIN", {}, {lang("EnWin", "eng", "WIN"), lang("En", "eng")},
         "EnWin En"},
    };
    for (const PickCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameServiceInterface* service = nullptr;
        ASSERT_TRUE(createGame(&service));
        auto* fresh = static_cast<Game*>(service);
        fresh->setServiceProvider(kernel.provider());
        fresh->setDevelopmentMode(true);
        fresh->setLanguagePack(kernel.str(c.locale));
        fresh->setPlatformName(kernel.str(c.platform));
        kernel.logger().clear();
        EXPECT_TRUE(fresh->loadConfigPaks(c.resources, c.languages)) << kernel.logger().text();
        EXPECT_EQ(names(fresh->getPaks()), c.paks);
        for (const ResourcePak* pak : fresh->getResourcePaks())
        {
            EXPECT_FALSE(std::string(pak->getName().c_str()).ends_with("Dev") || pak->getName() == "Tools");
        }
        for (const ResourcePak* pak : fresh->getLanguagePaks())
        {
            EXPECT_NE(pak->getName(), "FrDev");
        }
        EXPECT_FALSE(kernel.fileService()->hasFileGroup(kernel.str("Base")));
        EXPECT_EQ(kernel.logger().countContaining("Game::loadConfigPaks not set locale pak"), 0u);
        EXPECT_TRUE(fresh->applyConfigPaks());
        destroyGame(fresh);
    }
}

TEST_F(GamePacks, EmptyListsAnswerTrueWithOneWarning)
{
    kernel.logger().clear();
    EXPECT_TRUE(game->loadConfigPaks({}, {}));
    EXPECT_TRUE(game->applyConfigPaks());
    EXPECT_EQ(kernel.logger().countContaining("Game::loadConfigPaks not set locale pak"), 1u);
    EXPECT_TRUE(game->getPaks().empty());
}

// Pre-loaded packs are mounted by loadConfigPaks and their texts read by applyConfigPaks, in the load
// list's order; a pack not marked for pre-loading is made but never mounted, even when its folder is
// missing; the locale's packs not picked stay unmounted.
TEST_F(GamePacks, OnlyPreloadedPacksAreLoadedAndApplied)
{
    for (const char* name : {"Base", "Lazy", "En", "Fr"})
    {
        ASSERT_TRUE(makePack(name));
    }
    game->setLanguagePack(kernel.str("fra"));
    ASSERT_TRUE(game->loadConfigPaks({desc("Base"), desc("Lazy", "", "", false), desc("Gone", "", "", false)},
                                     {desc("En", "eng"), desc("Fr", "fra")}))
        << kernel.logger().text();
    EXPECT_EQ(names(game->getPaks()), "Base Lazy Gone Fr");
    EXPECT_TRUE(kernel.fileService()->hasFileGroup(kernel.str("Base")));
    EXPECT_TRUE(kernel.fileService()->hasFileGroup(kernel.str("Fr")));
    EXPECT_FALSE(kernel.fileService()->hasFileGroup(kernel.str("Lazy")));
    EXPECT_FALSE(kernel.fileService()->hasFileGroup(kernel.str("En")));
    EXPECT_FALSE(hasText("Base"));
    ASSERT_TRUE(game->applyConfigPaks()) << kernel.logger().text();
    EXPECT_TRUE(hasText("Base"));
    EXPECT_TRUE(hasText("Fr"));
    EXPECT_FALSE(hasText("Lazy"));
    EXPECT_FALSE(hasText("En"));
    game->finalize();
    EXPECT_TRUE(game->getPaks().empty());
    EXPECT_TRUE(game->getResourcePaks().empty());
    EXPECT_TRUE(game->getLanguagePaks().empty());
}

// The first pack that fails to load stops loadConfigPaks: the packs after it are not mounted.
TEST_F(GamePacks, TheFirstFailingPackStopsTheLoad)
{
    ASSERT_TRUE(makePack("Base"));
    ASSERT_TRUE(makePack("Fr"));
    game->setLanguagePack(kernel.str("fra"));
    EXPECT_FALSE(game->loadConfigPaks({desc("Base"), desc("Missing")}, {desc("Fr", "fra")}));
    EXPECT_TRUE(kernel.fileService()->hasFileGroup(kernel.str("Base")));
    EXPECT_FALSE(kernel.fileService()->hasFileGroup(kernel.str("Fr")));
    EXPECT_TRUE(kernel.logger().contains("ResourcePak::load failed to mount pak 'Missing'")) << kernel.logger().text();
}

// The personality module comes from a pre-loaded pack whose script folder the tool compiled.
TEST_F(GamePacks, ThePersonalityComesFromAPreloadedPack)
{
    kernel.write("src/gamemod.py", "def onPreparation(flag):\n    return not flag\n");
    ASSERT_TRUE(packTool("Code", R"({"description": "pak.bin", "scripts": [{"path": "Scripts", "source": "src"}]})"));
    ASSERT_TRUE(game->loadConfigPaks({desc("Code")}, {})) << kernel.logger().text();
    EXPECT_TRUE(game->loadPersonality(kernel.str("gamemod"))) << kernel.logger().text();
    EXPECT_TRUE(game->hasEvent(EVENT_PREPARATION));
}

// The first pack that fails to apply stops applyConfigPaks: the texts of the packs after it are not read.
TEST_F(GamePacks, TheFirstFailingPackStopsTheApply)
{
    ASSERT_TRUE(makePack("Base"));
    ASSERT_TRUE(makePack("Broken", true));
    ASSERT_TRUE(makePack("En"));
    ASSERT_TRUE(game->loadConfigPaks({desc("Base"), desc("Broken")}, {desc("En", "eng")})) << kernel.logger().text();
    EXPECT_FALSE(game->applyConfigPaks());
    EXPECT_TRUE(hasText("Base"));
    EXPECT_FALSE(hasText("En"));
}

// A pack path from the game's settings never mounts a folder outside the game's folder: a ".." segment
// (either separator), an absolute path or a zero byte (the platform reads the path up to it) refuses the
// whole list with a line, before any pack is made, in a resource or a language descriptor alike. The
// folder outside is a real pack, so only the refusal keeps it from being mounted.
TEST_F(GamePacks, APackPathLeavingTheGamesFolderIsRefused)
{
    ASSERT_TRUE(makePack("Base"));
    ASSERT_TRUE(makePack("Outside", false, "."));
    const std::string outside = kernel.dir().str() + "/Outside/";
    // "..\0" passes the segment check, but the platform reads "..".
    const std::string paths[] = {"../Outside/", "packs/../../Outside/", "..\\Outside\\", outside,
                                 std::string("..\0", 3), std::string("../Outside/\0x", 13)};
    for (const std::string& path : paths)
    {
        for (bool language : {false, true})
        {
            SCOPED_TRACE(path + (language ? " (language)" : " (resource)"));
            GameServiceInterface* service = nullptr;
            ASSERT_TRUE(createGame(&service));
            auto* fresh = static_cast<Game*>(service);
            fresh->setServiceProvider(kernel.provider());
            fresh->setLanguagePack(kernel.str("eng"));
            ResourcePackDesc bad = desc("Outside", language ? "eng" : "");
            bad.path = Helper::stringizeStringSize(kernel.provider(), path.data(), path.size());
            TVectorResourcePackDesc resources{desc("Base")};
            TVectorResourcePackDesc languages;
            (language ? languages : resources).push_back(bad);
            kernel.logger().clear();
            EXPECT_FALSE(fresh->loadConfigPaks(resources, languages));
            EXPECT_EQ(kernel.logger().countContaining("Game::loadConfigPaks refused pak 'Outside' path"), 1u)
                << kernel.logger().text();
            EXPECT_FALSE(kernel.fileService()->hasFileGroup(kernel.str("Outside")));
            EXPECT_FALSE(kernel.fileService()->hasFileGroup(kernel.str("Base")));
            EXPECT_TRUE(fresh->getPaks().empty());
            destroyGame(fresh);
        }
    }
    // The same pack inside the game's folder loads.
    ASSERT_TRUE(makePack("Outside"));
    EXPECT_TRUE(game->loadConfigPaks({desc("Base"), desc("Outside")}, {})) << kernel.logger().text();
    EXPECT_TRUE(kernel.fileService()->hasFileGroup(kernel.str("Outside")));
}
} // namespace
} // namespace Ostrel::Tests
