#pragma once

// Method adapters: one member function of a bound class made a method of the class's script type, the
// native form that hands the argument tuple and keywords to the member as they are, and the proxy form
// that calls a free function whose first parameter is the instance (among them the item access
// "sequence" of the vectors).

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineDispatch.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace Sapline
{
template <class... A> struct type_list
{
    static constexpr size_t size = sizeof...(A);
};

// What a member-function pointer type is made of: its class, result and parameters.
template <class M> struct member_function_traits;

template <class R, class B, class... A> struct member_function_traits<R (B::*)(A...)>
{
    using owner = B;
    using result = R;
    using arguments = type_list<A...>;
};
template <class R, class B, class... A>
struct member_function_traits<R (B::*)(A...) const> : member_function_traits<R (B::*)(A...)>
{
};
template <class R, class B, class... A>
struct member_function_traits<R (B::*)(A...) noexcept> : member_function_traits<R (B::*)(A...)>
{
};
template <class R, class B, class... A>
struct member_function_traits<R (B::*)(A...) const noexcept> : member_function_traits<R (B::*)(A...)>
{
};

// The same for plain function pointers.
template <class F> struct function_traits;

template <class R, class... A> struct function_traits<R (*)(A...)>
{
    using result = R;
    using arguments = type_list<A...>;
};
template <class R, class... A> struct function_traits<R (*)(A...) noexcept> : function_traits<R (*)(A...)>
{
};

// The class ids of C and C*, taken when the adapter is made.
template <class C> class class_adapter_helper
{
public:
    class_adapter_helper() : m_classPtrId(class_id<C*>()), m_classId(class_id<C>()) {}

protected:
    // The engine pointer of the scope's class as a C (null when the scope's class has no path to C).
    C* self_of_(void* impl, const class_type_scope_ptr& scope) const
    {
        // The object's own class is the common case: no upcast to look for.
        if (scope->get_class_id() == m_classId)
        {
            return static_cast<C*>(impl);
        }
        return static_cast<C*>(meta_cast(impl, m_classId, m_classPtrId, scope));
    }

    uint32_t m_classPtrId;
    uint32_t m_classId;
};

// The member function and the script name (a literal; never copied).
template <class M> class method_adapter_helper
{
public:
    method_adapter_helper(M method, const char* name) : m_method(method), m_name(name) {}

protected:
    M m_method;
    const char* m_name;
};

template <class C, class M>
class method_adapter : public method_adapter_interface,
                       public method_adapter_helper<M>,
                       public class_adapter_helper<C>
{
    using traits = member_function_traits<M>;
    static_assert(std::is_base_of_v<typename traits::owner, C>, "the member must belong to C or a base of C");

public:
    method_adapter(M method, const char* name) : method_adapter_helper<M>(method, name) {}

    PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject*) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            // The object's class has no path to C (a class-style call with an unrelated object).
            error_call_failed(call_kind::method, this->m_name);
            return nullptr;
        }
        return call_(self, args, typename traits::arguments{});
    }

    PyObject* call_vector(void* impl, const class_type_scope_ptr& scope, PyObject* const* args,
                          size_t count) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            error_call_failed(call_kind::method, this->m_name);
            return nullptr;
        }
        return call_vector_(self, args, count, typename traits::arguments{});
    }

private:
    template <class... A> PyObject* call_(C* self, PyObject* args, type_list<A...>)
    {
        const M method = this->m_method;
        return dispatch_call<A...>(call_kind::method, this->m_name, args,
                                   [self, method](auto&... values) -> decltype(auto)
                                   { return (self->*method)(values...); });
    }

    template <class... A>
    PyObject* call_vector_(C* self, PyObject* const* args, size_t count, type_list<A...>)
    {
        const M method = this->m_method;
        return dispatch_vector<A...>(call_kind::method, this->m_name, args, count,
                                     [self, method](auto&... values) -> decltype(auto)
                                     { return (self->*method)(values...); });
    }
};

// A member that takes the argument tuple and the keyword dict itself and answers a new reference.
template <class C>
class method_adapter_native : public method_adapter_interface,
                              public method_adapter_helper<PyObject* (C::*)(PyObject*, PyObject*)>,
                              public class_adapter_helper<C>
{
public:
    using member_type = PyObject* (C::*)(PyObject*, PyObject*);

    method_adapter_native(member_type method, const char* name)
        : method_adapter_helper<member_type>(method, name)
    {
    }

    PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject* kwds) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            error_call_failed(call_kind::method, this->m_name);
            return nullptr;
        }
        try
        {
            return (self->*(this->m_method))(args, kwds);
        }
        catch (const Sapline_exception&)
        {
            error_call_failed(call_kind::method, this->m_name);
            return nullptr;
        }
    }
};

// Raises the failure of an item read past the end of a "sequence": the call's failure text goes to the
// error log, and the script receives IndexError, which ends iteration and unpacking.
void error_sequence_index(const char* name);

// A free function F whose first parameter is the instance (C* or const C*), bound as a method. With the
// sequence flag, the function is the item access of the class: one index, read as an unsigned int, and
// an item past the end (the function throws Sapline_exception or std::out_of_range) ends in IndexError.
template <class C, class F>
class method_adapter_proxy_function : public method_adapter_interface, public class_adapter_helper<C>
{
public:
    method_adapter_proxy_function(F function, const char* name, bool sequence = false)
        : m_function(function), m_name(name), m_sequence(sequence)
    {
    }

    PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject*) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            error_call_failed(call_kind::proxy, m_name);
            return nullptr;
        }
        if constexpr (std::is_invocable_v<F, C*, uint32_t>)
        {
            if (m_sequence)
            {
                return call_item_(self, args);
            }
        }
        return call_(self, args, typename function_traits<F>::arguments{});
    }

private:
    template <class Self, class... A> PyObject* call_(C* self, PyObject* args, type_list<Self, A...>)
    {
        const F function = m_function;
        return dispatch_call<A...>(call_kind::proxy, m_name, args,
                                   [self, function](auto&... values) -> decltype(auto)
                                   { return function(self, values...); });
    }

    PyObject* call_item_(C* self, PyObject* args)
    {
        const size_t given = args != nullptr ? tuple_size(args) : 0;
        if (given != 1)
        {
            error_call_count(call_kind::proxy, m_name, given, 1);
            return nullptr;
        }
        uint32_t index = 0;
        try
        {
            extract(tuple_getitem(args, 0), index);
        }
        catch (const Sapline_exception&)
        {
            error_call_failed(call_kind::proxy, m_name);
            return nullptr;
        }
        using R = typename function_traits<F>::result;
        detail::bare_t<R> item{};
        try
        {
            item = m_function(self, index);
        }
        catch (const Sapline_exception&)
        {
            error_sequence_index(m_name);
            return nullptr;
        }
        catch (const std::out_of_range&)
        {
            error_sequence_index(m_name);
            return nullptr;
        }
        try
        {
            return ptr(item);
        }
        catch (const Sapline_exception&)
        {
            error_call_failed(call_kind::proxy, m_name);
            return nullptr;
        }
    }

    F m_function;
    const char* m_name;
    bool m_sequence;
};
} // namespace Sapline
