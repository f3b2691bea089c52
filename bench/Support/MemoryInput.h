#pragma once

// An input stream over bytes a benchmark holds in a string, for decoders that read through the engine's
// stream interface. SeekPastEnd says what a seek beyond the last byte does: clamp to the end and succeed,
// or refuse.

#include "Kernel/Files/StreamInterface.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace BenchStreams
{
enum class SeekPastEnd
{
    Clamp,
    Refuse
};

template <SeekPastEnd PastEnd> class MemoryInput final : public Ostrel::InputStreamInterface
{
public:
    void assign(const std::string* bytes)
    {
        m_bytes = bytes;
        m_position = 0;
    }
    size_t read(void* buffer, size_t count) override
    {
        const size_t n = std::min(count, m_bytes->size() - m_position);
        std::memcpy(buffer, m_bytes->data() + m_position, n);
        m_position += n;
        return n;
    }
    bool seek(size_t position) override
    {
        if constexpr (PastEnd == SeekPastEnd::Refuse)
        {
            if (position > m_bytes->size())
            {
                return false;
            }
        }
        m_position = std::min(position, m_bytes->size());
        return true;
    }
    size_t tell() const override { return m_position; }
    size_t size() const override { return m_bytes->size(); }
    bool time(uint64_t&) const override { return false; }

private:
    const std::string* m_bytes = nullptr;
    size_t m_position = 0;
};
} // namespace BenchStreams
