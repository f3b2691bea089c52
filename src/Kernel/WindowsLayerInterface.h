#pragma once

#include "Kernel/ConstString.h"
#include "Kernel/DynamicLibraryInterface.h"
#include "Kernel/ServiceInterface.h"
#include "Shims/Win32/Win32Base.h"

#include <cstddef>
#include <string>

namespace Ostrel
{
using Tolvex::const_string;

// Every wide-character call of the engine into the system's window, file, folder, message and library
// functions. Wide text is UTF-32 here (wchar_t is 32 bits).
class WindowsLayerInterface : public ServiceInterface
{
public:
    // A loaded library that the caller ends with destroy(), or null (logged).
    virtual DynamicLibraryInterface* loadDynamicLibrary(const std::wstring& path) = 0;
    // 1 (older Windows NT), 2 (the Windows 9x family) or 3 (Windows Vista and later); asked once.
    virtual int getWindowsType() = 0;
    virtual bool setProcessDPIAware() = 0;
    // Whether "Kernel32.dll" can be loaded; asked once.
    virtual bool isKernel32Loadable() = 0;
    virtual bool setCurrentDirectory(const wchar_t* path) = 0;
    // Makes the executable's folder the current folder.
    virtual bool setModuleCurrentDirectory() = 0;
    // Creates the folder with every missing parent; an existing folder answers true (logged at level 1).
    virtual bool createDirectory(const wchar_t* path) = 0;
    // Files and folders both count; an empty path or one that ends in ':' counts as existing.
    virtual bool fileExists(const wchar_t* path) = 0;
    // Opens or creates a file with normal attributes; INVALID_HANDLE_VALUE on failure.
    virtual HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) = 0;

    // The folder followed by one separator; false (out unchanged) on failure.
    virtual bool getCurrentDirectory(std::wstring& out) = 0;
    // True when the system wrote a path.
    virtual bool getModuleFileName(HMODULE module, wchar_t* buffer, DWORD size) = 0;
    // The system's text of an error code; false when there is none.
    virtual bool makeFormatMessage(DWORD errorCode, std::wstring& out) = 0;
    // Joins folder and file (no separator added; at most 259 bytes of UTF-8 together) and converts the
    // result to wide text in `out`, which holds `size` + 1 characters. False for a longer join or text that
    // does not convert.
    virtual bool concatenateFilePath(const const_string& folder, const const_string& file, wchar_t* out,
                                     size_t size) = 0;

protected:
    ~WindowsLayerInterface() = default;
};

OSTREL_SERVICE_KEY(WindowsLayerInterface, "WindowsLayerService");
} // namespace Ostrel
