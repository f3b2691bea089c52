#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

namespace Ostrel
{
using Tolvex::const_string;

// The platform file system, registered as "FileSystem". Every location is a folder and a path inside it,
// both UTF-8; the folder carries its own trailing separator, the two are joined as they are.
class FileSystemInterface : public ServiceInterface
{
public:
    virtual bool existFile(const const_string& folder, const const_string& path) = 0;
    virtual bool deleteFile(const const_string& folder, const const_string& path) = 0;
    // Renames a file in one step, replacing a file of the new name, and answers once the rename is on the
    // disk. A folder is neither moved nor replaced.
    virtual bool moveFile(const const_string& folder, const const_string& oldPath,
                          const const_string& newPath) = 0;
    // New, unopened streams holding one reference; the caller opens them next.
    virtual FileInputStreamInterfacePtr createInputFile() = 0;
    virtual FileOutputStreamInterfacePtr createOutputFile() = 0;
    virtual MappedFileInputStreamInterfacePtr createMappedInputStream() = 0;
    virtual bool existFolder(const const_string& folder, const const_string& path) = 0;
    virtual bool createFolder(const const_string& folder, const const_string& path) = 0;
    virtual bool deleteFolder(const const_string& folder, const const_string& path) = 0;

protected:
    ~FileSystemInterface() = default;
};

OSTREL_SERVICE_KEY(FileSystemInterface, "FileSystem");
} // namespace Ostrel
