#pragma once

#include "Kernel/Core/ConstString.h"

#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// One resource or language pack as the resource-pack file describes it.
struct ResourcePackDesc
{
    const_string name;
    const_string type;
    const_string locale;
    const_string platform;
    const_string path;
    const_string description;
    bool dev = false;
    bool preload = true;
};

using TVectorResourcePackDesc = std::vector<ResourcePackDesc>;
} // namespace Ostrel
