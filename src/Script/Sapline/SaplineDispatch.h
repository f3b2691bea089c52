#pragma once

// The common steps of every dispatched call: the argument count, the conversion of each argument (last
// to first), the call, the conversion of the result and the failure texts. Method, function, functor,
// proxy and constructor adapters are built on these.

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Sapline
{
// The engine pointer of the scope's class as a pointer of class C (null when C is not reachable).
template <class C> C* meta_cast_to(void* impl, const class_type_scope_ptr& scope)
{
    return static_cast<C*>(meta_cast(impl, class_id<C>(), class_id<C*>(), scope));
}

namespace detail
{
template <class Values, size_t... I>
void extract_reverse(PyObject* args, Values& values, std::index_sequence<I...>)
{
    constexpr size_t count = sizeof...(I);
    // The comma fold runs left to right, so the last argument is converted first.
    (extract(tuple_getitem(args, count - 1 - I), std::get<count - 1 - I>(values)), ...);
}

template <class F, class Values> PyObject* invoke_and_wrap(F& body, Values& values)
{
    using R = decltype(std::apply(body, values));
    if constexpr (std::is_void_v<R>)
    {
        std::apply(body, values);
        return ret_none();
    }
    else if constexpr (std::is_same_v<bare_t<R>, PyObject*>)
    {
        // A script-object result is the callee's own new reference, or null with the callee's error.
        return std::apply(body, values);
    }
    else
    {
        return ptr<bare_t<R>>(std::apply(body, values));
    }
}
} // namespace detail

namespace detail
{
template <class Values, class Get, size_t... I>
void extract_reverse_from(const Get& get, Values& values, std::index_sequence<I...>)
{
    constexpr size_t count = sizeof...(I);
    (extract(get(count - 1 - I), std::get<count - 1 - I>(values)), ...);
}

// The steps shared by the tuple and the argument-vector forms; `get(i)` is the i-th argument.
template <class... Args, class Get, class F>
PyObject* dispatch_items(call_kind kind, const char* name, size_t given, const Get& get, F& body)
{
    constexpr size_t expected = sizeof...(Args);
    if (given != expected)
    {
        error_call_count(kind, name, given, expected);
        return nullptr;
    }
    try
    {
        std::tuple<detail::bare_t<Args>...> values{};
        if constexpr (expected != 0)
        {
            extract_reverse_from(get, values, std::make_index_sequence<expected>{});
        }
        return invoke_and_wrap(body, values);
    }
    catch (const Sapline_exception&)
    {
        error_call_failed(kind, name);
        return nullptr;
    }
}
} // namespace detail

// Checks the count, converts the arguments to Args (last first), runs `body` with them and converts its
// result. A binding failure raises the call's failure text (after the precise text was printed) and
// answers null; the count check raises the count text. Keywords are ignored.
template <class... Args, class F>
PyObject* dispatch_call(call_kind kind, const char* name, PyObject* args, F&& body)
{
    const size_t given = args != nullptr ? tuple_size(args) : 0;
    return detail::dispatch_items<Args...>(
        kind, name, given, [args](size_t index) { return tuple_getitem(args, index); }, body);
}

// The same over the interpreter's argument vector (fast calls): the same counts, conversions and texts.
template <class... Args, class F>
PyObject* dispatch_vector(call_kind kind, const char* name, PyObject* const* args, size_t count, F&& body)
{
    return detail::dispatch_items<Args...>(
        kind, name, count, [args](size_t index) { return args[index]; }, body);
}
} // namespace Sapline
