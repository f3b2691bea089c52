#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Log/Logger.h"
#include "Services/ScheduleManagerInterface.h"

#include <vector>

namespace Ostrel
{
namespace
{
struct ScheduleEntry
{
    ScheduleListener* listener;
    float timing; // time left, milliseconds
    unsigned id;
    bool removed;
    bool freeze;
};

class ScheduleManager final : public ScheduleManagerInterface
{
public:
    ScheduleManager() = default;

    ~ScheduleManager()
    {
        // Listeners still held are disposed of without a stop notice. The list is taken out first, so a
        // listener that schedules from its destroy does not grow the list under the walk.
        while (!m_schedules.empty())
        {
            std::vector<ScheduleEntry> schedules;
            schedules.swap(m_schedules);
            for (ScheduleEntry& entry : schedules)
            {
                entry.listener->destroy();
            }
        }
    }

    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }

    unsigned schedule(float delay, ScheduleListener* listener) override
    {
        unsigned id = ++m_enumerator;
        m_schedules.push_back(ScheduleEntry{listener, delay * 1000.f, id, false, m_freezeAll});
        return id;
    }

    void remove(unsigned id) override
    {
        ScheduleEntry* entry = find_(id);
        if (entry == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("ScheduleManager::remove not found shedule '%d'", id);
            return;
        }
        if (entry->removed)
        {
            return;
        }
        entry->removed = true;
        entry->listener->onScheduleStop(id);
    }

    void removeAll() override
    {
        // Schedules made by the stop notices are left alone; the list may grow (and move) under the walk.
        size_t count = m_schedules.size();
        for (size_t index = 0; index != count; ++index)
        {
            ScheduleEntry& entry = m_schedules[index];
            if (entry.removed)
            {
                continue;
            }
            entry.removed = true;
            ScheduleListener* listener = entry.listener;
            listener->onScheduleStop(entry.id);
        }
    }

    void freeze(unsigned id, bool freeze) override
    {
        ScheduleEntry* entry = find_(id);
        if (entry == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("ScheduleManager::freeze not found shedule '%d'", id);
            return;
        }
        entry->freeze = freeze;
    }

    void freezeAll(bool freeze) override
    {
        m_freezeAll = freeze;
        for (ScheduleEntry& entry : m_schedules)
        {
            entry.freeze = freeze;
        }
    }

    bool isFreeze(unsigned id) const override
    {
        const ScheduleEntry* entry = find_(id);
        if (entry == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("ScheduleManager::isFreeze not found shedule '%d'", id);
            return false;
        }
        return entry->freeze;
    }

    float time(unsigned id) const override
    {
        const ScheduleEntry* entry = find_(id);
        if (entry == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("ScheduleManager::time not found shedule '%d'", id);
            return 0.f;
        }
        return entry->timing * 0.001f;
    }

    void update(float current, float timing) override
    {
        (void)current;
        // Schedules made by listeners during this update wait for the next one. Listeners may grow the
        // list, so it is read by index after every callback.
        size_t count = m_schedules.size();
        for (size_t index = 0; index != count; ++index)
        {
            ScheduleEntry& entry = m_schedules[index];
            if (entry.removed || entry.freeze)
            {
                continue;
            }
            if (timing > entry.timing)
            {
                entry.removed = true;
                ScheduleListener* listener = entry.listener;
                listener->onScheduleComplete(entry.id);
            }
            else
            {
                entry.timing -= timing;
            }
        }

        // The removed entries leave the list before their listeners are destroyed, so a listener that
        // schedules or removes from its destroy finds the list settled.
        m_dropped.clear();
        size_t kept = 0;
        for (size_t index = 0; index != m_schedules.size(); ++index)
        {
            if (m_schedules[index].removed)
            {
                m_dropped.push_back(m_schedules[index].listener);
            }
            else
            {
                m_schedules[kept++] = m_schedules[index];
            }
        }
        m_schedules.resize(kept);
        for (size_t index = 0; index != m_dropped.size(); ++index)
        {
            m_dropped[index]->destroy();
        }
        m_dropped.clear();
    }

private:
    ScheduleEntry* find_(unsigned id)
    {
        for (ScheduleEntry& entry : m_schedules)
        {
            if (entry.id == id)
            {
                return &entry;
            }
        }
        return nullptr;
    }

    const ScheduleEntry* find_(unsigned id) const { return const_cast<ScheduleManager*>(this)->find_(id); }

    ServiceProviderInterface* m_serviceProvider = nullptr;
    std::vector<ScheduleEntry> m_schedules;
    unsigned m_enumerator = 0;
    bool m_freezeAll = false;
    std::vector<ScheduleListener*> m_dropped;
};
} // namespace

Factory* createScheduleManagerFactory()
{
    return new FactoryDefault<ScheduleManager>();
}

ScheduleManagerInterface* createScheduleManager(Factory* factory, ServiceProviderInterface* provider)
{
    if (factory == nullptr)
    {
        return nullptr;
    }
    auto* manager =
        static_cast<ScheduleManagerInterface*>(static_cast<ScheduleManager*>(factory->createObject()));
    manager->setServiceProvider(provider);
    return manager;
}
} // namespace Ostrel
