#pragma once

// Adapters over getter and setter pairs, retired methods and holder methods: a property read and written
// through two member functions, a method that still works but reports that scripts should move to its
// replacement, and a method of a bound class whose body is a member function of a script-method holder
// taking the instance first.

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineDispatch.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineMethodAdapter.h"
#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"

#include <cstddef>
#include <type_traits>

namespace Sapline
{
namespace detail
{
template <class L> struct first_of;
template <class A, class... Rest> struct first_of<type_list<A, Rest...>>
{
    using type = A;
};
} // namespace detail

// A data attribute read through the getter G (a const member function of C or of a base of C, without
// arguments) and written through the setter S (a member function taking one value).
template <class C, class G, class S>
class member_adapter_property : public member_adapter_interface, public class_adapter_helper<C>
{
    using getter_traits = member_function_traits<G>;
    using setter_traits = member_function_traits<S>;
    static_assert(std::is_base_of_v<typename getter_traits::owner, C>,
                  "the getter must belong to C or a base");
    static_assert(std::is_base_of_v<typename setter_traits::owner, C>,
                  "the setter must belong to C or a base");
    static_assert(getter_traits::arguments::size == 0, "the getter takes no arguments");
    static_assert(setter_traits::arguments::size == 1, "the setter takes one value");

    using value_type = detail::bare_t<typename detail::first_of<typename setter_traits::arguments>::type>;

public:
    member_adapter_property(const char* name, G getter, S setter)
        : m_name(name), m_getter(getter), m_setter(setter)
    {
    }

    // A value that does not convert fails the read with the conversion's error pending.
    PyObject* get(void* impl, const class_type_scope_ptr& scope) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            error_message("py_getmethod: unbind object");
            return nullptr;
        }
        try
        {
            return ptr<detail::bare_t<typename getter_traits::result>>((self->*m_getter)());
        }
        catch (const Sapline_exception&)
        {
            return nullptr;
        }
    }

    // The value is converted first: a refused value leaves the setter uncalled and its text raised.
    bool set(void* impl, PyObject* value, const class_type_scope_ptr& scope) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            error_message("py_setmethod: unbind object");
            return false;
        }
        try
        {
            value_type converted{};
            extract(value, converted);
            (self->*m_setter)(converted);
            return true;
        }
        catch (const Sapline_exception&)
        {
            return false;
        }
    }

    const char* name() const { return m_name; }

private:
    const char* m_name;
    G m_getter;
    S m_setter;
};

// A method kept for old scripts: every call reports, with the calling script's file and line, which
// method replaces it, then runs as the plain method does. The report names the class by the script name
// C was registered under (the class that binds the method, also when an object of a derived class calls it).
template <class C, class M>
class method_adapter_depricated : public method_adapter_interface,
                                  public method_adapter_helper<M>,
                                  public class_adapter_helper<C>
{
    using traits = member_function_traits<M>;
    static_assert(std::is_base_of_v<typename traits::owner, C>, "the member must belong to C or a base of C");

public:
    method_adapter_depricated(M method, const char* name, const char* hint)
        : method_adapter_helper<M>(method, name), m_hint(hint)
    {
    }

    PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject*) override
    {
        error_traceback("method %s::%s depricated '%s'", class_name_(), this->m_name, m_hint);
        check_error();
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            error_call_failed(call_kind::method, this->m_name);
            return nullptr;
        }
        return call_(self, args, typename traits::arguments{});
    }

    const char* hint() const { return m_hint; }

private:
    template <class... A> PyObject* call_(C* self, PyObject* args, type_list<A...>)
    {
        const M method = this->m_method;
        return dispatch_call<A...>(call_kind::method, this->m_name, args,
                                   [self, method](auto&... values) -> decltype(auto)
                                   { return (self->*method)(values...); });
    }

    const char* class_name_() const
    {
        const class_type_scope_ptr& own = get_class_type_scope(this->m_classId);
        return own ? own->get_name() : type_name<C>();
    }

    const char* m_hint;
};

// A method of C whose body is the member function M of the holder P; M takes the instance (C*) first.
// The holder is not owned; a null holder (never given, or taken away by detach_proxy_holder) fails every
// call without converting anything.
template <class C, class P, class M>
class method_adapter_proxy_member : public holder_method_adapter_interface, public class_adapter_helper<C>
{
    using traits = member_function_traits<M>;
    static_assert(std::is_base_of_v<typename traits::owner, P>, "the member must belong to the holder");

public:
    method_adapter_proxy_member(P* holder, M member, const char* name)
        : m_member(member), m_name(name), m_holder(holder)
    {
    }

    const void* get_holder() const override { return m_holder; }
    void detach_holder() override { m_holder = nullptr; }

    PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject*) override
    {
        C* self = this->self_of_(impl, scope);
        P* holder = m_holder;
        if (self == nullptr || holder == nullptr)
        {
            error_call_failed(call_kind::proxy_method, m_name);
            return nullptr;
        }
        return call_(holder, self, args, typename traits::arguments{});
    }

    PyObject* call_vector(void* impl, const class_type_scope_ptr& scope, PyObject* const* args,
                          size_t count) override
    {
        C* self = this->self_of_(impl, scope);
        P* holder = m_holder;
        if (self == nullptr || holder == nullptr)
        {
            error_call_failed(call_kind::proxy_method, m_name);
            return nullptr;
        }
        return call_vector_(holder, self, args, count, typename traits::arguments{});
    }

private:
    template <class Self, class... A>
    PyObject* call_vector_(P* holder, C* self, PyObject* const* args, size_t count, type_list<Self, A...>)
    {
        const M member = m_member;
        return dispatch_vector<A...>(call_kind::proxy_method, m_name, args, count,
                                     [holder, self, member](auto&... values) -> decltype(auto)
                                     { return (holder->*member)(self, values...); });
    }

    template <class Self, class... A>
    PyObject* call_(P* holder, C* self, PyObject* args, type_list<Self, A...>)
    {
        static_assert(std::is_convertible_v<C*, Self>, "the holder's member takes the instance first");
        const M member = m_member;
        return dispatch_call<A...>(call_kind::proxy_method, m_name, args,
                                   [holder, self, member](auto&... values) -> decltype(auto)
                                   { return (holder->*member)(self, values...); });
    }

    M m_member;
    const char* m_name;
    P* m_holder;
};

// Takes the holder away from every holder method of every bound class that calls it (used before the
// holder is deleted while the classes stay); answers how many methods it took it from.
size_t detach_proxy_holder(const void* holder);
} // namespace Sapline
