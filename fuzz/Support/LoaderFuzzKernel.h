#pragma once

// The kernel of a target that feeds the metadata loader: the unicode system and service, the archive
// service, the memory file service (see MemoryFileService.h) and the loader, started in the engine's order.

#include "Kernel/Text/UnicodeService.h"
#include "Metadata/LoaderEngine.h"
#include "Support/FuzzKernel.h"
#include "Support/MemoryFileService.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

namespace FuzzSupport
{
struct LoaderFuzzKernel : FuzzKernel
{
    LoaderFuzzKernel()
    {
        Ostrel::createWin32UnicodeSystem(&unicodeSystem);
        provider->registerService("UnicodeSystem", unicodeSystem);
        Ostrel::createUnicodeService(&unicode);
        provider->registerService("UnicodeService", unicode);
        startArchive();
        provider->registerService("FileService", &files);
        Ostrel::createLoaderEngine(&loader);
        provider->registerService("LoaderService", loader);
    }

    Ostrel::UnicodeSystemInterface* unicodeSystem = nullptr;
    Ostrel::UnicodeServiceInterface* unicode = nullptr;
    MemoryFileService files;
    Ostrel::LoaderServiceInterface* loader = nullptr;
};
} // namespace FuzzSupport
