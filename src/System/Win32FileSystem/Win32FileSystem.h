#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Files/FileSystemInterface.h"
#include "System/Win32FileSystem/Win32InputStream.h"
#include "System/Win32FileSystem/Win32MappedInputStream.h"
#include "System/Win32FileSystem/Win32OutputStream.h"

namespace Ostrel
{
// The platform file system over the Win32 file calls. Streams come from its pools; every one of them must
// be released before the file system is destroyed.
class Win32FileSystem final : public FileSystemInterface
{
public:
    Win32FileSystem() = default;
    ~Win32FileSystem() = default;

    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

    bool existFile(const const_string& folder, const const_string& path) override;
    // Deletes one file; a folder is not a file.
    bool deleteFile(const const_string& folder, const const_string& path) override;
    // MoveFileExW with replace and write-through.
    bool moveFile(const const_string& folder, const const_string& oldPath,
                  const const_string& newPath) override;
    FileInputStreamInterfacePtr createInputFile() override;
    FileOutputStreamInterfacePtr createOutputFile() override;
    MappedFileInputStreamInterfacePtr createMappedInputStream() override;
    bool existFolder(const const_string& folder, const const_string& path) override;
    bool createFolder(const const_string& folder, const const_string& path) override;
    // Deletes one folder with its whole tree; a file is not a folder.
    bool deleteFolder(const const_string& folder, const const_string& path) override;

private:
    ServiceProviderInterface* m_serviceProvider = nullptr;
    FactoryPool<Win32InputStream, 8> m_inputPool;
    FactoryPool<Win32OutputStream, 4> m_outputPool;
    FactoryPool<Win32MappedInputStream, 4> m_mappedPool;
};

bool createWin32FileSystem(FileSystemInterface** out);
void destroyWin32FileSystem(FileSystemInterface* system);
} // namespace Ostrel
