#pragma once

// The kernel a fuzz target builds once around the reader or decoder it feeds: a service provider with the
// string service, and on request a log service and the archive service. A target's own kernel derives
// from it and starts, in its constructor, the services it needs in the order the engine starts them.

#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"

namespace FuzzSupport
{
struct FuzzKernel
{
    FuzzKernel()
    {
        Ostrel::createServiceProvider(&provider);
        Ostrel::createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
    }

    // A log service that formats every line up to the given level but has no sink.
    void startLog(int verboseLevel)
    {
        Ostrel::createLogEngine(&log);
        provider->registerService("LogService", log);
        log->setVerboseLevel(verboseLevel);
    }

    void startArchive()
    {
        Ostrel::createArchiveService(&archive);
        provider->registerService("ArchiveService", archive);
    }

    Ostrel::ServiceProviderInterface* provider = nullptr;
    Ostrel::StringizeServiceInterface* stringize = nullptr;
    Ostrel::LogServiceInterface* log = nullptr;
    Ostrel::ArchiveServiceInterface* archive = nullptr;
};
} // namespace FuzzSupport
