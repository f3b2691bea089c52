#pragma once

#include "Kernel/Core/ConstString.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// Named parameters: the [Params] section of the game settings, script parameters of the application.
using TMapParams = std::map<const_string, std::wstring>;
using TVectorString = std::vector<std::string>;
using TVectorWString = std::vector<std::wstring>;
// A binary blob: user files, saved data.
using TBlobject = std::vector<uint8_t>;
} // namespace Ostrel
