#include "Kernel/FactoryPool.h"
#include "Kernel/TimingManagerInterface.h"

#include <vector>

namespace Ostrel
{
namespace
{
struct TimingEntry
{
    TimingListener* listener;
    float timing; // accumulated, milliseconds
    float delay;  // period, milliseconds
    unsigned id;
    bool remove; // removed by a caller
    bool dead;   // to be dropped at the end of the update
    bool freeze;
    bool portion;
    bool global;
};

class TimingManager final : public TimingManagerInterface
{
public:
    TimingManager() = default;

    ~TimingManager()
    {
        // Listeners still held are disposed of without a stop notice. The list is taken out first, so a
        // listener that adds a timing from its destroy does not grow the list under the walk.
        while (!m_timings.empty())
        {
            std::vector<TimingEntry> timings;
            timings.swap(m_timings);
            for (TimingEntry& entry : timings)
            {
                entry.listener->destroy();
            }
        }
    }

    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }

    unsigned timing(bool portion, bool global, float period, TimingListener* listener) override
    {
        unsigned id = ++m_enumerator;
        m_timings.push_back(
            TimingEntry{listener, 0.f, period * 1000.f, id, false, false, m_freezeAll, portion, global});
        return id;
    }

    void remove(unsigned id) override
    {
        TimingEntry* entry = find_(id);
        if (entry == nullptr)
        {
            return;
        }
        entry->remove = true;
        entry->dead = true;
    }

    void removeAll(bool all) override
    {
        for (TimingEntry& entry : m_timings)
        {
            if (all || !entry.global)
            {
                entry.remove = true;
                entry.dead = true;
            }
        }
    }

    void freeze(unsigned id, bool freeze) override
    {
        TimingEntry* entry = find_(id);
        if (entry == nullptr)
        {
            return;
        }
        entry->freeze = freeze;
    }

    void freezeAll(bool freeze) override
    {
        m_freezeAll = freeze;
        for (TimingEntry& entry : m_timings)
        {
            entry.freeze = freeze;
        }
    }

    bool isFreeze(unsigned id) const override
    {
        const TimingEntry* entry = find_(id);
        return entry != nullptr && entry->freeze;
    }

    void update(float current, float timing) override
    {
        (void)current;
        // Timings added by listeners during this update wait for the next one. Listeners may grow the
        // list, so it is read by index after every callback.
        size_t count = m_timings.size();
        for (size_t index = 0; index != count; ++index)
        {
            TimingEntry& entry = m_timings[index];
            if (entry.dead || entry.freeze)
            {
                continue;
            }
            entry.timing += timing;
            // A period of 0 or less would never be used up: such a timing runs once per update.
            if (!entry.portion || !(entry.delay > 0.f))
            {
                bool done = entry.listener->onTimingUpdate(entry.id, timing);
                // A timing removed from inside its own callback stays removed, whatever the answer.
                m_timings[index].dead |= done;
                continue;
            }
            // Several periods may be due in one step; the remainder carries over.
            while (m_timings[index].timing > m_timings[index].delay && !m_timings[index].dead)
            {
                TimingEntry& due = m_timings[index];
                due.timing -= due.delay;
                bool done = due.listener->onTimingUpdate(due.id, due.delay);
                m_timings[index].dead |= done;
            }
        }
        drop_();
    }

private:
    // The dead entries leave the list before their listeners are told, so a listener that adds or removes
    // timings from its stop notice or its destroy finds the list settled.
    void drop_()
    {
        size_t first = 0;
        while (first != m_timings.size() && !m_timings[first].dead)
        {
            ++first;
        }
        if (first == m_timings.size())
        {
            return;
        }
        m_dropped.clear();
        size_t kept = first;
        for (size_t index = first; index != m_timings.size(); ++index)
        {
            if (m_timings[index].dead)
            {
                m_dropped.push_back(m_timings[index]);
            }
            else
            {
                m_timings[kept++] = m_timings[index];
            }
        }
        m_timings.resize(kept);
        for (size_t index = 0; index != m_dropped.size(); ++index)
        {
            TimingEntry& entry = m_dropped[index];
            if (entry.remove)
            {
                entry.listener->onTimingStop(entry.id);
            }
            entry.listener->destroy();
        }
        m_dropped.clear();
    }

    TimingEntry* find_(unsigned id)
    {
        for (TimingEntry& entry : m_timings)
        {
            if (entry.id == id)
            {
                return &entry;
            }
        }
        return nullptr;
    }

    const TimingEntry* find_(unsigned id) const { return const_cast<TimingManager*>(this)->find_(id); }

    ServiceProviderInterface* m_serviceProvider = nullptr;
    std::vector<TimingEntry> m_timings;
    unsigned m_enumerator = 0;
    bool m_freezeAll = false;
    std::vector<TimingEntry> m_dropped;
};
} // namespace

Factory* createTimingManagerFactory()
{
    return new FactoryDefault<TimingManager>();
}

TimingManagerInterface* createTimingManager(Factory* factory, ServiceProviderInterface* provider)
{
    if (factory == nullptr)
    {
        return nullptr;
    }
    auto* manager =
        static_cast<TimingManagerInterface*>(static_cast<TimingManager*>(factory->createObject()));
    manager->setServiceProvider(provider);
    return manager;
}
} // namespace Ostrel
