/*
 * Builds the services of the application host step by step and prepares their settings, folders,
 * log file and crash handler. Most steps create an object, publish it by name in m_serviceProvider
 * and, where needed, initialize it. A failed step returns false and usually leaves the object in
 * its member, where finalize() releases it. Order matters: the log engine precedes the steps that
 * log, setupFileService() mounts the folder that setupApplicationSetting_() reads, the settings
 * give setupUserDirectory_() its names, and initializeLogFile_() writes into the resulting user
 * folder.
 */
#include "Platform/WinApplication.h"

#include "Codecs/CodecEngine.h"
#include "Codecs/ConverterEngine.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Log/FileLogger.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Services/InputServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/Notification.h"
#include "Services/ParticleServiceInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Core/ShuffleRandom.h"
#include "Services/SoundServiceInterface.h"
#include "Kernel/Config/StartupConfigLoader.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Kernel/Text/UnicodeService.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "Platform/CommandLine.h"
#include "Platform/ConsoleLogger.h"
#include "Platform/CrashDump.h"
#include "Platform/PluginService.h"
#include "Platform/WinTimer.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/ScriptEngine.h"
#include "System/ParticleSystemInterface.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/SilentSoundSystem/SilentSoundSystem.h"
#include "System/Win32FileSystem/Win32FileSystem.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Ostrel
{
namespace
{
const wchar_t* const kConfigErrorCaption = L"Config Loading Error";

// Pads with a zero, so 7 becomes "07". The width is a minimum: 123 would stay "123". Sixteen
// characters hold any 32-bit int with its sign and terminator.
std::wstring twoDigits(int value)
{
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%02d", value);
    return buffer;
}

// A company or project name names one folder inside the user's data folder: it may hold no path
// separator, no NUL and no leading dot (which also rules out the "." and ".." segments and hidden folders).
bool isFolderName(const std::wstring& name)
{
    // The explicit length 3 puts the NUL into the set of forbidden characters; without it the
    // string would end at the NUL and hold just the two slashes. The test for an empty name comes
    // first because name[0] is read next. "My Game" passes, while "", ".cfg" and "a/b" are
    // refused.
    return name.empty() == false && name[0] != L'.' &&
           name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

// The local time as 2013_05_07_14_03_09.
std::wstring makeTimeStamp(const std::tm& time)
{
    // tm_year counts from 1900 and tm_mon from 0, so May 2013 arrives as 113 and 4 and becomes
    // "2013" and "05". The parts run from year to second in fixed widths, so sorting such names as
    // text also sorts them by time.
    wchar_t year[16];
    std::swprintf(year, 16, L"%04d", time.tm_year + 1900);
    return std::wstring(year) + L"_" + twoDigits(time.tm_mon + 1) + L"_" + twoDigits(time.tm_mday) + L"_" +
           twoDigits(time.tm_hour) + L"_" + twoDigits(time.tm_min) + L"_" + twoDigits(time.tm_sec);
}
} // namespace

// The outcome of the registration is the outcome of the step. If it fails, the service stays in
// m_stringizeService and finalize() still destroys it.
bool WinApplication::initializeStringizeService_()
{
    if (createStringizeService(&m_stringizeService) == false)
    {
        return false;
    }
    return m_serviceProvider->registerService("StringizeService", m_stringizeService);
}

// Makes the log engine, adds the console logger on request and derives the filter level from the
// command line. It has to succeed before the steps that log can run, so its own early failures are
// returned without a message.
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

    // hasOption() takes the command line first and the option second; getOptionValue() below takes
    // them the other way round.
    if (hasOption(m_commandLine, " -console ") == true)
    {
        m_loggerConsole = new ConsoleLogger(m_serviceProvider);
        // When m_windowsType is 2, createConsole() is skipped, but the logger is registered all
        // the same.
        if (m_windowsType != 2)
        {
            m_loggerConsole->createConsole();
        }
        m_logService->registerLogger(m_loggerConsole);
    }

    std::string logLevel;
    getOptionValue(" -log:", m_commandLine, logLevel);
    // The default applies when -log: is absent or has a value other than 0 to 3: "-log:7" leaves
    // LM_MESSAGE in development mode and LM_ERROR otherwise. The digits run from LM_INFO at 0 to
    // LM_ERROR at 3.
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

    // This comes after the -log: level has been set, so -verbose wins when both options are given.
    // The message is logged after the level change and therefore under the new level.
    if (hasOption(m_commandLine, " -verbose ") == true)
    {
        m_logService->setVerboseLevel(LM_VERBOSE);
        LOGGER_INFO(m_serviceProvider)("Verbose logging mode enabled");
    }
    return true;
}

// Creation failure is logged here, while a failed registration is just returned to the caller.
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

// Neither failure is logged here, so the caller sees false and the line above is the last trace of
// this step.
bool WinApplication::initializeNotificationService_()
{
    LOGGER_INFO(m_serviceProvider)("Inititalizing Notification Service...");
    if (createNotificationService(&m_notificationService) == false)
    {
        return false;
    }
    return m_serviceProvider->registerService("NotificationService", m_notificationService);
}

// The system is made and registered before the service over it, and finalize() releases them in
// reverse. The || skips registration when creation has failed, so an object that was never made is
// not published.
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

// Brings up file access and mounts the application folder, which makes the settings file readable.
// It also fills m_currentPath, on which the settings, the user folder of development mode and the
// plug-in paths depend.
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

    // This call comes before the path is read because getCurrentDirectory() then reports the
    // folder set here, not the one the process was started from.
    m_windowsLayer->setModuleCurrentDirectory();
    // Later code appends to m_currentPath without a separator, as in m_currentPath + L"User", so
    // the path has to end in one.
    if (m_windowsLayer->getCurrentDirectory(m_currentPath) == false)
    {
        LOGGER_ERROR(m_serviceProvider)("WinApplication::setupFileService: failed to get current directory");
        return false;
    }

    // The mount takes UTF-8 names, while the Win32 side works with wide strings, so the path is
    // kept in both forms.
    std::string utf8Path;
    if (Helper::unicodeToUtf8(m_serviceProvider, m_currentPath.c_str(), m_currentPath.size(), utf8Path) ==
        false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication::setupFileService: failed to convert %ls to utf8", m_currentPath.c_str());
        return false;
    }

    // The application folder is mounted under the empty name, so files in it are opened with
    // const_string::none(), as setupApplicationSetting_() does for application.ini. The user
    // folder gets the name "user" instead.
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

// Shows the text in a message box and returns false in every case, so that a caller can report and
// fail in one statement. A box is used because the log file cannot be open yet: its folder depends
// on the very settings being loaded.
bool WinApplication::configError_(const wchar_t* text)
{
    m_windowsLayer->messageBox(nullptr, text, kConfigErrorCaption, MB_OK);
    return false;
}

// Loads application.ini into settings, corrects it from the command line and keeps what the host
// needs later. It then starts the timer and seeds the random generators. It needs the folder
// mounted by setupFileService().
bool WinApplication::setupApplicationSetting_(StartupSettings& settings)
{
    StartupConfigLoader loader(m_serviceProvider);
    if (loader.load(const_string::none(), Helper::stringizeString(m_serviceProvider, "application.ini"),
                    settings) == false)
    {
        return configError_(
            L"WinApplication::setupApplicationSetting_ invalid load startup config application.ini");
    }

    // These copies outlive the settings argument; setupUserDirectory_() builds the user path from
    // them.
    m_projectName = settings.projectName;
    m_companyName = settings.companyName;

    std::string platformName;
    getOptionValue(" -platform:", m_commandLine, platformName);
    // The platform comes from the command line or falls back to "WIN". A different platformName
    // from the file is replaced even when no option was given, so the value in application.ini
    // does not survive.
    if (platformName.empty() == true)
    {
        platformName = "WIN";
    }
    const_string platform = Helper::stringizeString(m_serviceProvider, platformName);
    if (settings.platformName != platform)
    {
        settings.platformName = platform;
    }

    // The application path is not a matter of configuration: a value loaded from the file is
    // overwritten with the folder found by setupFileService().
    std::string applicationPath;
    if (Helper::unicodeToUtf8(m_serviceProvider, m_currentPath.c_str(), m_currentPath.size(),
                              applicationPath) == false)
    {
        return configError_(L"Invalid convert currentPath from unicode to utf8");
    }
    settings.applicationPath = Helper::stringizeString(m_serviceProvider, applicationPath);

    // Both names become folders in the user path. An empty one is refused here with a message box;
    // unusual characters are checked later in setupUserDirectory_().
    if (m_projectName.empty() == true)
    {
        return configError_(L"Invalid get project name from game setting");
    }
    if (m_companyName.empty() == true)
    {
        return configError_(L"Invalid get company name from game setting");
    }

    // The option can only switch frame pacing off. Without -maxfps the value from the file stands.
    m_noFramePacing = settings.maxFPS;
    if (hasOption(m_commandLine, " -maxfps ") == true)
    {
        m_noFramePacing = true;
    }
    // Vertical sync would tie the frame rate to the display, so it is turned off whenever pacing
    // is.
    if (m_noFramePacing == true)
    {
        settings.vsync = false;
    }

    m_timer = new WinTimer();
    m_timer->initialize();

    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Only the low 32 bits of the counter are kept, so 0x100000005 gives the seed 5. The counter
    // changes quickly, which makes two starts unlikely to share a seed. Both generators receive
    // the same value.
    unsigned int seed = static_cast<unsigned int>(counter.QuadPart & 0xFFFFFFFF);
    std::srand(seed);
    setShuffleSeed(seed);
    return true;
}

// Chooses the user folder, stores it in m_userPath and mounts it as "user". The names must have
// been loaded by setupApplicationSetting_(), and the file service must be running.
bool WinApplication::setupUserDirectory_()
{
    // The names are checked before they are joined into a path, where a separator or ".." would
    // lead out of the user's data folder. The check also runs in development mode, although the
    // path there does not contain them.
    for (const std::wstring* name : {&m_companyName, &m_projectName})
    {
        if (isFolderName(*name) == false)
        {
            std::string text;
            Helper::unicodeToUtf8(m_serviceProvider, name->c_str(), name->size(), text);
            LOGGER_ERROR(m_serviceProvider)
            ("WinApplication::setupUserDirectory_ invalid company or project name '%s'", text.c_str());
            return false;
        }
    }

    if (m_developmentMode == true)
    {
        // Development builds keep user data next to the application. The trailing backslash
        // matters in both branches, because log and dump names are appended to m_userPath
        // directly.
        m_userPath = m_currentPath + L"User" + L"\\";
    }
    else
    {
        LPITEMIDLIST itemList = nullptr;
        // CSIDL_FLAG_CREATE asks Windows to create the folder if it does not exist. On success the
        // shell allocates the item list, and the caller has to free it with CoTaskMemFree().
        HRESULT result = SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, &itemList);
        if (result != S_OK)
        {
            std::wstring text;
            // If Windows has no text for the code, the bare number is logged.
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
        // SHGetPathFromIDListW is not told the size of the buffer and expects at least MAX_PATH
        // characters.
        wchar_t folder[MAX_PATH] = {0};
        if (SHGetPathFromIDListW(itemList, folder) == FALSE)
        {
            LOGGER_ERROR(m_serviceProvider)("SHGetPathFromIDListW invalid");
            // The item list is released on the failing path as well as after success, since no
            // later code holds the pointer.
            CoTaskMemFree(itemList);
            return false;
        }
        CoTaskMemFree(itemList);
        // With company "Foo" and project "Bar" the result is the application data folder followed
        // by \Foo\Bar\.
        m_userPath = std::wstring(folder) + L"\\" + m_companyName + L"\\" + m_projectName + L"\\";
    }

    std::string userPath;
    if (Helper::unicodeToUtf8(m_serviceProvider, m_userPath.c_str(), m_userPath.size(), userPath) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication: failed user directory %ls convert to ut8f", m_userPath.c_str());
        return false;
    }
    // The mount name "user" is what initializeLogFile_() passes when it opens its stream, so this
    // step has to run first. The last argument is true here, unlike for the application folder.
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

// Opens the log file in the user folder and installs the crash handler. A log that cannot be
// opened does not stop startup; the only failure reported is a file name that cannot be converted
// to UTF-8.
bool WinApplication::initializeLogFile_()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // One stamp serves both the log and the dump, so in development mode the two files of a run
    // can be matched by name.
    std::wstring stamp = makeTimeStamp(local);

    std::wstring name = L"Game";
    // In development mode each start gets a name of its own, such as Game_2013_05_07_14_03_09.log.
    // Otherwise the name stays Game.log and the file is used again by the next run.
    if (m_developmentMode == true)
    {
        name += L"_" + stamp;
    }

    // The first choice of name is kept just for the message below, which reports it if another
    // instance holds that file.
    std::string firstName;
    std::wstring firstWide = name + L".log";
    if (Helper::unicodeToUtf8(m_serviceProvider, firstWide.c_str(), firstWide.size(), firstName) == false)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("WinApplication: failed log directory %ls convert to ut8f", firstWide.c_str());
        return false;
    }
    // takeLogFile_() sets the flag but never clears it, so it has to start as false.
    bool busy = false;
    const std::string utf8Name = takeLogFile_(name, busy);

    OutputStreamInterfacePtr stream =
        m_fileService->openOutputFile(Helper::stringizeString(m_serviceProvider, "user"),
                                      Helper::stringizeString(m_serviceProvider, utf8Name));
    if (stream != nullptr)
    {
        m_fileLog = new FileLogger(stream);
        // The logger is registered before the next messages, so that they are written to the new
        // file as well.
        m_logService->registerLogger(m_fileLog);
        if (busy == true)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("WinApplication::initializeLogFile_ %s is in use by another instance, this log is %s",
             firstName.c_str(), utf8Name.c_str());
        }
        LOGGER_INFO(m_serviceProvider)("WinApplication: Starting log to %s", utf8Name.c_str());
    }

    // The dump name carries the stamp in either mode, so a new crash does not replace the dump of
    // an earlier run. The handler is installed even when no log stream could be opened.
    std::wstring dumpPath = m_userPath + L"Dump" + L"_" + stamp + L".dmp";
    installCrashHandler(dumpPath);
    return true;
}

