/*
 * Maps type names to owned factories in a sorted vector. Look-ups, creation and removal go through
 * find_, a binary search, so registration has to insert each entry at its sorted place. Objects
 * made here carry their factory's pointer and return to it directly, not through the manager.
 */
#include "Kernel/Core/FactoryManager.h"

#include "Kernel/Log/Logger.h"

#include <algorithm>

namespace Ostrel
{
FactoryManager::~FactoryManager()
{
    for (Entry& entry : m_factories)
    {
        delete entry.second;
    }
    m_factories.clear();
}

std::vector<FactoryManager::Entry>::iterator FactoryManager::find_(const const_string& type)
{
    auto found =
        std::lower_bound(m_factories.begin(), m_factories.end(), type,
                         [](const Entry& entry, const const_string& key) { return entry.first < key; });
    // lower_bound gives the first entry not less than the key, which may be the end or another
    // type, so the match is tested here.
    if (found != m_factories.end() && found->first == type)
    {
        return found;
    }
    return m_factories.end();
}

void FactoryManager::registerFactory(const const_string& type, Factory* factory)
{
    auto place =
        std::lower_bound(m_factories.begin(), m_factories.end(), type,
                         [](const Entry& entry, const const_string& key) { return entry.first < key; });
    if (place != m_factories.end() && place->first == type)
    {
        return;
    }
    // Inserting at the lower bound keeps the vector sorted without a separate sort.
    m_factories.insert(place, Entry(type, factory));
}

Factorable* FactoryManager::createObject(const const_string& type)
{
    auto found = find_(type);
    if (found == m_factories.end())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("FactoryManager::createObject: not registry factory '%s'", type.c_str());
        return nullptr;
    }
    Factorable* object = found->second->createObject();
    if (object == nullptr)
    {
        // The factory exists but made nothing; the caller gets null, as for an unknown type, and
        // only the log tells the two apart.
        LOGGER_ERROR(m_serviceProvider)
        ("FactoryManager::createObject: invalid create object factory '%s'", type.c_str());
        return nullptr;
    }
    return object;
}

bool FactoryManager::hasFactory(const const_string& type)
{
    return find_(type) != m_factories.end();
}

void FactoryManager::visitFactories(const std::function<void(const const_string&, Factory*)>& visitor) const
{
    for (const Entry& entry : m_factories)
    {
        visitor(entry.first, entry.second);
    }
}

void FactoryManager::unregisterFactory(const const_string& type)
{
    auto found = find_(type);
    if (found == m_factories.end())
    {
        return;
    }
    // The entry holds a plain pointer, so erasing it alone would not free the factory.
    delete found->second;
    m_factories.erase(found);
}
} // namespace Ostrel
