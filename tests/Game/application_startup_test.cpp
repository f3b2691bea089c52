// The application's start-up and shutdown over the real services it creates, the real script API and a
// personality compiled into a pack.

#include "Game/ApplicationTestKernel.h"
#include "Kernel/Text/UnicodeServiceInterface.h"
#include "Platform/Host/ExpectInOrder.h"
#include "Resources/TextServiceInterface.h"
#include "ScriptAPI/ScriptNodeApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// The keys of the services the application creates, in the order it creates them.
const char* const OwnServices[] = {"Consts",           "PrototypeService", "NodeService",
                                   "AmplifierService", "LoaderService",    "MovieKeyFrameService",
                                   "ResourceService",  "TextService",      "Watchdog"};

// A service that only fills a registry place.
class PlaceHolderService final : public ServiceBase<ServiceInterface>
{
};

class ApplicationStartupTest : public ::testing::Test
{
protected:
    ApplicationTestKernel kernel;
};

TEST_F(ApplicationStartupTest, InitializeLogsItsNineStepsInOrderAndRegistersEachServiceAndTheScriptApi)
{
    ASSERT_TRUE(kernel.application.initialize()) << kernel.logger().text();
    expectInOrder(kernel.logger().text(),
                  {"Inititalizing PrototypeManager...", "Creating Object Factory...",
                   "PrototypeManager::addPrototype add Node:Node", "Initializing Amplifier Service...",
                   "Initializing Loader Engine...", "Inititalizing MovieKeyFrameManager...",
                   "Initializing Resource Manager...",
                   "PrototypeManager::addPrototype add Resource:ResourceAnimation",
                   "initialize Scene Manager...", "PrototypeManager::addPrototype add Scene:",
                   "initialize Text Manager...", "Inititalizing Watchdog..."});
    for (const char* key : OwnServices)
    {
        EXPECT_NE(kernel.provider()->getService(key), nullptr) << key;
    }
    // The constants, the math classes and the node API are in the module.
    ASSERT_TRUE(kernel.run("import Ostrel\n"));
    EXPECT_EQ(kernel.eval("(type(Ostrel.Consts).__name__, Ostrel.vec2f(1, 2).y, hasattr(Ostrel, 'Node'), "
                          "hasattr(Ostrel, 'range_randf'), hasattr(Ostrel, 'soundPlay'), hasattr(Ostrel, "
                          "'addEntityPrototype'))"),
              "('ConstsScriptMethod', 2.0, True, True, True, True)");
    EXPECT_NE(getNodeScriptMethod(), nullptr);
}

// With the registry's places running out, the step whose registration is refused ends initialize; the
// services made before it stay registered and alive, and the next steps do not run.
// One kernel at a time: the interpreter and the service cells are the process's.
TEST(ApplicationStartup, AStepThatFailsEndsInitializeWithFalseAndUndoesNothing)
{
    struct Case
    {
        size_t freePlaces;
        const char* lastLine;
        const char* firstMissing;
        size_t registered; // of OwnServices
    };
    const Case cases[] = {
        // Consts and the prototype service take the two places; the node service finds none.
        {2, "Inititalizing PrototypeManager...", "Creating Object Factory...", 2},
        {3, "Initializing Amplifier Service...", "Initializing Loader Engine...", 3},
        // The loader, key-frame and resource services' registrations are not needed to go on.
        {7, "initialize Text Manager...", "Inititalizing Watchdog...", 7},
    };
    for (const Case& test : cases)
    {
        ApplicationTestKernel local;
        std::vector<PlaceHolderService> holders(64);
        std::vector<std::string> names;
        for (size_t index = 0; index != holders.size(); ++index)
        {
            names.push_back("holder" + std::to_string(index));
            if (!local.provider()->registerService(names.back().c_str(), &holders[index]))
            {
                names.pop_back();
                break;
            }
        }
        for (size_t freed = 0; freed != test.freePlaces; ++freed)
        {
            local.provider()->unregisterService(names.back().c_str());
            names.pop_back();
        }
        EXPECT_FALSE(local.application.initialize()) << test.firstMissing;
        const std::string log = local.logger().text();
        EXPECT_NE(log.find(test.lastLine), std::string::npos) << log;
        EXPECT_EQ(log.find(test.firstMissing), std::string::npos) << log;
        for (size_t index = 0; index != std::size(OwnServices); ++index)
        {
            EXPECT_EQ(local.provider()->getService(OwnServices[index]) != nullptr, index < test.registered)
                << test.firstMissing << ": " << OwnServices[index];
        }
        // The shutdown destroys what was made, registered or not.
        local.finalize();
        for (const std::string& name : names)
        {
            local.provider()->unregisterService(name.c_str());
        }
    }
}