// Another instance in the same user folder may be writing the log: the file is opened without emptying
// it and locked first, and only an instance that holds the lock empties it (the stream opened next). A
// file locked by another instance is left alone for the next number, "Game-2.log", "Game-3.log" and so
// on; a file that cannot be opened or locked for another reason ends the search (its stream decides).
std::string WinApplication::takeLogFile_(const std::wstring& name, bool& busy)
{
    std::string utf8Name;
    // The loop has no upper limit. It ends when a lock is obtained or when something other than
    // another instance's lock stands in the way.
    for (unsigned number = 1;; ++number)
    {
        std::wstring candidate = name;
        // The first candidate has no number: "Game" gives "Game.log", then "Game-2.log" and
        // "Game-3.log".
        if (number > 1)
        {
            candidate += L'-';
            candidate += std::to_wstring(number);
        }
        candidate += L".log";
        // The string is reused in each round, so it is cleared to keep no text of the previous
        // candidate.
        utf8Name.clear();
        Helper::unicodeToUtf8(m_serviceProvider, candidate.c_str(), candidate.size(), utf8Name);

        // OPEN_ALWAYS creates a missing file but does not truncate an existing one, so the log of
        // a running instance is not wiped by looking at it. Sharing for writing lets several
        // instances open the file, which leaves the decision to the lock.
        HANDLE file = m_windowsLayer->createFile((m_userPath + candidate).c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
        if (file == INVALID_HANDLE_VALUE)
        {
            return utf8Name;
        }
        OVERLAPPED whole{};
        // LOCKFILE_FAIL_IMMEDIATELY makes the call return at once. Without it startup would wait
        // until the other instance ends.
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                       &whole) != FALSE)
        {
            // The handle stays open on purpose, since closing it would release the lock.
            // finalize() closes it after the file logger has gone.
            m_logLock = file;
            return utf8Name;
        }
        // The error code is read before CloseHandle(), which may overwrite it.
        const DWORD error = GetLastError();
        CloseHandle(file);
        // Only a lock violation means that another instance owns the file. Trying further numbers
        // for another error could go on without end.
        if (error != ERROR_LOCK_VIOLATION)
        {
            return utf8Name;
        }
        // The flag stays set for the remaining rounds, so the caller learns that at least one name
        // was taken, whichever way the search ends.
        busy = true;
    }
}

