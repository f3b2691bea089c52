/*
 * Keeps a table of mounted file groups and routes each file or folder call to the group of the
 * given name. Mounting makes a group through the factory of its type, binds it to its source and
 * inserts it in name order; calls then find it by bisection and pass the path on. Streams are
 * opened in two steps, created by the group and then opened by it, so callers get either an open
 * stream or null. The service provider must be set before `initialize`, and `initialize` must run
 * before the first mount.
 */
#include "Kernel/Files/FileService.h"

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Files/FileGroupDirectory.h"
#include "Kernel/Files/FileGroupZip.h"
#include "Kernel/Files/FileSystemInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"

#include <algorithm>

namespace Ostrel
{
FileEngine::~FileEngine()
{
    // Groups still mounted go back to their factories without finalize; the table then destroys the
    // factories.
    for (Entry& entry : m_groups)
    {
        entry.second->destroy();
    }
    m_groups.clear();
}

// The provider is also handed to the factory table. Call this before `initialize`, which makes the
// type names through it.
void FileEngine::setServiceProvider(ServiceProviderInterface* provider)
{
    m_serviceProvider = provider;
    m_factories.setServiceProvider(provider);
}

bool FileEngine::initialize()
{
    // These names are the values `mountFileSystem` accepts as its type. The table takes over the
    // new factories and destroys them with itself.
    m_factories.registerFactory(Helper::stringizeString(m_serviceProvider, "dir"),
                                new FactoryDefault<FileGroupDirectory>());
    m_factories.registerFactory(Helper::stringizeString(m_serviceProvider, "zip"),
                                new FactoryDefault<FileGroupZip>());
    return true;
}

// Gives the first entry whose name is not less than `name`, or the end. With three groups and a
// name ordered between the first and the second, the result is index 1: the place to insert it,
// not a match.
FileEngine::Entries::const_iterator FileEngine::lowerBound_(const const_string& name) const
{
    return std::lower_bound(m_groups.begin(), m_groups.end(), name,
                            [](const Entry& entry, const const_string& key) { return entry.first < key; });
}

FileGroupInterface* FileEngine::findGroup_(const const_string& name) const
{
    auto found = lowerBound_(name);
    // The bisection only gives the nearest place, so the name still has to be compared, and the
    // end ruled out before the entry is read.
    if (found == m_groups.end() || !(found->first == name))
    {
        return nullptr;
    }
    return found->second;
}

// Runs in the order look up, create, initialize, insert, so a group reaches the table only once it
// is usable. Each failure is logged, answers false and leaves the table as it was. A name can be
// mounted once at a time, which keeps the names in the table unique.
bool FileEngine::mountFileSystem(const const_string& name, const const_string& folder,
                                 const const_string& path, const const_string& type, bool create)
{
    LOGGER_INFO(m_serviceProvider)
    ("FileEngine:mountFileSystem _fileSystemName '%s' _path '%s':'%s' _type '%s'", name.c_str(),
     folder.c_str(), path.c_str(), type.c_str());

    if (findGroup_(name) != nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::mountFileSystem FileSystem with name '%s' is already mount\n"
         "Remount would be performed",
         name.c_str());
        return false;
    }

    Factorable* object = m_factories.createObject(type);
    if (object == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::mountFileSystem can't create fileGroup '%s' type '%s' for "
         "object '%s':'%s'",
         name.c_str(), type.c_str(), folder.c_str(), path.c_str());
        return false;
    }

    // The cast is unchecked, so every factory registered in `initialize` has to make a class
    // derived from FileGroupInterface.
    FileGroupInterface* group = static_cast<FileGroupInterface*>(object);
    if (!group->initialize(m_serviceProvider, folder, path, type, create))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::mountFileSystem can't initialize FileSystem for object '%s'", path.c_str());
        // The group is not in the table yet, so the destructor would never reach it; it has to go
        // back to its factory here.
        group->destroy();
        return false;
    }

    // Inserting at the lower bound keeps the vector sorted, which every later look-up depends on.
    // Other entries may shift, but group pointers already handed out stay valid, since the vector
    // holds only pointers.
    m_groups.insert(lowerBound_(name), Entry(name, group));
    return true;
}

// Group pointers obtained earlier from `getFileGroup` or `existFile` dangle after this call.
void FileEngine::unmountFileSystem(const const_string& name)
{
    // Searches with `lowerBound_` rather than `findGroup_` because the erase below needs the
    // position, not just the group.
    auto found = lowerBound_(name);
    if (found == m_groups.end() || !(found->first == name))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: (FileEngine::unmountFileSystem) FileSystem with name '%s' not mount", name.c_str());
        return;
    }
    FileGroupInterface* group = found->second;
    // The source is released first, while the group still exists. Neither call may mount or
    // unmount a group, since `found` is used after them and a change to the vector would
    // invalidate it.
    group->finalize();
    group->destroy();
    m_groups.erase(found);
}

bool FileEngine::hasFileGroup(const const_string& name) const
{
    return findGroup_(name) != nullptr;
}

