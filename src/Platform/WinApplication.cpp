/*
 * Takes the process from an empty host to a running game, then drives its frames. `initialize`
 * makes the service provider first, then the services in groups of steps, then the settings,
 * codecs, plug-ins and game, and near the end the window and the frame limiter. A console control
 * event is recorded in one atomic value, which the start-up polls between steps and the main loop
 * turns into a close of the window. `loop` needs a successful `initialize`, since it uses the
 * timer, the application and the windows layer without testing them.
 */
#include "Platform/WinApplication.h"

#include "Codecs/ImageCodecPlugin.h"
#include "Codecs/SoundCodecPlugin.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Services/InputServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Config/StartupSettings.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Platform/AlreadyRunningMonitor.h"
#include "Platform/CommandLine.h"
#include "Platform/FrameLimiter.h"
#include "Platform/WinTimer.h"
#include "Platform/WindowsLayer.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace Ostrel
{
// Nothing is acquired here. The pointers start as null and the log lock as INVALID_HANDLE_VALUE,
// so a start-up that stops early leaves defined values for what it didn't reach. `m_running`
// starts true, so the loop runs unless `stop` was called before it.
WinApplication::WinApplication()
    : m_timer(nullptr), m_frameLimiter(nullptr), m_alreadyRunningMonitor(nullptr), m_application(nullptr),
      m_windowsType(0), m_running(true), m_active(false), m_window(nullptr), m_mouseInside(false),
      m_leftButtonHeldOutside(false), m_cursor(nullptr), m_windowClassName(L"OstrelWnd"),
      m_clipCursor(0), m_clipRect{0, 0, 0, 0}, m_instance(nullptr), m_serviceProvider(nullptr),
      m_inputService(nullptr), m_unicodeSystem(nullptr), m_unicodeService(nullptr), m_logService(nullptr),
      m_fileSystem(nullptr), m_fileService(nullptr), m_codecService(nullptr), m_archiveService(nullptr),
      m_threadSystem(nullptr), m_threadService(nullptr), m_particleSystem(nullptr),
      m_particleService(nullptr), m_renderSystem(nullptr), m_renderService(nullptr),
      m_renderTextureManager(nullptr), m_renderMaterialManager(nullptr), m_stringizeService(nullptr),
      m_converterService(nullptr), m_notificationService(nullptr), m_soundSystem(nullptr),
      m_soundService(nullptr), m_scriptService(nullptr), m_pluginService(nullptr), m_fileLog(nullptr),
      m_loggerConsole(nullptr), m_logLock(INVALID_HANDLE_VALUE), m_consoleControl(false),
      m_closeRequested(false), m_lastMouseX(0), m_lastMouseY(0), m_windowsLayer(nullptr), m_vsync(false),
      m_noFramePacing(false), m_cursorMode(false), m_developmentMode(false), m_noDevPlugins(false),
      m_profilerMode(false), m_muteMode(false), m_silentSound(false), m_imageCodecPlugin(nullptr),
      m_soundCodecPlugin(nullptr)
{
}

WinApplication::~WinApplication() = default;

namespace
{
// Zero can't mean "no event", because CTRL_C_EVENT is itself 0.
constexpr DWORD NoControlEvent = 0xFFFFFFFFu;
// The first console control event of the process, for the host that runs; written inside a signal handler.
std::atomic<DWORD> s_controlEvent{NoControlEvent};
// A lock inside the atomic could be held by the very thread the handler interrupts, which would
// then wait for itself.
static_assert(std::atomic<DWORD>::is_always_lock_free);
} // namespace

BOOL WINAPI WinApplication::consoleControl_(DWORD controlType)
{
    // The first event is taken; a second one before the host has ended falls to the default action, which
    // ends the process at once (a shutdown that hangs can still be ended).
    DWORD expected = NoControlEvent;
    // A first Ctrl-C swaps the sentinel for 0 and returns TRUE, so the event counts as handled. A
    // second finds 0 instead of the sentinel, changes nothing and returns FALSE.
    return s_controlEvent.compare_exchange_strong(expected, controlType) ? TRUE : FALSE;
}

bool WinApplication::startupStopRequested_()
{
    const DWORD controlType = s_controlEvent.load();
    if (controlType == NoControlEvent)
    {
        return false;
    }
    // A request that arrives before the log service exists still ends the start-up, but without
    // this line.
    if (m_closeRequested == false && m_logService != nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initialize stopped: close requested by console control event %u",
         static_cast<unsigned>(controlType));
    }
    // The flag keeps later checks from logging the same event again.
    m_closeRequested = true;
    return true;
}