// A module with half its functions is no module to run a game on.
TEST_F(ApplicationStartupTest, AScriptApiRegistrationThatFailsEndsInitializeWithFalseAndItsLine)
{
    // The node API is there already, so the application's registration of it answers false.
    registerNodeApi(kernel.provider());
    ASSERT_NE(getNodeScriptMethod(), nullptr);
    EXPECT_FALSE(kernel.application.initialize());
    EXPECT_TRUE(kernel.logger().contains("Application::initialize registerNodeApi failed"))
        << kernel.logger().text();
    // The registrations before it ran.
    ASSERT_TRUE(kernel.run("import Ostrel\n"));
    EXPECT_EQ(kernel.eval("type(Ostrel.Consts).__name__"), "'ConstsScriptMethod'");
    // The ones after it did not.
    EXPECT_EQ(kernel.eval("(hasattr(Ostrel, 'range_randf'), hasattr(Ostrel, 'soundPlay'), "
                          "hasattr(Ostrel, 'addEntityPrototype'))"),
              "(False, False, False)");
    kernel.finalize();
    // The shutdown withdraws what the application registered, not the node API it did not.
    EXPECT_EQ(kernel.eval("Ostrel.Consts"), "None");
    EXPECT_NE(getNodeScriptMethod(), nullptr);
    unregisterNodeApi();
}

// The script API goes in the reverse order of its registration, after the game's end, while the
// interpreter still runs; every service the application made leaves the registry before it is destroyed.
TEST_F(ApplicationStartupTest, FinalizeWithdrawsTheScriptApiAndUnregistersEveryServiceItDestroys)
{
    ASSERT_TRUE(kernel.start(
        "  ", ApplicationTestKernel::settings(),
        "def onFinalize():\n    import Ostrel\n    heard.append(type(Ostrel.Consts).__name__)\n"))
        << kernel.logger().text();
    ASSERT_NE(kernel.provider()->getService("GameService"), nullptr);
    kernel.finalize();
    // The game's last handler still saw the constants; after the shutdown they are gone.
    EXPECT_EQ(kernel.heard(), "['ConstsScriptMethod']");
    ASSERT_TRUE(kernel.run("import Ostrel\n"));
    EXPECT_EQ(kernel.eval("Ostrel.Consts"), "None");
    EXPECT_EQ(getNodeScriptMethod(), nullptr);
    for (const char* key : OwnServices)
    {
        EXPECT_EQ(kernel.provider()->getService(key), nullptr) << key;
    }
    EXPECT_EQ(kernel.provider()->getService("GameService"), nullptr);
}

// The game's last handlers call the module's account and player functions: "onFinalize" still finds
// both services, "onDestroy" neither, and nothing reaches the destroyed ones.
TEST_F(ApplicationStartupTest, TheGamesLastHandlersNeverReachADestroyedAccountServiceOrPlayer)
{
    ASSERT_TRUE(kernel.start("  ", ApplicationTestKernel::settings(),
                             "import Ostrel\n"
                             "def ask(step):\n"
                             "    heard.append((step, Ostrel.hasCurrentAccount(), Ostrel.getCurrentScene()))\n"
                             "def onFinalize():\n    ask('finalize')\n"
                             "def onDestroy():\n    ask('destroy')\n"))
        << kernel.logger().text();
    kernel.logger().clear();
    kernel.finalize();
    EXPECT_EQ(kernel.heard(), "[('finalize', False, None), ('destroy', False, None)]");
    EXPECT_TRUE(kernel.logger().contains("hasCurrentAccount: service 'AccountService' is not registered"))
        << kernel.logger().text();
    EXPECT_TRUE(kernel.logger().contains("getCurrentScene: service 'PlayerService' is not registered"))
        << kernel.logger().text();
}

struct SetupCase
{
    const char* commandLine;
    bool particles;
    bool fullscreen;  // with [Window] Fullscreen = 1
    bool development; // F6 toggles the debug mask
    bool validation;
};

void PrintTo(const SetupCase& test, std::ostream* out)
{
    *out << "'" << test.commandLine << "'";
}

class ApplicationSetupTest : public ::testing::TestWithParam<SetupCase>
{
};

