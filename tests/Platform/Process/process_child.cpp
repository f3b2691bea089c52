// A small process the console, crash-dump and single-instance tests start:
//   process_child console                 logs one line per level through a console sink
//   process_child crash <user folder>     installs the crash handler and writes through a null pointer
//   process_child instance <title> <policy>  runs the single-instance monitor, prints its answer and waits
//                                           for a line on standard input before it gives the name up

#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Platform/AlreadyRunningMonitor.h"
#include "Platform/ConsoleLogger.h"
#include "Platform/CrashDump.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace Ostrel;

// Exported, so that the crash report's back-trace names it.
__attribute__((noinline, no_sanitize("undefined"))) void crashWithNullWrite()
{
    volatile uintptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 42;
}

namespace
{
std::wstring widen(const char* text)
{
    std::wstring wide;
    for (const char* p = text; *p != '\0'; ++p)
    {
        wide.push_back(static_cast<unsigned char>(*p));
    }
    return wide;
}

int runConsole()
{
    ServiceProviderInterface* provider = nullptr;
    createServiceProvider(&provider);
    LogServiceInterface* log = nullptr;
    createLogEngine(&log);
    provider->registerService("LogService", log);
    log->setVerboseLevel(4);

    ConsoleLogger* console = new ConsoleLogger(provider);
    console->createConsole();
    log->registerLogger(console);

    LOGGER_ERROR(provider)("error line");
    LOGGER_WARNING(provider)("warning line");
    LOGGER_MESSAGE(provider)("message line");
    LOGGER_INFO(provider)("info line");
    LOGGER_VERBOSE(provider)("verbose line");
    std::printf("allocated %d\n", console->isConsoleCreated() ? 1 : 0);
    std::fflush(stdout);

    log->unregisterLogger(console);
    delete console;
    provider->unregisterService("LogService");
    destroyLogEngine(log);
    destroyServiceProvider(provider);
    return 0;
}

int runCrash(const char* userFolder)
{
    // The dump file name of the platform host: "Dump", "_", the start-time stamp and ".dmp".
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char stamp[80];
    std::snprintf(stamp, sizeof(stamp), "%04d_%02d_%02d_%02d_%02d_%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::wstring dumpPath = widen(userFolder) + L"Dump_" + widen(stamp) + L".dmp";
    installCrashHandler(dumpPath);
    std::printf("Dump_%s.dmp\n", stamp);
    std::fflush(stdout);
    crashWithNullWrite();
    return 0;
}

int runInstance(const char* title, int policy)
{
    AlreadyRunningMonitor monitor(nullptr);
    const bool result = monitor.run(policy, L"OstrelWnd", widen(title));
    std::printf("result %d\n", result ? 1 : 0);
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof(line), stdin);
    monitor.stop();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "console") == 0)
    {
        return runConsole();
    }
    if (argc >= 3 && std::strcmp(argv[1], "crash") == 0)
    {
        return runCrash(argv[2]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "instance") == 0)
    {
        return runInstance(argv[2], std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: process_child console | crash <folder> | instance <title> <policy>\n");
    return 2;
}
