#pragma once

#include "Kernel/Files/StreamInterface.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// An input stream over a range of memory that belongs to someone else (a window of a mapped file).
class MemoryProxyInput final : public InputStreamInterface
{
public:
    MemoryProxyInput() = default;
    ~MemoryProxyInput() = default;

    void setMemory(const void* data, size_t size);
    const void* getMemory(size_t& size) const;

    size_t read(void* buffer, size_t count) override;
    bool seek(size_t position) override;
    size_t tell() const override;
    size_t size() const override;
    bool time(uint64_t& out) const override;

private:
    const unsigned char* m_begin = nullptr;
    const unsigned char* m_carriage = nullptr;
    const unsigned char* m_end = nullptr;
    size_t m_size = 0;
};
} // namespace Ostrel
