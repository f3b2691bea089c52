#include "Platform/WinApplication.h"

#include "Codecs/CodecEngine.h"
#include "Codecs/ConverterEngine.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Codecs/SoundCodecPlugin.h"
#include "Kernel/ApplicationInterface.h"
#include "Kernel/ArchiveService.h"
#include "Kernel/CodecServiceInterface.h"
#include "Kernel/ConverterInterface.h"
#include "Kernel/FileLogger.h"
#include "Kernel/FileServiceInterface.h"
#include "Kernel/InputServiceInterface.h"
#include "Kernel/Logger.h"
#include "Kernel/Notification.h"
#include "Kernel/ParticleServiceInterface.h"
#include "Kernel/RenderMaterialServiceInterface.h"
#include "Kernel/RenderServiceInterface.h"
#include "Kernel/RenderTextureServiceInterface.h"
#include "Kernel/ServiceProvider.h"
#include "Kernel/ShuffleRandom.h"
#include "Kernel/SoundServiceInterface.h"
#include "Kernel/StartupConfigLoader.h"
#include "Kernel/StartupSettings.h"
#include "Kernel/StringizeService.h"
#include "Kernel/ThreadServiceInterface.h"
#include "Kernel/UnicodeService.h"
#include "Platform/AlreadyRunningMonitor.h"
#include "Platform/CommandLine.h"
#include "Platform/ConsoleLogger.h"
#include "Platform/CrashDump.h"
#include "Platform/FrameLimiter.h"
#include "Platform/PluginService.h"
#include "Platform/WinTimer.h"
#include "Platform/WindowsLayer.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/ScriptEngine.h"
#include "System/AstralaxParticleSystem/ParticleSystemInterface.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"
#include "System/Win32FileSystem/Win32FileSystem.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <langinfo.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Ostrel
{
namespace
{
const wchar_t* const kConfigErrorCaption = L"Config Loading Error";

std::wstring twoDigits(int value)
{
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%02d", value);
    return buffer;
}

// The local time as 2013_05_07_14_03_09.
std::wstring makeTimeStamp(const std::tm& time)
{
    wchar_t year[16];
    std::swprintf(year, 16, L"%04d", time.tm_year + 1900);
    return std::wstring(year) + L"_" + twoDigits(time.tm_mon + 1) + L"_" + twoDigits(time.tm_mday) + L"_" +
           twoDigits(time.tm_hour) + L"_" + twoDigits(time.tm_min) + L"_" + twoDigits(time.tm_sec);
}

std::string toUtf8(ServiceProviderInterface* provider, const std::wstring& text)
{
    std::string out;
    Helper::unicodeToUtf8(provider, text.c_str(), text.size(), out);
    return out;
}

// A cursor name from a script names a file under the cursor cache; it must stay inside it.
bool isSafeCursorName(const std::wstring& name)
{
    if (name.empty() == true)
    {
        return false;
    }
    if (name.find(L'\0') != std::wstring::npos)
    {
        return false;
    }
    if (name[0] == L'/' || name[0] == L'\\')
    {
        return false;
    }
    if (name.size() >= 2 && name[1] == L':')
    {
        return false;
    }
    std::wstring::size_type begin = 0;
    while (begin <= name.size())
    {
        std::wstring::size_type end = name.find_first_of(L"/\\", begin);
        if (end == std::wstring::npos)
        {
            end = name.size();
        }
        std::wstring segment = name.substr(begin, end - begin);
        if (segment == L".." || segment == L".")
        {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// Only web and mail addresses are handed to the desktop's opener, never anything with control characters.
bool isOpenableUrl(const std::wstring& url)
{
    for (wchar_t c : url)
    {
        if (c < 0x20 || c == 0x7F)
        {
            return false;
        }
    }
    std::wstring lower;
    for (wchar_t c : url)
    {
        lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return lower.rfind(L"http://", 0) == 0 || lower.rfind(L"https://", 0) == 0 ||
           lower.rfind(L"mailto:", 0) == 0;
}
} // namespace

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
      m_loggerConsole(nullptr), m_lastMouseX(0), m_lastMouseY(0), m_windowsLayer(nullptr), m_vsync(false),
      m_noFramePacing(false), m_cursorMode(false), m_developmentMode(false), m_noDevPlugins(false),
      m_profilerMode(false), m_muteMode(false), m_silentSound(false), m_imageCodecPlugin(nullptr),
      m_soundCodecPlugin(nullptr)
{
}

WinApplication::~WinApplication() = default;

// --- start-up
// ------------------------------------------------------------------------------------------------

bool WinApplication::initialize(HINSTANCE instance, const std::string& commandLine)
{
    m_instance = instance;
    m_commandLine = padCommandLine(commandLine);

    // Log lines print wide text with %ls, which needs a UTF-8 character type.
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }

    m_developmentMode = hasOption(m_commandLine, " -dev ");
    m_profilerMode = hasOption(m_commandLine, " -profiler ");
    m_noDevPlugins = hasOption(m_commandLine, " -nodevplugins ");
    m_muteMode = hasOption(m_commandLine, " -mute ");

    std::string scriptParameters;
    getOptionValue(" -s:", m_commandLine, scriptParameters);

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
    if (m_serviceProvider->registerService("WindowsLayerService", m_windowsLayer) == false)
    {
        return false;
    }
    m_windowsType = m_windowsLayer->getWindowsType();

    if (initializeStringizeService_() == false || initializeLogEngine_() == false ||
        initializeArchiveService_() == false || initializeNotificationService_() == false ||
        initializeUnicodeEngine_() == false || setupFileService() == false)
    {
        return false;
    }

    StartupSettings settings;
    if (setupApplicationSetting_(settings) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::setupFileService: failed to setup application %ls", m_currentPath.c_str());
        return false;
    }

    if (setupUserDirectory_() == false || initializeLogFile_() == false ||
        initializeThreadEngine_() == false || initializeParticleEngine_() == false ||
        initializeRenderEngine_() == false)
    {
        return false;
    }

    if (m_muteMode == true || initializeSoundEngine_() == false)
    {
        releaseSoundAttempt_();
        if (initializeSilentSoundEngine_() == false)
        {
            return false;
        }
    }

    if (initializeScriptEngine_() == false || initializeCodecEngine_() == false ||
        initializeConverterEngine_() == false || initializeInputEngine_() == false ||
        initializeApplicationService_() == false || initializePluginService_() == false)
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
    if (createImageCodecPlugin(&m_imageCodecPlugin) == true && m_imageCodecPlugin != nullptr)
    {
        m_imageCodecPlugin->initialize(m_serviceProvider);
    }
    LOGGER_INFO(m_serviceProvider)("initialize Sound Codec...");
    if (createSoundCodecPlugin(&m_soundCodecPlugin) == true && m_soundCodecPlugin != nullptr)
    {
        m_soundCodecPlugin->initialize(m_serviceProvider);
    }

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
    if (language.empty() == true)
    {
        language = settings.defaultLocale;
    }
    LOGGER_WARNING(m_serviceProvider)("Locale %s", language.c_str());

    const_string locale_ = Helper::stringizeString(m_serviceProvider, language);
    if (m_application->createGame(settings.personalityModule, locale_, settings.resourcePacks,
                                  settings.languagePacks) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application create game failed");
        return false;
    }
    LOGGER_INFO(m_serviceProvider)("Application Initialize... %s", settings.platformName.c_str());

    const const_string& projectTitle = m_application->getProjectTitle();
    std::wstring title;
    if (Helper::utf8ToUnicode(m_serviceProvider, projectTitle.c_str(), projectTitle.size(), title) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Application project title %s not convert to unicode", projectTitle.c_str());
        title.clear();
    }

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

    if (isSaverRunning_() == true)
    {
        LOGGER_ERROR(m_serviceProvider)("Application is saver running");
        std::string lower = m_commandLine;
        for (char& c : lower)
        {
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

    m_cursors[L"IDC_ARROW"] = LoadCursorW(nullptr, IDC_ARROW);
    m_cursors[L"IDC_UPARROW"] = LoadCursorW(nullptr, IDC_UPARROW);
    m_cursors[L"IDC_HAND"] = LoadCursorW(nullptr, IDC_HAND);
    m_cursors[L"IDC_HELP"] = LoadCursorW(nullptr, IDC_HELP);

    LOGGER_INFO(m_serviceProvider)("Initializing Game data...");
    if (m_application->initGame(settings.params, scriptParameters) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application invalid initialize game");
        return false;
    }

    LOGGER_INFO(m_serviceProvider)("Creating Render Window...");
    bool fullscreen = m_application->getFullscreenMode();
    if (m_windowsLayer->setProcessDPIAware() == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application not setup Process DPI Aware");
    }
    Resolution windowResolution(0, 0);
    m_application->calcWindowResolution(windowResolution);
    m_window = createWindow_(title, windowResolution, fullscreen);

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
        ShowWindow(m_window, SW_MINIMIZE);
        ShowWindow(m_window, SW_RESTORE);
    }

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

bool WinApplication::initializeStringizeService_()
{
    if (createStringizeService(&m_stringizeService) == false)
    {
        return false;
    }
    return m_serviceProvider->registerService("StringizeService", m_stringizeService);
}

bool WinApplication::initializeLogEngine_()
{
    if (createLogEngine(&m_logService) == false)
    {
        return false;
    }
    if (m_serviceProvider->registerService("LogService", m_logService) == false)
    {
        return false;
    }

    if (hasOption(m_commandLine, " -console ") == true)
    {
        m_loggerConsole = new ConsoleLogger(m_serviceProvider);
        if (m_windowsType != 2)
        {
            m_loggerConsole->createConsole();
        }
        m_logService->registerLogger(m_loggerConsole);
    }

    std::string logLevel;
    getOptionValue(" -log:", m_commandLine, logLevel);
    int verbose = m_developmentMode == true ? LM_MESSAGE : LM_ERROR;
    if (logLevel == "0")
    {
        verbose = LM_INFO;
    }
    else if (logLevel == "1")
    {
        verbose = LM_MESSAGE;
    }
    else if (logLevel == "2")
    {
        verbose = LM_WARNING;
    }
    else if (logLevel == "3")
    {
        verbose = LM_ERROR;
    }
    m_logService->setVerboseLevel(verbose);
    m_logService->setVerboseFlag(m_profilerMode == true ? 1u : 0u);

    if (hasOption(m_commandLine, " -verbose ") == true)
    {
        m_logService->setVerboseLevel(LM_VERBOSE);
        LOGGER_INFO(m_serviceProvider)("Verbose logging mode enabled");
    }
    return true;
}

bool WinApplication::initializeArchiveService_()
{
    LOGGER_INFO(m_serviceProvider)("Inititalizing Archive Service...");
    if (createArchiveService(&m_archiveService) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeArchiveService_ failed to create ArchiveService");
        return false;
    }
    return m_serviceProvider->registerService("ArchiveService", m_archiveService);
}

bool WinApplication::initializeNotificationService_()
{
    LOGGER_INFO(m_serviceProvider)("Inititalizing Notification Service...");
    if (createNotificationService(&m_notificationService) == false)
    {
        return false;
    }
    return m_serviceProvider->registerService("NotificationService", m_notificationService);
}

bool WinApplication::initializeUnicodeEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Unicode Service...");
    if (createWin32UnicodeSystem(&m_unicodeSystem) == false ||
        m_serviceProvider->registerService("UnicodeSystem", m_unicodeSystem) == false)
    {
        return false;
    }
    if (createUnicodeService(&m_unicodeService) == false ||
        m_serviceProvider->registerService("UnicodeService", m_unicodeService) == false)
    {
        return false;
    }
    return true;
}

bool WinApplication::setupFileService()
{
    LOGGER_INFO(m_serviceProvider)("Inititalizing File Service...");
    if (createWin32FileSystem(&m_fileSystem) == false ||
        m_serviceProvider->registerService("FileSystem", m_fileSystem) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("WinApplication::initialize failed to create FileSystem");
        return false;
    }
    if (createFileEngine(&m_fileService) == false ||
        m_serviceProvider->registerService("FileService", m_fileService) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("WinApplication::initialize failed to create FileService");
        return false;
    }
    if (m_fileService->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)("WinApplication::setupFileService: failed to initialize fileService");
        return false;
    }

    m_windowsLayer->setModuleCurrentDirectory();
    if (m_windowsLayer->getCurrentDirectory(m_currentPath) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("WinApplication::setupFileService: failed to get current directory");
        return false;
    }

    std::string utf8Path;
    if (Helper::unicodeToUtf8(m_serviceProvider, m_currentPath.c_str(), m_currentPath.size(), utf8Path) ==
        false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::setupFileService: failed to convert %ls to utf8", m_currentPath.c_str());
        return false;
    }

    if (m_fileService->mountFileSystem(const_string::none(), const_string::none(),
                                       Helper::stringizeString(m_serviceProvider, utf8Path),
                                       Helper::stringizeString(m_serviceProvider, "dir"), false) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::setupFileService: failed to mount application directory %ls",
         m_currentPath.c_str());
        return false;
    }
    return true;
}

bool WinApplication::configError_(const wchar_t* text)
{
    m_windowsLayer->messageBox(nullptr, text, kConfigErrorCaption, MB_OK);
    return false;
}

bool WinApplication::setupApplicationSetting_(StartupSettings& settings)
{
    StartupConfigLoader loader(m_serviceProvider);
    if (loader.load(const_string::none(), Helper::stringizeString(m_serviceProvider, "application.ini"),
                    settings) == false)
    {
        return configError_(
            L"WinApplication::setupApplicationSetting_ invalid load startup config application.ini");
    }

    m_projectName = settings.projectName;
    m_companyName = settings.companyName;

    std::string platformName;
    getOptionValue(" -platform:", m_commandLine, platformName);
    if (platformName.empty() == true)
    {
        platformName = "WIN";
    }
    const_string platform = Helper::stringizeString(m_serviceProvider, platformName);
    if (settings.platformName != platform)
    {
        settings.platformName = platform;
    }

    std::string applicationPath;
    if (Helper::unicodeToUtf8(m_serviceProvider, m_currentPath.c_str(), m_currentPath.size(),
                              applicationPath) == false)
    {
        return configError_(L"Invalid convert currentPath from unicode to utf8");
    }
    settings.applicationPath = Helper::stringizeString(m_serviceProvider, applicationPath);

    if (m_projectName.empty() == true)
    {
        return configError_(L"Invalid get project name from game setting");
    }
    if (m_companyName.empty() == true)
    {
        return configError_(L"Invalid get company name from game setting");
    }

    m_noFramePacing = settings.maxFPS;
    if (hasOption(m_commandLine, " -maxfps ") == true)
    {
        m_noFramePacing = true;
    }
    if (m_noFramePacing == true)
    {
        settings.vsync = false;
    }

    m_timer = new WinTimer();
    m_timer->initialize();

    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    unsigned int seed = static_cast<unsigned int>(counter.QuadPart & 0xFFFFFFFF);
    std::srand(seed);
    setShuffleSeed(seed);
    return true;
}

bool WinApplication::setupUserDirectory_()
{
    if (m_developmentMode == true)
    {
        m_userPath = m_currentPath + L"User" + L"\\";
    }
    else
    {
        LPITEMIDLIST itemList = nullptr;
        HRESULT result = SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, &itemList);
        if (result != S_OK)
        {
            std::wstring text;
            if (m_windowsLayer->makeFormatMessage(static_cast<DWORD>(result), text) == true)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("SHGetSpecialFolderLocation invalid %ls '%d'", text.c_str(), static_cast<int>(result));
            }
            else
            {
                LOGGER_ERROR(m_serviceProvider)
                ("SHGetSpecialFolderLocation invalid %d", static_cast<int>(result));
            }
            return false;
        }
        wchar_t folder[MAX_PATH] = {0};
        if (SHGetPathFromIDListW(itemList, folder) == FALSE)
        {
            LOGGER_ERROR(m_serviceProvider)("SHGetPathFromIDListW invalid");
            CoTaskMemFree(itemList);
            return false;
        }
        CoTaskMemFree(itemList);
        m_userPath = std::wstring(folder) + L"\\" + m_companyName + L"\\" + m_projectName + L"\\";
    }

    std::string userPath;
    if (Helper::unicodeToUtf8(m_serviceProvider, m_userPath.c_str(), m_userPath.size(), userPath) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication: failed user directory %ls convert to ut8f", m_userPath.c_str());
        return false;
    }
    if (m_fileService->mountFileSystem(Helper::stringizeString(m_serviceProvider, "user"),
                                       const_string::none(),
                                       Helper::stringizeString(m_serviceProvider, userPath),
                                       Helper::stringizeString(m_serviceProvider, "dir"), true) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication: failed to mount user directory %ls", m_userPath.c_str());
        return false;
    }
    return true;
}

bool WinApplication::initializeLogFile_()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::wstring stamp = makeTimeStamp(local);

    std::wstring name = L"Game";
    if (m_developmentMode == true)
    {
        name += L"_" + stamp;
    }
    name += L".log";

    std::string utf8Name;
    if (Helper::unicodeToUtf8(m_serviceProvider, name.c_str(), name.size(), utf8Name) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication: failed log directory %ls convert to ut8f", name.c_str());
        return false;
    }

    OutputStreamInterfacePtr stream =
        m_fileService->openOutputFile(Helper::stringizeString(m_serviceProvider, "user"),
                                      Helper::stringizeString(m_serviceProvider, utf8Name));
    if (stream != nullptr)
    {
        m_fileLog = new FileLogger(stream);
        m_logService->registerLogger(m_fileLog);
        LOGGER_INFO(m_serviceProvider)("WinApplication: Starting log to %s", utf8Name.c_str());
    }

    std::wstring dumpPath = m_userPath + L"Dump" + L"_" + stamp + L".dmp";
    installCrashHandler(dumpPath);
    return true;
}

