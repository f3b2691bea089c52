#pragma once

#include "Kernel/Files/StreamInterface.h"
#include "Shims/Win32/Windows.h"

namespace Ostrel
{
class ServiceProviderInterface;

// A file output stream; opening empties an existing file.
class Win32OutputStream final : public FileOutputStreamInterface
{
public:
    Win32OutputStream() = default;
    ~Win32OutputStream();

    void setServiceProvider(ServiceProviderInterface* provider) { m_serviceProvider = provider; }

    bool open(const const_string& folder, const const_string& path) override;

    // True only when every byte was written.
    bool write(const void* data, size_t size) override;
    bool flush() override;

private:
    ServiceProviderInterface* m_serviceProvider = nullptr;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
} // namespace Ostrel