// Unlike `hasFileGroup`, logs an error when the name is not mounted. The engine keeps ownership:
// the caller must not destroy the group, and may use it only until it is unmounted.
FileGroupInterface* FileEngine::getFileGroup(const const_string& name) const
{
    FileGroupInterface* group = findGroup_(name);
    if (group == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: (FileEngine::createInputFile) FileSystem '%s' not mount", name.c_str());
    }
    return group;
}

// An unmounted group counts as a missing file and is not logged. `out` may be null, and is written
// only when the answer is true.
bool FileEngine::existFile(const const_string& group, const const_string& path,
                           FileGroupInterface** out) const
{
    FileGroupInterface* found = findGroup_(group);
    if (found == nullptr || !found->existFile(path))
    {
        return false;
    }
    if (out != nullptr)
    {
        *out = found;
    }
    return true;
}

InputStreamInterfacePtr FileEngine::openInputFile(const const_string& group, const const_string& path)
{
    FileGroupInterface* found = getFileGroup(group);
    if (found == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileEngine::openInputFile can't get group '%s'", group.c_str());
        return nullptr;
    }
    // The group makes the stream itself, because the stream class has to suit its kind of source.
    InputStreamInterfacePtr stream = found->createInputFile();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::openInputFile can't create input file '%s'", group.c_str());
        return nullptr;
    }
    // On failure the local pointer drops its reference on return, so a half-opened stream never
    // reaches the caller.
    if (!found->openInputFile(path, stream))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::openInputFile can't open input file '%s' '%s'", group.c_str(), path.c_str());
        return nullptr;
    }
    return stream;
}

// Same two steps as `openInputFile`. A null result does not prove that no file was made;
// `SafeOutputFile::open` therefore checks for a leftover after a failure.
OutputStreamInterfacePtr FileEngine::openOutputFile(const const_string& group, const const_string& path)
{
    FileGroupInterface* found = getFileGroup(group);
    if (found == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileEngine::openOutputFile can't get group '%s'", group.c_str());
        return nullptr;
    }
    OutputStreamInterfacePtr stream = found->createOutputFile();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::openOutputFile can't create output file '%s'", group.c_str());
        return nullptr;
    }
    if (!found->openOutputFile(path, stream))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::openOutputFile can't open output file '%s' '%s'", group.c_str(), path.c_str());
        return nullptr;
    }
    return stream;
}

// Bypasses the mounted groups: `folder` and `path` go straight to the platform file system, so no
// mount is needed.
MappedFileInputStreamInterfacePtr FileEngine::openMappedInputStream(const const_string& folder,
                                                                    const const_string& path)
{
    FileSystemInterface* fileSystem = getService<FileSystemInterface>(m_serviceProvider);
    // A missing file system service gives an empty pointer, so the one null check below covers
    // both failures.
    MappedFileInputStreamInterfacePtr stream =
        fileSystem != nullptr ? fileSystem->createMappedInputStream() : MappedFileInputStreamInterfacePtr();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::openMappedInputStream can't create output file '%s'", path.c_str());
        return nullptr;
    }
    if (!stream->open(folder, path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileEngine::openMappedInputStream can't open output file '%s'", path.c_str());
        return nullptr;
    }
    return stream;
}

// A quiet query like `existFile`: an unmounted group answers false without a log line, while the
// calls below that change files report it.
bool FileEngine::existDirectory(const const_string& group, const const_string& path) const
{
    FileGroupInterface* found = findGroup_(group);
    if (found == nullptr)
    {
        return false;
    }
    return found->existDirectory(path);
}

bool FileEngine::createDirectory(const const_string& group, const const_string& path)
{
    FileGroupInterface* found = getFileGroup(group);
    if (found == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileEngine::createDirectory '%s' not mount", group.c_str());
        return false;
    }
    return found->createDirectory(path);
}

bool FileEngine::removeDirectory(const const_string& group, const const_string& path)
{
    FileGroupInterface* found = getFileGroup(group);
    if (found == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileEngine::removeDirectory '%s' not mount", group.c_str());
        return false;
    }
    return found->removeDirectory(path);
}

bool FileEngine::removeFile(const const_string& group, const const_string& path)
{
    FileGroupInterface* found = getFileGroup(group);
    if (found == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileEngine::removeFile '%s' not mount", group.c_str());
        return false;
    }
    return found->removeFile(path);
}

// Both paths belong to the same group, so a file cannot be moved between groups.
// `SafeOutputFile::commit` relies on this call to replace the old file in one step.
bool FileEngine::moveFile(const const_string& group, const const_string& oldPath,
                          const const_string& newPath)
{
    FileGroupInterface* found = getFileGroup(group);
    if (found == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileEngine::moveFile '%s' not mount", group.c_str());
        return false;
    }
    return found->moveFile(oldPath, newPath);
}

// The new engine is not ready for use yet: the caller still has to set the provider and call
// `initialize`. It is released with `destroyFileEngine`.
bool createFileEngine(FileServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new FileEngine();
    return true;
}

// The interface's destructor is protected, so the service can only be deleted as its real class.
// `service` must come from `createFileEngine`; null is accepted and does nothing.
void destroyFileEngine(FileServiceInterface* service)
{
    delete static_cast<FileEngine*>(service);
}
} // namespace Ostrel