bool WinApplication::initializeThreadEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Inititalizing Thread Service...");
    if (createWin32ThreadSystem(&m_threadSystem) == false ||
        m_serviceProvider->registerService("ThreadSystem", m_threadSystem) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeThreadEngine_ failed to create ThreadSystem");
        return false;
    }
    if (m_threadSystem->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeThreadEngine_ failed to initialize ThreadSystem");
        return false;
    }
    if (createThreadEngine(&m_threadService) == false ||
        m_serviceProvider->registerService("ThreadService", m_threadService) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeThreadEngine_ failed to create ThreadService");
        return false;
    }
    return m_threadService->initialize(16);
}

bool WinApplication::initializeParticleEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Particle Service...");
    if (createAstralaxParticleSystem(&m_particleSystem) == false ||
        m_serviceProvider->registerService("ParticleSystem", m_particleSystem) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeParticleEngine_ Failed to initialize ParticleSystem");
        return false;
    }
    if (createParticleEngine(&m_particleService) == false ||
        m_serviceProvider->registerService("ParticleService", m_particleService) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeParticleEngine_ Failed to initialize ParticleService");
        return false;
    }
    return true;
}

bool WinApplication::initializeRenderEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Render Service...");
    if (createDX9RenderSystem(&m_renderSystem) == false ||
        m_serviceProvider->registerService("RenderSystem", m_renderSystem) == false ||
        m_renderSystem->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeRenderEngine_ Failed to initialize Render System");
        return false;
    }
    if (createRenderEngine(&m_renderService) == false ||
        m_serviceProvider->registerService("RenderService", m_renderService) == false ||
        m_renderService->initialize(32000, 48000) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeRenderEngine_ Failed to initialize Render Engine");
        return false;
    }
    if (createRenderTextureManager(&m_renderTextureManager) == false ||
        m_serviceProvider->registerService("RenderTextureManager", m_renderTextureManager) == false ||
        m_renderTextureManager->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeRenderEngine_ Failed to initialize Render Texture Service");
        return false;
    }
    if (createRenderMaterialManager(&m_renderMaterialManager) == false ||
        m_serviceProvider->registerService("RenderMaterialManager", m_renderMaterialManager) == false ||
        m_renderMaterialManager->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeRenderEngine_ Failed to initialize Render Material Service");
        return false;
    }
    return true;
}

