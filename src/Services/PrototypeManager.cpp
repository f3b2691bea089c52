/*
 * Keeps a table of generators sorted by category and prototype name, and makes objects by handing
 * a request to the generator found there. Lookups are binary searches: lowerBound_ finds the
 * place, matches_ tells whether the pair is really there, and find_ adds the fallback to the
 * category's generator. Registration uses the same search, so a new entry goes in at its sorted
 * place. Generators are owned from registration until the manager is destroyed, including those
 * that were replaced.
 */
#include "Kernel/Log/Logger.h"
#include "Services/PrototypeServiceInterface.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Ostrel
{
namespace
{
// The pair is the sort key and must not change while the entry is in the table; the generator may
// be swapped in place.
struct PrototypeEntry
{
    const_string category;
    const_string prototype;
    PrototypeGeneratorInterface* generator;
};

// Category first, then prototype name, each in the const_string order (hash first, then text).
bool entryLess(const PrototypeEntry& entry, const const_string& category, const const_string& prototype)
{
    if (entry.category < category)
    {
        return true;
    }
    if (category < entry.category)
    {
        return false;
    }
    return entry.prototype < prototype;
}

class PrototypeManager final : public ServiceBase<PrototypeServiceInterface>
{
public:
    PrototypeManager() = default;
    // A copy would hold the same generator pointers, and both managers would then destroy them.
    PrototypeManager(const PrototypeManager&) = delete;
    PrototypeManager& operator=(const PrototypeManager&) = delete;

    ~PrototypeManager()
    {
        // Generators replaced by a later addPrototype are destroyed here too: objects they made may have
        // been alive when they were replaced. A generator given for several pairs is destroyed once.
        std::unordered_set<PrototypeGeneratorInterface*> destroyed;
        // The set compares addresses only, so a generator already destroyed is not touched again.
        // Replacing A by B and then B by A leaves A in the table and both A and B in m_replaced; A
        // is still destroyed once.
        auto destroyOnce = [&destroyed](PrototypeGeneratorInterface* generator)
        {
            if (destroyed.insert(generator).second)
            {
                generator->destroy();
            }
        };
        for (const PrototypeEntry& entry : m_entries)
        {
            destroyOnce(entry.generator);
        }
        for (PrototypeGeneratorInterface* generator : m_replaced)
        {
            destroyOnce(generator);
        }
    }

    bool addPrototype(const const_string& category, const const_string& prototype,
                      PrototypeGeneratorInterface* generator) override
    {
        if (generator == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("PrototypeManager::addPrototype %s:%s null generator", category.c_str(), prototype.c_str());
            return false;
        }
        auto it = lowerBound_(category, prototype);
        if (matches_(it, category, prototype))
        {
            // Registering the same generator again for its pair changes nothing and does not put
            // it among the replaced ones.
            if (it->generator != generator)
            {
                m_replaced.push_back(it->generator);
                it->generator = generator;
            }
        }
        else
        {
            // Inserting at the lower bound keeps the table sorted and free of duplicate pairs,
            // which the binary search relies on.
            m_entries.insert(it, PrototypeEntry{category, prototype, generator});
        }
        LOGGER_INFO(m_serviceProvider)
        ("PrototypeManager::addPrototype add %s:%s", category.c_str(), prototype.c_str());
        return true;
    }

    bool hasPrototype(const const_string& category, const const_string& prototype,
                      PrototypeGeneratorInterface** generator) const override
    {
        // The fallback counts as found, so true does not prove that the pair itself was
        // registered. On false the caller's pointer is left as it was.
        PrototypeGeneratorInterface* found = find_(category, prototype);
        if (found == nullptr)
        {
            return false;
        }
        if (generator != nullptr)
        {
            *generator = found;
        }
        return true;
    }

    Factorable* generatePrototype(const const_string& category, const const_string& prototype) override
    {
        PrototypeGeneratorInterface* generator = find_(category, prototype);
        if (generator == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("PrototypeManager::generatePrototype prototype %s:%s not found", category.c_str(),
             prototype.c_str());
            return nullptr;
        }
        // The requested name is passed on even when the category's generator was chosen, so that
        // generator learns which prototype is wanted.
        return generator->generate(category, prototype);
    }

    void visitGenerators(VisitorPrototypeGenerator* visitor) const override
    {
        if (visitor == nullptr)
        {
            return;
        }
        // The visitor must not add prototypes: an insertion into the vector would invalidate this
        // loop's iterators.
        for (const PrototypeEntry& entry : m_entries)
        {
            visitor->visit(entry.category, entry.prototype, entry.generator);
        }
    }

private:
    using Entries = std::vector<PrototypeEntry>;

    Entries::iterator lowerBound_(const const_string& category, const const_string& prototype)
    {
        // lower_bound takes a single key value, so the category is passed as that value and the
        // prototype name reaches the comparison through the capture.
        return std::lower_bound(m_entries.begin(), m_entries.end(), category,
                                [&prototype](const PrototypeEntry& entry, const const_string& key)
                                { return entryLess(entry, key, prototype); });
    }

    Entries::const_iterator lowerBound_(const const_string& category, const const_string& prototype) const
    {
        // The cast only reuses the search above, which changes nothing in the table.
        return const_cast<PrototypeManager*>(this)->lowerBound_(category, prototype);
    }

    template <class It>
    bool matches_(It it, const const_string& category, const const_string& prototype) const
    {
        // Found when the key is not less than the first entry not less than it.
        return it != m_entries.end() && !(category < it->category) &&
               !(it->category == category && prototype < it->prototype);
    }

    PrototypeGeneratorInterface* exact_(const const_string& category, const const_string& prototype) const
    {
        auto it = lowerBound_(category, prototype);
        // addPrototype refuses null generators, so null here means that the pair is absent.
        return matches_(it, category, prototype) ? it->generator : nullptr;
    }

    // The pair's own generator, else the category's generator registered with an empty name.
    PrototypeGeneratorInterface* find_(const const_string& category, const const_string& prototype) const
    {
        PrototypeGeneratorInterface* generator = exact_(category, prototype);
        // With an empty name the exact lookup has already tried the category's generator, so a
        // second search would repeat it.
        if (generator != nullptr || prototype.empty())
        {
            return generator;
        }
        return exact_(category, const_string::none());
    }

    Entries m_entries;
    std::vector<PrototypeGeneratorInterface*> m_replaced;
};
} // namespace

bool createPrototypeManager(PrototypeServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new PrototypeManager();
    return true;
}

void destroyPrototypeManager(PrototypeServiceInterface* service)
{
    delete static_cast<PrototypeManager*>(service);
}
} // namespace Ostrel
