#pragma once

#include "Kernel/ConstString.h"

namespace Ostrel
{
using Tolvex::const_string;

// Paths asked of a file group are relative to the group and never leave it. Both separators count,
// because the engine builds paths with backslashes and the platform turns them into slashes.
namespace FilePath
{
// False for an absolute path (leading separator or a drive such as "C:") or one with a ".." segment.
bool isInsideGroup(const const_string& path);
// True when the path names the group's own folder: nothing but empty and "." segments.
bool isGroupRoot(const const_string& path);
} // namespace FilePath
} // namespace Ostrel