// The flags of the command line (padded with a blank on each side, as the host pads it).
TEST_P(ApplicationSetupTest, TheCommandLineSetsParticlesFullscreenDevelopmentAndValidation)
{
    const SetupCase& test = GetParam();
    ApplicationTestKernel kernel;
    StartupSettings settings = ApplicationTestKernel::settings();
    settings.fullscreen = true;
    ASSERT_TRUE(kernel.start(test.commandLine, settings)) << kernel.logger().text();
    EXPECT_EQ(kernel.application.getParticlesEnabled(), test.particles);
    EXPECT_EQ(kernel.application.getFullscreenMode(), test.fullscreen);
    EXPECT_EQ(kernel.logger().contains("validation resource begin"), test.validation);
    kernel.application.onKeyEvent(gx::vec2f(0.f, 0.f), 117, 0, true);
    EXPECT_EQ(kernel.application.getDebugMask(), test.development ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ApplicationSetupTest,
                         ::testing::Values(SetupCase{"  ", true, true, false, false},
                                           SetupCase{" -particles ", false, true, false, false},
                                           SetupCase{" -nofullscreen ", true, false, false, false},
                                           SetupCase{" -dev ", true, true, true, true},
                                           SetupCase{" -dev -noresourcecheck ", true, true, true, false},
                                           // Validation runs only in development mode.
                                           SetupCase{" -noresourcecheck ", true, true, false, false},
                                           // A flag is found only between blanks.
                                           SetupCase{" -devx -particles2 ", true, true, false, false}));

TEST_F(ApplicationStartupTest, SetupKeysAspectViewportsByTheirAspectAndSkipsAnEntryWithoutOne)
{
    StartupSettings settings = ApplicationTestKernel::settings();
    // The ini's numbers as they may come: a zero, a negative or no number, and a quotient past the floats.
    settings.aspectRatioViewports = {{4.f, 3.f, Viewport(0.f, 0.f, 1.f, 1.f)},
                                     {8.f, 0.f, Viewport(0.f, 0.f, 3.f, 3.f)},
                                     {-16.f, 9.f, Viewport(0.f, 0.f, 3.f, 3.f)},
                                     {std::nanf(""), 1.f, Viewport(0.f, 0.f, 3.f, 3.f)},
                                     {1e30f, 1e-30f, Viewport(0.f, 0.f, 3.f, 3.f)},
                                     {8.f, 6.f, Viewport(0.f, 0.f, 2.f, 2.f)}};
    ASSERT_TRUE(kernel.start("  ", settings)) << kernel.logger().text();
    for (const char* skipped : {"8.000000:0.000000", "-16.000000:9.000000", "nan:1.000000",
                                "1000000015047466219876688855040.000000:0.000000"})
    {
        EXPECT_TRUE(kernel.logger().contains(std::string("Application::setup skipped aspect ratio viewport ") +
                                             skipped))
            << skipped << "\n"
            << kernel.logger().text();
    }
    ASSERT_TRUE(kernel.application.createRenderWindow(nullptr));
    float aspect = 0.f;
    Viewport viewport;
    kernel.application.getGameViewport(aspect, viewport);
    // 4:3 and 8:6 share one key; the later entry's viewport stays.
    EXPECT_FLOAT_EQ(aspect, 1.3333334f);
    EXPECT_EQ(viewportText(viewport), "(0,0)-(2,2)");
}

TEST_F(ApplicationStartupTest, TheTitleIsTheTextOfItsKeyAndEmptyWithoutIt)
{
    EXPECT_STREQ(kernel.application.getProjectTitle().c_str(), "");
    EXPECT_TRUE(kernel.logger().contains("Application::getProjectTitle not initialize textManager"));
    ASSERT_TRUE(kernel.start()) << kernel.logger().text();
    EXPECT_STREQ(kernel.application.getProjectTitle().c_str(), "");
    TextEntry entry;
    entry.text = "Lighthouse \xc3\xa9";
    getService<TextServiceInterface>(kernel.provider())->addTextEntry(kernel.str("APPLICATION_TITLE"), entry);
    EXPECT_STREQ(kernel.application.getProjectTitle().c_str(), "Lighthouse \xc3\xa9");
}

TEST_F(ApplicationStartupTest, APersonalityNameThatDoesNotConvertFailsCreateGame)
{
    ASSERT_TRUE(kernel.application.initialize());
    ASSERT_TRUE(kernel.application.setup("  ", ApplicationTestKernel::settings()));
    // Without the unicode service no name converts.
    UnicodeServiceInterface* unicode = getService<UnicodeServiceInterface>(kernel.provider());
    kernel.provider()->unregisterService("UnicodeService");
    const bool created = kernel.application.createGame(L"game", kernel.str("eng"), {}, {});
    kernel.provider()->registerService("UnicodeService", unicode);
    EXPECT_FALSE(created);
    EXPECT_TRUE(kernel.logger().contains("Application:createGame invalid convert personality module name"))
        << kernel.logger().text();
}

TEST_F(ApplicationStartupTest, InitGameFailsWithItsLineWhenTheGameCannotStart)
{
    ASSERT_TRUE(kernel.application.initialize());
    ASSERT_TRUE(kernel.application.setup("  ", ApplicationTestKernel::settings()));
    // Without the default arrow the game does not initialise.
    kernel.personality("noarrow", "def onInitialize(params, platform, master):\n    return True\n");
    ASSERT_TRUE(kernel.application.createGame(L"noarrow", kernel.str("eng"), {}, {}))
        << kernel.logger().text();
    EXPECT_FALSE(kernel.application.initGame({}, ""));
    EXPECT_TRUE(kernel.logger().contains("Application::initGame invalid initialize"));
}
} // namespace
} // namespace Ostrel::Tests
