#pragma once

#include "Shims/Win32/Windows.h"

#include <string>

namespace Ostrel
{
// Remembers where the dump goes and installs crashFilter as the process's unhandled-exception filter,
// with the system's error boxes switched off.
void installCrashHandler(const std::wstring& dumpPath);

// The unhandled-exception filter: writes the dump file and lets the process end.
LONG crashFilter(EXCEPTION_POINTERS* exceptionPointers);
} // namespace Ostrel