bool WinApplication::initializeSoundEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Sound Service...");
    if (createOALSoundSystem(&m_soundSystem) == false ||
        m_serviceProvider->registerService("SoundSystem", m_soundSystem) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeSoundEngine_ Failed to initialize Sound System");
        return false;
    }
    if (m_soundSystem->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeSoundEngine_ Failed to initialize Sound System");
        destroyOALSoundSystem(m_soundSystem);
        m_soundSystem = nullptr;
        return false;
    }
    if (createSoundEngine(&m_soundService) == false ||
        m_serviceProvider->registerService("SoundService", m_soundService) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeSoundEngine_ Failed to create Sound Engine");
        return false;
    }
    if (m_soundService->initialize(false) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeSoundEngine_ Failed to initialize Sound Engine");
        m_serviceProvider->unregisterService("SoundService");
        return false;
    }
    return true;
}

// What a failed OpenAL attempt made is given back before the silent pair is made, so the host keeps
// exactly one sound system and one sound service.
void WinApplication::releaseSoundAttempt_()
{
    if (m_soundService != nullptr)
    {
        m_serviceProvider->unregisterService("SoundService");
        destroySoundEngine(m_soundService);
        m_soundService = nullptr;
    }
    if (m_soundSystem != nullptr)
    {
        m_serviceProvider->unregisterService("SoundSystem");
        m_soundSystem->finalize();
        destroyOALSoundSystem(m_soundSystem);
        m_soundSystem = nullptr;
    }
}

