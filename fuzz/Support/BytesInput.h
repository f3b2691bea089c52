#pragma once

// An input stream over the fuzzer's bytes, which stay the fuzzer's. SeekPastEnd says what a seek beyond
// the last byte does: clamp to the end and succeed (as a mapped file does), or refuse.

#include "Kernel/Files/StreamInterface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace FuzzSupport
{
enum class SeekPastEnd
{
    Clamp,
    Refuse
};

template <SeekPastEnd PastEnd> class BytesInput final : public Ostrel::InputStreamInterface
{
public:
    BytesInput() = default;
    BytesInput(const uint8_t* data, size_t size) { assign(data, size); }

    void assign(const uint8_t* data, size_t size)
    {
        m_data = data;
        m_size = size;
        m_position = 0;
    }
    size_t read(void* buffer, size_t count) override
    {
        const size_t delivered = std::min(count, m_size - m_position);
        if (delivered != 0)
        {
            std::memcpy(buffer, m_data + m_position, delivered);
        }
        m_position += delivered;
        return delivered;
    }
    bool seek(size_t position) override
    {
        if constexpr (PastEnd == SeekPastEnd::Refuse)
        {
            if (position > m_size)
            {
                return false;
            }
        }
        m_position = std::min(position, m_size);
        return true;
    }
    size_t tell() const override { return m_position; }
    size_t size() const override { return m_size; }
    bool time(uint64_t&) const override { return false; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
};
} // namespace FuzzSupport
