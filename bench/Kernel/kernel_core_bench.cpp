// Costs of the kernel's hot paths: a rejected log line, making and looking up constant strings, and pooled
// object creation.

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Ostrel;
using Tolvex::const_string;

namespace
{
// Times small kernel operations, each against services built by this fixture or against a plain
// standard counterpart. A fixture object creates the provider, string service and log engine and
// destroys them when its scope ends, so strings made through it must be released first. The two
// sorted lookups run the same 10000 names through the same binary search, once as constant strings
// and once as std::string. The last two benchmarks create and destroy 64 objects of one type,
// through a pool and through new and delete, so their rates can be compared directly.
struct Kernel
{
    Kernel()
    {
        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        createLogEngine(&log);
        provider->registerService("LogService", log);
        // Level 0 is what makes the info line of BM_RejectedLogLine a rejected one; a higher level
        // could turn it into a measurement of real logging.
        log->setVerboseLevel(0);
    }
    ~Kernel()
    {
        // Reverse of the order of creation, with the provider last because the other two were
        // registered in it.
        destroyLogEngine(log);
        destroyStringizeService(stringize);
        destroyServiceProvider(provider);
    }
    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    LogServiceInterface* log = nullptr;
};

void BM_RejectedLogLine(benchmark::State& state)
{
    Kernel kernel;
    int value = 0;
    for (auto _ : state)
    {
        LOGGER_INFO(kernel.provider)("rejected line %d %s", value, "text");
        // The argument changes in every iteration and is forced to be real, so the compiler can't
        // treat the log call as constant work.
        benchmark::DoNotOptimize(++value);
    }
}
BENCHMARK(BM_RejectedLogLine);

// The index at the end makes every name distinct, while index % 97 spreads them over 97 groups:
// index 100 gives "Resource/Group3/Name100". Long common prefixes make text comparisons do some
// work, and neighbours fall in different groups, so the list isn't sorted.
std::vector<std::string> makeNames(size_t count)
{
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t index = 0; index != count; ++index)
    {
        names.push_back("Resource/Group" + std::to_string(index % 97) + "/Name" + std::to_string(index));
    }
    return names;
}

void BM_StringizeDistinctNames(benchmark::State& state)
{
    std::vector<std::string> names = makeNames(10000);
    for (auto _ : state)
    {
        // A new kernel for each iteration means the service has not seen any of the names before;
        // building and destroying it is part of the measured time.
        Kernel kernel;
        std::vector<const_string> values;
        values.reserve(names.size());
        for (const std::string& name : names)
        {
            const_string value;
            kernel.stringize->stringize(name.data(), name.size(), value);
            values.push_back(value);
        }
        benchmark::DoNotOptimize(values.data());
        // Releases the strings while the service that made them still exists. Reverse destruction
        // of the locals would do the same, but this keeps the order visible.
        values.clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_StringizeDistinctNames);

void BM_ConstStringSortedLookup(benchmark::State& state)
{
    Kernel kernel;
    std::vector<std::string> names = makeNames(10000);
    std::vector<const_string> table;
    std::vector<const_string> queries;
    for (const std::string& name : names)
    {
        table.push_back(Helper::stringizeString(kernel.provider, name));
        // Queries are separate values of the same texts, as names read from different files are.
        queries.push_back(Helper::stringizeString(kernel.provider, name));
    }
    // Sorted with the same default ordering that lower_bound uses below; the search is valid only
    // while the two agree.
    std::sort(table.begin(), table.end());
    size_t found = 0;
    for (auto _ : state)
    {
        for (const const_string& query : queries)
        {
            auto it = std::lower_bound(table.begin(), table.end(), query);
            // The end check must come first, since lower_bound returns end() when all entries are
            // smaller than the query.
            found += (it != table.end() && *it == query) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
    // Both vectors hold strings of the kernel declared above, so they are emptied before it is
    // destroyed.
    table.clear();
    queries.clear();
}
BENCHMARK(BM_ConstStringSortedLookup);

void BM_StdStringSortedLookup(benchmark::State& state)
{
    std::vector<std::string> table = makeNames(10000);
    // Copied before the sort, so queries keep the generated order, as they do in
    // BM_ConstStringSortedLookup.
    std::vector<std::string> queries = table;
    std::sort(table.begin(), table.end());
    size_t found = 0;
    for (auto _ : state)
    {
        for (const std::string& query : queries)
        {
            auto it = std::lower_bound(table.begin(), table.end(), query);
            found += (it != table.end() && *it == query) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
BENCHMARK(BM_StdStringSortedLookup);

// Both creation benchmarks use this type, so object size and field initialization are the same on
// either side.
struct Payload final : public FactorablePtr
{
    double values[6] = {};
    void* owner = nullptr;
};

void BM_FactoryPoolCreateDestroy(benchmark::State& state)
{
    // The pool lives outside the loop and serves all iterations, so its own setup is not repeated
    // for each batch.
    FactoryPool<Payload, 128> pool;
    std::vector<Factorable*> live(64);
    for (auto _ : state)
    {
        for (Factorable*& object : live)
        {
            object = pool.createObject();
        }
        benchmark::DoNotOptimize(live.data());
        for (Factorable* object : live)
        {
            // Pooled objects end through destroy(), not delete, because their memory came from the
            // pool.
            object->destroy();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}
BENCHMARK(BM_FactoryPoolCreateDestroy);

void BM_NewDeleteCreateDestroy(benchmark::State& state)
{
    std::vector<Payload*> live(64);
    for (auto _ : state)
    {
        for (Payload*& object : live)
        {
            object = new Payload();
        }
        benchmark::DoNotOptimize(live.data());
        for (Payload* object : live)
        {
            delete object;
        }
    }
    // One item is a create and destroy pair, 64 in each iteration, as in the pool benchmark.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}
BENCHMARK(BM_NewDeleteCreateDestroy);
} // namespace
