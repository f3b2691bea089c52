#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Shims/Win32/Windows.h"

#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

// A joined path: 259 characters of text and the terminating zero.
struct Win32FilePath
{
    wchar_t text[MAX_PATH];
};

// Joins folder and path (no separator added) through the windows layer into wide text; false when the
// joined UTF-8 text is longer than 259 bytes, is not valid UTF-8, or there is no windows layer.
bool joinWin32FilePath(ServiceProviderInterface* provider, const const_string& folder,
                       const const_string& path, Win32FilePath& out);

// A FILETIME's last-write value as whole seconds since 1970-01-01 UTC, rounded down, cut to a signed
// 32-bit number and widened with its sign.
uint64_t fileTimeToSeconds(const FILETIME& time);
} // namespace Ostrel
