#pragma once

namespace Ostrel
{
// A loaded shared library. No virtual destructor: destroy() frees the library and ends the object.
class DynamicLibraryInterface
{
public:
    virtual bool load() = 0;
    virtual void destroy() = 0;
    // The address of an exported symbol, or null (also when the library is not loaded).
    virtual void* getSymbol(const char* name) const = 0;

protected:
    ~DynamicLibraryInterface() = default;
};
} // namespace Ostrel
