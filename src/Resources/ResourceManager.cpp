#include "Kernel/Log/Logger.h"
#include "Metadata/LoaderServiceInterface.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceVisitor.h"
#include "Services/Consts.h"
#include "Services/PrototypeServiceInterface.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Ostrel
{
namespace
{
// A resource file of a pack (file group) that loaded.
struct LoadedFile
{
    const_string pak;
    const_string path;

    bool operator==(const LoadedFile& other) const { return pak == other.pak && path == other.path; }
};

struct LoadedFileHash
{
    size_t operator()(const LoadedFile& file) const
    {
        return (static_cast<size_t>(file.pak.hash()) << 32) ^ file.path.hash();
    }
};

// One resource of the table.
struct ResourceEntry
{
    const_string name;
    ResourceReference* resource;
    // References taken through directResourceCompile and not given back yet.
    uint32_t directReferences;
};

class ResourceManager final : public ServiceBase<ResourceServiceInterface>
{
public:
    // Files open at once along one chain of includes, the first file counted.
    static constexpr size_t MaxIncludeDepth = 128;

    ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    ~ResourceManager()
    {
        // First every reference of every resource is given back, then every resource is destroyed: a
        // resource whose release gives back references it holds on others (an animation on its frames)
        // must never reach one already destroyed.
        settle_();
        for (ResourceEntry& entry : m_resources)
        {
            ResourceReference* resource = entry.resource;
            while (resource->countReference() > 0)
            {
                LOGGER_WARNING(m_serviceProvider)
                ("ResourceManager::~ResourceManager resource %s refcount %d", entry.name.c_str(),
                 resource->countReference());
                resource->decrementReference();
            }
        }
        for (ResourceEntry& entry : m_resources)
        {
            entry.resource->destroy();
        }
        m_resources.clear();
        m_hashes.clear();
    }

    bool loadResource(const const_string& pak, const const_string& path) override
    {
        // A file is read once: naming it again (a second include of it, a pack that lists it too) finds
        // its resources made already, and reading it at every naming would cost, for files that include
        // the next one twice, twice the loads for every level.
        if (m_loaded.find(LoadedFile{pak, path}) != m_loaded.end())
        {
            LOGGER_WARNING(m_serviceProvider)
            ("ResourceManager::loadResource: resource '%s:%s' already loaded, skipped", pak.c_str(),
             path.c_str());
            return true;
        }
        for (const std::pair<const_string, const_string>& loading : m_loading)
        {
            if (loading.first == pak && loading.second == path)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("ResourceManager::loadResource: resource '%s:%s' is already being loaded (include cycle)",
                 pak.c_str(), path.c_str());
                return false;
            }
        }
        if (m_loading.size() >= MaxIncludeDepth)
        {
            // Every cycle is caught above, but a pack can still chain includes deep enough to exhaust the
            // stack.
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceManager::loadResource: resource '%s:%s' nested deeper than %zu includes", pak.c_str(),
             path.c_str(), MaxIncludeDepth);
            return false;
        }
        m_loading.emplace_back(pak, path);
        const bool result = load_(pak, path);
        m_loading.pop_back();
        if (m_loading.empty())
        {
            // The resources of the files just read take their sorted places at once.
            settle_();
        }
        if (result)
        {
            // A file that failed is read again when named again, and fails again.
            m_loaded.insert(LoadedFile{pak, path});
        }
        return result;
    }

    ResourceReference* createResource(const const_string& category, const const_string& group,
                                      const const_string& name, const const_string& type) override
    {
        if (find_(name) != nullptr)
        {
            // The first resource of a name stays; a second one is not made.
            LOGGER_WARNING(m_serviceProvider)
            ("ResourceManager::createResource: resource '%s' already exists, type '%s' not created",
             name.c_str(), type.c_str());
            return nullptr;
        }
        ResourceReference* resource = generate_(type);
        if (resource == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceManager createResource: not registered resource type '%s'", type.c_str());
            return nullptr;
        }
        LOGGER_INFO(m_serviceProvider)
        ("ResourceManager::createResource category %s group %s name %s type %s", category.c_str(),
         group.c_str(), name.c_str(), type.c_str());
        resource->setCategory(category);
        resource->setGroup(group);
        resource->setName(name);
        // While files are read, new resources wait after the sorted ones and take their places when the
        // reading ends: an insertion in sorted place each would move half the table every time, the
        // square of the records in all.
        m_pending.emplace(name, m_resources.size());
        m_resources.push_back(ResourceEntry{name, resource, 0});
        if (m_loading.empty())
        {
            settle_();
        }
        return resource;
    }

    ResourceReference* getResource(const const_string& name) override
    {
        ResourceEntry* entry = find_(name);
        if (entry == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceManager::getResource: resource '%s' does not exist", name.c_str());
            return nullptr;
        }
        ResourceReference* resource = entry->resource;
        if (resource->incrementReference() == 0)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceManager::getResource: resource '%s' '%s' is not compile!", name.c_str(),
             resource->getType().c_str());
            return nullptr;
        }
        return resource;
    }

    ResourceReference* getResourceReference(const const_string& name) const override
    {
        const ResourceEntry* entry = find_(name);
        if (entry == nullptr)
        {
            LOGGER_WARNING(m_serviceProvider)
            ("ResourceManager::getResourceReference: resource '%s' does not exist", name.c_str());
            return nullptr;
        }
        return entry->resource;
    }

    bool hasResource(const const_string& name, ResourceReference** resource) const override
    {
        const ResourceEntry* entry = find_(name);
        if (entry == nullptr)
        {
            return false;
        }
        if (resource != nullptr)
        {
            *resource = entry->resource;
        }
        return true;
    }

    bool validResource(const const_string& name) const override
    {
        const ResourceEntry* entry = find_(name);
        return entry != nullptr && entry->resource->isValid();
    }

    bool isResourceType(const const_string& name, const const_string& type) const override
    {
        const ResourceEntry* entry = find_(name);
        return entry != nullptr && entry->resource->getType() == type;
    }

    void visitResources(ResourceVisitor* visitor) const override
    {
        if (visitor == nullptr)
        {
            return;
        }
        const_cast<ResourceManager*>(this)->settle_();
        for (const ResourceEntry& entry : m_resources)
        {
            visitor->visit(entry.resource);
        }
    }

    void validateResources() const override
    {
        static const std::string dashes(70, '-');
        static const std::string equals(70, '=');
        LOGGER_WARNING(m_serviceProvider)
        ("ResourceManager::loadResource validation resource begin (PLEASE WAIT):");
        LOGGER_WARNING(m_serviceProvider)("%s", dashes.c_str());
        const_cast<ResourceManager*>(this)->settle_();
        for (const ResourceEntry& entry : m_resources)
        {
            if (entry.resource->isValid())
            {
                continue;
            }
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceManager::loadResource %s type [%s] invalid validation", entry.name.c_str(),
             entry.resource->getType().c_str());
            LOGGER_WARNING(m_serviceProvider)("%s", equals.c_str());
            LOGGER_WARNING(m_serviceProvider)("%s", "");
        }
        LogServiceInterface* log = logService(m_serviceProvider);
        if (log != nullptr && log->validMessage(LM_WARNING, LF_NONE))
        {
            log->logMessage(LM_WARNING, LF_NONE, "\n", 1);
        }
        LOGGER_WARNING(m_serviceProvider)("%s", dashes.c_str());
        LOGGER_WARNING(m_serviceProvider)("ResourceManager::loadResource validation resource complete!");
    }

    bool directResourceCompile(const const_string& name) override
    {
        ResourceEntry* entry = find_(name);
        if (entry == nullptr)
        {
            return false;
        }
        if (entry->resource->incrementReference() == 0)
        {
            return false;
        }
        ++entry->directReferences;
        return true;
    }

    void directResourceRelease(const const_string& name) override
    {
        ResourceEntry* entry = find_(name);
        if (entry == nullptr)
        {
            return;
        }
        if (entry->directReferences == 0)
        {
            // Only a reference taken by directResourceCompile can be given back here: the others belong
            // to whoever took them.
            LOGGER_WARNING(m_serviceProvider)
            ("ResourceManager::directResourceRelease: resource '%s' has no direct reference", name.c_str());
            return;
        }
        --entry->directReferences;
        entry->resource->decrementReference();
    }

