#pragma once

// Helpers shared by the kernel half's sources; not part of the layer's interface.

#include "Shims/Win32/Win32Kernel.h"

#include <string>

namespace Win32Detail
{
// Wide (UTF-32) text to UTF-8; false for a value that is no Unicode scalar value.
bool wideToUtf8(const wchar_t* text, size_t size, std::string& out);
bool wideToUtf8(const wchar_t* text, std::string& out);
// UTF-8 to wide; false for invalid UTF-8.
bool utf8ToWide(const char* text, size_t size, std::wstring& out);

// A path from the engine as POSIX takes it: UTF-8 with every backslash turned into a slash. False (with
// ERROR_INVALID_NAME, or ERROR_PATH_NOT_FOUND for an empty or null path) when it cannot be converted.
bool nativePath(LPCWSTR path, std::string& out);

// Sets the last error from errno and answers it.
DWORD setLastErrorFromErrno(int error);
// True when the path names a folder (following symbolic links).
bool isDirectory(const std::string& path);
// Sets the last error of a failed operation on a path from errno and answers it: a missing path is "file
// not found" when its folder exists, "path not found" otherwise, as the system tells them apart.
DWORD setPathError(int error, const std::string& path);

// Copies a text into a caller's buffer with the answer convention of GetCurrentDirectoryW: the length
// without the zero when it fits, otherwise the size needed with the zero.
DWORD copyOut(const std::wstring& text, LPWSTR buffer, DWORD size);

// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share), empty when neither is known.
std::string userDataFolder();
} // namespace Win32Detail
