/*
 * Maps a whole file into memory and serves reads as copies from the view. open acquires the file,
 * the mapping and the view in that order, and close_ gives back whatever was acquired, both after
 * a failed step and in the destructor. read, seek and tell work on m_carriage, which stays between
 * m_begin and m_end. createInputMemory and openInputMemory are used as a pair: the first takes a
 * stream from the pool, the second points it at a range of the view.
 */
#include "System/Win32FileSystem/Win32MappedInputStream.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "System/Win32FileSystem/Win32FilePath.h"

#include <algorithm>
#include <cstring>

namespace Ostrel
{
Win32MappedInputStream::~Win32MappedInputStream()
{
    close_();
}

// Releases in the reverse order of open. Each member is tested and then reset to its unset value,
// so a partly finished open is cleaned up correctly and a second call does nothing.
void Win32MappedInputStream::close_()
{
    if (m_base != nullptr)
    {
        UnmapViewOfFile(m_base);
        m_base = nullptr;
    }
    if (m_mapping != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_mapping);
        m_mapping = INVALID_HANDLE_VALUE;
    }
    if (m_file != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

bool Win32MappedInputStream::open(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32MappedInputStream::open invlalid concatenate filePath '%s':'%s'", folder.c_str(),
         path.c_str());
        return false;
    }

    WindowsLayerInterface* windowsLayer = getService<WindowsLayerInterface>(m_serviceProvider);
    m_file = windowsLayer->createFile(filePath.text, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (m_file == INVALID_HANDLE_VALUE)
    {
        LOGGER_ERROR(m_serviceProvider)("Win32MappedInputStream::open %ls invalid open", filePath.text);
        return false;
    }

    DWORD sizeHigh = 0;
    SetLastError(NO_ERROR);
    DWORD sizeLow = GetFileSize(m_file, &sizeHigh);
    // As a low half INVALID_FILE_SIZE can be genuine, so the last error, cleared above, decides.
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
    {
        close_();
        return false;
    }
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;

    // The two zero sizes make the mapping as large as the file. Windows refuses to map an empty
    // file, so open fails for one.
    HANDLE mapping = CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32MappedInputStream::open %ls invalid create file mapping", filePath.text);
        close_();
        return false;
    }
    // A failed CreateFileMappingW gives null, not INVALID_HANDLE_VALUE. The member is set only
    // after the null test, or close_ would try to close a null handle.
    m_mapping = mapping;

    void* view = MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32MappedInputStream::open %ls invalid map view of file", filePath.text);
        close_();
        return false;
    }

    m_base = view;
    m_size = static_cast<size_t>(size);
    m_begin = static_cast<const unsigned char*>(view);
    m_carriage = m_begin;
    m_end = m_begin + m_size;
    return true;
}

size_t Win32MappedInputStream::read(void* buffer, size_t count)
{
    size_t available = static_cast<size_t>(m_end - m_carriage);
    // The count is cut to what is left, so at the end the result is 0 and the buffer is not
    // touched.
    size_t delivered = std::min(count, available);
    if (delivered != 0)
    {
        std::memmove(buffer, m_carriage, delivered);
        m_carriage += delivered;
    }
    return delivered;
}

bool Win32MappedInputStream::seek(size_t position)
{
    // A position past the end is clamped, not refused: with 100 bytes mapped, seek(250) returns
    // true, tell gives 100 and the next read gives 0.
    m_carriage = m_begin + std::min(position, m_size);
    return true;
}

size_t Win32MappedInputStream::tell() const
{
    return static_cast<size_t>(m_carriage - m_begin);
}

size_t Win32MappedInputStream::size() const
{
    return m_size;
}

bool Win32MappedInputStream::time(uint64_t& out) const
{
    FILETIME creation;
    FILETIME access;
    FILETIME write;
    if (GetFileTime(m_file, &creation, &access, &write) == FALSE)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32MappedInputStream::time invalid get file time '%d'", static_cast<int>(GetLastError()));
        return false;
    }
    out = fileTimeToSeconds(write);
    return true;
}

InputStreamInterfacePtr Win32MappedInputStream::createInputMemory()
{
    // The stream keeps m_memoryPool as its factory, which is how openInputMemory recognises it
    // later.
    MemoryProxyInput* memory = static_cast<MemoryProxyInput*>(m_memoryPool.createObject());
    return InputStreamInterfacePtr(memory);
}

void Win32MappedInputStream::openInputMemory(const InputStreamInterfacePtr& stream, const const_string& path,
                                             size_t offset, size_t size)
{
    // Only memory streams of this mapped stream are pointed into its mapping, and only at bytes it maps.
    if (stream == nullptr || stream->getFactory() != &m_memoryPool)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32MappedInputStream::openInputMemory %s stream is not a memory stream of "
         "this file",
         path.c_str());
        return;
    }
    // The cast relies on the factory test above; a stream from elsewhere might be of another type.
    MemoryProxyInput* memory = static_cast<MemoryProxyInput*>(stream.get());
    // Subtracting instead of adding offset and size keeps the test from overflowing. With 100
    // bytes mapped, offset 90 and size 20 fail because 20 exceeds 10, while offset 100 with size 0
    // passes.
    if (offset > m_size || size > m_size - offset)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32MappedInputStream::openInputMemory %s range %zu:%zu outside the file of "
         "%zu bytes",
         path.c_str(), offset, size, m_size);
        // The caller gets no return value, so a refused range leaves the stream with no memory
        // rather than with an earlier window.
        memory->setMemory(nullptr, 0);
        return;
    }
    memory->setMemory(m_begin + offset, size);
}
} // namespace Ostrel
