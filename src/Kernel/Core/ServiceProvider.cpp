#include "Kernel/Core/ServiceProvider.h"

#include "Kernel/Core/ServiceCell.h"

#include <cstring>
#include <mutex>

namespace Ostrel
{
namespace
{
// The list of every cell made, for invalidation; cells are static objects that live until exit.
std::mutex s_cellsMutex;
ServiceCell* s_cells = nullptr;
} // namespace

ServiceCell::ServiceCell(const char* key) : m_key(key)
{
    std::lock_guard<std::mutex> guard(s_cellsMutex);
    m_next = s_cells;
    s_cells = this;
}

void ServiceCell::invalidate(const char* key)
{
    std::lock_guard<std::mutex> guard(s_cellsMutex);
    for (ServiceCell* cell = s_cells; cell != nullptr; cell = cell->m_next)
    {
        if (key == nullptr || std::strcmp(cell->m_key, key) == 0)
        {
            cell->m_service.store(nullptr, std::memory_order_release);
        }
    }
}

ServiceInterface* ServiceProvider::getService(const char* name) const
{
    for (const Entry& entry : m_entries)
    {
        if (entry.service != nullptr && std::strcmp(entry.name, name) == 0)
        {
            return entry.service;
        }
    }
    return nullptr;
}

bool ServiceProvider::registerService(const char* name, ServiceInterface* service)
{
    if (service == nullptr)
    {
        return false;
    }
    // Keys are short literals; a longer one could never be stored whole, so it is refused.
    if (std::strlen(name) >= MaxNameSize)
    {
        return false;
    }
    ServiceCell::invalidate(name);
    // Entries freed by an unregistration may lie between live ones (the shutdown unregisters each service
    // right before destroying it): every entry of the name is re-pointed, wherever it lies, and the new
    // entry takes the first free one.
    Entry* free = nullptr;
    for (Entry& entry : m_entries)
    {
        if (entry.service == nullptr)
        {
            if (free == nullptr)
            {
                free = &entry;
            }
            continue;
        }
        if (std::strcmp(entry.name, name) == 0)
        {
            entry.service = service;
        }
    }
    if (free == nullptr)
    {
        return false;
    }
    std::strcpy(free->name, name);
    free->service = service;
    service->setServiceProvider(this);
    return true;
}

bool ServiceProvider::unregisterService(const char* name)
{
    // The first live entry of the name, also past entries freed before it.
    for (Entry& entry : m_entries)
    {
        if (entry.service == nullptr)
        {
            continue;
        }
        if (std::strcmp(entry.name, name) == 0)
        {
            entry.service = nullptr;
            ServiceCell::invalidate(name);
            return true;
        }
    }
    return false;
}

bool createServiceProvider(ServiceProviderInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new ServiceProvider();
    return true;
}

void destroyServiceProvider(ServiceProviderInterface* provider)
{
    if (provider == nullptr)
    {
        return;
    }
    ServiceCell::invalidate(nullptr);
    delete static_cast<ServiceProvider*>(provider);
}
} // namespace Ostrel
