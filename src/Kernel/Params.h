#pragma once

#include "Kernel/ConstString.h"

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
} // namespace Ostrel
