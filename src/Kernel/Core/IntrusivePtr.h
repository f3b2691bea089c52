/*
 * Keeps objects alive through a count stored in the object itself. Each non-null intrusive_ptr
 * holds one reference, taken on construction and released on destruction; assignments and reset
 * build a temporary and swap with it, leaving the old reference to the temporary's destructor.
 * Because the count travels with the object, a raw pointer can be wrapped again and joins the same
 * count.
 */
#pragma once

#include <cstdint>
#include <utility>

namespace Tolvex
{
// The shared pointer of every reference-counted engine object. The counted type supplies the free
// functions intrusive_ptr_add_ref and intrusive_ptr_release, found by argument-dependent look-up.
template <class T> class intrusive_ptr
{
public:
    using element_type = T;

    intrusive_ptr() noexcept = default;
    intrusive_ptr(std::nullptr_t) noexcept {}

    // Adds a reference rather than adopting one: a new object with count 0 goes to 1.
    intrusive_ptr(T* object) noexcept : m_ptr(object)
    {
        if (m_ptr != nullptr)
        {
            intrusive_ptr_add_ref(m_ptr);
        }
    }

    intrusive_ptr(const intrusive_ptr& other) noexcept : intrusive_ptr(other.m_ptr) {}

    template <class U>
    intrusive_ptr(const intrusive_ptr<U>& other) noexcept : intrusive_ptr(static_cast<T*>(other.get()))
    {
    }

    // The reference changes hands without touching the count; clearing the source keeps its
    // destructor from releasing it.
    intrusive_ptr(intrusive_ptr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }

    ~intrusive_ptr()
    {
        if (m_ptr != nullptr)
        {
            intrusive_ptr_release(m_ptr);
        }
    }

    intrusive_ptr& operator=(const intrusive_ptr& other) noexcept
    {
        // The new reference is taken before the old one is released. Self-assignment at count 1
        // goes to 2 and back to 1, never reaching 0.
        intrusive_ptr(other).swap(*this);
        return *this;
    }

    intrusive_ptr& operator=(intrusive_ptr&& other) noexcept
    {
        intrusive_ptr(std::move(other)).swap(*this);
        return *this;
    }

    intrusive_ptr& operator=(T* object) noexcept
    {
        intrusive_ptr(object).swap(*this);
        return *this;
    }

    // The member is already null when the temporary releases the old object, so code run by that
    // release sees an empty pointer.
    void reset() noexcept { intrusive_ptr().swap(*this); }

    void swap(intrusive_ptr& other) noexcept { std::swap(m_ptr, other.m_ptr); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    friend bool operator==(const intrusive_ptr& a, const intrusive_ptr& b) noexcept
    {
        return a.m_ptr == b.m_ptr;
    }
    friend bool operator==(const intrusive_ptr& a, std::nullptr_t) noexcept { return a.m_ptr == nullptr; }

private:
    T* m_ptr = nullptr;
};

template <class T, class U> intrusive_ptr<T> intrusive_static_cast(const intrusive_ptr<U>& ptr)
{
    return intrusive_ptr<T>(static_cast<T*>(ptr.get()));
}

// Gives an empty pointer when the object is not a T; otherwise the result holds a further
// reference and `ptr` keeps its own.
template <class T, class U> intrusive_ptr<T> intrusive_dynamic_cast(const intrusive_ptr<U>& ptr)
{
    return intrusive_ptr<T>(dynamic_cast<T*>(ptr.get()));
}

// Base of the binding layer's counted objects: a reference count and a destroy hook run when the count
// reaches zero. The hook is empty here; classes that own themselves delete themselves in it.
class intrusive_ptr_base
{
public:
    intrusive_ptr_base() = default;
    // References belong to one object, not to its value, so a copy starts at 0 and assignment
    // leaves the target's count alone.
    intrusive_ptr_base(const intrusive_ptr_base&) : m_refcount(0) {}
    intrusive_ptr_base& operator=(const intrusive_ptr_base&) { return *this; }

    virtual void destroy() {}

    uint32_t getReferenceCount() const { return m_refcount; }

    friend void intrusive_ptr_add_ref(intrusive_ptr_base* object) { ++object->m_refcount; }

    friend void intrusive_ptr_release(intrusive_ptr_base* object)
    {
        if (--object->m_refcount == 0)
        {
            // Nothing touches the object after this call, so the hook may delete it.
            object->destroy();
        }
    }

protected:
    ~intrusive_ptr_base() = default;

private:
    uint32_t m_refcount = 0;
};
} // namespace Tolvex
