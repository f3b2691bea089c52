/*
 * Reads a file through a buffer held in the object, so that runs of small reads cost few system
 * calls. open must succeed first: it sets the handle and the size and marks the buffer empty.
 * After that read takes bytes from the buffer, refills it or goes past it into the caller's
 * memory, while seek moves inside the buffer when it can and moves the file pointer otherwise.
 * They share m_reading, m_capacity and m_carriage, which a failed system call leaves unchanged, so
 * tell then answers as before.
 */
#include "System/Win32FileSystem/Win32InputStream.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "System/Win32FileSystem/Win32FilePath.h"

#include <algorithm>
#include <cstring>

namespace Ostrel
{
Win32InputStream::~Win32InputStream()
{
    if (m_handle != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
}

bool Win32InputStream::open(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32InputStream::open invlalid concatenate filePath '%s':'%s'", folder.c_str(), path.c_str());
        return false;
    }

    WindowsLayerInterface* windowsLayer = getService<WindowsLayerInterface>(m_serviceProvider);
    HANDLE handle = windowsLayer->createFile(filePath.text, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
    {
        LOGGER_ERROR(m_serviceProvider)("Win32InputStream::open %ls invalid open", filePath.text);
        return false;
    }

    DWORD sizeHigh = 0;
    // INVALID_FILE_SIZE is also a possible low half, as for a file of 0xFFFFFFFF bytes, so only
    // the last error tells a failure apart. It is cleared first because a leftover error would
    // make such a size look like one.
    SetLastError(NO_ERROR);
    DWORD sizeLow = GetFileSize(handle, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
    {
        CloseHandle(handle);
        LOGGER_ERROR(m_serviceProvider)("Win32InputStream::open %ls invalid file size", filePath.text);
        return false;
    }

    // The members are set only after both system calls succeeded; a failed open leaves them as
    // they were.
    m_handle = handle;
    m_size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    m_carriage = 0;
    m_capacity = 0;
    m_reading = 0;
    return true;
}

bool Win32InputStream::readFile_(void* buffer, size_t count, DWORD& delivered)
{
    // One system read delivers at most what a DWORD counts; the files of this model are smaller.
    DWORD ask = static_cast<DWORD>(std::min<size_t>(count, 0xFFFFFFFFu));
    delivered = 0;
    if (ReadFile(m_handle, buffer, ask, &delivered, nullptr) == FALSE)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32InputStream::read %d:%d get error '%d'", static_cast<int>(ask), static_cast<int>(m_size),
         static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

size_t Win32InputStream::read(void* buffer, size_t count)
{
    if (count == 0)
    {
        return 0;
    }

    unsigned char* out = static_cast<unsigned char*>(buffer);
    const uint32_t rest = m_capacity - m_carriage;

    if (count == m_size || count > BufferSize)
    {
        // Large and whole-file reads go straight into the caller's memory.
        size_t fromBuffer = std::min<size_t>(rest, count);
        DWORD delivered = 0;
        // The system read comes before the copy and the bookkeeping, so after a failure the
        // buffered bytes still count as unread.
        if (!readFile_(out + fromBuffer, count - fromBuffer, delivered))
        {
            return 0;
        }
        std::memcpy(out, m_buffer + m_carriage, fromBuffer);
        m_reading += delivered;
        // The buffered bytes are used up. With an empty buffer the logical position is the file
        // pointer itself.
        m_carriage = 0;
        m_capacity = 0;
        return fromBuffer + delivered;
    }

    if (count <= rest)
    {
        std::memcpy(out, m_buffer + m_carriage, count);
        m_carriage += static_cast<uint32_t>(count);
        return count;
    }

    // The rest of the buffer, then one refill of the whole buffer from the file pointer.
    std::memcpy(out, m_buffer + m_carriage, rest);
    DWORD delivered = 0;
    if (!readFile_(m_buffer, BufferSize, delivered))
    {
        return 0;
    }
    // For a file of 10000 bytes with 100 read, 8092 are still buffered. A read of 8192 takes
    // those, refills with the last 1808 and copies 100 of them: m_reading is 10000, m_capacity
    // 1808, m_carriage 100, and tell gives 8292. At the end of the file fewer bytes than asked are
    // returned.
    uint32_t copied = static_cast<uint32_t>(std::min<size_t>(count - rest, delivered));
    std::memcpy(out + rest, m_buffer, copied);
    m_reading += delivered;
    m_capacity = delivered;
    m_carriage = copied;
    return rest + copied;
}

bool Win32InputStream::seek(size_t position)
{
    // The buffer holds the file's bytes from bufferStart up to, but not including, m_reading; a
    // position among them only moves m_carriage. An empty buffer makes the range empty, so the
    // seek goes to the system.
    const uint64_t bufferStart = m_reading - m_capacity;
    if (position >= bufferStart && position < m_reading)
    {
        m_carriage = static_cast<uint32_t>(position - bufferStart);
        return true;
    }

    const uint64_t target = position;
    LONG high = static_cast<LONG>(static_cast<uint32_t>(target >> 32));
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(m_handle, static_cast<LONG>(static_cast<uint32_t>(target)), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32InputStream::seek %d:%d get error '%d'", static_cast<int>(position), static_cast<int>(m_size),
         static_cast<int>(GetLastError()));
        return false;
    }
    // The high half passes through uint32_t so that a negative LONG is not sign-extended into the
    // 64-bit position.
    m_reading = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    m_carriage = 0;
    m_capacity = 0;
    return true;
}

size_t Win32InputStream::tell() const
{
    return static_cast<size_t>(m_reading - m_capacity + m_carriage);
}

size_t Win32InputStream::size() const
{
    return static_cast<size_t>(m_size);
}

bool Win32InputStream::time(uint64_t& out) const
{
    FILETIME creation;
    FILETIME access;
    FILETIME write;
    if (GetFileTime(m_handle, &creation, &access, &write) == FALSE)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32InputStream::time invalid get file time '%d'", static_cast<int>(GetLastError()));
        return false;
    }
    out = fileTimeToSeconds(write);
    return true;
}
} // namespace Ostrel
