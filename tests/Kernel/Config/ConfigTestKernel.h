#pragma once

// The kernel of the configuration tests: the Win32 file test kernel with the file service, and the
// temporary folder mounted as the group of empty name.

#include "Kernel/Files/FileService.h"
#include "Kernel/Config/Ini.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class ConfigTestKernel : public Win32FileTestKernel
{
public:
    ConfigTestKernel()
    {
        createFileEngine(&m_fileService);
        provider()->registerService("FileService", m_fileService);
        m_fileService->setServiceProvider(provider());
        m_fileService->initialize();
        m_mounted = m_fileService->mountFileSystem(str(""), const_string::none(), folder(m_dir.path()),
                                                   str("dir"), false);
    }

    ~ConfigTestKernel()
    {
        m_fileService->unmountFileSystem(str(""));
        provider()->unregisterService("FileService");
        destroyFileEngine(m_fileService);
    }

    bool mounted() const { return m_mounted; }
    FileServiceInterface* fileService() const { return m_fileService; }
    const TempDir& dir() const { return m_dir; }

    // Writes a file into the mounted folder.
    void write(const std::string& path, const std::string& content) const { m_dir.write(path, content); }
    std::string read(const std::string& path) const { return readFile(m_dir.path() / path); }

    InputStreamInterfacePtr open(const char* path) const
    {
        return m_fileService->openInputFile(str(""), str(path));
    }
    OutputStreamInterfacePtr create(const char* path) const
    {
        return m_fileService->openOutputFile(str(""), str(path));
    }

    // Loads a file of the mounted folder into the table.
    bool load(Ini& ini, const char* path) const
    {
        InputStreamInterfacePtr stream = open(path);
        return stream != nullptr && ini.load(stream);
    }

private:
    TempDir m_dir;
    FileServiceInterface* m_fileService = nullptr;
    bool m_mounted = false;
};
} // namespace Ostrel::Tests
