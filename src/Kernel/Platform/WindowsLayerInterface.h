#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Platform/DynamicLibraryInterface.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Shims/Win32/Windows.h"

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
    // A window class with CS_VREDRAW | CS_HREDRAW | CS_OWNDC, the instance's icon of the resource id and the
    // standard arrow cursor; the class atom, 0 on failure.
    virtual ATOM registerClass(WNDPROC windowProcedure, int classExtra, int windowExtra, HINSTANCE instance,
                               DWORD iconResourceId, HBRUSH background, const wchar_t* className) = 0;
    virtual bool unregisterClass(const wchar_t* className, HINSTANCE instance) = 0;
    // A window with no extended style.
    virtual HWND createWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                              int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                              LPVOID parameter) = 0;
    virtual HWND createWindowEx(DWORD extendedStyle, const wchar_t* className, const wchar_t* title,
                                DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                                HINSTANCE instance, LPVOID parameter) = 0;
    virtual bool destroyWindow(HWND window) = 0;
    virtual LONG setWindowLong(HWND window, int index, LONG value) = 0;
    virtual LONG getWindowLong(HWND window, int index) = 0;
    virtual LONG_PTR setWindowLongPtr(HWND window, int index, LONG_PTR value) = 0;
    virtual LONG_PTR getWindowLongPtr(HWND window, int index) = 0;
    virtual LRESULT defWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // The folder followed by one separator; false (out unchanged) on failure.
    virtual bool getCurrentDirectory(std::wstring& out) = 0;
    virtual bool peekMessage(MSG& message, HWND window, UINT first, UINT last, UINT removeFlag) = 0;
    virtual LRESULT dispatchMessage(const MSG& message) = 0;
    virtual int messageBox(HWND window, const wchar_t* text, const wchar_t* caption, UINT type) = 0;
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