bool WinApplication::initializeSilentSoundEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Silent Sound Service...");
    m_silentSound = true;
    if (createSilentSoundSystem(&m_soundSystem) == false ||
        m_serviceProvider->registerService("SoundSystem", m_soundSystem) == false ||
        m_soundSystem->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeSoundEngine_ Failed to initialize Silent Sound System");
        return false;
    }
    if (createSoundEngine(&m_soundService) == false ||
        m_serviceProvider->registerService("SoundService", m_soundService) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Application::initializeSilentSoundEngine_ Failed to create Sound Engine");
        return false;
    }
    if (m_soundService->initialize(true) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeSilentSoundEngine_ Failed to initialize Sound Engine");
        return false;
    }
    return true;
}

bool WinApplication::initializeScriptEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Script Service...");
    Py_DevelopmentModeFlag = m_developmentMode == true ? 1 : 0;
    if (createScriptEngine(&m_scriptService) == false ||
        m_serviceProvider->registerService("ScriptService", m_scriptService) == false)
    {
        return false;
    }
    if (m_scriptService->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeScriptEngine_ Failed to initialize Script Engine");
        return false;
    }
    return true;
}

bool WinApplication::initializeCodecEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Codec Service...");
    if (createCodecEngine(&m_codecService) == false ||
        m_serviceProvider->registerService("CodecService", m_codecService) == false)
    {
        return false;
    }
    const char* const table[][2] = {{"png", "pngImage"},
                                    {"jpg", "jpegImage"},
                                    {"jpeg", "jpegImage"},
                                    {"ogg", "oggSound"},
                                    {"hit", "hitPick"}};
    for (const auto& entry : table)
    {
        m_codecService->registerCodecExt(entry[0], Helper::stringizeString(m_serviceProvider, entry[1]));
    }
    return true;
}

bool WinApplication::initializeConverterEngine_()
{
    if (createConverterEngine(&m_converterService) == false)
    {
        return false;
    }
    return m_serviceProvider->registerService("ConverterService", m_converterService);
}

bool WinApplication::initializeInputEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Input Service...");
    if (createInputEngine(&m_inputService) == false ||
        m_serviceProvider->registerService("InputService", m_inputService) == false)
    {
        return false;
    }
    if (m_inputService->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::initializeInputEngine_ Failed to initialize Input Engine");
        return false;
    }
    return true;
}

bool WinApplication::initializeApplicationService_()
{
    if (createApplication(&m_application) == false || m_application == nullptr)
    {
        m_application = nullptr;
        return false;
    }
    if (m_serviceProvider->registerService("ApplicationService", m_application) == false)
    {
        return false;
    }
    if (m_application->initialize() == false)
    {
        LOGGER_ERROR(m_serviceProvider)("Application initialize failed");
        return false;
    }
    return true;
}

bool WinApplication::initializePluginService_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Plugin Service...");
    if (createPluginService(&m_pluginService) == false)
    {
        return false;
    }
    return m_serviceProvider->registerService("PluginService", m_pluginService);
}

// Plug-in paths of the settings are relative to the application folder: a bare name must never be looked
// up in the system's library search path.
std::wstring WinApplication::resolvePluginPath_(const std::wstring& path) const
{
    if (path.empty() == false && (path[0] == L'/' || path[0] == L'\\'))
    {
        return path;
    }
    return m_currentPath + path;
}

bool WinApplication::isSaverRunning_()
{
    wchar_t path[MAX_PATH] = {0};
    if (m_windowsLayer->getModuleFileName(nullptr, path, MAX_PATH) == false)
    {
        return false;
    }
    size_t length = std::wcslen(path);
    if (length <= 3)
    {
        return false;
    }
    return std::wcscmp(path + length - 4, L".scr") == 0;
}

void WinApplication::logEnvironment_()
{
    SYSTEMTIME time;
    GetLocalTime(&time);
    LOGGER_INFO(m_serviceProvider)
    ("Date: %02d.%02d.%d, %02d:%02d:%02d", time.wDay, time.wMonth, time.wYear, time.wHour, time.wMinute,
     time.wSecond);

    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    LOGGER_INFO(m_serviceProvider)
    ("OS: Windows %ld.%ld.%ld %S", static_cast<long>(version.dwMajorVersion),
     static_cast<long>(version.dwMinorVersion), static_cast<long>(version.dwBuildNumber),
     version.szCSDVersion);

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatusEx(&memory);
    LOGGER_INFO(m_serviceProvider)
    ("Memory: %ldK total, %ldK free, %ldK Page file total, %ldK Page file free",
     static_cast<long>(memory.ullTotalPhys >> 10), static_cast<long>(memory.ullAvailPhys >> 10),
     static_cast<long>(memory.ullTotalPageFile >> 10), static_cast<long>(memory.ullAvailPageFile >> 10));
    LOGGER_INFO(m_serviceProvider)("SVN Revision: %s", getBuildRevision());
}

// --- main loop
// -----------------------------------------------------------------------------------------------

