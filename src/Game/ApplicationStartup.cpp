/*
 * Builds and tears down everything the application owns. Initialize creates the services one after
 * another, registers them with the provider and then registers the script API; setup copies the
 * settings and command-line switches into members; createGame loads the packs and the personality
 * module, and initGame starts the game. A step that fails returns false and leaves what was
 * already made in the member pointers. Finalize works from those pointers and from the count of
 * script registrations, so it can also clean up after a start that stopped halfway.
 */
#include "Game/Application.h"

#include "Game/Game.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Config/StartupSettings.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Metadata/LoaderEngine.h"
#include "Movie/MovieKeyFrameManager.h"
#include "Resources/ResourceCursor.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/TextServiceInterface.h"
#include "Script/ScriptServiceInterface.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "ScriptAPI/ScriptHelperApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptAPI/ScriptSoundApi.h"
#include "Services/Consts.h"
#include "Services/Music/AmplifierServiceInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/WatchdogInterface.h"

#include <limits>

namespace Ostrel
{
namespace
{
// The script API's registrations into "Ostrel", in the order each needs the ones before it; `finalize`
// withdraws them in the reverse order (a registration with nothing to withdraw has no second function).
struct ScriptApiRegistration
{
    // Used to name the failing registration in the log.
    const char* name;
    bool (*registerApi)(ServiceProviderInterface* provider);
    void (*unregisterApi)();
};

// The position in this table matters: m_scriptApiRegistered counts how many entries from the start
// have succeeded. If registerHelperApi fails, the count is 3, and finalize withdraws the node API,
// passes over the math API and withdraws the constants. An entry added here takes part in both
// directions without further code.
const ScriptApiRegistration s_scriptApi[] = {
    {"registerConstsApi", &registerConstsApi, &unregisterConstsApi},
    {"registerMathApi", &registerMathApi, nullptr},
    {"registerNodeApi", &registerNodeApi, &unregisterNodeApi},
    {"registerHelperApi", &registerHelperApi, &unregisterHelperApi},
    {"registerSoundApi", &registerSoundApi, &unregisterSoundApi},
    {"registerEntityApi", &registerEntityApi, &unregisterEntityApi},
};

// Takes the service out of the registry when it is the one registered under the key, so that no cell and
// no later shutdown step reaches it once it is destroyed.
void unregisterOwn(ServiceProviderInterface* provider, const char* key, ServiceInterface* service)
{
    // The registry may hold another service under the same key, for instance when our own
    // registration was refused; that one must stay registered.
    if (provider != nullptr && service != nullptr && provider->getService(key) == service)
    {
        provider->unregisterService(key);
    }
}

// Unregisters the service (when it is the one registered) and destroys it.
template <class Service>
void destroyOwn(ServiceProviderInterface* provider, const char* key, Service*& service,
                void (*destroy)(Service*))
{
    // A null pointer means that the service was not created or is already destroyed, which makes
    // the call harmless after a partial start and when repeated. The caller's pointer is taken by
    // reference so that it can be cleared once the service is gone.
    if (service != nullptr)
    {
        unregisterOwn(provider, key, service);
        destroy(service);
        service = nullptr;
    }
}
} // namespace

// The platform is looked up here once and kept, so it must already be registered with the provider
// when this is called. Otherwise m_platform stays null and the window calls that test it do
// nothing.
void Application::setServiceProvider(ServiceProviderInterface* provider)
{
    m_serviceProvider = provider;
    m_platform = getService<PlatformInterface>(provider);
}

// Needs a provider set beforehand, since it is used without a test. The first failure ends the
// start at once, without undoing the earlier steps: the services made so far stay in their members
// for finalize to destroy.
bool Application::initialize()
{
    ServiceProviderInterface* provider = m_serviceProvider;
    if (!createConsts(&m_consts))
    {
        LOGGER_ERROR(provider)("Application::initialize failed to create Consts");
        return false;
    }
    provider->registerService("Consts", m_consts);
    m_consts->initialize();

    LOGGER_INFO(provider)("Inititalizing PrototypeManager...");
    if (!createPrototypeManager(&m_prototypeService))
    {
        return false;
    }
    provider->registerService("PrototypeService", m_prototypeService);

    if (!createNodeManager(&m_nodeService) || !provider->registerService("NodeService", m_nodeService))
    {
        return false;
    }
    LOGGER_INFO(provider)("Creating Object Factory...");
    // The order inside the condition counts: node prototypes are registered only after the node
    // service has initialized successfully.
    if (!m_nodeService->initialize() || !registerNodePrototypes(provider))
    {
        LOGGER_ERROR(provider)("Application::initialize failed to set up the node service");
        return false;
    }

    LOGGER_INFO(provider)("Initializing Amplifier Service...");
    if (!createAmplifierService(&m_amplifierService) ||
        !provider->registerService("AmplifierService", m_amplifierService))
    {
        return false;
    }

    LOGGER_INFO(provider)("Initializing Loader Engine...");
    if (!createLoaderEngine(&m_loaderService))
    {
        return false;
    }
    provider->registerService("LoaderService", m_loaderService);

    LOGGER_INFO(provider)("Inititalizing MovieKeyFrameManager...");
    if (!createMovieKeyFrameManager(&m_movieKeyFrameService))
    {
        return false;
    }
    provider->registerService("MovieKeyFrameService", m_movieKeyFrameService);

    LOGGER_INFO(provider)("Initializing Resource Manager...");
    if (!createResourceManager(&m_resourceService))
    {
        return false;
    }
    provider->registerService("ResourceService", m_resourceService);
    if (!registerResourcePrototypes(provider))
    {
        LOGGER_ERROR(provider)("Application::initialize failed to register the resource prototypes");
        return false;
    }

    LOGGER_INFO(provider)("initialize Scene Manager...");
    if (!registerSceneCategory(provider))
    {
        LOGGER_ERROR(provider)("Application::initialize failed to register the scene category");
        return false;
    }

    LOGGER_INFO(provider)("initialize Text Manager...");
    if (!createTextManager(&m_textService) || !provider->registerService("TextService", m_textService))
    {
        return false;
    }

    LOGGER_INFO(provider)("Inititalizing Watchdog...");
    if (!createWatchdog(&m_watchdog))
    {
        return false;
    }
    provider->registerService("Watchdog", m_watchdog);

    // A module with half its functions would run a game that fails later and further from the cause.
    for (const ScriptApiRegistration& registration : s_scriptApi)
    {
        if (!registration.registerApi(provider))
        {
            LOGGER_ERROR(provider)("Application::initialize %s failed", registration.name);
            return false;
        }
        // Counted after success only, so a registration that failed is not withdrawn by finalize.
        ++m_scriptApiRegistered;
    }
    return true;
}

// Must run before createGame and createRenderWindow, which read the members filled here. It
// reports success in every case; a bad aspect entry is logged and skipped, not treated as a
// failure.
bool Application::setup(const std::string& commandLine, const StartupSettings& settings)
{
    m_platformName = settings.platformName;
    m_projectCodename = settings.projectCodename;
    m_contentResolution = settings.contentResolution;
    m_fixedContentResolution = settings.fixedContentResolution;

    for (const AspectRatioViewports& entry : settings.aspectRatioViewports)
    {
        // A zero height has no aspect; neither has a non-finite or non-positive quotient.
        const float key = entry.height != 0.f ? entry.width / entry.height : 0.f;
        // Written as a negated comparison so that NaN is caught too, because comparing NaN with
        // zero is false. A 16:9 entry passes with a key of about 1.778, while 0:9 gives 0 and is
        // skipped.
        if (!(key > 0.f) || key == std::numeric_limits<float>::infinity())
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Application::setup skipped aspect ratio viewport %f:%f without an aspect", entry.width,
             entry.height);
            continue;
        }
        // Entries with the same quotient share one key and the later one wins: 1920:1080 replaces
        // an earlier 16:9.
        m_aspectRatioViewports[key] = entry.viewport;
    }

    m_windowResolution = settings.windowResolution;
    m_bits = static_cast<int>(settings.bits);
    m_fullscreen = settings.fullscreen;
    m_vsync = settings.vsync;
    m_windowModeCheck = settings.windowModeCheck;

    // The switches are searched for with a space on both sides, so that a longer word containing
    // the same letters does not match. The command line must therefore carry a space before and
    // after each switch, also at its ends.
    if (commandLine.find(" -particles ") != std::string::npos)
    {
        m_particles = false;
    }
    if (commandLine.find(" -dev ") != std::string::npos)
    {
        m_developmentMode = true;
    }
    if (commandLine.find(" -noresourcecheck ") != std::string::npos)
    {
        m_resourceCheck = false;
    }
    if (commandLine.find(" -nofullscreen ") != std::string::npos)
    {
        // Overrides the setting without changing it: m_fullscreen keeps its value, and
        // getFullscreenMode answers false whatever it holds.
        m_nofullscreen = true;
    }

    m_baseDir = settings.applicationPath;
    LOGGER_WARNING(m_serviceProvider)("setBaseDir '%s'", m_baseDir.c_str());
    return true;
}

