#pragma once

namespace Ostrel
{
// One resource held by a node: `compile` takes a reference (the first one compiles the resource),
// `release` gives it back. T offers incrementReference and decrementReference.
template <class T> class ResourceHolder
{
public:
    ResourceHolder() = default;
    ResourceHolder(const ResourceHolder&) = delete;
    ResourceHolder& operator=(const ResourceHolder&) = delete;

    // Drops the reference taken by `compile`, then holds the new resource, not compiled.
    void set(T* resource)
    {
        release();
        m_resource = resource;
    }
    T* get() const { return m_resource; }

    // False without a resource or when the resource refuses its first reference. A holder that is
    // already compiled answers true without taking a second reference, which `release` would never give
    // back.
    bool compile()
    {
        if (m_compiled)
        {
            return true;
        }
        if (m_resource == nullptr || m_resource->incrementReference() == 0)
        {
            return false;
        }
        m_compiled = true;
        return true;
    }
    void release()
    {
        if (!m_compiled)
        {
            return;
        }
        m_compiled = false;
        m_resource->decrementReference();
    }
    bool isCompile() const { return m_compiled; }

private:
    T* m_resource = nullptr;
    bool m_compiled = false;
};
} // namespace Ostrel
