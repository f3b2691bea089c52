/*
 * Registers a chain of file services on a provider owned by the caller and mounts one folder
 * through them. `open()` does all the work and the destructor undoes it, so the provider, with its
 * stringize service for `str()`, must be there before `open()` and outlive this object. Call
 * `open()` once per object, since a second call would overwrite the pointers needed for the
 * teardown.
 */
#pragma once

// The file side of a benchmark that loads a pack: the unicode, windows-layer, file-system, archive, file
// and loader services, with a folder mounted as the "dir" group "pack". They go in the reverse order when
// the object dies, after whatever was made from the pack.

#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Metadata/LoaderEngine.h"
#include "Platform/WindowsLayer.h"
#include "System/Win32FileSystem/Win32FileSystem.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <filesystem>

namespace Ostrel::Bench
{
class PackFiles
{
public:
    PackFiles() = default;
    PackFiles(const PackFiles&) = delete;
    PackFiles& operator=(const PackFiles&) = delete;

    // False when the folder cannot be mounted.
    bool open(ServiceProviderInterface* provider, const std::filesystem::path& folder)
    {
        // Set first because `str()` reads it below, and because the destructor takes a null
        // provider to mean that nothing was opened.
        m_provider = provider;
        createWin32UnicodeSystem(&m_unicodeSystem);
        provider->registerService("UnicodeSystem", m_unicodeSystem);
        createUnicodeService(&m_unicode);
        provider->registerService("UnicodeService", m_unicode);
        m_windowsLayer = new VistaWindowsLayer();
        provider->registerService("WindowsLayerService", m_windowsLayer);
        createWin32FileSystem(&m_fileSystem);
        provider->registerService("FileSystem", m_fileSystem);
        createArchiveService(&m_archive);
        provider->registerService("ArchiveService", m_archive);
        createFileEngine(&m_files);
        provider->registerService("FileService", m_files);
        m_files->initialize();
        createLoaderEngine(&m_loader);
        provider->registerService("LoaderService", m_loader);
        // The folder gets a closing slash, so a path `data/pack` is mounted as `data/pack/`.
        m_mounted = m_files->mountFileSystem(str("pack"), const_string::none(),
                                             str((folder.string() + "/").c_str()), str("dir"), false);
        // On false the services stay registered, and the destructor still removes them.
        return m_mounted;
    }

    ~PackFiles()
    {
        // `open()` was never called, so there is nothing to unregister or destroy.
        if (m_provider == nullptr)
        {
            return;
        }
        m_provider->unregisterService("LoaderService");
        destroyLoaderEngine(m_loader);
        // The unmount needs the file service, so it comes before that service is destroyed, and it
        // is skipped when the mount failed.
        if (m_mounted)
        {
            m_files->unmountFileSystem(str("pack"));
        }
        m_provider->unregisterService("FileService");
        destroyFileEngine(m_files);
        m_provider->unregisterService("ArchiveService");
        destroyArchiveService(m_archive);
        m_provider->unregisterService("FileSystem");
        destroyWin32FileSystem(m_fileSystem);
        m_provider->unregisterService("WindowsLayerService");
        // Made with plain `new` in `open()`, so it goes with `delete` instead of a destroy
        // function.
        delete m_windowsLayer;
        m_provider->unregisterService("UnicodeService");
        destroyUnicodeService(m_unicode);
        m_provider->unregisterService("UnicodeSystem");
        destroyWin32UnicodeSystem(m_unicodeSystem);
    }

private:
    const_string str(const char* text) const { return Helper::stringizeString(m_provider, text); }

    ServiceProviderInterface* m_provider = nullptr;
    UnicodeSystemInterface* m_unicodeSystem = nullptr;
    UnicodeServiceInterface* m_unicode = nullptr;
    VistaWindowsLayer* m_windowsLayer = nullptr;
    FileSystemInterface* m_fileSystem = nullptr;
    ArchiveServiceInterface* m_archive = nullptr;
    FileServiceInterface* m_files = nullptr;
    LoaderServiceInterface* m_loader = nullptr;
    // Tells a mounted pack from services that are merely open.
    bool m_mounted = false;
};
} // namespace Ostrel::Bench
