/*
 * Wraps a raw C++ address in a script object of its own heap type, which scripts can carry but not
 * instantiate. The type must be initialized before the first wrap; once it is finalized, wrapping
 * answers null and no object passes the check.
 */
#include "Script/Sapline/SaplineInternal.h"

#include <cstdio>

namespace Sapline
{
// Opaque pointers.

namespace
{
struct pointer_object
{
    PyObject ob_base;
    void* pointer;
};

PyTypeObject* s_pointerType = nullptr;

void pointer_dealloc(PyObject* self)
{
    // An instance holds a reference to its heap type, so the type is read before the memory is
    // freed and released last; the wrapped address is not freed.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot s_pointerSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&pointer_dealloc)},
                                {Py_tp_doc, const_cast<char*>("Embedding pointer cpp")},
                                {0, nullptr}};

PyType_Spec s_pointerSpec = {"Sapline_pointer_type", sizeof(pointer_object), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, s_pointerSlots};
} // namespace

namespace detail
{
bool initialize_pointer_type()
{
    s_pointerType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&s_pointerSpec));
    if (s_pointerType == nullptr)
    {
        PyErr_Clear();
        std::printf("invalid embedding class '%s' \n", s_pointerSpec.name);
        return false;
    }
    return true;
}

void finalize_pointer_type()
{
    Py_CLEAR(s_pointerType);
}
} // namespace detail

bool void_ptr_check(PyObject* object)
{
    return object != nullptr && s_pointerType != nullptr && Py_IS_TYPE(object, s_pointerType);
}

PyObject* void_ptr_new(void* pointer)
{
    if (s_pointerType == nullptr)
    {
        // No Python error is set here, unlike when the allocation below fails.
        return nullptr;
    }
    auto* object = PyObject_New(pointer_object, s_pointerType);
    if (object == nullptr)
    {
        return nullptr;
    }
    object->pointer = pointer;
    return reinterpret_cast<PyObject*>(object);
}

void* void_ptr_get(PyObject* object)
{
    // Null can also be the wrapped value itself; void_ptr_check tells the two apart.
    return void_ptr_check(object) ? reinterpret_cast<pointer_object*>(object)->pointer : nullptr;
}
} // namespace Sapline