bool Application::createGame(const std::wstring& personalityModule, const const_string& locale,
                             const TVectorResourcePackDesc& resourcePacks,
                             const TVectorResourcePackDesc& languagePacks)
{
    // The qualified name is needed because this member function hides the free function of the
    // same name. If the registration fails, m_game is already set, and finalize destroys it.
    if (!Ostrel::createGame(&m_game) || !m_serviceProvider->registerService("GameService", m_game))
    {
        LOGGER_INFO(m_serviceProvider)("Application:createGame invalid register game service");
        return false;
    }
    // These three values come from setup and are handed over before the packs are loaded, so
    // loading can already depend on them.
    m_game->setBaseDir(m_baseDir);
    m_game->setDevelopmentMode(m_developmentMode);
    m_game->setPlatformName(m_platformName);

    LOGGER_INFO(m_serviceProvider)("Application:createGame load game resource");
    m_game->setLanguagePack(locale);
    if (!m_game->loadConfigPaks(resourcePacks, languagePacks) || !m_game->applyConfigPaks())
    {
        return false;
    }

    // An extra check for development runs, turned off by " -noresourcecheck ". Nothing it finds
    // stops the start here.
    if (m_developmentMode && m_resourceCheck && m_resourceService != nullptr)
    {
        m_resourceService->validateResources();
    }

    std::string module;
    // The module name arrives as a wide string, but the shared string made below is built from
    // UTF-8, so it is converted first; a failed conversion ends the start.
    if (!Helper::unicodeToUtf8(m_serviceProvider, personalityModule.c_str(), personalityModule.size(),
                               module))
    {
        LOGGER_ERROR(m_serviceProvider)("Application:createGame invalid convert personality module name");
        return false;
    }
    return m_game->loadPersonality(Helper::stringizeString(m_serviceProvider, module));
}

