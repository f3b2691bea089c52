#pragma once

// A class registration: makes the class scope with its bases and the script type, then the definition
// helpers build one adapter each, hand it to the class scope (which keeps its own reference) and answer
// the registrar, so that definitions chain.

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineMethodAdapter.h"
#include "Script/Sapline/SaplinePropertyAdapter.h"
#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"
#include "Script/Sapline/SaplineValueAdapter.h"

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

    // A member function of C (or of a base of C) as the script method `name`; a method the class already
    // has under the name is replaced and released.
    template <class M> class_registrar& def_method(const char* name, M method)
    {
        add_method(name, method_adapter_interface_ptr(new method_adapter<C, M>(method, name)), m_classId);
        return *this;
    }

    // A method kept for old scripts: each call reports `hint` (the replacement) and then runs the member.
    template <class M> class_registrar& def_depricated(const char* name, M method, const char* hint)
    {
        add_method(name,
                   method_adapter_interface_ptr(new method_adapter_depricated<C, M>(method, name, hint)),
                   m_classId);
        return *this;
    }

    // A member function of the holder that takes the instance first, as the script method `name`.
    template <class P, class M> class_registrar& def_proxy_member(const char* name, P* holder, M member)
    {
        add_method(
            name,
            method_adapter_interface_ptr(new method_adapter_proxy_member<C, P, M>(holder, member, name)),
            m_classId);
        return *this;
    }

    // A data attribute read through the getter and written through the setter (members of C or of a base).
    template <class G, class S> class_registrar& def_property(const char* name, G getter, S setter)
    {
        add_member(name,
                   member_adapter_interface_ptr(new member_adapter_property<C, G, S>(name, getter, setter)),
                   m_classId);
        return *this;
    }

    // A member that takes the argument tuple and the keywords itself.
    class_registrar& def_native(const char* name, PyObject* (C::*method)(PyObject*, PyObject*))
    {
        add_method(name, method_adapter_interface_ptr(new method_adapter_native<C>(method, name)), m_classId);
        return *this;
    }

    // A free function whose first parameter is the instance, as the script method `name`.
    template <class F> class_registrar& def_proxy_function(const char* name, F function)
    {
        add_method(name,
                   method_adapter_interface_ptr(new method_adapter_proxy_function<C, F>(function, name)),
                   m_classId);
        return *this;
    }

    // The item access of the class (obj[i], iteration, unpacking): the function takes the instance and
    // an unsigned index and answers the item, or throws for an index past the end.
    template <class F> class_registrar& def_sequence(F function)
    {
        set_sequence(
            method_adapter_interface_ptr(new method_adapter_proxy_function<C, F>(function, "sequence", true)),
            m_classId);
        return *this;
    }

    // A field of C as a data attribute.
    template <class A> class_registrar& def_member(const char* name, A C::*field)
    {
        add_member(name, member_adapter_interface_ptr(new member_adapter<C, A>(name, field)), m_classId);
        return *this;
    }

    class_registrar& def_repr(typename repr_adapter<C>::function_type function)
    {
        set_repr(Tolvex::intrusive_ptr<repr_adapter_interface>(new repr_adapter<C>(function)), m_classId);
        return *this;
    }

    class_registrar& def_hash(typename hash_adapter<C>::function_type function)
    {
        set_hash(Tolvex::intrusive_ptr<hash_adapter_interface>(new hash_adapter<C>(function)), m_classId);
        return *this;
    }

    class_registrar& def_compare(typename compare_adapter<C>::function_type function)
    {
        set_compare(Tolvex::intrusive_ptr<compare_adapter_interface>(new compare_adapter<C>(function)),
                    m_classId);
        return *this;
    }

    class_registrar& def_convert(convert_adapter::function_type function, void* user)
    {
        set_convert(Tolvex::intrusive_ptr<convert_adapter_interface>(new convert_adapter(function, user)),
                    m_classId);
        return *this;
    }

    // The construction of a value class from Args, inside the script object.
    template <class... Args> class_registrar& def_init()
    {
        set_construct(get_class_type_scope(m_classId),
                      constructor_adapter_interface_ptr(new constructor_placement<C, Args...>));
        return *this;
    }

    // The construction of a new engine object of C with its default constructor.
    class_registrar& def_new()
    {
        set_construct(get_class_type_scope(m_classId),
                      constructor_adapter_interface_ptr(new constructor_new<C>));
        return *this;
    }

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
