/*
 * Wraps one module handle: load opens it, getSymbol looks names up in it, and destroy closes it
 * together with the object.
 */
#include "Platform/DynamicLibrary.h"

namespace Ostrel
{
DynamicLibrary::DynamicLibrary(const std::wstring& path) : m_path(path) {}

DynamicLibrary::~DynamicLibrary() = default;

bool DynamicLibrary::load()
{
    m_module = LoadLibraryW(m_path.c_str());
    return m_module != nullptr;
}

void DynamicLibrary::destroy()
{
    if (m_module != nullptr)
    {
        FreeLibrary(m_module);
        m_module = nullptr;
    }
    // The destructor is private, so the object has to come from new and ends here.
    delete this;
}

void* DynamicLibrary::getSymbol(const char* name) const
{
    if (m_module == nullptr)
    {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(m_module, name));
}
} // namespace Ostrel
