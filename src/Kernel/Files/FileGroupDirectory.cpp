/*
 * Serves a file group from a folder by forwarding requests to the file system service, with the
 * group's path as the base. initialize has to come first, because it stores the provider through
 * which later calls look the service up. Calls that take a requested path put it through
 * checkPath_ before the file system sees it, and removing and moving also refuse the group's own
 * folder. Opening a file takes two steps: a create call makes the stream, then the matching open
 * call ties it to a path.
 */
#include "Kernel/Files/FileGroupDirectory.h"

#include "Kernel/Files/FilePath.h"
#include "Kernel/Files/FileSystemInterface.h"
#include "Kernel/Log/Logger.h"

namespace Ostrel
{
namespace
{
// Looked up anew for each request, so the group keeps no pointer to the service.
FileSystemInterface* fileSystem(ServiceProviderInterface* provider)
{
    return getService<FileSystemInterface>(provider);
}
} // namespace

// The four settings are stored before anything can fail, so they are set even when the answer is
// false. A folder that already exists is enough, whatever `create` says.
bool FileGroupDirectory::initialize(ServiceProviderInterface* provider, const const_string& folder,
                                    const const_string& path, const const_string& type, bool create)
{
    m_serviceProvider = provider;
    m_folder = folder;
    m_path = path;
    m_type = type;

    FileSystemInterface* system = fileSystem(m_serviceProvider);
    if (system == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemDirectory::initialize no file system for %s", m_path.c_str());
        return false;
    }

    // m_path is itself the folder being tested here, so none() stands in for the path inside it.
    if (system->existFolder(m_path, const_string::none()))
    {
        return true;
    }

    // A missing folder is a failure only for a caller that did not ask for it to be made.
    if (!create)
    {
        LOGGER_WARNING(m_serviceProvider)
        ("FileSystemDirectory::initialize failed to open directory %s", m_path.c_str());
        return false;
    }

    LOGGER_WARNING(m_serviceProvider)("FileSystemDirectory::initialize create directory %s", m_path.c_str());
    if (!system->createFolder(m_folder, m_path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemDirectory::initialize failed to create directory %s", m_path.c_str());
        return false;
    }
    return true;
}

// The group holds no open file or mapping of its own, so there is nothing to release.
void FileGroupDirectory::finalize() {}

// `operation` is the calling method's name and serves only the log line. The test is on the text,
// so "a/../b" is refused although it would resolve to a place inside the group.
bool FileGroupDirectory::checkPath_(const char* operation, const const_string& path) const
{
    if (FilePath::isInsideGroup(path))
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("FileSystemDirectory::%s refused path '%s' outside group '%s'", operation, path.c_str(), m_path.c_str());
    return false;
}

// A refused path answers false just as a missing file does; the logged error tells the two apart.
bool FileGroupDirectory::existFile(const const_string& path)
{
    if (!checkPath_("existFile", path))
    {
        return false;
    }
    return fileSystem(m_serviceProvider)->existFile(m_path, path);
}

// The stream is not tied to a file of the group until openInputFile is called with it.
InputStreamInterfacePtr FileGroupDirectory::createInputFile()
{
    return fileSystem(m_serviceProvider)->createInputFile();
}

bool FileGroupDirectory::openInputFile(const const_string& path, const InputStreamInterfacePtr& stream)
{
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileSystemDirectory::openInputFile failed _stream == NULL");
        return false;
    }
    if (!checkPath_("openInputFile", path))
    {
        return false;
    }
    // Streams of a directory group come from its createInputFile: file input streams of the file system.
    FileInputStreamInterface* file = static_cast<FileInputStreamInterface*>(stream.get());
    if (!file->open(m_path, path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemDirectory::openInputFile failed open file '%s':'%s'", m_path.c_str(), path.c_str());
        return false;
    }
    return true;
}

OutputStreamInterfacePtr FileGroupDirectory::createOutputFile()
{
    return fileSystem(m_serviceProvider)->createOutputFile();
}

bool FileGroupDirectory::openOutputFile(const const_string& path, const OutputStreamInterfacePtr& stream)
{
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("FileSystemDirectory::openOutputFile failed _stream == NULL");
        return false;
    }
    if (!checkPath_("openOutputFile", path))
    {
        return false;
    }
    // The cast is not checked at run time, so the stream must be one made by createOutputFile of a
    // directory group.
    FileOutputStreamInterface* file = static_cast<FileOutputStreamInterface*>(stream.get());
    if (!file->open(m_path, path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemDirectory::openOutputFile failed open file '%s':'%s'", m_path.c_str(), path.c_str());
        return false;
    }
    return true;
}

// An empty path passes the check and asks about the group's own folder, the same question
// initialize puts to the file system.
bool FileGroupDirectory::existDirectory(const const_string& path)
{
    if (!checkPath_("existDirectory", path))
    {
        return false;
    }
    return fileSystem(m_serviceProvider)->existFolder(m_path, path);
}

bool FileGroupDirectory::createDirectory(const const_string& path)
{
    if (!checkPath_("createDirectory", path))
    {
        return false;
    }
    return fileSystem(m_serviceProvider)->createFolder(m_path, path);
}

// Two tests are needed: "", "." and "./" do not leave the group, so checkPath_ lets them through,
// and isGroupRoot then stops them.
bool FileGroupDirectory::removeDirectory(const const_string& path)
{
    if (!checkPath_("removeDirectory", path))
    {
        return false;
    }
    // The group's own folder is not a folder inside the group.
    if (FilePath::isGroupRoot(path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemDirectory::removeDirectory refused to remove the group folder '%s'", m_path.c_str());
        return false;
    }
    return fileSystem(m_serviceProvider)->deleteFolder(m_path, path);
}

bool FileGroupDirectory::removeFile(const const_string& path)
{
    if (!checkPath_("removeFile", path))
    {
        return false;
    }
    // Without this test an empty or "." path would hand the group folder itself to deleteFile.
    if (FilePath::isGroupRoot(path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemDirectory::removeFile refused to remove the group folder '%s'", m_path.c_str());
        return false;
    }
    return fileSystem(m_serviceProvider)->deleteFile(m_path, path);
}

bool FileGroupDirectory::moveFile(const const_string& oldPath, const const_string& newPath)
{
    // Both ends of the move have to lie in the group. The old path is tested first, and if it is
    // refused the new one is not looked at.
    if (!checkPath_("moveFile", oldPath) || !checkPath_("moveFile", newPath))
    {
        return false;
    }
    // The target is tested as well as the source, since "." as a new path names the folder and not
    // a file in it.
    if (FilePath::isGroupRoot(oldPath) || FilePath::isGroupRoot(newPath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemDirectory::moveFile refused to move the group folder '%s'", m_path.c_str());
        return false;
    }
    return fileSystem(m_serviceProvider)->moveFile(m_path, oldPath, newPath);
}
} // namespace Ostrel