void WinApplication::loop()
{
    m_timer->reset();
    while (m_running == true)
    {
        float dt = m_timer->getDeltaTime();

        MSG message;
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
            Sleep(100);
        }

        if (m_vsync == false && m_frameLimiter != nullptr)
        {
            m_frameLimiter->wait();
        }

        if (m_application->isFocus() == true && m_application->render() == true)
        {
            m_application->flush();
        }
    }
}

// --- window
// ----------------------------------------------------------------------------------------------------

DWORD WinApplication::windowedStyle_() const
{
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (m_application != nullptr && m_application->isMaximizeBoxEnabled() == true)
    {
        style |= WS_MAXIMIZEBOX;
    }
    return style;
}

HWND WinApplication::createWindow_(const std::wstring& title, const Resolution& resolution, bool fullscreen)
{
    m_windowResolution = resolution;

    ATOM atom = m_windowsLayer->registerClass(&WinApplication::staticWndProc, 0, 0, m_instance, 100,
                                              static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                                              m_windowClassName.c_str());
    if (atom == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("Can't register window class");
        return nullptr;
    }

    DWORD extendedStyle = fullscreen == true ? WS_EX_TOPMOST : 0;
    DWORD style = fullscreen == true ? WS_POPUP : windowedStyle_();
    RECT rect = calcWindowRect_(resolution, fullscreen);

    return m_windowsLayer->createWindowEx(extendedStyle, m_windowClassName.c_str(), title.c_str(), style,
                                          rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                          nullptr, nullptr, m_instance, this);
}

RECT WinApplication::calcWindowRect_(const Resolution& resolution, bool fullscreen) const
{
    RECT rect{0, 0, static_cast<LONG>(resolution.getWidth()), static_cast<LONG>(resolution.getHeight())};
    if (fullscreen == true)
    {
        return rect;
    }
    AdjustWindowRect(&rect, windowedStyle_() | WS_VISIBLE, FALSE);

    RECT workArea{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    LONG width = rect.right - rect.left;
    LONG height = rect.bottom - rect.top;
    LONG left = (workArea.left + workArea.right - width) / 2;
    LONG top = (workArea.top + workArea.bottom - height) / 2;
    return RECT{left, top, left + width, top + height};
}

LRESULT CALLBACK WinApplication::staticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    WinApplication* application = reinterpret_cast<WinApplication*>(GetWindowLongPtrW(window, GWL_USERDATA));
    if (application == nullptr)
    {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return application->wndProc(window, message, wParam, lParam);
}

LRESULT WinApplication::wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MAXIMIZED)
        {
            setActive_(true);
        }
        else if (wParam == SIZE_MINIMIZED)
        {
            setActive_(false);
        }
        else if (wParam == SIZE_RESTORED && m_application != nullptr &&
                 m_application->getFullscreenMode() == true)
        {
            setActive_(true);
        }
        break;
    case WM_ACTIVATE:
        setActive_(LOWORD(wParam) != 0 && HIWORD(wParam) == 0);
        return 0;
    case WM_PAINT:
        if (m_application != nullptr && m_application->getFullscreenMode() == false)
        {
            m_application->paint();
        }
        break;
    case WM_CLOSE:
        if (m_application != nullptr)
        {
            m_application->onClose();
        }
        return 0;
    case WM_SETCURSOR:
        if (m_application != nullptr && m_application->isFocus() == true && LOWORD(lParam) == HTCLIENT &&
            m_cursorMode == false)
        {
            SetCursor(nullptr);
        }
        else
        {
            showCurrentCursor_();
            if (m_clipCursor == 1)
            {
                ClipCursor(&m_clipRect);
            }
        }
        return 0;
    case WM_GETMINMAXINFO:
    {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (info != nullptr)
        {
            info->ptMinTrackSize.x = 100;
            info->ptMinTrackSize.y = 100;
        }
        break;
    }
    case WM_DISPLAYCHANGE:
        LOGGER_WARNING(m_serviceProvider)("WinApplication::wndProc WM_DISPLAYCHANGE");
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    {
        LRESULT ignored = 0;
        handleInputMessage_(window, message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP, wParam, lParam,
                            ignored);
        break;
    }
    case WM_SYSCOMMAND:
    {
        // The low four bits of the command are the system's own.
        WPARAM command = wParam & 0xFFF0;
        if (command == SC_CLOSE)
        {
            stop();
        }
        else if (command == SC_KEYMENU && lParam == 13)
        {
            if (m_application != nullptr)
            {
                m_application->setFullscreenMode(!m_application->getFullscreenMode());
            }
        }
        else if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
        {
            return 1;
        }
        break;
    }
    default:
        break;
    }

    LRESULT result = 0;
    if (handleInputMessage_(window, message, wParam, lParam, result) == true)
    {
        return result;
    }
    return m_windowsLayer->defWindowProc(window, message, wParam, lParam);
}

bool WinApplication::handleInputMessage_(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result)
{
    if (m_inputService == nullptr)
    {
        return false;
    }
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_KEYUP:
    {
        gx::vec2f position = getCursorPosition_();
        UINT virtualKey = static_cast<UINT>(wParam);
        UINT scanCode = MapVirtualKeyExW(virtualKey, 0, GetKeyboardLayout(0));
        wchar_t character = scanCode != 0 ? translateVirtualKey_(virtualKey, scanCode) : 0;
        m_inputService->pushKeyEvent(position, virtualKey, character, message == WM_KEYDOWN);
        result = 0;
        return true;
    }
    case WM_MOUSEMOVE:
    case WM_MOUSEHOVER:
    {
        bool handled = false;
        handleMouseMove_(lParam, result, handled);
        return handled;
    }
    case WM_NCMOUSEMOVE:
    case WM_MOUSELEAVE:
    {
        if (m_mouseInside == true)
        {
            m_mouseInside = false;
            m_inputService->pushMouseLeaveEvent(0, getCursorPosition_());
        }
        if (GetKeyState(VK_LBUTTON) < 0)
        {
            m_leftButtonHeldOutside = true;
        }
        result = 0;
        return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        m_inputService->pushMouseButtonEvent(0, getCursorPosition_(), 0, message == WM_LBUTTONDOWN);
        result = 0;
        return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        m_inputService->pushMouseButtonEvent(0, getCursorPosition_(), 1, message == WM_RBUTTONDOWN);
        result = 0;
        return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        m_inputService->pushMouseButtonEvent(0, getCursorPosition_(), 2, message == WM_MBUTTONDOWN);
        result = 0;
        return true;
    case WM_MOUSEWHEEL:
    {
        int wheel = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        m_inputService->pushMouseMoveEvent(0, getCursorPosition_(), 0.f, 0.f, wheel);
        result = 0;
        return true;
    }
    default:
        break;
    }
    (void)window;
    return false;
}

