#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factory.h"
#include "Kernel/Core/ServiceInterface.h"

#include <functional>
#include <utility>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// Factories kept under type names, sorted by the const_string order (hash first, then text). The
// manager owns the factories registered in it.
class FactoryManager
{
public:
    FactoryManager() = default;
    FactoryManager(const FactoryManager&) = delete;
    FactoryManager& operator=(const FactoryManager&) = delete;
    ~FactoryManager();

    void setServiceProvider(ServiceProviderInterface* provider) { m_serviceProvider = provider; }

    // Keeps the first factory of a type: when the type is present, nothing is stored and the caller keeps
    // the new factory.
    void registerFactory(const const_string& type, Factory* factory);
    Factorable* createObject(const const_string& type);
    bool hasFactory(const const_string& type);
    void visitFactories(const std::function<void(const const_string&, Factory*)>& visitor) const;
    void unregisterFactory(const const_string& type);

private:
    using Entry = std::pair<const_string, Factory*>;
    std::vector<Entry>::iterator find_(const const_string& type);

    ServiceProviderInterface* m_serviceProvider = nullptr;
    std::vector<Entry> m_factories;
};
} // namespace Ostrel
