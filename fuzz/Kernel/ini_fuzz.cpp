// Feeds arbitrary bytes to the ini parser and checks that every entry it keeps stays within the key and
// value limits and is found again by its section and key, and that the typed readers take whatever the
// entries hold.

#include "Kernel/Config/Ini.h"
#include "Kernel/Config/IniUtil.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The table is large; one for the whole run, loaded again for every input.
    static Ini ini(nullptr);
    const bool loaded = ini.loadText(reinterpret_cast<const char*>(data), size);
    if ((size > Ini::MaxTextSize && loaded) || ini.getEntryCount() > Ini::MaxEntries)
    {
        std::abort();
    }

    const char* sections[] = {"S", "Game", "Window", "Params", "GAME_RESOURCES"};
    for (const char* section : sections)
    {
        const uint32_t count = ini.countSectionEntries(section);
        std::set<std::string> listed;
        for (uint32_t index = 0; index != count; ++index)
        {
            const char* key = nullptr;
            const char* value = nullptr;
            if (!ini.getSectionEntry(section, index, &key, &value))
            {
                std::abort();
            }
            if (std::strlen(key) > Ini::MaxKeySize || std::strlen(value) > Ini::MaxValueSize ||
                ini.getValue(section, key) == nullptr || ini.countValues(section, key) == 0)
            {
                std::abort();
            }
            bool flag = false;
            uint32_t number = 0;
            Resolution resolution;
            std::string text;
            TVectorString texts;
            TVectorAspectRatioViewports viewports;
            getIniValue(ini, section, key, flag);
            getIniValue(ini, section, key, number);
            getIniValue(ini, section, key, resolution, nullptr);
            getIniValue(ini, section, key, text);
            // The list readers take every value of the key; they run once per key, so that a key
            // repeated over the whole table does not make each input cost the table's size cubed.
            if (listed.insert(key).second)
            {
                getIniValue(ini, section, key, texts);
                getIniValue(ini, section, key, viewports, nullptr);
            }
        }
    }
    return 0;
}
