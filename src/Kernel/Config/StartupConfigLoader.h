#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Config/StartupSettings.h"

namespace Ostrel
{
// Reads application.ini, the game-settings file and the resource-pack file it names, once at start-up.
class StartupConfigLoader
{
public:
    explicit StartupConfigLoader(ServiceProviderInterface* provider);
    ~StartupConfigLoader();
    StartupConfigLoader(const StartupConfigLoader&) = delete;
    StartupConfigLoader& operator=(const StartupConfigLoader&) = delete;

    // The other two files are opened in the same file group. False (logged) for a file that cannot be
    // opened or read, malformed ini text, or a missing [Game] Path or [Resource] Path; whatever was read
    // before the failure stays in the settings.
    bool load(const const_string& fileGroup, const const_string& applicationPath, StartupSettings& settings);

protected:
    bool loadGame_(const const_string& fileGroup, const const_string& path, StartupSettings& settings);
    bool loadResourcePacks_(const const_string& fileGroup, const const_string& path,
                            StartupSettings& settings);

private:
    ServiceProviderInterface* m_serviceProvider;
};
} // namespace Ostrel
