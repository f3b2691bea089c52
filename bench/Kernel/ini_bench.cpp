// Ini tables: parsing a text of the table's full size, and reading typed values from it.

#include "Kernel/Config/Ini.h"
#include "Kernel/Config/IniUtil.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace Ostrel;

namespace
{
// 16 sections of 16 keys with values of four kinds, padded with comment lines to 16383 bytes.
std::string makeText()
{
    // The loop index fixes each value's kind as key % 4, and BM_IniRead256TypedValues picks its
    // typed read by the same rule, so the two switches must change together.
    std::string text;
    for (int section = 0; section != 16; ++section)
    {
        text += "[Section" + std::to_string(section) + "]\n";
        for (int key = 0; key != 16; ++key)
        {
            const std::string name = "Key" + std::to_string(key);
            switch (key % 4)
            {
            case 0:
                // The number tells its section and key apart: section 3, key 8 gives 308, and the
                // largest is section 15, key 12 with 1512.
                text += name + " = " + std::to_string(section * 100 + key) + "\n";
                break;
            case 1:
                text += name + " = 1024 768 ; a resolution\n";
                break;
            case 2:
                text += name + " = \"quoted text; with a comment mark\"\n";
                break;
            default:
                text += name + " = plain text value\n";
                break;
            }
        }
    }
    // Each padding line is 79 bytes, and one is added while more than 80 bytes are free, so 2 to
    // 80 bytes are left after the last one.
    while (text.size() + 80 < Ini::MaxTextSize)
    {
        text += "; " + std::string(76, '-') + "\n";
    }
    // The last comment line takes exactly what is left, one semicolon and the rest dashes, with no
    // line break; the subtraction can't wrap because at least 2 bytes are free.
    text += ";" + std::string(Ini::MaxTextSize - text.size() - 1, '-');
    return text;
}

const std::string& text()
{
    // Built on the first call and kept until exit, so both benchmarks load the same bytes.
    static const std::string value = makeText();
    return value;
}

void BM_IniParse16K(benchmark::State& state)
{
    // One table is loaded again in every iteration, and no provider is given to it.
    Ini ini(nullptr);
    for (auto _ : state)
    {
        const bool loaded = ini.loadText(text().data(), text().size());
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text().size()));
}
BENCHMARK(BM_IniParse16K);

void BM_IniRead256TypedValues(benchmark::State& state)
{
    ServiceProviderInterface* provider = nullptr;
    createServiceProvider(&provider);
    StringizeServiceInterface* stringize = nullptr;
    createStringizeService(&stringize);
    provider->registerService("StringizeService", stringize);

    Ini ini(provider);
    if (!ini.loadText(text().data(), text().size()) || ini.getEntryCount() != 256)
    {
        // There is no return here: the loop below makes no iterations after SkipWithError, and the
        // teardown at the end still runs.
        state.SkipWithError("the text did not load");
    }
    // Names are formatted before the timed loop; the longest, "Section15" and "Key15", need 10 and
    // 6 bytes with their terminators.
    char sections[16][16];
    char keys[16][8];
    for (int i = 0; i != 16; ++i)
    {
        std::snprintf(sections[i], sizeof(sections[i]), "Section%d", i);
        std::snprintf(keys[i], sizeof(keys[i]), "Key%d", i);
    }

    for (auto _ : state)
    {
        uint32_t number = 0;
        Resolution resolution;
        std::string narrow;
        // Declared inside the loop, so the last string read is released before the stringize
        // service is destroyed.
        const_string name;
        int found = 0;
        for (int section = 0; section != 16; ++section)
        {
            for (int key = 0; key != 16; ++key)
            {
                switch (key % 4)
                {
                case 0:
                    // Each read adds its success as 0 or 1, so a full pass over the table can
                    // count up to 256.
                    found += getIniValue(ini, sections[section], keys[key], number);
                    break;
                case 1:
                    found += getIniValue(ini, sections[section], keys[key], resolution, provider);
                    break;
                case 2:
                    found += getIniValue(ini, sections[section], keys[key], narrow);
                    break;
                default:
                    found += getIniValue(ini, sections[section], keys[key], name, provider);
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(number);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);

    // The service leaves the provider while both still exist, then the service goes, then the
    // provider.
    provider->unregisterService("StringizeService");
    destroyStringizeService(stringize);
    destroyServiceProvider(provider);
}
BENCHMARK(BM_IniRead256TypedValues);
} // namespace