void WinApplication::handleMouseMove_(LPARAM lParam, LRESULT& result, bool& handled)
{
    gx::vec2f position = getCursorPosition_();
    if (m_mouseInside == false)
    {
        m_mouseInside = true;
        m_inputService->pushMouseEnterEvent(0, position);

        TRACKMOUSEEVENT track;
        track.cbSize = sizeof(TRACKMOUSEEVENT);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_window;
        track.dwHoverTime = HOVER_DEFAULT;
        if (TrackMouseEvent(&track) == FALSE)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("_TrackMouseEvent sizeof(TRACKMOUSEEVENT), TME_LEAVE, %d, HOVER_DEFAULT",
             static_cast<int>(reinterpret_cast<intptr_t>(m_window)));
        }
    }

    if (m_leftButtonHeldOutside == true)
    {
        m_leftButtonHeldOutside = false;
        if (GetKeyState(VK_LBUTTON) >= 0)
        {
            m_inputService->pushMouseButtonEvent(0, position, 0, false);
        }
    }

    int x = static_cast<short>(LOWORD(lParam));
    int y = static_cast<short>(HIWORD(lParam));
    int dx = x - m_lastMouseX;
    int dy = y - m_lastMouseY;
    if (dx == 0 && dy == 0)
    {
        handled = false;
        return;
    }

    gx::vec2f scale(1.f, 1.f);
    if (m_application != nullptr)
    {
        scale = Resolution::calcScale(m_application->getContentResolution(), m_windowResolution);
    }
    m_inputService->pushMouseMoveEvent(0, position, static_cast<float>(dx) * scale.x,
                                       static_cast<float>(dy) * scale.y, 0);
    m_lastMouseX = x;
    m_lastMouseY = y;
    result = 0;
    handled = true;
}

wchar_t WinApplication::translateVirtualKey_(UINT virtualKey, UINT scanCode) const
{
    BYTE state[256];
    if (GetKeyboardState(state) == FALSE)
    {
        return 0;
    }
    wchar_t buffer[3] = {0, 0, 0};
    int count = ToUnicodeEx(virtualKey, scanCode, state, buffer, 3, 0, GetKeyboardLayout(0));
    if (count <= 0)
    {
        return 0;
    }
    return buffer[0];
}

void WinApplication::showCurrentCursor_()
{
    if (m_cursor == nullptr)
    {
        m_cursor = LoadCursorW(nullptr, IDC_ARROW);
    }
    SetCursor(m_cursor);
}

void WinApplication::setActive_(bool active)
{
    if (m_active == active)
    {
        return;
    }
    m_active = active;

    if (m_clipCursor == 1)
    {
        ClipCursor(active == true ? &m_clipRect : nullptr);
    }

    if (active == true)
    {
        showCurrentCursor_();
    }
    else
    {
        SetCursor(nullptr);
    }

    if (m_frameLimiter != nullptr)
    {
        m_frameLimiter->setPeriod(active == true ? 16.666666f : 100.f);
    }

    gx::vec2f position = getCursorPosition_();
    if (m_inputService != nullptr)
    {
        m_inputService->pushMousePositionEvent(0, position);
    }
    if (m_application != nullptr)
    {
        m_application->onFocus(active, position);
        m_application->turnSound(active);
    }
}

gx::vec2f WinApplication::getCursorPosition_() const
{
    POINT point{0, 0};
    GetCursorPos(&point);
    if (m_window != nullptr)
    {
        ScreenToClient(m_window, &point);
    }
    return gx::vec2f(static_cast<float>(point.x), static_cast<float>(point.y));
}

void WinApplication::notifyCursorIconSetup(const const_string& name, const void* data, size_t size)
{
    std::wstring wideName;
    if (Helper::utf8ToUnicode(m_serviceProvider, name.c_str(), name.size(), wideName) == false)
    {
        return;
    }

    auto found = m_cursors.find(wideName);
    if (found != m_cursors.end())
    {
        m_cursor = found->second;
        SetCursor(m_cursor);
        return;
    }

    if (isSafeCursorName(wideName) == false || name.size() != std::strlen(name.c_str()))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::notifyCursorIconSetup refused cursor name '%s'", name.c_str());
        return;
    }

    std::wstring folder = m_userPath + L"IconCache";
    m_windowsLayer->createDirectory(folder.c_str());

    std::wstring file = folder + L"\\" + wideName;
    std::wstring::size_type slash = file.find_last_of(L'/');
    std::wstring::size_type backslash = file.find_last_of(L'\\');
    std::wstring::size_type separator = slash == std::wstring::npos       ? backslash
                                        : backslash == std::wstring::npos ? slash
                                                                          : std::max(slash, backslash);
    if (separator != std::wstring::npos)
    {
        std::wstring parent = file.substr(0, separator);
        m_windowsLayer->createDirectory(parent.c_str());
    }

    std::string utf8File = toUtf8(m_serviceProvider, file);
    for (char& c : utf8File)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    FILE* stream = std::fopen(utf8File.c_str(), "wb");
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::notifyCursorIconSetup can't create cursor cach file %ls", file.c_str());
        return;
    }
    if (size > 0 && data != nullptr)
    {
        std::fwrite(data, size, 1, stream);
    }
    std::fclose(stream);

    HCURSOR cursor = LoadCursorFromFileW(file.c_str());
    if (cursor == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::notifyCursorIconSetup errCode %d", static_cast<int>(GetLastError()));
        return;
    }
    m_cursors.emplace(wideName, cursor);
    m_cursor = cursor;
    SetCursor(m_cursor);
}

// --- platform operations -----------------------------------------------------------------------------------

void WinApplication::setServiceProvider(ServiceProviderInterface*)
{
    // The host owns the registry it made.
}

ServiceProviderInterface* WinApplication::getServiceProvider() const
{
    return m_serviceProvider;
}

void WinApplication::stop()
{
    m_running = false;
    if (m_window != nullptr)
    {
        CloseWindow(m_window);
    }
}

