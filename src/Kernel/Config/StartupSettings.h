#pragma once

#include "Kernel/Values/AspectRatioViewports.h"
#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Config/ResourcePackDesc.h"

#include <cstdint>
#include <string>

namespace Ostrel
{
// The start-up settings: filled from application.ini and the two files it names, completed by the platform
// host, read by the application's setup and the game service.
struct StartupSettings
{
    const_string applicationPath;
    const_string platformName;
    const_string projectCodename;
    Resolution contentResolution;
    Resolution windowResolution;
    TVectorAspectRatioViewports aspectRatioViewports;
    // Colour depth of a full-screen mode; 32 unless the game settings give one.
    uint32_t bits = 32;
    bool fullscreen = true;
    bool vsync = true;
    bool windowModeCheck = false;
    bool fixedContentResolution = true;
    std::wstring personalityModule;
    TMapParams params;
    TVectorWString plugins;
    TVectorWString devPlugins;
    std::wstring projectName;
    std::wstring companyName;
    std::string defaultLocale;
    TVectorResourcePackDesc resourcePacks;
    TVectorResourcePackDesc languagePacks;
    bool maxFPS = true;
    bool alreadyRunning = false;
};
} // namespace Ostrel
