/*
 * Loads a cursor's path from its record and, on compile, reads the file at that path into a buffer
 * owned by the cursor. The bytes are gathered in a local buffer and handed to the members only
 * after the full size has been read. The buffer and its size are set together and cleared
 * together, and getBuffer reports both.
 */
#include "Resources/ResourceCursorICO.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

#include <cstdint>
#include <limits>
#include <new>

namespace Ostrel
{
bool ResourceCursorICO::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceCursorICO>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_path = record->get_FilePath();
    return true;
}

void ResourceCursorICO::accept(ResourceVisitor* visitor)
{
    // The cast selects the visitor's overload for the base class.
    visitor->visit(static_cast<ResourceReference*>(this));
}

const uint8_t* ResourceCursorICO::getBuffer(uint32_t& size) const
{
    size = m_size;
    // The pointer stays owned by the cursor and is valid only until the release.
    return m_buffer.get();
}

bool ResourceCursorICO::_compile()
{
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    if (files == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ResourceCursorICO::_compile: '%s' no file service", getName().c_str());
        return false;
    }
    // The file service logs why a file cannot be opened.
    InputStreamInterfacePtr stream = files->openInputFile(getCategory(), m_path);
    if (stream == nullptr)
    {
        return false;
    }
    const size_t size = stream->size();
    // The size is kept in 32 bits: a file of 4294967296 bytes would otherwise be recorded as 0.
    // Checking first also avoids the huge allocation.
    if (size > std::numeric_limits<uint32_t>::max())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceCursorICO::_compile: '%s' file '%s' of %zu bytes is too large", getName().c_str(),
         m_path.c_str(), size);
        return false;
    }
    // A new[] of 0 still gives a buffer: a compiled empty file is told from an uncompiled cursor.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    // The nothrow form of new returns null when memory runs out, so the failure becomes a log line
    // and a failed compile instead of an exception.
    if (buffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceCursorICO::_compile: '%s' no memory for %zu bytes of '%s'", getName().c_str(), size,
         m_path.c_str());
        return false;
    }
    // An empty file needs no read, and its count of 0 passes the comparison below.
    const size_t read = size != 0 ? stream->read(buffer.get(), size) : 0;
    if (read != size)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceCursorICO::_compile: '%s' read %zu of %zu bytes of '%s'", getName().c_str(), read, size,
         m_path.c_str());
        return false;
    }
    // Each failure above returns before this point, so the local buffer frees itself and the
    // members stay as they were.
    m_buffer = std::move(buffer);
    m_size = static_cast<uint32_t>(size);
    return true;
}

void ResourceCursorICO::_release()
{
    // The buffer and its size go together, so getBuffer cannot report a length for a null pointer.
    m_buffer.reset();
    m_size = 0;
}
} // namespace Ostrel
