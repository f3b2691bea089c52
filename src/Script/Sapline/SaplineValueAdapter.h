#pragma once

// Adapters of value types and of script-constructible classes: text form, hash and comparison
// functions, conversion of foreign script values, field access, construction of a value inside its
// script object, construction of a new engine object, and the callbacks of value classes.

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineDispatch.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineMethodAdapter.h"
#include "Script/Sapline/SaplineScope.h"
#include "Script/Sapline/SaplineTypeCast.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <tuple>
#include <utility>

namespace Sapline
{
template <class C> class repr_adapter : public repr_adapter_interface, public class_adapter_helper<C>
{
public:
    using function_type = PyObject* (*)(PyObject* instance, C* self);

    explicit repr_adapter(function_type function) : m_function(function) {}

    PyObject* repr(PyObject* instance, void* impl, const class_type_scope_ptr& scope) override
    {
        return m_function(instance, self_or_throw_(impl, scope));
    }

private:
    C* self_or_throw_(void* impl, const class_type_scope_ptr& scope) const
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            throw_exception();
        }
        return self;
    }

    function_type m_function;
};

template <class C> class hash_adapter : public hash_adapter_interface, public class_adapter_helper<C>
{
public:
    using function_type = uint32_t (*)(PyObject* instance, C* self);

    explicit hash_adapter(function_type function) : m_function(function) {}

    long hash(PyObject* instance, void* impl, const class_type_scope_ptr& scope) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            throw_exception();
        }
        return static_cast<long>(m_function(instance, self));
    }

private:
    function_type m_function;
};

template <class C> class compare_adapter : public compare_adapter_interface, public class_adapter_helper<C>
{
public:
    // False when the comparison with `other` is not implemented; else the answer is in `result`.
    using function_type = bool (*)(PyObject* instance, C* self, PyObject* other, SaplineOperatorCompare op,
                                   bool& result);

    explicit compare_adapter(function_type function) : m_function(function) {}

    bool compare(PyObject* instance, void* impl, const class_type_scope_ptr& scope, PyObject* other,
                 SaplineOperatorCompare op, bool& result) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            throw_exception();
        }
        return m_function(instance, self, other, op, result);
    }

private:
    function_type m_function;
};

// Turns a script value that is not an instance of the class into the class's value.
class convert_adapter : public convert_adapter_interface
{
public:
    using function_type = bool (*)(PyObject* object, void* out, void* user);

    convert_adapter(function_type function, void* user) : m_function(function), m_user(user) {}

    bool convert(PyObject* object, void* out) override { return m_function(object, out, m_user); }

private:
    function_type m_function;
    void* m_user;
};

// A data attribute: the field of C is read and written through the scalar converters or the cast of A.
template <class C, class A>
class member_adapter : public member_adapter_interface, public class_adapter_helper<C>
{
public:
    member_adapter(const char* name, A C::*field) : m_name(name), m_field(field) {}

    PyObject* get(void* impl, const class_type_scope_ptr& scope) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            throw_exception();
        }
        try
        {
            return ptr<A>(self->*m_field);
        }
        catch (const Sapline_exception&)
        {
            // The read fails; its reason goes to the error log.
            check_error();
            return nullptr;
        }
    }

    bool set(void* impl, PyObject* value, const class_type_scope_ptr& scope) override
    {
        C* self = this->self_of_(impl, scope);
        if (self == nullptr)
        {
            throw_exception();
        }
        try
        {
            // Converted first, so a refused value leaves the field as it was.
            A converted{};
            extract(value, converted);
            self->*m_field = converted;
            return true;
        }
        catch (const Sapline_exception&)
        {
            // The conversion's text stays raised for the assigning script.
            return false;
        }
    }

    const char* name() const { return m_name; }

private:
    const char* m_name;
    A C::*m_field;
};

// Makes a new engine object of T with its default constructor; takes no arguments.
template <class T> class constructor_new : public constructor_adapter_interface
{
public:
    constructor_new() : constructor_adapter_interface(0) {}

    void* construct(PyObject*, PyObject* args, const char* class_name) override
    {
        if (!valid(args))
        {
            error_message("invalid construct '%s'\n", class_name);
            return nullptr;
        }
        try
        {
            return new T();
        }
        catch (const Sapline_exception&)
        {
            error_message("invalid construct '%s'\n", class_name);
            return nullptr;
        }
    }
};

// Builds a value of T from Args inside the instance's storage. The arguments are converted first to
// last; the value is built only when all of them converted. Any failure raises "invalid construct" so
// that the construction answers no instance.
template <class T, class... Args> class constructor_placement : public constructor_adapter_interface
{
public:
    constructor_placement() : constructor_adapter_interface(sizeof...(Args)) {}

    void* construct(PyObject* instance, PyObject* args, const char* class_name) override
    {
        if (!valid(args))
        {
            // The count was printed; a value of the wrong arguments is not handed out.
            error_message("invalid construct '%s'\n", class_name);
            return nullptr;
        }
        try
        {
            std::tuple<detail::bare_t<Args>...> values{};
            extract_in_order_(args, values, std::index_sequence_for<Args...>{});
            void* storage = get_class_impl(instance);
            return std::apply([storage](auto&... v) -> void* { return new (storage) T(v...); }, values);
        }
        catch (const Sapline_exception&)
        {
            error_message("invalid construct '%s'\n", class_name);
            return nullptr;
        }
    }

private:
    template <class Values, size_t... I>
    static void extract_in_order_([[maybe_unused]] PyObject* args, [[maybe_unused]] Values& values,
                                  std::index_sequence<I...>)
    {
        (extract(tuple_getitem(args, I), std::get<I>(values)), ...);
    }
};

// New callback of a value class: builds the value in the instance's storage through the class's
// construct adapter. A class without one, or a construction that fails, raises "invalid construct".
void* construct_value(const class_type_scope_ptr& scope, PyObject* instance, PyObject* args, PyObject* kwds);

// Destroy callback of a value class: ends the value kept in a script-owned instance.
template <class T> void destroy_value(const class_type_scope_ptr&, void* impl)
{
    if (impl != nullptr)
    {
        static_cast<T*>(impl)->~T();
    }
}

// New and destroy callbacks of classes that scripts cannot construct.
void* refuse_new(const class_type_scope_ptr& scope, PyObject* instance, PyObject* args, PyObject* kwds);
void destroy_nothing(const class_type_scope_ptr& scope, void* impl);
} // namespace Sapline
