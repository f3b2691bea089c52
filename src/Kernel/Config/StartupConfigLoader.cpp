/*
 * Fills StartupSettings from a chain of three ini files: the application file names the
 * game-settings file and the resource-pack file, and all are opened in one file group. load reads
 * the first, then runs loadGame_ and after it loadResourcePacks_, and stops at the first failure.
 * Each file is read through loadIni into an Ini table local to the method using it. Single
 * settings are optional: the answers of getIniValue are ignored, and a missing key leaves the
 * default set beforehand.
 */
#include "Kernel/Config/StartupConfigLoader.h"

#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Config/Ini.h"
#include "Kernel/Config/IniUtil.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"

namespace Ostrel
{
namespace
{
// Opens a file of the group and loads it into the table; the stream is released when the text is in.
enum class LoadResult
{
    // Also the answer when there is no file service.
    NotOpened,
    NotParsed,
    Loaded
};

LoadResult loadIni(ServiceProviderInterface* provider, const const_string& group, const const_string& path,
                   Ini& ini)
{
    FileServiceInterface* fileService = getService<FileServiceInterface>(provider);
    if (fileService == nullptr)
    {
        return LoadResult::NotOpened;
    }
    InputStreamInterfacePtr stream = fileService->openInputFile(group, path);
    if (stream == nullptr)
    {
        return LoadResult::NotOpened;
    }
    // After a parse failure the table still holds the entries before the bad line; the callers
    // here give up and do not read them.
    return ini.load(stream) ? LoadResult::Loaded : LoadResult::NotParsed;
}

// Works in two steps: the lines with this key in [GAME_RESOURCES] give section names, and each
// named section describes one pack. "ResourcePack = Base" followed by "ResourcePack = Extra" reads
// [Base] and then [Extra], and appends two packs in that order.
void readPacks(ServiceProviderInterface* provider, const Ini& ini, const char* key,
               TVectorResourcePackDesc& packs)
{
    TVectorString sections;
    getIniValue(ini, "GAME_RESOURCES", key, sections);
    // New packs go behind those already there, so the total is reserved: 2 present and 3 named ask
    // for room for 5.
    packs.reserve(packs.size() + sections.size());
    for (const std::string& section : sections)
    {
        ResourcePackDesc pack;
        // Has to come before the look-ups, which replace it only when the section has a usable
        // "Type".
        pack.type = Helper::stringizeString(provider, "dir");
        // Points into an element of sections, which does not change during the loop, so it holds
        // for all the look-ups below.
        const char* name = section.c_str();
        getIniValue(ini, name, "Name", pack.name, provider);
        getIniValue(ini, name, "Type", pack.type, provider);
        getIniValue(ini, name, "Path", pack.path, provider);
        getIniValue(ini, name, "Locale", pack.locale, provider);
        getIniValue(ini, name, "Platform", pack.platform, provider);
        getIniValue(ini, name, "Description", pack.description, provider);
        // Flags are read as numbers. "Dev = 1" sets dev and "PreLoad = 0" clears preload, while a
        // word such as "true" does not parse and keeps the default.
        getIniValue(ini, name, "Dev", pack.dev);
        getIniValue(ini, name, "PreLoad", pack.preload);
        // A name without a section of its own is appended too, with type "dir" and the other
        // fields at their initial values.
        packs.push_back(pack);
    }
}
} // namespace

StartupConfigLoader::StartupConfigLoader(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

StartupConfigLoader::~StartupConfigLoader() = default;

bool StartupConfigLoader::load(const const_string& fileGroup, const const_string& applicationPath,
                               StartupSettings& settings)
{
    FileServiceInterface* fileService = getService<FileServiceInterface>(m_serviceProvider);

    // Has to live until the end of the method, because gameText and resourceText point into its
    // buffer.
    Ini ini(m_serviceProvider);
    const LoadResult result = loadIni(m_serviceProvider, fileGroup, applicationPath, ini);
    if (result == LoadResult::NotOpened)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::load Invalid open application settings %s", applicationPath.c_str());
        return false;
    }
    if (result == LoadResult::NotParsed)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::load Invalid load application settings %s", applicationPath.c_str());
        return false;
    }

    const char* gameText = ini.getValue("Game", "Path");
    if (gameText == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::load Not found Game Path %s", applicationPath.c_str());
        return false;
    }
    const const_string gamePath = Helper::stringizeString(m_serviceProvider, gameText);

