/*
 * Serves a read-only file group from a zip pack, using one mapping of the pack and a table of its
 * entries. initialize opens the mapping and reads the table; later lookups go to the table alone.
 * To read a file, a caller takes a stream from createInputFile and passes it to openInputFile,
 * which points it at the entry's bytes in the mapping. The calls that would write, and those on
 * folders, fail without looking at the table.
 */
#include "Kernel/Files/FileGroupZip.h"

#include "Kernel/Files/FilePath.h"
#include "Kernel/Files/FileSystemInterface.h"
#include "Kernel/Log/Logger.h"

namespace Ostrel
{
// m_entries and m_mappedFile change only after every step has succeeded, so a failed call leaves
// both as they were; the four settings are stored regardless.
bool FileGroupZip::initialize(ServiceProviderInterface* provider, const const_string& folder,
                              const const_string& path, const const_string& type, bool /*create*/)
{
    m_serviceProvider = provider;
    m_folder = folder;
    m_path = path;
    m_type = type;

    FileSystemInterface* fileSystem = getService<FileSystemInterface>(m_serviceProvider);
    // A missing file system also ends as a null stream, so one check covers both failures.
    MappedFileInputStreamInterfacePtr stream =
        fileSystem != nullptr ? fileSystem->createMappedInputStream() : MappedFileInputStreamInterfacePtr();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemZip::initialize can't create mapped input stream for path %s", m_path.c_str());
        return false;
    }

    if (!stream->open(const_string::none(), m_path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FileSystemZip::initialize can't open zip file data %s", m_path.c_str());
        return false;
    }

    // Filled aside, so a table that fails part of the way never reaches m_entries.
    std::vector<FileZipEntry> entries;
    if (!readZipEntries(m_serviceProvider, stream.get(), m_path, entries))
    {
        return false;
    }

    // Puts the position back at the start, wherever reading the table left it.
    stream->seek(0);
    m_entries.swap(entries);
    m_mappedFile = stream;
    return true;
}

// Gives up the group's hold on the mapping. From then on createInputFile answers null and
// openInputFile false, while m_entries stays filled.
void FileGroupZip::finalize()
{
    m_mappedFile.reset();
}

bool FileGroupZip::checkPath_(const char* operation, const const_string& path) const
{
    // Names are looked up in the pack's own table, so only a zero byte is refused here: the same text
    // passed on to a folder group would name another path than the one asked for.
    if (!FilePath::hasZeroByte(path))
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("FileSystemZip::%s refused path '%s' outside group '%s'", operation, path.c_str(), m_path.c_str());
    return false;
}

bool FileGroupZip::existFile(const const_string& path)
{
    if (!checkPath_("existFile", path))
    {
        return false;
    }
    return findZipEntry(m_entries, path) != nullptr;
}

// Null until initialize has succeeded, and again after finalize.
InputStreamInterfacePtr FileGroupZip::createInputFile()
{
    if (m_mappedFile == nullptr)
    {
        return nullptr;
    }
    return m_mappedFile->createInputMemory();
}

// A null stream, an absent mapping or an unknown name answers false with no log line from here; a
// refused path is logged by checkPath_.
bool FileGroupZip::openInputFile(const const_string& path, const InputStreamInterfacePtr& stream)
{
    if (stream == nullptr || m_mappedFile == nullptr || !checkPath_("openInputFile", path))
    {
        return false;
    }
    const FileZipEntry* entry = findZipEntry(m_entries, path);
    if (entry == nullptr)
    {
        return false;
    }
    // The entries are stored without compression, so compressedSize is also the length of the
    // content and the window can be read as it is.
    m_mappedFile->openInputMemory(stream, entry->name, entry->offset, entry->compressedSize);
    return true;
}

// Null tells the caller there is no stream to write to; nothing is logged at this step.
OutputStreamInterfacePtr FileGroupZip::createOutputFile()
{
    return nullptr;
}

bool FileGroupZip::openOutputFile(const const_string& path, const OutputStreamInterfacePtr& /*stream*/)
{
    LOGGER_ERROR(m_serviceProvider)("FileGroupZip::openOutputFile %s unsupport method", path.c_str());
    return false;
}

// False for every path, so the answer does not mean that the pack has no such folder.
bool FileGroupZip::existDirectory(const const_string& path)
{
    LOGGER_ERROR(m_serviceProvider)
    ("FileGroupZip::existDirectory '%s:%s' unsupport method (path %s)", m_folder.c_str(), m_path.c_str(),
     path.c_str());
    return false;
}

bool FileGroupZip::createDirectory(const const_string& path)
{
    LOGGER_ERROR(m_serviceProvider)("FileGroupZip::createDirectory %s unsupport method", path.c_str());
    return false;
}

bool FileGroupZip::removeDirectory(const const_string& path)
{
    LOGGER_ERROR(m_serviceProvider)("FileGroupZip::removeDirectory %s unsupport method", path.c_str());
    return false;
}

bool FileGroupZip::removeFile(const const_string& path)
{
    LOGGER_ERROR(m_serviceProvider)("FileGroupZip::removeFile %s unsupport method", path.c_str());
    return false;
}

// Fails before either path is checked; the log line names just the old one.
bool FileGroupZip::moveFile(const const_string& oldPath, const const_string& /*newPath*/)
{
    LOGGER_ERROR(m_serviceProvider)("FileGroupZip::moveFile %s unsupport method", oldPath.c_str());
    return false;
}
} // namespace Ostrel
