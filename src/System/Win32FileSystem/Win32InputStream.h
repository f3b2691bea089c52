#pragma once

#include "Kernel/Files/StreamInterface.h"
#include "Shims/Win32/Windows.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
class ServiceProviderInterface;

// A file input stream with an 8 KiB read-ahead buffer inside the object. The logical position is
// reading - capacity + carriage, where reading is the file pointer just after the last byte fetched.
class Win32InputStream final : public FileInputStreamInterface
{
public:
    static constexpr uint32_t BufferSize = 8192;

    Win32InputStream() = default;
    ~Win32InputStream();

    void setServiceProvider(ServiceProviderInterface* provider) { m_serviceProvider = provider; }

    bool open(const const_string& folder, const const_string& path) override;

    size_t read(void* buffer, size_t count) override;
    bool seek(size_t position) override;
    size_t tell() const override;
    size_t size() const override;
    bool time(uint64_t& out) const override;

private:
    bool readFile_(void* buffer, size_t count, DWORD& delivered);

    ServiceProviderInterface* m_serviceProvider = nullptr;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    // Sizes and positions are kept in 64 bits so that no value from the file or a caller wraps.
    uint64_t m_size = 0;
    uint32_t m_carriage = 0;
    uint32_t m_capacity = 0;
    uint64_t m_reading = 0;
    unsigned char m_buffer[BufferSize];
};
} // namespace Ostrel
