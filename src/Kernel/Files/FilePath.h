#pragma once

#include "Kernel/Core/ConstString.h"

namespace Ostrel
{
using Tolvex::const_string;

// Paths asked of a file group are relative to the group and never leave it. Both separators count,
// because the engine builds paths with backslashes and the platform turns them into slashes.
namespace FilePath
{
// False for an absolute path (leading separator or a drive such as "C:"), one with a ".." segment, or one
// that holds a zero byte: the platform reads a path up to its first zero, so such a text names another
// path than the one checked here.
bool isInsideGroup(const const_string& path);
// True when the text holds a zero byte before its end.
bool hasZeroByte(const const_string& text);
// True when the path names the group's own folder: nothing but empty and "." segments.
bool isGroupRoot(const const_string& path);
} // namespace FilePath
} // namespace Ostrel
