#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

namespace Ostrel
{
using Tolvex::const_string;

// One mounted source of files: a folder ("dir") or a zip pak ("zip"). Every group is made by the factory
// of its type and goes back to it through Factorable::destroy.
class FileGroupInterface : public Factorable
{
public:
    // Binds the group to its source; false when the source cannot be used.
    virtual bool initialize(ServiceProviderInterface* provider, const const_string& folder,
                            const const_string& path, const const_string& type, bool create) = 0;
    // Releases the source before the group is destroyed.
    virtual void finalize() = 0;

    virtual const const_string& getPath() const = 0;
    virtual const const_string& getType() const = 0;

    virtual bool existFile(const const_string& path) = 0;
    // A new, unopened stream suited to this group, or null.
    virtual InputStreamInterfacePtr createInputFile() = 0;
    virtual bool openInputFile(const const_string& path, const InputStreamInterfacePtr& stream) = 0;
    virtual OutputStreamInterfacePtr createOutputFile() = 0;
    virtual bool openOutputFile(const const_string& path, const OutputStreamInterfacePtr& stream) = 0;
    virtual bool existDirectory(const const_string& path) = 0;
    virtual bool createDirectory(const const_string& path) = 0;
    virtual bool removeDirectory(const const_string& path) = 0;
    virtual bool removeFile(const const_string& path) = 0;
    // Renames a file inside the group in one step, replacing a file of the new name.
    virtual bool moveFile(const const_string& oldPath, const const_string& newPath) = 0;

protected:
    ~FileGroupInterface() = default;
};

// The file service, registered as "FileService": file groups mounted by name, files and folders reached by
// group name and path.
class FileServiceInterface : public ServiceInterface
{
public:
    // Registers the group factories; always true.
    virtual bool initialize() = 0;

    virtual bool mountFileSystem(const const_string& name, const const_string& folder,
                                 const const_string& path, const const_string& type, bool create) = 0;
    virtual void unmountFileSystem(const const_string& name) = 0;

    virtual bool hasFileGroup(const const_string& name) const = 0;
    virtual FileGroupInterface* getFileGroup(const const_string& name) const = 0;

    // When group is not null and the file exists, the group is stored through it.
    virtual bool existFile(const const_string& group, const const_string& path,
                           FileGroupInterface** out) const = 0;

    virtual InputStreamInterfacePtr openInputFile(const const_string& group, const const_string& path) = 0;
    virtual OutputStreamInterfacePtr openOutputFile(const const_string& group, const const_string& path) = 0;
    virtual MappedFileInputStreamInterfacePtr openMappedInputStream(const const_string& folder,
                                                                    const const_string& path) = 0;

    virtual bool existDirectory(const const_string& group, const const_string& path) const = 0;
    virtual bool createDirectory(const const_string& group, const const_string& path) = 0;
    virtual bool removeDirectory(const const_string& group, const const_string& path) = 0;
    virtual bool removeFile(const const_string& group, const const_string& path) = 0;
    // Renames a file of the group in one step, replacing a file of the new name; what a crash-safe write
    // ends with (Kernel/Files/SafeOutputFile.h).
    virtual bool moveFile(const const_string& group, const const_string& oldPath,
                          const const_string& newPath) = 0;

protected:
    ~FileServiceInterface() = default;
};

OSTREL_SERVICE_KEY(FileServiceInterface, "FileService");

bool createFileEngine(FileServiceInterface** out);
void destroyFileEngine(FileServiceInterface* service);
} // namespace Ostrel