    {
        // Only a test that the file opens; the stream is held while the settings are read.
        InputStreamInterfacePtr test = fileService != nullptr
                                           ? fileService->openInputFile(fileGroup, gamePath)
                                           : InputStreamInterfacePtr();
        if (test == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("StartupConfigLoader::load Invalid open game setting %s", gamePath.c_str());
            return false;
        }
        // loadGame_ opens the same path again for itself, so two streams on that file are open at
        // once while it reads.
        if (!loadGame_(fileGroup, gamePath, settings))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("StartupConfigLoader::load Invalid load game setting %s", gamePath.c_str());
            return false;
        }
    }

    // Looked up after the game settings are in, so a missing path here makes load fail with those
    // settings already filled.
    const char* resourceText = ini.getValue("Resource", "Path");
    if (resourceText == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::load Not found Resources Path %s", applicationPath.c_str());
        return false;
    }
    const const_string resourcePath = Helper::stringizeString(m_serviceProvider, resourceText);

    if (!loadResourcePacks_(fileGroup, resourcePath, settings))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::load Invalid load resourcesPack setting %s", resourcePath.c_str());
        return false;
    }
    return true;
}

bool StartupConfigLoader::loadGame_(const const_string& fileGroup, const const_string& path,
                                    StartupSettings& settings)
{
    // The table of load is still alive at this point, so two of them exist at once, each with a
    // text buffer of 16384 bytes and room for 256 entries inside the object.
    Ini ini(m_serviceProvider);
    const LoadResult result = loadIni(m_serviceProvider, fileGroup, path, ini);
    if (result == LoadResult::NotOpened)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::load Invalid open game setting '%s'", path.c_str());
        return false;
    }
    if (result == LoadResult::NotParsed)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::loadGame_ Invalid load game settings '%s'", path.c_str());
        return false;
    }

    // These flags are reset so that a missing key gives the same result whatever the caller had in
    // them. Other fields are not reset here: bits, for example, keeps the caller's value, which is
    // 32 in fresh settings.
    settings.alreadyRunning = false;
    settings.maxFPS = true;
    settings.fixedContentResolution = true;
    settings.windowModeCheck = false;
    settings.fullscreen = true;
    settings.vsync = true;

    ServiceProviderInterface* provider = m_serviceProvider;
    // From here on nothing makes loadGame_ fail; a setting that is missing or does not parse only
    // goes without its new value.
    getIniValue(ini, "Project", "Name", settings.projectName, provider);
    getIniValue(ini, "Project", "Company", settings.companyName, provider);
    getIniValue(ini, "Project", "Codename", settings.projectCodename, provider);
    getIniValue(ini, "Locale", "Default", settings.defaultLocale);
    getIniValue(ini, "Game", "ContentResolution", settings.contentResolution, provider);
    getIniValue(ini, "Game", "FixedContentResolution", settings.fixedContentResolution);
    getIniValue(ini, "Game", "PersonalityModule", settings.personalityModule, provider);
    getIniValue(ini, "Game", "AlreadyRunning", settings.alreadyRunning);
    getIniValue(ini, "Game", "WindowModeCheck", settings.windowModeCheck);
    // Takes two numbers, as in "1280 720"; anything else is logged and the earlier resolution
    // stays.
    getIniValue(ini, "Window", "Size", settings.windowResolution, provider);
    getIniValue(ini, "Window", "Bits", settings.bits);
    getIniValue(ini, "Window", "Fullscreen", settings.fullscreen);
    getIniValue(ini, "Window", "MaxFPS", settings.maxFPS);
    getIniValue(ini, "Window", "VSync", settings.vsync);
    // The list readers append and the parameter reader keeps keys it already has. Loading twice
    // into the same settings would therefore double the viewports and plugins, while each
    // parameter keeps its first value.
    getIniValue(ini, "Game", "AspectRatioViewport", settings.aspectRatioViewports, provider);
    // Stops at the first entry that does not convert; the parameters before it stay, and loading
    // goes on with the plugins.
    getIniValue(ini, "Params", settings.params, provider);
    // One "Name" line per plugin: the key may be repeated, and the order of the lines is kept.
    getIniValue(ini, "Plugins", "Name", settings.plugins, provider);
    getIniValue(ini, "DevPlugins", "Name", settings.devPlugins, provider);
    return true;
}

bool StartupConfigLoader::loadResourcePacks_(const const_string& fileGroup, const const_string& path,
                                             StartupSettings& settings)
{
    Ini ini(m_serviceProvider);
    const LoadResult result = loadIni(m_serviceProvider, fileGroup, path, ini);
    if (result == LoadResult::NotOpened)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::load Invalid open resourcesPack setting '%s'", path.c_str());
        return false;
    }
    if (result == LoadResult::NotParsed)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("StartupConfigLoader::loadResourcePacks_ Invalid load resource settings '%s'", path.c_str());
        return false;
    }

    // Both lists come from the same file and differ only in the key that names their sections. A
    // file without such lines appends nothing and still counts as loaded.
    readPacks(m_serviceProvider, ini, "ResourcePack", settings.resourcePacks);
    readPacks(m_serviceProvider, ini, "LanguagePack", settings.languagePacks);
    return true;
}
} // namespace Ostrel
