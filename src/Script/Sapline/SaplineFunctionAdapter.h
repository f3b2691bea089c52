#pragma once

// Function adapters: one plain engine function (no object) made a function of a script module.

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineDispatch.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineMethodAdapter.h"

#include <cstddef>

namespace Sapline
{
template <class F> class function_adapter : public function_adapter_interface
{
    using traits = function_traits<F>;

public:
    function_adapter(F function, const char* name) : m_function(function), m_name(name) {}

    size_t arity() const override { return traits::arguments::size; }
    const char* name() const override { return m_name; }

    // Keywords are ignored.
    PyObject* call(PyObject* args, PyObject*) override { return call_(args, typename traits::arguments{}); }

private:
    template <class... A> PyObject* call_(PyObject* args, type_list<A...>)
    {
        const F function = m_function;
        return dispatch_call<A...>(call_kind::function, m_name, args,
                                   [function](auto&... values) -> decltype(auto)
                                   { return function(values...); });
    }

    F m_function;
    const char* m_name;
};

template <class F> function_adapter_interface_ptr make_function_adapter(const char* name, F function)
{
    return function_adapter_interface_ptr(new function_adapter<F>(function, name));
}

// Adds the function to the module (null: the current module) under the name, taking positional
// arguments; a function the module already holds under the name is replaced and released.
template <class F> void def_function(const char* name, F function, PyObject* module)
{
    def_function_adapter(make_function_adapter(name, function), false, module);
}
} // namespace Sapline
