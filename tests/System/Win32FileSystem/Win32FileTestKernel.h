#pragma once

// The services a file test needs on top of the test kernel: the unicode system and service, the windows
// layer and the Win32 file system, registered under their keys and torn down in the reverse order.

#include "Kernel/Files/FileSystemInterface.h"
#include "Kernel/Text/UnicodeService.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "Platform/WindowsLayer.h"
#include "Support/TestKernel.h"
#include "System/Win32FileSystem/Win32FileSystem.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Ostrel::Tests
{
class Win32FileTestKernel : public TestKernel
{
public:
    Win32FileTestKernel()
    {
        createWin32UnicodeSystem(&m_unicodeSystem);
        provider()->registerService("UnicodeSystem", m_unicodeSystem);
        createUnicodeService(&m_unicodeService);
        provider()->registerService("UnicodeService", m_unicodeService);
        m_windowsLayer = new VistaWindowsLayer();
        provider()->registerService("WindowsLayerService", m_windowsLayer);
        createWin32FileSystem(&m_fileSystem);
        provider()->registerService("FileSystem", m_fileSystem);
    }

    ~Win32FileTestKernel()
    {
        provider()->unregisterService("FileSystem");
        destroyWin32FileSystem(m_fileSystem);
        provider()->unregisterService("WindowsLayerService");
        delete m_windowsLayer;
        provider()->unregisterService("UnicodeService");
        destroyUnicodeService(m_unicodeService);
        provider()->unregisterService("UnicodeSystem");
        destroyWin32UnicodeSystem(m_unicodeSystem);
    }

    FileSystemInterface* fileSystem() const { return m_fileSystem; }

    // A folder as the file system takes it: with its trailing separator.
    const_string folder(const std::filesystem::path& path) const
    {
        return str((path.string() + "/").c_str());
    }

private:
    UnicodeSystemInterface* m_unicodeSystem = nullptr;
    UnicodeServiceInterface* m_unicodeService = nullptr;
    VistaWindowsLayer* m_windowsLayer = nullptr;
    FileSystemInterface* m_fileSystem = nullptr;
};

// Deterministic bytes that differ at every position of a 64 KiB period and between files.
inline std::string patternBytes(size_t size, uint32_t seed = 1)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t index = 0; index != size; ++index)
    {
        state = state * 1664525u + 1013904223u;
        bytes[index] = static_cast<char>(state >> 24);
    }
    return bytes;
}
} // namespace Ostrel::Tests
