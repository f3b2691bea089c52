/*
 * Replaces a file of a group by writing a temporary file and moving it over the old one. `open`
 * starts the temporary file, `write` appends to it, and `commit` finishes the swap; `abort` undoes
 * an unfinished one and also runs on destruction. A non-empty `m_temporary` marks a temporary file
 * that may still have to be removed.
 */
#include "Kernel/Files/SafeOutputFile.h"

#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"

#include <string>

namespace Ostrel
{
SafeOutputFile::SafeOutputFile(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

SafeOutputFile::~SafeOutputFile()
{
    abort();
}

// For example, "save.dat" gives "save.dat~:tmp", in the same folder.
const_string SafeOutputFile::temporaryPath(ServiceProviderInterface* provider, const const_string& path)
{
    std::string text(path.c_str(), path.size());
    text += "~:tmp";
    return Helper::stringizeString(provider, text);
}

bool SafeOutputFile::open(const const_string& group, const const_string& path)
{
    // A file still open from an earlier `open` is given up first, or its temporary file would be
    // forgotten.
    abort();
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    if (files == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SafeOutputFile::open no file service for '%s'", path.c_str());
        return false;
    }
    const const_string temporary = temporaryPath(m_serviceProvider, path);
    OutputStreamInterfacePtr stream = files->openOutputFile(group, temporary);
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SafeOutputFile::open can't open '%s' '%s'", group.c_str(), temporary.c_str());
        // Opening may have made the file before it failed.
        if (files->existFile(group, temporary, nullptr))
        {
            files->removeFile(group, temporary);
        }
        return false;
    }
    // The members are set only after success, so a failed `open` leaves nothing for `abort` to
    // remove.
    m_group = group;
    m_path = path;
    m_temporary = temporary;
    m_stream = stream;
    return true;
}

bool SafeOutputFile::write(const void* data, size_t size)
{
    if (m_stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SafeOutputFile::write no open file");
        return false;
    }
    return m_stream->write(data, size);
}

bool SafeOutputFile::commit()
{
    if (m_stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SafeOutputFile::commit no open file");
        return false;
    }
    // The content has to be on the disk before the move; otherwise a crash could leave the new
    // name with incomplete data.
    if (!m_stream->flush())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SafeOutputFile::commit can't flush '%s' '%s'", m_group.c_str(), m_temporary.c_str());
        abort();
        return false;
    }
    // The last reference closes the file.
    m_stream = nullptr;
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    if (!files->moveFile(m_group, m_temporary, m_path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SafeOutputFile::commit can't move '%s' over '%s' in '%s'", m_temporary.c_str(), m_path.c_str(),
         m_group.c_str());
        // The stream is already closed, so this only removes the temporary file, if the move left
        // it there.
        abort();
        return false;
    }
    // Nothing is left to clean up, so the destructor's `abort` returns early.
    m_temporary = const_string::none();
    return true;
}

void SafeOutputFile::abort()
{
    // Closed before the removal, since some platforms refuse to delete an open file.
    m_stream = nullptr;
    if (m_temporary.empty())
    {
        return;
    }
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    // A temporary file that is already gone is not an error; only a failed removal is logged.
    if (files != nullptr && files->existFile(m_group, m_temporary, nullptr) &&
        !files->removeFile(m_group, m_temporary))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SafeOutputFile::abort can't remove '%s' '%s'", m_group.c_str(), m_temporary.c_str());
    }
    m_temporary = const_string::none();
}

namespace Helper
{
// The early returns need no clean-up of their own: the destructor of `file` removes what was not
// committed.
bool writeFileSafely(ServiceProviderInterface* provider, const const_string& group, const const_string& path,
                     const void* data, size_t size)
{
    SafeOutputFile file(provider);
    if (!file.open(group, path))
    {
        return false;
    }
    if (!file.write(data, size))
    {
        LOGGER_ERROR(provider)
        ("Helper::writeFileSafely can't write %d bytes to '%s' '%s'", static_cast<int>(size), group.c_str(),
         path.c_str());
        return false;
    }
    return file.commit();
}
} // namespace Helper
} // namespace Ostrel
