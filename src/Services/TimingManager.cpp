#include "Kernel/Core/FactoryPool.h"
#include "Services/TimingManagerInterface.h"

#include <vector>

namespace Ostrel
{
namespace
{
struct TimingEntry
{
    TimingListener* listener;
    float timing; // accumulated, milliseconds (kept for periodic timings only)
    float delay;  // period, milliseconds
    unsigned id;
    // One byte of flags keeps an entry at 24 bytes: the update walks the whole list every frame.
    bool remove : 1; // removed by a caller
    bool dead : 1;   // to be dropped at the end of the update
    bool freeze : 1;
    bool portion : 1; // called once per elapsed period (the period is above 0)
    bool global : 1;
};

static_assert(sizeof(TimingEntry) <= 24);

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
        float delay = period * 1000.f;
        // A period of 0 or less would never be used up: such a timing runs once per update instead.
        bool periodic = portion && delay > 0.f;
        m_timings.push_back(
            TimingEntry{listener, 0.f, delay, id, false, false, m_freezeAll, periodic, global});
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
        kill_(*entry);
    }

    void removeAll(bool all) override
    {
        for (TimingEntry& entry : m_timings)
        {
            if (all || !entry.global)
            {
                entry.remove = true;
                kill_(entry);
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
            if (!entry.portion)
            {
                if (entry.listener->onTimingUpdate(entry.id, timing))
                {
                    // A timing removed from inside its own callback stays removed, whatever the answer.
                    kill_(m_timings[index]);
                }
                continue;
            }
            entry.timing += timing;
            // Several periods may be due in one step; the remainder carries over.
            while (m_timings[index].timing > m_timings[index].delay && !m_timings[index].dead)
            {
                TimingEntry& due = m_timings[index];
                const float left = due.timing - due.delay;
                // A period below the float resolution of the accumulated time (or an infinite step) would
                // never count it down: what cannot be counted is delivered as this one period.
                due.timing = left < due.timing ? left : 0.f;
                if (due.listener->onTimingUpdate(due.id, due.delay))
                {
                    kill_(m_timings[index]);
                }
            }
        }
        if (m_deadCount != 0)
        {
            drop_();
        }
    }

private:
    void kill_(TimingEntry& entry)
    {
        if (!entry.dead)
        {
            entry.dead = true;
            ++m_deadCount;
        }
    }

    // The dead entries leave the list before their listeners are told, so a listener that adds or removes
    // timings from its stop notice or its destroy finds the list settled.
    void drop_()
    {
        size_t first = 0;
        while (first != m_timings.size() && !m_timings[first].dead)
        {
            ++first;
        }
        m_deadCount = 0;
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
    size_t m_deadCount = 0; // dead entries in the list: a frame without any skips the drop pass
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