// Expects createGame to have succeeded. The game is run only after its initialize has accepted the
// parameters.
bool Application::initGame(const TMapParams& params, const std::string& scriptParameters)
{
    if (m_game == nullptr || !m_game->initialize(params))
    {
        LOGGER_ERROR(m_serviceProvider)("Application::initGame invalid initialize");
        return false;
    }
    if (!m_game->run(scriptParameters))
    {
        LOGGER_ERROR(m_serviceProvider)("Application::runGame invalid run %s", scriptParameters.c_str());
        return false;
    }
    // A cursor mode chosen before the game existed was only stored in m_cursorMode, so the game
    // receives it now.
    m_game->setCursorMode(m_cursorMode);
    return true;
}

// The title is looked up again on each call, so it follows a change of the text. The reference
// returned on success is to a member that the next successful call overwrites; copy the string to
// keep an older title. With no text service or no such text, the result is the empty constant.
const const_string& Application::getProjectTitle() const
{
    TextServiceInterface* texts = getService<TextServiceInterface>(m_serviceProvider);
    if (texts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Application::getProjectTitle not initialize textManager");
        return const_string::none();
    }
    const TextEntry* entry = nullptr;
    if (!texts->existText(Helper::stringizeString(m_serviceProvider, "APPLICATION_TITLE"), &entry) ||
        entry == nullptr)
    {
        return const_string::none();
    }
    m_projectTitle = Helper::stringizeString(m_serviceProvider, entry->text);
    return m_projectTitle;
}

void Application::finalize()
{
    ServiceProviderInterface* provider = m_serviceProvider;
    if (m_game != nullptr)
    {
        // Render resources are released first, while the game that uses them is not yet finalized.
        m_game->finalizeRenderResources();
        m_game->finalize();
    }
    if (m_nodeService != nullptr)
    {
        m_nodeService->finalize();
    }
    // The script API goes while the interpreter still runs, in the reverse order of its registration.
    if (getService<ScriptServiceInterface>(provider) != nullptr)
    {
        // Counting down to zero and reading index - 1 keeps the unsigned index from wrapping below
        // zero, and with a count of 0 the loop does not run.
        for (size_t index = m_scriptApiRegistered; index != 0; --index)
        {
            const ScriptApiRegistration& registration = s_scriptApi[index - 1];
            if (registration.unregisterApi != nullptr)
            {
                registration.unregisterApi();
            }
        }
    }
    // Reset even if the interpreter was already gone, so a second finalize withdraws nothing.
    m_scriptApiRegistered = 0;
    // The cursor's reference goes back before the resources go.
    if (m_cursorResource != nullptr)
    {
        m_cursorResource->decrementReference();
        m_cursorResource = nullptr;
    }
    destroyServices_();
}

// The game goes first, while the services it may still use exist; the prototype service and the
// constants, which were made first, go last. In between, the order is not the plain reverse of
// initialize, so a new service needs its place chosen with care.
void Application::destroyServices_()
{
    ServiceProviderInterface* provider = m_serviceProvider;
    destroyOwn(provider, "GameService", m_game, &destroyGame);
    destroyOwn(provider, "ResourceService", m_resourceService, &destroyResourceManager);
    destroyOwn(provider, "Watchdog", m_watchdog, &destroyWatchdog);
    destroyOwn(provider, "LoaderService", m_loaderService, &destroyLoaderEngine);
    destroyOwn(provider, "AmplifierService", m_amplifierService, &destroyAmplifierService);
    destroyOwn(provider, "TextService", m_textService, &destroyTextManager);
    destroyOwn(provider, "NodeService", m_nodeService, &destroyNodeManager);
    destroyOwn(provider, "MovieKeyFrameService", m_movieKeyFrameService, &destroyMovieKeyFrameManager);
    destroyOwn(provider, "PrototypeService", m_prototypeService, &destroyPrototypeManager);
    destroyOwn(provider, "Consts", m_consts, &destroyConsts);
}
} // namespace Ostrel