void WinApplication::getDesktopResolution(Resolution& out) const
{
    out = Resolution(static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
                     static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
}

const std::string& WinApplication::getCurrentPath() const
{
    if (Helper::unicodeToUtf8(m_serviceProvider, m_currentPath.c_str(), m_currentPath.size(),
                              m_currentPathUtf8) == false)
    {
        m_currentPathUtf8.clear();
    }
    return m_currentPathUtf8;
}

void WinApplication::minimizeWindow()
{
    if (m_window != nullptr)
    {
        ShowWindow(m_window, SW_MINIMIZE);
    }
}

void WinApplication::setCursorPosition(const gx::vec2f& position)
{
    POINT point{static_cast<LONG>(position.x), static_cast<LONG>(position.y)};
    if (m_window != nullptr)
    {
        ClientToScreen(m_window, &point);
    }
    SetCursorPos(point.x, point.y);
}

TimerInterface* WinApplication::getTimer() const
{
    return m_timer;
}

void WinApplication::showKeyboard() {}

void WinApplication::hideKeyboard() {}

void WinApplication::notifyWindowModeChanged(const Resolution& resolution, bool fullscreen)
{
    LOGGER_WARNING(m_serviceProvider)
    ("WinApplication::notifyWindowModeChanged %d:%d %d", static_cast<int>(resolution.getWidth()),
     static_cast<int>(resolution.getHeight()), fullscreen == true ? 1 : 0);
    m_windowResolution = resolution;
    RECT rect = calcWindowRect_(resolution, fullscreen);
    if (m_window == nullptr)
    {
        return;
    }

    LONG extendedStyle = m_windowsLayer->getWindowLong(m_window, GWL_EXSTYLE);
    if (fullscreen == true)
    {
        m_windowsLayer->setWindowLong(m_window, GWL_EXSTYLE, extendedStyle | WS_EX_TOPMOST);
        m_windowsLayer->setWindowLong(m_window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
        SetWindowPos(m_window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE);
    }
    else
    {
        m_windowsLayer->setWindowLong(m_window, GWL_EXSTYLE,
                                      extendedStyle & ~static_cast<LONG>(WS_EX_TOPMOST));
        m_windowsLayer->setWindowLong(m_window, GWL_STYLE, static_cast<LONG>(windowedStyle_() | WS_VISIBLE));
        SetWindowPos(m_window, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}

void WinApplication::setVSync(bool vsync)
{
    m_vsync = vsync;
    if (m_frameLimiter != nullptr)
    {
        m_frameLimiter->setEnabled(vsync == false);
    }
}

void WinApplication::setCursorMode(bool mode)
{
    m_cursorMode = mode;
    HCURSOR arrow = m_cursor;
    if (arrow == nullptr || mode == true)
    {
        arrow = LoadCursorW(nullptr, IDC_ARROW);
    }
    m_cursor = mode == true ? arrow : nullptr;
    SetCursor(m_cursor);
}

void WinApplication::setCursorClip(const Viewport& viewport)
{
    POINT begin{static_cast<LONG>(viewport.begin.x), static_cast<LONG>(viewport.begin.y)};
    POINT end{static_cast<LONG>(viewport.end.x), static_cast<LONG>(viewport.end.y)};
    if (m_window != nullptr)
    {
        ClientToScreen(m_window, &begin);
        ClientToScreen(m_window, &end);
    }
    m_clipRect = RECT{begin.x, begin.y, end.x, end.y};
    m_clipCursor = ClipCursor(&m_clipRect) == TRUE ? 1 : 0;
}

void WinApplication::removeCursorClip()
{
    m_clipCursor = 0;
    ClipCursor(nullptr);
}

void WinApplication::onEvent(const const_string&, const std::string&) {}

size_t WinApplication::getShortPathName(const std::string& path, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
    {
        return 0;
    }
    std::wstring widePath;
    if (Helper::utf8ToUnicode(m_serviceProvider, path.c_str(), path.size(), widePath) == false)
    {
        return 0;
    }
    wchar_t shortPath[MAX_PATH] = {0};
    DWORD length = GetShortPathNameW(widePath.c_str(), shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
    {
        return 0;
    }
    std::string utf8;
    if (Helper::unicodeToUtf8(m_serviceProvider, shortPath, length, utf8) == false)
    {
        return 0;
    }
    size_t count = std::min(utf8.size(), size - 1);
    std::memcpy(buffer, utf8.data(), count);
    buffer[count] = '\0';
    return count;
}

void WinApplication::getMaxClientResolution(Resolution& out) const
{
    RECT workArea{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame = workArea;
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    LONG width =
        (workArea.right - workArea.left) - ((workArea.left - frame.left) + (frame.right - workArea.right));
    LONG height =
        (workArea.bottom - workArea.top) - ((workArea.top - frame.top) + (frame.bottom - workArea.bottom));
    out = Resolution(static_cast<uint32_t>(std::max<LONG>(width, 0)),
                     static_cast<uint32_t>(std::max<LONG>(height, 0)));
}

bool WinApplication::isDevelopmentMode() const
{
    return m_developmentMode;
}

bool WinApplication::openUrlInDefaultBrowser(const std::wstring& url)
{
    if (isOpenableUrl(url) == false)
    {
        LOGGER_WARNING(m_serviceProvider)("WinApplication::openUrlInDefaultBrowser %ls %d", url.c_str(), 0);
        return false;
    }
    std::string utf8Url = toUtf8(m_serviceProvider, url);
    char program[] = "xdg-open";
    std::vector<char> argument(utf8Url.begin(), utf8Url.end());
    argument.push_back('\0');
    char* argv[] = {program, argument.data(), nullptr};
    // Openers of earlier calls that have ended are reaped, so none is left behind as a zombie.
    for (auto it = m_openers.begin(); it != m_openers.end();)
    {
        int status = 0;
        it = waitpid(*it, &status, WNOHANG) == 0 ? it + 1 : m_openers.erase(it);
    }
    pid_t pid = 0;
    int result = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    bool started = result == 0;
    if (started == true)
    {
        m_openers.push_back(pid);
    }
    LOGGER_WARNING(m_serviceProvider)
    ("WinApplication::openUrlInDefaultBrowser %ls %d", url.c_str(), started == true ? 1 : 0);
    return started;
}

bool WinApplication::cmd(const std::wstring& command)
{
    std::string utf8Command = toUtf8(m_serviceProvider, command);
    int result = std::system(utf8Command.c_str());
    if (result == 0)
    {
        return true;
    }
    int status = result;
    if (result != -1 && WIFEXITED(result))
    {
        status = WEXITSTATUS(result);
    }
    LOGGER_ERROR(m_serviceProvider)("WinApplication::cmd: command:\n%ls\nerror: %d", command.c_str(), status);
    return false;
}

// --- shutdown
// ------------------------------------------------------------------------------------------------

void WinApplication::finalize()
{
    // 1, 2: the window and the frame limiter.
    if (m_window != nullptr)
    {
        m_windowsLayer->destroyWindow(m_window);
        m_window = nullptr;
        if (m_instance != nullptr)
        {
            m_windowsLayer->unregisterClass(m_windowClassName.c_str(), m_instance);
        }
    }
    if (m_frameLimiter != nullptr)
    {
        m_frameLimiter->stop();
        delete m_frameLimiter;
        m_frameLimiter = nullptr;
    }

    // The application's last events and its own services.
    if (m_application != nullptr)
    {
        m_application->finalize();
    }

    // Streaming stops before the codec plug-ins free the factories of its decoders.
    if (m_soundService != nullptr)
    {
        m_soundService->finalize();
        m_serviceProvider->unregisterService("SoundService");
        destroySoundEngine(m_soundService);
        m_soundService = nullptr;
    }
    if (m_soundSystem != nullptr)
    {
        m_soundSystem->finalize();
        m_serviceProvider->unregisterService("SoundSystem");
        if (m_silentSound == true)
        {
            destroySilentSoundSystem(m_soundSystem);
        }
        else
        {
            destroyOALSoundSystem(m_soundSystem);
        }
        m_soundSystem = nullptr;
    }

    if (m_imageCodecPlugin != nullptr)
    {
        m_imageCodecPlugin->finalize();
        m_imageCodecPlugin = nullptr;
    }
    if (m_soundCodecPlugin != nullptr)
    {
        m_soundCodecPlugin->finalize();
        m_soundCodecPlugin = nullptr;
    }

    if (m_pluginService != nullptr)
    {
        m_serviceProvider->unregisterService("PluginService");
        destroyPluginService(m_pluginService);
        m_pluginService = nullptr;
    }

    if (m_inputService != nullptr)
    {
        m_inputService->finalize();
        m_serviceProvider->unregisterService("InputService");
        destroyInputEngine(m_inputService);
        m_inputService = nullptr;
    }

    // The application and the interpreter go before the unicode, file and codec services they use.
    if (m_application != nullptr)
    {
        m_serviceProvider->unregisterService("ApplicationService");
        destroyApplication(m_application);
        m_application = nullptr;
    }
    if (m_scriptService != nullptr)
    {
        m_scriptService->finalize();
        m_serviceProvider->unregisterService("ScriptService");
        destroyScriptEngine(m_scriptService);
        m_scriptService = nullptr;
    }

    if (m_unicodeService != nullptr)
    {
        m_serviceProvider->unregisterService("UnicodeService");
        destroyUnicodeService(m_unicodeService);
        m_unicodeService = nullptr;
    }
    if (m_unicodeSystem != nullptr)
    {
        m_serviceProvider->unregisterService("UnicodeSystem");
        destroyWin32UnicodeSystem(m_unicodeSystem);
        m_unicodeSystem = nullptr;
    }
    if (m_fileService != nullptr)
    {
        m_serviceProvider->unregisterService("FileService");
        destroyFileEngine(m_fileService);
        m_fileService = nullptr;
    }
    if (m_codecService != nullptr)
    {
        m_serviceProvider->unregisterService("CodecService");
        destroyCodecEngine(m_codecService);
        m_codecService = nullptr;
    }
    if (m_particleService != nullptr)
    {
        m_serviceProvider->unregisterService("ParticleService");
        destroyParticleEngine(m_particleService);
        m_particleService = nullptr;
    }
    if (m_particleSystem != nullptr)
    {
        m_serviceProvider->unregisterService("ParticleSystem");
        destroyAstralaxParticleSystem(m_particleSystem);
        m_particleSystem = nullptr;
    }

    if (m_converterService != nullptr)
    {
        m_serviceProvider->unregisterService("ConverterService");
        destroyConverterEngine(m_converterService);
        m_converterService = nullptr;
    }

    if (m_renderService != nullptr)
    {
        m_renderService->finalize();
    }
    if (m_renderMaterialManager != nullptr)
    {
        m_renderMaterialManager->finalize();
    }
    if (m_renderTextureManager != nullptr)
    {
        m_renderTextureManager->finalize();
    }
    if (m_renderSystem != nullptr)
    {
        m_renderSystem->finalize();
    }
    if (m_renderService != nullptr)
    {
        m_serviceProvider->unregisterService("RenderService");
        destroyRenderEngine(m_renderService);
        m_renderService = nullptr;
    }
    if (m_renderMaterialManager != nullptr)
    {
        m_serviceProvider->unregisterService("RenderMaterialManager");
        destroyRenderMaterialManager(m_renderMaterialManager);
        m_renderMaterialManager = nullptr;
    }
    if (m_renderTextureManager != nullptr)
    {
        m_serviceProvider->unregisterService("RenderTextureManager");
        destroyRenderTextureManager(m_renderTextureManager);
        m_renderTextureManager = nullptr;
    }
    if (m_renderSystem != nullptr)
    {
        m_serviceProvider->unregisterService("RenderSystem");
        destroyDX9RenderSystem(m_renderSystem);
        m_renderSystem = nullptr;
    }

    if (m_threadService != nullptr)
    {
        m_threadService->finalize();
        m_serviceProvider->unregisterService("ThreadService");
        destroyThreadEngine(m_threadService);
        m_threadService = nullptr;
    }
    if (m_threadSystem != nullptr)
    {
        m_threadSystem->finalize();
        m_serviceProvider->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(m_threadSystem);
        m_threadSystem = nullptr;
    }

    if (m_notificationService != nullptr)
    {
        m_serviceProvider->unregisterService("NotificationService");
        destroyNotificationService(m_notificationService);
        m_notificationService = nullptr;
    }

    if (m_fileLog != nullptr)
    {
        m_logService->unregisterLogger(m_fileLog);
        delete m_fileLog;
        m_fileLog = nullptr;
    }
    if (m_loggerConsole != nullptr)
    {
        m_logService->unregisterLogger(m_loggerConsole);
        delete m_loggerConsole;
        m_loggerConsole = nullptr;
    }
    if (m_logService != nullptr)
    {
        m_serviceProvider->unregisterService("LogService");
        destroyLogEngine(m_logService);
        m_logService = nullptr;
    }
    if (m_fileSystem != nullptr)
    {
        m_serviceProvider->unregisterService("FileSystem");
        destroyWin32FileSystem(m_fileSystem);
        m_fileSystem = nullptr;
    }
    if (m_stringizeService != nullptr)
    {
        m_serviceProvider->unregisterService("StringizeService");
        destroyStringizeService(m_stringizeService);
        m_stringizeService = nullptr;
    }
    if (m_archiveService != nullptr)
    {
        m_serviceProvider->unregisterService("ArchiveService");
        destroyArchiveService(m_archiveService);
        m_archiveService = nullptr;
    }
    if (m_alreadyRunningMonitor != nullptr)
    {
        m_alreadyRunningMonitor->stop();
        delete m_alreadyRunningMonitor;
        m_alreadyRunningMonitor = nullptr;
    }
    delete m_timer;
    m_timer = nullptr;
    if (m_windowsLayer != nullptr)
    {
        if (m_serviceProvider != nullptr)
        {
            m_serviceProvider->unregisterService("WindowsLayerService");
        }
        delete static_cast<VistaWindowsLayer*>(m_windowsLayer);
        m_windowsLayer = nullptr;
    }
    if (m_serviceProvider != nullptr)
    {
        destroyServiceProvider(m_serviceProvider);
        m_serviceProvider = nullptr;
    }
}
} // namespace Ostrel