bool WinApplication::runStartupSteps_(std::initializer_list<StartupStep> steps)
{
    for (StartupStep step : steps)
    {
        // The check comes before the step, so a step isn't begun once a close was requested. The
        // steps already done are not undone here.
        if (startupStopRequested_() == true || (this->*step)() == false)
        {
            return false;
        }
    }
    // Catches an event that arrived while the last step was running, which the check inside the
    // loop can't see.
    return startupStopRequested_() == false;
}

void WinApplication::takeCloseRequest_()
{
    const DWORD controlType = s_controlEvent.load();
    if (controlType == NoControlEvent || m_closeRequested == true)
    {
        return;
    }
    // Set before the message is posted, so later frames return early and the window gets one close
    // request, not one per frame.
    m_closeRequested = true;
    LOGGER_WARNING(m_serviceProvider)
    ("WinApplication::loop close requested by console control event %u", static_cast<unsigned>(controlType));
    // The window's close, as its close button asks it: the loop stops and the application is told.
    PostMessageW(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// --- start-up
// ------------------------------------------------------------------------------------------------

bool WinApplication::initialize(HINSTANCE instance, const std::string& commandLine)
{
    m_instance = instance;
    m_commandLine = padCommandLine(commandLine);

    // From here on Ctrl-C and requests to end the process close the engine in order.
    s_controlEvent.store(NoControlEvent);
    // The handler is installed after the stored event is reset; the other way round, an event
    // arriving in between would be wiped.
    m_consoleControl = SetConsoleCtrlHandler(&WinApplication::consoleControl_, TRUE) != FALSE;

    // Log lines print wide text with %ls, which needs a UTF-8 character type.
    const char* locale = std::setlocale(LC_CTYPE, "");
    // setlocale returns null when the environment names a locale the system lacks. Only the
    // character type is changed, so this leaves number formatting, such as the decimal point, as
    // it was.
    if (locale == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }

    // The switches are searched for with a space on both sides, in the padded copy of the command
    // line rather than in the raw argument.
    m_developmentMode = hasOption(m_commandLine, " -dev ");
    m_profilerMode = hasOption(m_commandLine, " -profiler ");
    m_noDevPlugins = hasOption(m_commandLine, " -nodevplugins ");
    m_muteMode = hasOption(m_commandLine, " -mute ");

    std::string scriptParameters;
    getOptionValue(" -s:", m_commandLine, scriptParameters);

    // The provider comes first because the log macros and the services below are reached through
    // it. Failures up to the first group of steps return without a log line, since the log engine
    // starts in that group.
    if (createServiceProvider(&m_serviceProvider) == false)
    {
        return false;
    }
    if (m_serviceProvider->registerService("PlatformService", this) == false)
    {
        return false;
    }

    VistaWindowsLayer* windowsLayer = new VistaWindowsLayer();
    m_windowsLayer = windowsLayer;
    // `PluginService::loadPlugin` asks the provider for the windows layer, so it has to be
    // registered before any plug-in is loaded.
    if (m_serviceProvider->registerService("WindowsLayerService", m_windowsLayer) == false)
    {
        return false;
    }
    m_windowsType = m_windowsLayer->getWindowsType();

    using Host = WinApplication;
    // The steps run in the order listed and the first failure skips the rest, so moving an entry
    // changes which services its step can already use.
    if (runStartupSteps_({&Host::initializeStringizeService_, &Host::initializeLogEngine_,
                          &Host::initializeArchiveService_, &Host::initializeNotificationService_,
                          &Host::initializeUnicodeEngine_, &Host::setupFileService}) == false)
    {
        return false;
    }

    StartupSettings settings;
    // Called on its own because a start-up step takes no arguments. The settings it fills are used
    // down to `initGame`.
    if (setupApplicationSetting_(settings) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::setupFileService: failed to setup application %ls", m_currentPath.c_str());
        return false;
    }

    if (runStartupSteps_({&Host::setupUserDirectory_, &Host::initializeLogFile_,
                          &Host::initializeThreadEngine_, &Host::initializeParticleEngine_,
                          &Host::initializeRenderEngine_}) == false)
    {
        return false;
    }

    // With -mute the real engine isn't even tried. If it is tried and fails, start-up goes on with
    // the silent one, and what the attempt left is released first. Only a failure of the silent
    // engine ends the start-up.
    if (m_muteMode == true || initializeSoundEngine_() == false)
    {
        releaseSoundAttempt_();
        if (initializeSilentSoundEngine_() == false)
        {
            return false;
        }
    }

    // `m_application` and `m_pluginService` are used without a null test from here on, so this
    // group has to succeed first.
    if (runStartupSteps_({&Host::initializeScriptEngine_, &Host::initializeCodecEngine_,
                          &Host::initializeConverterEngine_, &Host::initializeInputEngine_,
                          &Host::initializeApplicationService_, &Host::initializePluginService_}) == false)
    {
        return false;
    }

    LOGGER_WARNING(m_serviceProvider)("initialize Application...");
    LOGGER_WARNING(m_serviceProvider)("command: '%s'", m_commandLine.c_str());
    if (m_application->setup(m_commandLine, settings) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application setup failed");
        return false;
    }

    LOGGER_INFO(m_serviceProvider)("initialize Image Codec...");
    // The two codecs are created by direct calls, not through the plug-in service. If one can't be
    // created it is left out and start-up continues.
    if (createImageCodecPlugin(&m_imageCodecPlugin) == true && m_imageCodecPlugin != nullptr)
    {
        m_imageCodecPlugin->initialize(m_serviceProvider);
    }
    LOGGER_INFO(m_serviceProvider)("initialize Sound Codec...");
    if (createSoundCodecPlugin(&m_soundCodecPlugin) == true && m_soundCodecPlugin != nullptr)
    {
        m_soundCodecPlugin->initialize(m_serviceProvider);
    }

    if (startupStopRequested_() == true)
    {
        return false;
    }
    // These plug-ins are required: the first that fails to load ends the start-up. The development
    // plug-ins below are optional, so a failure there is only a warning, and -nodevplugins skips
    // them altogether.
    for (const std::wstring& path : settings.plugins)
    {
        if (m_pluginService->loadPlugin(resolvePluginPath_(path)) == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("Application Failed to load plugin %ls", path.c_str());
            return false;
        }
    }
    if (m_noDevPlugins == false)
    {
        for (const std::wstring& path : settings.devPlugins)
        {
            if (m_pluginService->loadPlugin(resolvePluginPath_(path)) == nullptr)
            {
                LOGGER_WARNING(m_serviceProvider)("Application Failed to load dev plugin %ls", path.c_str());
            }
        }
    }

    std::string language;
    getOptionValue(" -lang:", m_commandLine, language);
    // A -lang: value on the command line wins over the default locale of the settings.
    if (language.empty() == true)
    {
        language = settings.defaultLocale;
    }
    LOGGER_WARNING(m_serviceProvider)("Locale %s", language.c_str());

    const_string locale_ = Helper::stringizeString(m_serviceProvider, language);
    if (startupStopRequested_() == true)
    {
        return false;
    }
    if (m_application->createGame(settings.personalityModule, locale_, settings.resourcePacks,
                                  settings.languagePacks) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application create game failed");
        return false;
    }
    LOGGER_INFO(m_serviceProvider)("Application Initialize... %s", settings.platformName.c_str());

    const const_string& projectTitle = m_application->getProjectTitle();
    std::wstring title;
    // A title that can't be converted is not fatal: the monitor, the message box and the window
    // then get an empty one.
    if (Helper::utf8ToUnicode(m_serviceProvider, projectTitle.c_str(), projectTitle.size(), title) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Application project title %s not convert to unicode", projectTitle.c_str());
        title.clear();
    }

    // The monitor gets the window class name and the title, and it runs before this instance has
    // created its own window of that class.
    if (settings.alreadyRunning == true)
    {
        m_alreadyRunningMonitor = new AlreadyRunningMonitor(m_serviceProvider);
        if (m_alreadyRunningMonitor->run(AlreadyRunningMonitor::EARP_SETFOCUS, m_windowClassName, title) ==
            false)
        {
            LOGGER_ERROR(m_serviceProvider)("Application invalid running monitor");
            return false;
        }
    }

    // A screensaver start has three outcomes. A /p argument ends the start-up, /c asks whether to
    // launch the game as a normal run, and otherwise the game runs full-screen with "screensaver"
    // added to the script parameters.
    if (isSaverRunning_() == true)
    {
        LOGGER_ERROR(m_serviceProvider)("Application is saver running");
        std::string lower = m_commandLine;
        for (char& c : lower)
        {
            // tolower is undefined for negative values, which a plain char can hold for non-ASCII
            // bytes; hence the cast through unsigned char.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower.find(" /p") != std::string::npos || m_commandLine.find(" -p") != std::string::npos)
        {
            return false;
        }
        if (lower.find(" /c") != std::string::npos || m_commandLine.find(" -c") != std::string::npos)
        {
            int answer = m_windowsLayer->messageBox(
                nullptr, L"This screensaver has no options you can set\nDo you want to launch game?",
                title.c_str(), MB_YESNO);
            if (answer == IDNO)
            {
                return false;
            }
        }
        else
        {
            scriptParameters += " screensaver";
            m_application->setFullscreenMode(true);
        }
    }

    logEnvironment_();

    // `notifyCursorIconSetup` searches this map before it touches the disk, so these four names
    // give the system cursors without a cache file.
    m_cursors[L"IDC_ARROW"] = LoadCursorW(nullptr, IDC_ARROW);
    m_cursors[L"IDC_UPARROW"] = LoadCursorW(nullptr, IDC_UPARROW);
    m_cursors[L"IDC_HAND"] = LoadCursorW(nullptr, IDC_HAND);
    m_cursors[L"IDC_HELP"] = LoadCursorW(nullptr, IDC_HELP);

    if (startupStopRequested_() == true)
    {
        return false;
    }
    LOGGER_INFO(m_serviceProvider)("Initializing Game data...");
    if (m_application->initGame(settings.params, scriptParameters) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application invalid initialize game");
        return false;
    }

    // Once the window exists, the main loop takes a close request as the window's close.
    if (startupStopRequested_() == true)
    {
        return false;
    }
    LOGGER_INFO(m_serviceProvider)("Creating Render Window...");
    // Read after the screensaver branch and `initGame`, so a change of mode made by either still
    // decides how the window is created.
    bool fullscreen = m_application->getFullscreenMode();
    // DPI awareness has to be settled before the render window exists, or the window could be
    // scaled by the system. A failure is logged and start-up goes on.
    if (m_windowsLayer->setProcessDPIAware() == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application not setup Process DPI Aware");
    }
    Resolution windowResolution(0, 0);
    m_application->calcWindowResolution(windowResolution);
    m_window = createWindow_(title, windowResolution, fullscreen);

    // Gives the input service the pointer's present position, so it needn't wait for the first
    // mouse message.
    gx::vec2f cursor = getCursorPosition_();
    m_inputService->setCursorPosition(cursor);

    if (m_application->createRenderWindow(m_window) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application not create render window");
        return false;
    }

    m_vsync = m_application->getVSync();
    if (m_noFramePacing == false)
    {
        // Enabled with its period before its thread starts, so that the first frame waits one period
        // rather than the idle second of a disabled limiter.
        m_frameLimiter = new FrameLimiter();
        // The limiter is made even when vsync is on, just disabled, so `setVSync` can switch it on
        // later without creating it.
        m_frameLimiter->setEnabled(m_vsync == false);
        m_frameLimiter->setPeriod(16.666666f);
        m_frameLimiter->start();
    }

    if (GetForegroundWindow() == m_window)
    {
        ShowWindow(m_window, SW_SHOWNORMAL);
    }
    else
    {
        LOGGER_WARNING(m_serviceProvider)("Setup Foreground Window...");
        // Another window has the foreground; minimising and restoring makes the system bring this
        // one up again.
        ShowWindow(m_window, SW_MINIMIZE);
        ShowWindow(m_window, SW_RESTORE);
    }

    // Full-screen mode uses the size of the desktop, not the window resolution calculated above,
    // and gets its topmost borderless style here.
    if (fullscreen == true)
    {
        Resolution desktop;
        getDesktopResolution(desktop);
        notifyWindowModeChanged(desktop, true);
    }

    SetForegroundWindow(m_window);
    SetFocus(m_window);
    UpdateWindow(m_window);
    return true;
}

// --- main loop
// -----------------------------------------------------------------------------------------------

void WinApplication::loop()
{
    // Without the reset, the first frame would be given the whole start-up time as its delta.
    m_timer->reset();
    while (m_running == true)
    {
        float dt = m_timer->getDeltaTime();
        // Runs before the pump, so a close it posts can be handled in the same pass.
        takeCloseRequest_();

        MSG message;
        // Empties the queue before the update, so the tick sees the input that has arrived so far.
        while (m_windowsLayer->peekMessage(message, nullptr, 0, 0, PM_REMOVE) == true)
        {
            TranslateMessage(&message);
            m_windowsLayer->dispatchMessage(message);
        }

        if (m_application->beginUpdate() == true)
        {
            m_application->tick(dt);
        }
        else
        {
            // An application that doesn't want an update is polled about ten times a second
            // instead of spinning. The pass still goes on to the render test below.
            Sleep(100);
        }

        // Both values are tested on each pass: `setVSync` can change the flag while the loop runs,
        // and the limiter stays null when frame pacing is off.
        if (m_vsync == false && m_frameLimiter != nullptr)
        {
            m_frameLimiter->wait();
        }

        // Nothing is rendered without focus, and `flush` runs only when `render` reports success.
        // A `stop` during the pass takes effect at the loop's next test, so this part still runs.
        if (m_application->isFocus() == true && m_application->render() == true)
        {
            m_application->flush();
        }
    }
}
} // namespace Ostrel
