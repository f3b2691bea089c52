// Looking up 10 000 names, all present and in random order, in a table of 10 000 resources through the
// resource service's hasResource, against std::unordered_map<std::string, ResourceReference*>::find of the
// same names as std::string (what a user would pick instead).

#include "Services/PrototypeGenerator.h"
#include "Resources/ResourceServiceInterface.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceVisitor.h"
#include "Services/Consts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Ostrel;

namespace
{
// Both benchmarks read one shared Table, which wires up the services by hand, creates the
// resources and keeps each name as a const_string and as a std::string. One benchmark iteration is
// a full pass over the shuffled names, so it covers Count lookups and not one. Each pass counts
// its hits and compares them with Count, so a lookup that misses turns into a benchmark error
// instead of a fast-looking time.
constexpr size_t Count = 10000;

class PlainResource final : public ResourceReference
{
public:
    void accept(ResourceVisitor* visitor) override { visitor->visit(this); }
};

struct Table
{
    Table()
    {
        // The order matters: the stringize service is registered before the first stringizeString
        // call, the constants are initialized before c_Resource is read, and the PlainResource
        // prototype is added under the same type name that createResource is given below.
        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        createConsts(&consts);
        provider->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        provider->registerService("PrototypeService", prototypes);
        const const_string type = Helper::stringizeString(provider, "PlainResource");
        prototypes->addPrototype(consts->c_Resource, type,
                                 new ResourcePrototypeGenerator<PlainResource>(provider));
        createResourceManager(&resources);
        provider->registerService("ResourceService", resources);

        const const_string category = Helper::stringizeString(provider, "pack");
        const const_string group = Helper::stringizeString(provider, "Main");
        // The fixed seed gives the same shuffle on every run with the same standard library, so
        // timings of separate runs compare.
        std::mt19937 random(12345);
        for (size_t index = 0; index != Count; ++index)
        {
            // Index 0 gives "Resource_Image_00000" and index 1 "Resource_Sound_00001": 20
            // characters plus the terminator, well inside the buffer. The index makes each name
            // unique, so the map ends up with Count entries.
            char name[64];
            std::snprintf(name, sizeof(name), "Resource_%s_%05zu", (index % 3 == 0 ? "Image" : "Sound"),
                          index);
            const const_string value = Helper::stringizeString(provider, name);
            ResourceReference* resource = resources->createResource(category, group, value, type);
            map.emplace(name, resource);
            names.push_back(value);
            texts.emplace_back(name);
        }
        // The same random order for both.
        std::vector<size_t> order(Count);
        // Shuffling indices rather than the names keeps the two lists in step: if order[0] becomes
        // 7, both shuffled lists start with entry 7.
        for (size_t index = 0; index != Count; ++index)
        {
            order[index] = index;
        }
        std::shuffle(order.begin(), order.end(), random);
        for (size_t index : order)
        {
            shuffledNames.push_back(names[index]);
            shuffledTexts.push_back(texts[index]);
        }
    }
    ~Table()
    {
        // Members are destroyed only after this body has run, so the const_string vectors are
        // emptied here, while the stringize service still exists. Services then go in reverse
        // order of creation, each unregistered before it is destroyed, and the provider goes last.
        shuffledNames.clear();
        names.clear();
        provider->unregisterService("ResourceService");
        destroyResourceManager(resources);
        provider->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        provider->unregisterService("Consts");
        destroyConsts(consts);
        provider->unregisterService("StringizeService");
        destroyStringizeService(stringize);
        destroyServiceProvider(provider);
    }

    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    ResourceServiceInterface* resources = nullptr;
    std::unordered_map<std::string, ResourceReference*> map;
    std::vector<const_string> names;
    std::vector<std::string> texts;
    std::vector<const_string> shuffledNames;
    std::vector<std::string> shuffledTexts;
};

Table& table()
{
    // Built on the first call; the benchmarks call table() ahead of their loops, so the set-up is
    // not timed.
    static Table value;
    return value;
}

void BM_HasResource10000(benchmark::State& state)
{
    Table& t = table();
    for (auto _ : state)
    {
        size_t found = 0;
        for (const const_string& name : t.shuffledNames)
        {
            found += t.resources->hasResource(name, nullptr) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
        if (found != Count)
        {
            state.SkipWithError("a name was not found");
        }
    }
    // Makes the reported rate one of lookups: 500 iterations count as 5 000 000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Count));
}
BENCHMARK(BM_HasResource10000);

void BM_UnorderedMapFind10000(benchmark::State& state)
{
    Table& t = table();
    for (auto _ : state)
    {
        size_t found = 0;
        for (const std::string& text : t.shuffledTexts)
        {
            // Each find hashes the text again, so that cost is part of the measured time.
            found += t.map.find(text) != t.map.end() ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
        if (found != Count)
        {
            state.SkipWithError("a name was not found");
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Count));
}
BENCHMARK(BM_UnorderedMapFind10000);
} // namespace
