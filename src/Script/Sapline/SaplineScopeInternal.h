#pragma once

// Parts of the class scopes shared between their source files: the scope table, the names and the base
// type they are built from, and the small helpers over script objects that every piece uses.

#include "Script/Sapline/SaplineInternal.h"

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineScope.h"

#include <cstdio>

namespace Sapline
{
// The scope of each class id (0: none), and the empty scope answered for no class.
extern class_type_scope_ptr s_scopes[256];
extern const class_type_scope_ptr s_noScope;

// The name of the class-id entry in a bound type's dictionary.
extern PyObject* s_nameScope;

// The type all bound classes derive from, and the spec it is made from.
extern PyTypeObject* s_baseType;
extern PyType_Spec s_baseSpec;

inline base_object* asBase_(PyObject* object)
{
    return reinterpret_cast<base_object*>(object);
}

inline const class_type_scope_ptr& scopeOf_(const base_object* object)
{
    return object->class_id != 0 ? s_scopes[object->class_id] : s_noScope;
}

inline void* implOf_(const base_object* object)
{
    return object->pod ? const_cast<unsigned char*>(object->storage) : object->impl;
}

inline uint32_t classIdOfType_(PyTypeObject* type)
{
    if (s_nameScope == nullptr)
    {
        return 0;
    }
    PyObject* value = _PyType_Lookup(type, s_nameScope);
    if (value == nullptr || !PyLong_Check(value))
    {
        return 0;
    }
    const long id = PyLong_AsLong(value);
    if (id <= 0 || id >= 256)
    {
        PyErr_Clear();
        return 0;
    }
    return static_cast<uint32_t>(id);
}

// Reads an object's engine pointer and scope for a slot; raises `unbound` when it has none.
inline bool slotTarget_(PyObject* self, const char* unbound, void*& impl, const class_type_scope_ptr*& scope)
{
    base_object* object = asBase_(self);
    impl = implOf_(object);
    scope = &scopeOf_(object);
    if (impl == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, unbound);
        return false;
    }
    if (!*scope)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: object has no class scope");
        return false;
    }
    return true;
}

inline PyObject* checkResult_(PyObject* result)
{
    if (result != nullptr && PyErr_Occurred() != nullptr)
    {
        // A result with an error left pending: the error goes to the log, the result stands.
        check_error();
    }
    return result;
}

inline PyObject* callAdapter_(method_adapter_interface* adapter, void* impl,
                              const class_type_scope_ptr& scope, PyObject* args, PyObject* kwds)
{
    PyObject* result =
        detail::guard<PyObject*>(nullptr, [&] { return adapter->call(impl, scope, args, kwds); });
    if (result == nullptr && PyErr_Occurred() == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: call answered no result");
    }
    return checkResult_(result);
}

inline PyTypeObject* makeType_(PyType_Spec& spec, const char* report)
{
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    if (type == nullptr)
    {
        PyErr_Clear();
        std::printf(report, spec.name);
    }
    return type;
}

// The attribute-read slot of bound types that read attributes through an adapter.
PyObject* base_getattro(PyObject* self, PyObject* name);
} // namespace Sapline
