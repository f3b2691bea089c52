/*
 * Brings up a small set of engine services for the lifetime of one object and takes them down
 * again. Each service is registered with the provider under a string name right after it is
 * created, so one built later can find those before it. The destructor walks the same list
 * backwards. Between the two, a benchmark works through the public pointers and turns its paths
 * into engine strings with str(), which goes through the same provider and so needs a living
 * kernel.
 */
#pragma once

// The services a file benchmark needs: the registry, the string and log services (nothing logged), the
// unicode system and service, the windows layer, the Win32 file system and the file service; and the
// benchmarks' temporary folder.

#include "Kernel/Files/FileService.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Platform/WindowsLayer.h"
#include "Support/BenchTempDir.h"
#include "System/Win32FileSystem/Win32FileSystem.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <string>

namespace Ostrel::Bench
{
struct FileBenchKernel
{
    FileBenchKernel()
    {
        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        createLogEngine(&log);
        provider->registerService("LogService", log);
        log->setVerboseLevel(LM_ERROR);
        createWin32UnicodeSystem(&unicodeSystem);
        provider->registerService("UnicodeSystem", unicodeSystem);
        createUnicodeService(&unicodeService);
        provider->registerService("UnicodeService", unicodeService);
        windowsLayer = new VistaWindowsLayer();
        provider->registerService("WindowsLayerService", windowsLayer);
        createWin32FileSystem(&fileSystem);
        provider->registerService("FileSystem", fileSystem);
        createFileEngine(&fileService);
        provider->registerService("FileService", fileService);
        // Called last, when the other services are already registered, so whatever it looks up in
        // the provider is there.
        fileService->initialize();
    }

    // A service is unregistered before it is destroyed, so the provider never holds a pointer to a
    // dead object. The provider itself goes last because every unregister call needs it.
    ~FileBenchKernel()
    {
        provider->unregisterService("FileService");
        destroyFileEngine(fileService);
        provider->unregisterService("FileSystem");
        destroyWin32FileSystem(fileSystem);
        provider->unregisterService("WindowsLayerService");
        delete windowsLayer;
        provider->unregisterService("UnicodeService");
        destroyUnicodeService(unicodeService);
        provider->unregisterService("UnicodeSystem");
        destroyWin32UnicodeSystem(unicodeSystem);
        provider->unregisterService("LogService");
        destroyLogEngine(log);
        provider->unregisterService("StringizeService");
        destroyStringizeService(stringize);
        destroyServiceProvider(provider);
    }

    const_string str(const std::string& text) const { return Helper::stringizeString(provider, text); }

    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    LogServiceInterface* log = nullptr;
    UnicodeSystemInterface* unicodeSystem = nullptr;
    UnicodeServiceInterface* unicodeService = nullptr;
    // Held by its concrete type: it is made with plain new, so the destructor deletes it instead
    // of calling a destroy function.
    VistaWindowsLayer* windowsLayer = nullptr;
    FileSystemInterface* fileSystem = nullptr;
    FileServiceInterface* fileService = nullptr;
};

} // namespace Ostrel::Bench
