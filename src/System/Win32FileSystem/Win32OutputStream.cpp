/*
 * Writes a file straight through to the system, with no buffer of its own. open must succeed
 * before write or flush, since both use the handle it stores; the destructor closes that handle.
 */
#include "System/Win32FileSystem/Win32OutputStream.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "System/Win32FileSystem/Win32FilePath.h"

#include <algorithm>

namespace Ostrel
{
Win32OutputStream::~Win32OutputStream()
{
    if (m_handle != INVALID_HANDLE_VALUE)
    {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
}

bool Win32OutputStream::open(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32OutputStream::open invlalid concatenate filePath '%s':'%s'", folder.c_str(), path.c_str());
        return false;
    }

    WindowsLayerInterface* windowsLayer = getService<WindowsLayerInterface>(m_serviceProvider);
    // CREATE_ALWAYS makes a missing file and cuts an existing one to zero length. Others may open
    // the file for reading and writing meanwhile.
    HANDLE handle = windowsLayer->createFile(filePath.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE)
    {
        LOGGER_ERROR(m_serviceProvider)("Win32OutputStream::open %ls invalid open", filePath.text);
        return false;
    }
    m_handle = handle;
    return true;
}

bool Win32OutputStream::write(const void* data, size_t size)
{
    // A DWORD counts at most 4 GiB - 1 bytes per system write; larger buffers go in pieces. A piece that is
    // written short fails the whole write.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t remaining = size;
    // The body runs at least once, so a size of 0 still makes one system call and reports its
    // result. A buffer of 5 GiB goes out as pieces of 2, 2 and 1 GiB. After a failure the pieces
    // already written stay in the file.
    do
    {
        DWORD piece = static_cast<DWORD>(std::min<size_t>(remaining, 0x80000000u));
        DWORD written = 0;
        if (WriteFile(m_handle, bytes, piece, &written, nullptr) == FALSE || written != piece)
        {
            LOGGER_ERROR(m_serviceProvider)("Win32OutputStream::write invalid %d", static_cast<int>(size));
            return false;
        }
        bytes += piece;
        remaining -= piece;
    } while (remaining != 0);
    return true;
}

bool Win32OutputStream::flush()
{
    // Asks the system to push its cached data for this file to the device, which can be slow.
    return FlushFileBuffers(m_handle) != FALSE;
}
} // namespace Ostrel
