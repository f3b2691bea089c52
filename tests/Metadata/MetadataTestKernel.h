#pragma once

// The services a metadata test needs: the file kernel, the archive service, the file service with a
// temporary folder mounted as the "dir" group "pack", and the loader registered as "LoaderService".
// Files are written by tools/make_metadata.py from JSON descriptions.

#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Files/FileService.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/Metadata.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class MetadataTestKernel : public Win32FileTestKernel
{
public:
    MetadataTestKernel()
    {
        createArchiveService(&m_archive);
        provider()->registerService("ArchiveService", m_archive);
        createFileEngine(&m_files);
        provider()->registerService("FileService", m_files);
        m_files->initialize();
        createLoaderEngine(&m_loader);
        provider()->registerService("LoaderService", m_loader);
        m_files->mountFileSystem(str("pack"), const_string::none(), folder(m_dir.path()), str("dir"), false);
    }

    ~MetadataTestKernel()
    {
        provider()->unregisterService("LoaderService");
        destroyLoaderEngine(m_loader);
        provider()->unregisterService("FileService");
        destroyFileEngine(m_files);
        provider()->unregisterService("ArchiveService");
        destroyArchiveService(m_archive);
    }

    LoaderServiceInterface* loader() const { return m_loader; }
    FileServiceInterface* files() const { return m_files; }
    ArchiveServiceInterface* archive() const { return m_archive; }
    const TempDir& dir() const { return m_dir; }

    // Runs tools/make_metadata.py with the arguments (a shell fragment); true on success.
    bool tool(const std::string& arguments) const
    {
        const std::string command =
            "/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() + "' " + arguments;
        return runCommand(command) == 0;
    }

    // Writes `path` (inside the pack) from a JSON description.
    void make(const std::string& path, const std::string& json) const
    {
        m_dir.write(path + ".json", json);
        ASSERT_TRUE(
            tool("file '" + m_dir.str() + "/" + path + ".json' -o '" + m_dir.str() + "/" + path + "'"))
            << json;
    }

    // Loads `path` of the pack into `root`, with a clean log.
    bool load(const std::string& path, Varnex::Metadata& root, bool* exists = nullptr)
    {
        logger().clear();
        bool fileExists = false;
        const bool result = m_loader->load(str("pack"), str(path.c_str()), &root, fileExists);
        if (exists != nullptr)
        {
            *exists = fileExists;
        }
        return result;
    }

    // The level-0 lines of the last load, without their newlines.
    std::vector<std::string> errors()
    {
        std::vector<std::string> out;
        for (const LogLine& line : logger().lines())
        {
            if (line.level == LM_ERROR)
            {
                std::string text = line.text;
                while (!text.empty() && text.back() == '\n')
                {
                    text.pop_back();
                }
                out.push_back(text);
            }
        }
        return out;
    }

private:
    ArchiveServiceInterface* m_archive = nullptr;
    FileServiceInterface* m_files = nullptr;
    LoaderServiceInterface* m_loader = nullptr;
    TempDir m_dir;
};
} // namespace Ostrel::Tests
