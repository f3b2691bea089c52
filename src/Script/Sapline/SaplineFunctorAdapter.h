#pragma once

// Functor adapters: one member function of a script-method holder made a function of a script module.
// The holder is fixed in the adapter and checked before every call.

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineDispatch.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineMethodAdapter.h"

#include <cstddef>

namespace Sapline
{
// A functor adapter whose holder can be taken away, after which every call fails without reaching it.
class holder_functor_adapter_interface : public functor_adapter_interface
{
public:
    virtual void detach_holder() = 0;
};

template <class P, class M> class functor_proxy_adapter : public holder_functor_adapter_interface
{
    using traits = member_function_traits<M>;
    static_assert(std::is_base_of_v<typename traits::owner, P>,
                  "the member must belong to the holder's class");

public:
    functor_proxy_adapter(P* holder, M member, const char* name)
        : m_holder(holder), m_member(member), m_name(name)
    {
    }

    size_t arity() const override { return traits::arguments::size; }
    const char* name() const override { return m_name; }
    void detach_holder() override { m_holder = nullptr; }

    // Keywords are never passed by the functor table and are ignored.
    PyObject* call(PyObject* args, PyObject*) override
    {
        P* holder = m_holder;
        if (holder == nullptr)
        {
            // The holder is gone (or was never given): nothing is converted or called.
            error_call_failed(call_kind::method, m_name);
            return nullptr;
        }
        return call_(holder, args, typename traits::arguments{});
    }

    PyObject* call_vector(PyObject* const* args, size_t count) override
    {
        P* holder = m_holder;
        if (holder == nullptr)
        {
            error_call_failed(call_kind::method, m_name);
            return nullptr;
        }
        return call_vector_(holder, args, count, typename traits::arguments{});
    }

private:
    template <class... A>
    PyObject* call_vector_(P* holder, PyObject* const* args, size_t count, type_list<A...>)
    {
        const M member = m_member;
        return dispatch_vector<A...>(call_kind::method, m_name, args, count,
                                     [holder, member](auto&... values) -> decltype(auto)
                                     { return (holder->*member)(values...); });
    }

    template <class... A> PyObject* call_(P* holder, PyObject* args, type_list<A...>)
    {
        const M member = m_member;
        return dispatch_call<A...>(call_kind::method, m_name, args,
                                   [holder, member](auto&... values) -> decltype(auto)
                                   { return (holder->*member)(values...); });
    }

    P* m_holder;
    M m_member;
    const char* m_name;
};

// Adds a function of the module (null: the current module) under the name that calls the member on the
// holder. A full functor table throws Sapline_exception; the adapter is then destroyed and nothing is
// added. A function the module already holds under the name is replaced and released.
template <class P, class M> void def_functor(const char* name, P* holder, M member, PyObject* module)
{
    functor_adapter_interface_ptr adapter(new functor_proxy_adapter<P, M>(holder, member, name));
    def_functor_adapter(adapter, module);
}

// Takes the holder away from the functor-registered function under the name in the module (null: the
// current module): used before a holder is deleted while its functions stay in the module. False when
// the module holds no such function.
bool detach_functor_holder(PyObject* module, const char* name);
} // namespace Sapline
