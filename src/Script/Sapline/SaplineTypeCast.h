#pragma once

// Type casts: one counted converter per class id that turns an engine value into a script object and
// back, and the typed conversions `ptr<T>` and `extract<T>` that every adapter uses.

#include "Kernel/Core/IntrusivePtr.h"
#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineScope.h"

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Sapline
{
// The class id of a type, asked for once and kept.
template <class T> uint32_t class_id()
{
    static const uint32_t id = get_class_type_id(typeid(T));
    return id;
}

template <class T> const char* type_name()
{
    return type_info_name(typeid(T));
}

class type_cast : public Tolvex::intrusive_ptr_base
{
public:
    void destroy() override { delete this; }
    virtual ~type_cast() = default;

    // `value` points to the engine value (for pointer types, to the pointer). New reference or null.
    virtual PyObject* wrap(const void* value) = 0;
    // Fills `out` (a T) from a script object.
    virtual bool extract(PyObject* object, void* out) = 0;
};

using type_cast_ptr = Tolvex::intrusive_ptr<type_cast>;

// The typed cast of T, between type_cast and the concrete casts.
template <class T> class type_cast_result : public type_cast
{
public:
    virtual PyObject* wrap_value(const T& value) = 0;
    virtual bool extract_value(PyObject* object, T& out) = 0;

    PyObject* wrap(const void* value) final { return wrap_value(*static_cast<const T*>(value)); }
    bool extract(PyObject* object, void* out) final { return extract_value(object, *static_cast<T*>(out)); }
};

template <class T> void register_type_cast(type_cast_result<T>* cast)
{
    registration_type_cast(class_id<T>(), type_cast_ptr(cast));
}

namespace detail
{
template <class T> using bare_t = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
constexpr bool is_scalar_v =
    std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> ||
    std::is_same_v<T, unsigned long> || std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> ||
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, const char*> ||
    std::is_same_v<T, char*> || std::is_same_v<T, PyObject*> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::wstring>;

template <class T> bool extract_scalar(PyObject* object, T& out)
{
    if constexpr (std::is_same_v<T, bool>)
        return extract_bool(object, out);
    else if constexpr (std::is_same_v<T, int32_t>)
        return extract_int(object, out);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return extract_unsigned_int(object, out);
    else if constexpr (std::is_same_v<T, unsigned long>)
        return extract_unsigned_long(object, out);
    else if constexpr (std::is_same_v<T, int64_t>)
        return extract_long(object, out);
    else if constexpr (std::is_same_v<T, uint64_t>)
        return extract_unsigned_long_long(object, out);
    else if constexpr (std::is_same_v<T, float>)
        return extract_float(object, out);
    else if constexpr (std::is_same_v<T, double>)
        return extract_double(object, out);
    else if constexpr (std::is_same_v<T, const char*>)
        return extract_char_ptr(object, out);
    else if constexpr (std::is_same_v<T, PyObject*>)
        return extract_object(object, out);
    else if constexpr (std::is_same_v<T, std::string>)
        return extract_string(object, out);
    else if constexpr (std::is_same_v<T, std::wstring>)
        return extract_wstring(object, out);
    else
        static_assert(sizeof(T) == 0, "not a scalar");
}

template <class T> PyObject* ptr_scalar(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return ptr_bool(value);
    else if constexpr (std::is_same_v<T, int32_t>)
        return ptr_int(value);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return ptr_unsigned_int(value);
    else if constexpr (std::is_same_v<T, unsigned long>)
        return ptr_unsigned_long(value);
    else if constexpr (std::is_same_v<T, int64_t>)
        return ptr_long(value);
    else if constexpr (std::is_same_v<T, uint64_t>)
        return ptr_unsigned_long_long(value);
    else if constexpr (std::is_same_v<T, float>)
        return ptr_float(value);
    else if constexpr (std::is_same_v<T, double>)
        return ptr_double(value);
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        return ptr_char_ptr(value);
    else if constexpr (std::is_same_v<T, PyObject*>)
        return ptr_object(value);
    else if constexpr (std::is_same_v<T, std::string>)
        return ptr_string(value);
    else if constexpr (std::is_same_v<T, std::wstring>)
        return ptr_wstring(value);
    else
        static_assert(sizeof(T) == 0, "not a scalar");
}

// The cast of a type; for a pointer to a class, the cast of the pointer type or else that of the class
// (whose operations take a pointer to the pointer all the same).
template <class V> type_cast* find_cast()
{
    type_cast* cast = find_type_cast(class_id<V>());
    if constexpr (std::is_pointer_v<V>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<V>>;
        if constexpr (std::is_class_v<Pointee>)
        {
            if (cast == nullptr)
            {
                cast = find_type_cast(class_id<Pointee>());
            }
        }
    }
    return cast;
}

[[noreturn]] void throw_extract_cast(PyObject* object, const char* type_name, bool found);
[[noreturn]] void throw_ptr_cast(const char* type_name, bool found);
} // namespace detail

// Engine value to script object (new reference); a failure raises its text and throws Sapline_exception.
template <class T> PyObject* ptr(const T& value)
{
    using V = detail::bare_t<T>;
    if constexpr (detail::is_scalar_v<V>)
    {
        PyObject* result = detail::ptr_scalar<V>(value);
        if (result == nullptr)
        {
            throw_exception();
        }
        return result;
    }
    else
    {
        type_cast* cast = detail::find_cast<V>();
        if (cast == nullptr)
        {
            detail::throw_ptr_cast(type_name<V>(), false);
        }
        PyObject* result = cast->wrap(&value);
        if (result == nullptr)
        {
            detail::throw_ptr_cast(type_name<V>(), true);
        }
        return result;
    }
}

// Script object to engine value; a failure raises its text and throws Sapline_exception.
template <class T> void extract(PyObject* object, T& out)
{
    using V = detail::bare_t<T>;
    if constexpr (detail::is_scalar_v<V>)
    {
        if (!detail::extract_scalar<V>(object, out))
        {
            throw_extract_scalar(object, type_name<V>());
        }
    }
    else
    {
        type_cast* cast = detail::find_cast<V>();
        if (cast == nullptr)
        {
            detail::throw_extract_cast(object, type_name<V>(), false);
        }
        if (!cast->extract(object, &out))
        {
            detail::throw_extract_cast(object, type_name<V>(), true);
        }
    }
}

template <class T> detail::bare_t<T> extract(PyObject* object)
{
    detail::bare_t<T> value{};
    extract(object, value);
    return value;
}

// The cast of a pointer to a bound engine class T: None is a null pointer; a bound object of T's class,
// or of a class with a registered upcast to T, gives the pointer as T.
template <class T> class extract_class_type_ptr : public type_cast_result<T*>
{
public:
    PyObject* wrap_value(T* const& value) override
    {
        if (value == nullptr)
        {
            return ret_none();
        }
        return create_holder(class_id<T>(), value);
    }

    bool extract_value(PyObject* object, T*& out) override
    {
        if (is_none(object))
        {
            out = nullptr;
            return true;
        }
        void* impl = nullptr;
        if (type_info_cast(object, class_id<T>(), class_id<T*>(), &impl))
        {
            out = static_cast<T*>(impl);
            return true;
        }
        error_invalid_extract(object, class_id<T>());
        return false;
    }
};

// The cast of a value class T kept inside its script objects.
template <class T> class extract_struct_type_ref : public type_cast_result<T>
{
    static_assert(sizeof(T) <= class_pod_storage_size, "a value class must fit in the object's storage");
    static_assert(alignof(T) <= 16, "a value class must fit the storage's alignment");

public:
    PyObject* wrap_value(const T& value) override
    {
        void* storage = nullptr;
        PyObject* object = create_pod(class_id<T>(), &storage);
        new (storage) T(value);
        return object;
    }

    bool extract_value(PyObject* object, T& out) override
    {
        void* impl = nullptr;
        if (type_info_cast(object, class_id<T>(), class_id<T*>(), &impl))
        {
            out = *static_cast<const T*>(impl);
            return true;
        }
        if (convert_object(object, class_id<T>(), &out))
        {
            return true;
        }
        error_invalid_extract(object, class_id<T>());
        return false;
    }
};
} // namespace Sapline
