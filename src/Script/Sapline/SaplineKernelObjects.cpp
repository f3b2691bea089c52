#include "Script/Sapline/SaplineInternal.h"

#include "Script/Sapline/SaplineKernelInternal.h"

namespace Sapline
{
namespace
{
// The texts answered by object_repr and object_repr_type stay valid until this ring comes round again.
constexpr size_t ReprRingSize = 16;
PyObject* s_reprRing[ReprRingSize] = {};
size_t s_reprNext = 0;

const char* keepText_(PyObject* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    const char* utf8 = PyUnicode_AsUTF8(text);
    if (utf8 == nullptr)
    {
        Py_DECREF(text);
        return nullptr;
    }
    Py_XDECREF(s_reprRing[s_reprNext]);
    s_reprRing[s_reprNext] = text;
    s_reprNext = (s_reprNext + 1) % ReprRingSize;
    return utf8;
}
} // namespace

void clearReprRing_()
{
    for (PyObject*& text : s_reprRing)
    {
        Py_CLEAR(text);
    }
}

// References and constants.

void incref(PyObject* object)
{
    Py_XINCREF(object);
}

void decref(PyObject* object)
{
    Py_XDECREF(object);
}

size_t refcount(PyObject* object)
{
    return object != nullptr ? static_cast<size_t>(Py_REFCNT(object)) : 0;
}

PyObject* ret_none()
{
    Py_RETURN_NONE;
}

PyObject* ret_true()
{
    Py_RETURN_TRUE;
}

PyObject* ret_false()
{
    Py_RETURN_FALSE;
}

PyObject* ret_bool(bool value)
{
    return PyBool_FromLong(value ? 1 : 0);
}

PyObject* get_none()
{
    return Py_None;
}

PyObject* get_bool(bool value)
{
    return value ? Py_True : Py_False;
}

bool is_none(PyObject* object)
{
    return object == Py_None;
}

bool is_bool(PyObject* object)
{
    return object != nullptr && PyBool_Check(object);
}

bool is_true(PyObject* object)
{
    return object == Py_True;
}

// Attributes and types.

bool has_attr(PyObject* object, PyObject* name)
{
    return PyObject_HasAttr(object, name) != 0;
}

PyObject* get_attr(PyObject* object, PyObject* name)
{
    return PyObject_GetAttr(object, name);
}

bool set_attr(PyObject* object, PyObject* name, PyObject* value)
{
    if (PyObject_SetAttr(object, name, value) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool type_check(PyObject* object)
{
    return object != nullptr && PyType_Check(object);
}

PyTypeObject* object_type(PyObject* object)
{
    return Py_TYPE(object);
}

PyObject* object_dir(PyObject* object)
{
    return PyObject_Dir(object);
}

const char* object_repr(PyObject* object)
{
    PyObject* text = PyObject_Repr(object);
    if (text == nullptr)
    {
        PyErr_Clear();
        return nullptr;
    }
    const char* utf8 = keepText_(text);
    if (utf8 == nullptr)
    {
        PyErr_Clear();
    }
    return utf8;
}

const char* object_repr_type(PyObject* object)
{
    return object_repr(reinterpret_cast<PyObject*>(Py_TYPE(object)));
}
} // namespace Sapline
