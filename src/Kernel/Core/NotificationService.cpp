/*
 * Delivers notifications to observers grouped by id, in the order they were added. The groups sit
 * in a vector sorted by id, which both look-ups binary-search. A delivery counts itself in on its
 * entry before walking the list, so a callback may add or remove observers, or notify again, while
 * the walk runs. When the last running delivery of an id ends, it destroys the observers removed
 * meanwhile and closes the gaps they left.
 */
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/Notification.h"

#include <algorithm>
#include <vector>

namespace Ostrel
{
class NotificationService final : public ServiceBase<NotificationServiceInterface>
{
public:
    void addObserver(unsigned id, Observer* observer) override { entry_(id).observers.push_back(observer); }

    void removeObserver(unsigned id, Observer* observer) override
    {
        Entry* entry = find_(id);
        if (entry == nullptr)
        {
            return;
        }
        auto found = std::find(entry->observers.begin(), entry->observers.end(), observer);
        if (found == entry->observers.end())
        {
            return;
        }
        if (entry->delivering != 0)
        {
            // The walk in progress must not see its list change: the slot is emptied now and the observer
            // destroyed once the walk is over.
            *found = nullptr;
            entry->removed.push_back(observer);
            return;
        }
        delete observer;
        entry->observers.erase(found);
    }

    void notify(unsigned id, VisitorObserver& visitor) override
    {
        Entry* found = find_(id);
        if (found == nullptr)
        {
            return;
        }
        // Entries are never removed, but adding one may move them: keep the id, not the pointer.
        ++found->delivering;
        // Taken once, so an observer added by a callback is not part of this walk: with 3 in the
        // list, a 4th added now waits for another delivery.
        size_t count = found->observers.size();
        for (size_t index = 0; index != count; ++index)
        {
            Entry* entry = find_(id);
            Observer* observer = entry->observers[index];
            if (observer == nullptr)
            {
                continue;
            }
            // A false answer means the observer takes other argument types than the visitor
            // carries; it is logged and the walk goes on.
            if (!visitor.visit(observer))
            {
                LOGGER_ERROR(m_serviceProvider)("NotificationService: invalid observer %d", id);
            }
        }
        Entry* entry = find_(id);
        // Nested deliveries of one id take the count through 1, 2, 1, 0. Only the step to 0 may
        // erase slots, because an outer walk still relies on its indexes.
        if (--entry->delivering == 0)
        {
            for (Observer* removed : entry->removed)
            {
                delete removed;
            }
            entry->removed.clear();
            entry->observers.erase(std::remove(entry->observers.begin(), entry->observers.end(), nullptr),
                                   entry->observers.end());
        }
    }

private:
    struct Entry
    {
        unsigned id;
        std::vector<Observer*> observers;
        unsigned delivering = 0;
        std::vector<Observer*> removed;
    };

    Entry* find_(unsigned id)
    {
        auto found = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                      [](const Entry& entry, unsigned key) { return entry.id < key; });
        if (found == m_entries.end() || found->id != id)
        {
            return nullptr;
        }
        return &*found;
    }

    Entry& entry_(unsigned id)
    {
        auto found = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                      [](const Entry& entry, unsigned key) { return entry.id < key; });
        if (found == m_entries.end() || found->id != id)
        {
            // Inserting at the lower bound keeps the ids sorted: with 1 and 5 present, 3 goes in
            // before 5.
            found = m_entries.insert(found, Entry{id, {}, 0, {}});
        }
        return *found;
    }

    std::vector<Entry> m_entries;
};

bool createNotificationService(NotificationServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new NotificationService();
    return true;
}

void destroyNotificationService(NotificationServiceInterface* service)
{
    // The interface has a protected destructor, so the delete must go through the concrete class.
    delete static_cast<NotificationService*>(service);
}
} // namespace Ostrel
