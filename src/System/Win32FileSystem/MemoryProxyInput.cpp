/*
 * Reads from borrowed memory through three pointers, start, position and end; the caller must keep
 * that memory alive while the stream is in use.
 */
#include "System/Win32FileSystem/MemoryProxyInput.h"

#include <algorithm>
#include <cstring>

namespace Ostrel
{
void MemoryProxyInput::setMemory(const void* data, size_t size)
{
    m_begin = static_cast<const unsigned char*>(data);
    m_carriage = m_begin;
    m_end = m_begin + size;
    m_size = size;
}

const void* MemoryProxyInput::getMemory(size_t& size) const
{
    size = m_size;
    return m_begin;
}

size_t MemoryProxyInput::read(void* buffer, size_t count)
{
    size_t available = static_cast<size_t>(m_end - m_carriage);
    // With 100 bytes and the position at 90, asking for 20 delivers 10.
    size_t delivered = std::min(count, available);
    if (delivered != 0)
    {
        std::memmove(buffer, m_carriage, delivered);
        m_carriage += delivered;
    }
    return delivered;
}

bool MemoryProxyInput::seek(size_t position)
{
    // A position past the end stops at the end and still succeeds.
    m_carriage = m_begin + std::min(position, m_size);
    return true;
}

size_t MemoryProxyInput::tell() const
{
    return static_cast<size_t>(m_carriage - m_begin);
}

size_t MemoryProxyInput::size() const
{
    return m_size;
}

bool MemoryProxyInput::time(uint64_t& /*out*/) const
{
    return false;
}
} // namespace Ostrel
