#pragma once

// The front of a class registration: makes the class scope with its bases and the script type. The
// definition helpers that build adapters are added next to the adapters.

#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"

#include <cstdint>

namespace Sapline
{
// The script-visible bases of a class, in the order of the class's base list.
template <class... B> struct bases
{
};

template <class C> class class_registrar
{
public:
    template <class... B>
    class_registrar(const char* name, void* user, new_callback pynew, destroy_callback pydestroy, bool pod,
                    PyObject* module, bases<B...> = {})
        : m_classId(class_id<C>())
    {
        if (pod && sizeof(C) > class_pod_storage_size)
        {
            // A value class must fit inside its script objects.
            throw_exception();
        }
        class_type_scope_ptr scope =
            create_class_type_scope(m_classId, name, module, user, pynew, pydestroy, pod);
        (add_base_<B>(scope), ...);
        initialize_class_type_scope(scope);
    }

    uint32_t get_class_id() const { return m_classId; }

private:
    template <class B> static void add_base_(const class_type_scope_ptr& scope)
    {
        add_base(scope, class_id<B*>(), class_id<B>(), &upcast_<B>);
    }

    template <class B> static void* upcast_(void* impl)
    {
        return impl != nullptr ? static_cast<B*>(static_cast<C*>(impl)) : nullptr;
    }

    uint32_t m_classId;
};
} // namespace Sapline
