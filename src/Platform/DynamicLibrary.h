#pragma once

#include "Kernel/Platform/DynamicLibraryInterface.h"
#include "Shims/Win32/Windows.h"

#include <string>

namespace Ostrel
{
// A library loaded by its wide path with the system's standard search.
class DynamicLibrary final : public DynamicLibraryInterface
{
public:
    explicit DynamicLibrary(const std::wstring& path);

    bool load() override;
    void destroy() override;
    void* getSymbol(const char* name) const override;

    const std::wstring& getPath() const { return m_path; }

private:
    ~DynamicLibrary();

    std::wstring m_path;
    HMODULE m_module = nullptr;
};
} // namespace Ostrel