// The thread system is fully initialized before the service over it is created. The result of the
// final initialize() is returned without a message of its own.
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

// The system is registered before the service is created over it. Neither object has an
// initialize() step here, and finalize() accordingly just unregisters and destroys them.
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

// Brings up the render system, the render service, the textures and the materials in that order.
// Each part is registered before its initialize() call, so code running inside that call can
// already look it up. The || chains stop at the first failure, so one message covers creation,
// registration and initialization alike.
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

// Tries to bring up sound through OpenAL. A false result need not end startup:
// releaseSoundAttempt_() can clear the remains and initializeSilentSoundEngine_() can take over.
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
    // The argument is false for real output; the silent variant passes true to the same sound
    // engine.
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
    // The service goes first because it works through the sound system released below.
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
        // The OpenAL destroy function is called without looking at m_silentSound, so this method
        // may run only before initializeSilentSoundEngine_() has put its own system into the
        // pointer.
        destroyOALSoundSystem(m_soundSystem);
        m_soundSystem = nullptr;
    }
}

// Builds the same pair of sound system and sound service without audible output, so that code
// using "SoundService" finds one on a machine without working audio. Both pointers must be empty
// beforehand, or the earlier objects would be lost.
bool WinApplication::initializeSilentSoundEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Silent Sound Service...");
    // The flag is set before anything is created, so that finalize() picks the silent destroy
    // function even if a later line of this step fails.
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