private:
    using Entries = std::vector<ResourceEntry>;

    // The first position of the sorted entries whose hash is not below `hash`: a search without branches
    // over the hashes alone, which lie packed together, so that a look-up reaches into the entries only at
    // its end.
    size_t lowerBoundHash_(uint32_t hash) const
    {
        const uint32_t* first = m_hashes.data();
        const uint32_t* base = first;
        size_t length = m_hashes.size();
        if (length == 0)
        {
            return 0;
        }
        while (length > 1)
        {
            const size_t half = length / 2;
            base += half * static_cast<size_t>(base[half - 1] < hash);
            length -= half;
        }
        return static_cast<size_t>(base - first) + (*base < hash ? 1 : 0);
    }

    // The sorted place of the name: among names of equal hash the text decides.
    size_t lowerBound_(const const_string& name) const
    {
        const uint32_t hash = name.hash();
        size_t position = lowerBoundHash_(hash);
        while (position != m_hashes.size() && m_hashes[position] == hash && m_resources[position].name < name)
        {
            ++position;
        }
        return position;
    }

    ResourceEntry* find_(const const_string& name)
    {
        const uint32_t hash = name.hash();
        for (size_t position = lowerBoundHash_(hash);
             position != m_hashes.size() && m_hashes[position] == hash; ++position)
        {
            const const_string& entryName = m_resources[position].name;
            // The same holder needs no look into it.
            if (entryName.holder() == name.holder() || entryName == name)
            {
                return &m_resources[position];
            }
        }
        if (!m_pending.empty())
        {
            const auto pending = m_pending.find(name);
            if (pending != m_pending.end())
            {
                return &m_resources[pending->second];
            }
        }
        return nullptr;
    }

    // The waiting resources take their sorted places: sorted among themselves, then merged with the
    // sorted ones from the place of the first of them on. The table ends as an insertion of each in its
    // place would have left it.
    void settle_()
    {
        const size_t sorted = m_hashes.size();
        if (sorted == m_resources.size())
        {
            return;
        }
        const auto order = [](const ResourceEntry& a, const ResourceEntry& b) { return a.name < b.name; };
        const auto middle = m_resources.begin() + static_cast<std::ptrdiff_t>(sorted);
        std::sort(middle, m_resources.end(), order);
        const size_t first = lowerBound_(middle->name);
        std::inplace_merge(m_resources.begin() + static_cast<std::ptrdiff_t>(first), middle,
                           m_resources.end(), order);
        m_hashes.resize(m_resources.size());
        for (size_t position = first; position != m_resources.size(); ++position)
        {
            m_hashes[position] = m_resources[position].name.hash();
        }
        m_pending.clear();
    }

    const ResourceEntry* find_(const const_string& name) const
    {
        return const_cast<ResourceManager*>(this)->find_(name);
    }

    ResourceReference* generate_(const const_string& type)
    {
        PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
        Consts* consts = getService<Consts>(m_serviceProvider);
        if (prototypes == nullptr || consts == nullptr)
        {
            return nullptr;
        }
        Factorable* object = prototypes->generatePrototype(consts->c_Resource, type);
        if (object == nullptr)
        {
            return nullptr;
        }
        ResourceReference* resource = checked_cast<ResourceReference>(object);
        if (resource == nullptr)
        {
            // A generator of the resource category that makes something else.
            object->destroy();
        }
        return resource;
    }

    bool load_(const const_string& pak, const const_string& path)
    {
        LoaderServiceInterface* loader = getService<LoaderServiceInterface>(m_serviceProvider);
        Quorbin::Meta_DataBlock block;
        bool exists = false;
        if (loader == nullptr || !loader->load(pak, path, &block, exists))
        {
            if (exists)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("ResourceManager::loadResource: Invalid parse resource '%s:%s'", pak.c_str(), path.c_str());
            }
            else
            {
                LOGGER_ERROR(m_serviceProvider)
                ("ResourceManager::loadResource: resource '%s:%s' not found", pak.c_str(), path.c_str());
            }
            return false;
        }
        const const_string& group = block.get_Name();

        for (const Quorbin::Meta_DataBlock::Meta_Include& include : block.get_Include())
        {
            if (!loadResource(pak, include.get_Path()))
            {
                LOGGER_ERROR(m_serviceProvider)
                ("ResourceManager::loadResource load %s:%s resource invalid load include %s", pak.c_str(),
                 path.c_str(), include.get_Path().c_str());
                return false;
            }
        }

        const auto& records = block.get_Resources();
        m_resources.reserve(m_resources.size() + records.size());
        m_hashes.reserve(m_hashes.size() + records.size());
        for (const auto& record : records)
        {
            const const_string& name = record->get_Name();
            const const_string& type = record->get_Type();
            if (find_(name) != nullptr)
            {
                LOGGER_WARNING(m_serviceProvider)
                ("ResourceManager::loadResource: %s:%s resource '%s' already exists, type [%s] skipped",
                 pak.c_str(), path.c_str(), name.c_str(), type.c_str());
                continue;
            }
            ResourceReference* resource = createResource(pak, group, name, type);
            if (resource == nullptr)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("ResourceManager::loadResource: invalid create resource %s:%s name %s type %s", pak.c_str(),
                 group.c_str(), name.c_str(), type.c_str());
                return false;
            }
            if (!resource->_loader(record.get()))
            {
                LOGGER_WARNING(m_serviceProvider)
                ("ResourceManager::loadResource %s type [%s] invalid load", name.c_str(), type.c_str());
                continue;
            }
            if (!resource->convert())
            {
                LOGGER_WARNING(m_serviceProvider)
                ("ResourceManager::loadResource %s type [%s] invalid convert", name.c_str(), type.c_str());
            }
        }
        return true;
    }

    // Sorted by name in the const_string order (hash first, then text) up to the size of m_hashes, whose
    // [i] is the hash of m_resources[i].name; after them the resources made while files are read, found
    // through m_pending (name to position) until settle_ puts them in place.
    Entries m_resources;
    std::vector<uint32_t> m_hashes;
    std::unordered_map<const_string, size_t> m_pending;
    // The files being read, innermost last: an include of one of them is a cycle.
    std::vector<std::pair<const_string, const_string>> m_loading;
    // The files read to their end without a failure.
    std::unordered_set<LoadedFile, LoadedFileHash> m_loaded;
};
} // namespace

bool createResourceManager(ResourceServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new ResourceManager();
    return true;
}

void destroyResourceManager(ResourceServiceInterface* service)
{
    delete static_cast<ResourceManager*>(service);
}
} // namespace Ostrel
