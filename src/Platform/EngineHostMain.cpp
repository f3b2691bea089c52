/*
 * Runs the engine through a WinApplication that lives on the stack of runEngineHost and is
 * destroyed after finalize returns.
 */
#include "Platform/EngineHostMain.h"

#include "Platform/CommandLine.h"
#include "Platform/WinApplication.h"

namespace Ostrel
{
int runEngineHost(HINSTANCE instance, const std::string& commandLine)
{
    WinApplication application;
    if (application.initialize(instance, commandLine) == true)
    {
        application.loop();
    }
    // Also reached when initialize fails, so finalize has to cope with a partial start-up.
    application.finalize();
    return 0;
}

int engineHostMain(int argc, char** argv)
{
    Win32RegisterUserSymbols();
    std::string commandLine = joinCommandLine(argc, argv);
    return runEngineHost(GetModuleHandleW(nullptr), commandLine);
}
} // namespace Ostrel