// Creates the script engine, publishes it and only then initializes it, so that code run during
// initialization can find "ScriptService".
bool WinApplication::initializeScriptEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Script Service...");
    // The flag is set before the engine is created, so it already has its value when the
    // interpreter starts.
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

// Creates the codec service and tells it which codec belongs to which file extension.
bool WinApplication::initializeCodecEngine_()
{
    LOGGER_INFO(m_serviceProvider)("Initializing Codec Service...");
    if (createCodecEngine(&m_codecService) == false ||
        m_serviceProvider->registerService("CodecService", m_codecService) == false)
    {
        return false;
    }
    // Each row pairs an extension with a codec name. Several extensions may share a codec, as jpg
    // and jpeg both lead to "jpegImage". A further extension needs a row of its own.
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

// The only step in this group that writes no log line at all; a failure shows just in the returned
// value.
bool WinApplication::initializeConverterEngine_()
{
    if (createConverterEngine(&m_converterService) == false)
    {
        return false;
    }
    return m_serviceProvider->registerService("ConverterService", m_converterService);
}

// A failed initialize() leaves the service registered and in its member, so finalize() will still
// call its finalize() before destroying it.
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

// Creates the application object and runs its initialize(), during which it can already be found
// as "ApplicationService".
bool WinApplication::initializeApplicationService_()
{
    // A factory that reports success but delivers no object counts as a failure too, which keeps
    // the calls below from using a null pointer.
    if (createApplication(&m_application) == false || m_application == nullptr)
    {
        // Whatever a failed factory left in the pointer is discarded, so finalize() will not try
        // to use or destroy it.
        m_application = nullptr;
        return false;
    }
    if (m_serviceProvider->registerService("ApplicationService", m_application) == false)
    {
        return false;
    }
    // If this fails, m_application stays set. The application's finalize() must therefore cope
    // with an initialize() that stopped partway.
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
    // A path that starts with a slash or backslash is returned unchanged; the length is tested
    // first because path[0] is read. With m_currentPath "C:\Game\", the setting "codecs\png.dll"
    // becomes "C:\Game\codecs\png.dll".
    if (path.empty() == false && (path[0] == L'/' || path[0] == L'\\'))
    {
        return path;
    }
    return m_currentPath + path;
}

// Tells whether the executable itself is named as a screen saver, for which Windows uses the
// extension .scr. A path that cannot be read counts as no.
bool WinApplication::isSaverRunning_()
{
    wchar_t path[MAX_PATH] = {0};
    if (m_windowsLayer->getModuleFileName(nullptr, path, MAX_PATH) == false)
    {
        return false;
    }
    size_t length = std::wcslen(path);
    // The subtraction below is unsigned, so a path shorter than four characters would wrap around
    // and point far outside the buffer.
    if (length <= 3)
    {
        return false;
    }
    // Compares the last four characters, including their case. "C:\Game.scr" has 11 characters, so
    // the comparison starts at index 7, the dot.
    return std::wcscmp(path + length - 4, L".scr") == 0;
}

// Writes the date, the Windows version, the memory figures and the build revision to the log, so
// that a log sent in from elsewhere shows what it ran on. The results of the system calls are not
// checked; the zeroed structures make a failed query show up as zeros.
void WinApplication::logEnvironment_()
{
    SYSTEMTIME time;
    GetLocalTime(&time);
    LOGGER_INFO(m_serviceProvider)
    ("Date: %02d.%02d.%d, %02d:%02d:%02d", time.wDay, time.wMonth, time.wYear, time.wHour, time.wMinute,
     time.wSecond);

    OSVERSIONINFOW version{};
    // Windows recognizes the structure by its size field, which has to be filled in before the
    // call.
    version.dwOSVersionInfoSize = sizeof(version);
    // From Windows 8.1 on, this function reports the version that the manifest of the executable
    // declares support for, so the logged number can be lower than the real one.
    GetVersionExW(&version);
    LOGGER_INFO(m_serviceProvider)
    ("OS: Windows %ld.%ld.%ld %S", static_cast<long>(version.dwMajorVersion),
     static_cast<long>(version.dwMinorVersion), static_cast<long>(version.dwBuildNumber),
     version.szCSDVersion);

    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails if the length has not been set.
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatusEx(&memory);
    // The shift by 10 turns bytes into kilobytes and has to come before the cast, because long has
    // 32 bits on Windows. Eight gigabytes, 8589934592 bytes, become 8388608, which fits; cast
    // first, the value would be cut to 0.
    LOGGER_INFO(m_serviceProvider)
    ("Memory: %ldK total, %ldK free, %ldK Page file total, %ldK Page file free",
     static_cast<long>(memory.ullTotalPhys >> 10), static_cast<long>(memory.ullAvailPhys >> 10),
     static_cast<long>(memory.ullTotalPageFile >> 10), static_cast<long>(memory.ullAvailPageFile >> 10));
    LOGGER_INFO(m_serviceProvider)("SVN Revision: %s", getBuildRevision());
}
} // namespace Ostrel
