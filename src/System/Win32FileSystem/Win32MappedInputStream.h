#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Files/StreamInterface.h"
#include "Shims/Win32/Windows.h"
#include "System/Win32FileSystem/MemoryProxyInput.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
class ServiceProviderInterface;

// A read-only mapping of a whole file, read as memory; it hands out memory streams over windows of the
// mapping. Every memory stream it made must be released before its own last reference goes.
class Win32MappedInputStream final : public MappedFileInputStreamInterface
{
public:
    Win32MappedInputStream() = default;
    ~Win32MappedInputStream();

    void setServiceProvider(ServiceProviderInterface* provider) { m_serviceProvider = provider; }

    bool open(const const_string& folder, const const_string& path) override;

    size_t read(void* buffer, size_t count) override;
    bool seek(size_t position) override;
    size_t tell() const override;
    size_t size() const override;
    bool time(uint64_t& out) const override;

    InputStreamInterfacePtr createInputMemory() override;
    void openInputMemory(const InputStreamInterfacePtr& stream, const const_string& path, size_t offset,
                         size_t size) override;

private:
    void close_();

    ServiceProviderInterface* m_serviceProvider = nullptr;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = INVALID_HANDLE_VALUE;
    void* m_base = nullptr;
    const unsigned char* m_begin = nullptr;
    const unsigned char* m_carriage = nullptr;
    const unsigned char* m_end = nullptr;
    size_t m_size = 0;
    FactoryPool<MemoryProxyInput, 16> m_memoryPool;
};
} // namespace Ostrel
