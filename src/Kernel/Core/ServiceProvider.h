#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>

namespace Ostrel
{
// The one registry of the process: a fixed table of 64 entries, no allocation after creation.
class ServiceProvider final : public ServiceProviderInterface
{
public:
    static constexpr size_t MaxEntries = 64;
    static constexpr size_t MaxNameSize = 64;

    ServiceInterface* getService(const char* name) const override;
    bool registerService(const char* name, ServiceInterface* service) override;
    bool unregisterService(const char* name) override;

private:
    struct Entry
    {
        char name[MaxNameSize];
        ServiceInterface* service;
    };

    Entry m_entries[MaxEntries] = {};
};

bool createServiceProvider(ServiceProviderInterface** out);
void destroyServiceProvider(ServiceProviderInterface* provider);
} // namespace Ostrel
