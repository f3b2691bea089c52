/*
 * Declares the one object through which the engine reaches the wide-character system calls.
 * Callers hold it as WindowsLayerInterface, and each function overrides one of that interface.
 * Besides the service provider pointer, the object carries three small values that outlive a
 * single call and start as 0 or false. Only the provider's setter and getter have their bodies
 * here.
 */
#pragma once

#include "Kernel/Platform/WindowsLayerInterface.h"

namespace Ostrel
{
// The windows layer of Windows Vista and later: every wide-character call of the engine into the system's
// window, file, folder, message and library functions. Made by plain construction and registered as
// "WindowsLayerService".
class VistaWindowsLayer final : public WindowsLayerInterface
{
public:
    // Every field has an initial value below, so a new layer has no provider until
    // setServiceProvider is called.
    VistaWindowsLayer() = default;
    ~VistaWindowsLayer() = default;
    // Deleting the copy operations also keeps the compiler from declaring moves, so a layer stays
    // at the address where it was built.
    VistaWindowsLayer(const VistaWindowsLayer&) = delete;
    VistaWindowsLayer& operator=(const VistaWindowsLayer&) = delete;

    // Keeps the bare pointer without taking ownership: the defaulted destructor never deletes it,
    // so the provider must live as long as it is used through this layer.
    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

    DynamicLibraryInterface* loadDynamicLibrary(const std::wstring& path) override;
    int getWindowsType() override;
    bool setProcessDPIAware() override;
    bool isKernel32Loadable() override;
    bool setCurrentDirectory(const wchar_t* path) override;
    bool setModuleCurrentDirectory() override;
    bool createDirectory(const wchar_t* path) override;
    bool fileExists(const wchar_t* path) override;
    HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) override;
    ATOM registerClass(WNDPROC windowProcedure, int classExtra, int windowExtra, HINSTANCE instance,
                       DWORD iconResourceId, HBRUSH background, const wchar_t* className) override;
    bool unregisterClass(const wchar_t* className, HINSTANCE instance) override;
    HWND createWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width,
                      int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) override;
    HWND createWindowEx(DWORD extendedStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                        int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                        LPVOID parameter) override;
    bool destroyWindow(HWND window) override;
    LONG setWindowLong(HWND window, int index, LONG value) override;
    LONG getWindowLong(HWND window, int index) override;
    // LONG is 32 bits wide even in a 64-bit process, while LONG_PTR has the width of a pointer. A
    // value that holds an address must therefore go through this pair, or its upper half is lost.
    LONG_PTR setWindowLongPtr(HWND window, int index, LONG_PTR value) override;
    LONG_PTR getWindowLongPtr(HWND window, int index) override;
    LRESULT defWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool getCurrentDirectory(std::wstring& out) override;
    bool peekMessage(MSG& message, HWND window, UINT first, UINT last, UINT removeFlag) override;
    LRESULT dispatchMessage(const MSG& message) override;
    int messageBox(HWND window, const wchar_t* text, const wchar_t* caption, UINT type) override;
    bool getModuleFileName(HMODULE module, wchar_t* buffer, DWORD size) override;
    bool makeFormatMessage(DWORD errorCode, std::wstring& out) override;
    bool concatenateFilePath(const const_string& folder, const const_string& file, wchar_t* out,
                             size_t size) override;

private:
    // Not owned; null until set.
    ServiceProviderInterface* m_serviceProvider = nullptr;
    int m_windowsType = 0;
    bool m_kernelChecked = false;
    bool m_kernelLoadable = false;
};
} // namespace Ostrel
