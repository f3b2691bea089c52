#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <atomic>

namespace Ostrel
{
// One process-wide cell per service key, shared by all code. The first look-up that finds the service
// fills the cell; later uses take the pointer from it without asking the registry. A null answer leaves
// the cell empty. The registry empties the cell of a key whenever an entry of that key is registered or
// cleared, and every cell when it is destroyed, so a cell never outlives the service it points to.
class ServiceCell
{
public:
    explicit ServiceCell(const char* key);
    ServiceCell(const ServiceCell&) = delete;
    ServiceCell& operator=(const ServiceCell&) = delete;

    ServiceInterface* get(const ServiceProviderInterface* provider)
    {
        ServiceInterface* service = m_service.load(std::memory_order_acquire);
        if (service == nullptr && provider != nullptr)
        {
            service = provider->getService(m_key);
            m_service.store(service, std::memory_order_release);
        }
        return service;
    }

    const char* getKey() const { return m_key; }

    // Empties the cells of one key, or every cell for a null key.
    static void invalidate(const char* key);

private:
    const char* m_key;
    std::atomic<ServiceInterface*> m_service{nullptr};
    ServiceCell* m_next;
};

template <class Interface> struct ServiceCellOf
{
    static inline ServiceCell cell{ServiceKey<Interface>::name};
};

// The service registered under the key of Interface, or null.
template <class Interface> Interface* getService(const ServiceProviderInterface* provider)
{
    return static_cast<Interface*>(ServiceCellOf<Interface>::cell.get(provider));
}
} // namespace Ostrel
