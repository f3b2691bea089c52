// Casts of engine pointers from a class to one of its bases: the upcast paths a scope finds once and
// replays, and the casts and type checks on script objects built on them.

#include "Script/Sapline/SaplineScopeInternal.h"

namespace Sapline
{
bool class_type_scope::resolve_upcast_(uint32_t ptr_class_id, upcast_path& path) const
{
    if (ptr_class_id < m_bases.size() && m_bases[ptr_class_id].present)
    {
        if (path.count == upcast_path::max_steps)
        {
            path.overflow = true;
            return false;
        }
        path.steps[path.count++] = m_bases[ptr_class_id].upcast;
        return true;
    }
    // Depth-first through the bases in index order; the table itself is mostly empty slots.
    for (const uint32_t index : m_presentBases)
    {
        const base_entry& entry = m_bases[index];
        if (path.count == upcast_path::max_steps)
        {
            path.overflow = true;
            return false;
        }
        const uint8_t mark = path.count;
        path.steps[path.count++] = entry.upcast;
        if (entry.scope->resolve_upcast_(ptr_class_id, path))
        {
            return true;
        }
        path.count = mark;
    }
    return false;
}

void* class_type_scope::find_upcast(void* impl, uint32_t ptr_class_id) const
{
    if (ptr_class_id >= m_paths.size())
    {
        m_paths.resize(ptr_class_id + 1);
    }
    upcast_path& path = m_paths[ptr_class_id];
    if (!path.resolved)
    {
        // The way to a base depends only on the class tree, which is complete once the class is
        // registered: found once, then replayed.
        upcast_path resolved;
        resolved.found = resolve_upcast_(ptr_class_id, resolved);
        if (resolved.overflow)
        {
            // Deeper than a kept path: walked every time.
            return walk_upcast_(impl, ptr_class_id);
        }
        resolved.resolved = true;
        path = resolved;
    }
    if (!path.found)
    {
        return nullptr;
    }
    for (uint8_t i = 0; i != path.count; ++i)
    {
        impl = path.steps[i](impl);
    }
    return impl;
}

void* class_type_scope::walk_upcast_(void* impl, uint32_t ptr_class_id) const
{
    if (ptr_class_id < m_bases.size() && m_bases[ptr_class_id].present)
    {
        return m_bases[ptr_class_id].upcast(impl);
    }
    for (const uint32_t index : m_presentBases)
    {
        const base_entry& entry = m_bases[index];
        void* found = entry.scope->walk_upcast_(entry.upcast(impl), ptr_class_id);
        if (found != nullptr)
        {
            return found;
        }
    }
    return nullptr;
}

void* meta_cast_scope(void* impl, const class_type_scope_ptr& scope, uint32_t ptr_class_id)
{
    return scope->find_upcast(impl, ptr_class_id);
}

void* meta_cast(void* impl, uint32_t class_id, uint32_t ptr_class_id, const class_type_scope_ptr& scope)
{
    if (scope->get_class_id() == class_id)
    {
        return impl;
    }
    return scope->find_upcast(impl, ptr_class_id);
}

bool instance_of_type(PyObject* object, uint32_t class_id)
{
    if (!detail::is_base_object(object))
    {
        return false;
    }
    const base_object* base = asBase_(object);
    if (implOf_(base) == nullptr)
    {
        error_message("instance_of_type: unbind object");
        return false;
    }
    const class_type_scope_ptr& scope = scopeOf_(base);
    return scope && class_id < 256 && scope.get() == s_scopes[class_id].get();
}

bool type_info_cast(PyObject* object, uint32_t class_id, uint32_t ptr_class_id, void** impl)
{
    if (!detail::is_base_object(object))
    {
        return false;
    }
    const base_object* base = asBase_(object);
    void* pointer = implOf_(base);
    if (pointer == nullptr)
    {
        error_message("type_info_cast: unbind object");
        return false;
    }
    const class_type_scope_ptr& scope = scopeOf_(base);
    if (!scope)
    {
        return false;
    }
    if (scope->get_class_id() == class_id)
    {
        *impl = pointer;
        return true;
    }
    void* cast = scope->find_upcast(pointer, ptr_class_id);
    if (cast == nullptr)
    {
        return false;
    }
    *impl = cast;
    return true;
}
} // namespace Sapline
