#include "Script/Sapline/SaplineInternal.h"

#include "Script/Sapline/SaplineKernelInternal.h"

#include <vector>

namespace Sapline
{
namespace
{
// The texts answered by object_repr and object_repr_type stay valid until this ring comes round again.
// Script code that runs while a text is being made (the object's own repr, or the finalizer of a text the
// ring gives up) may make texts of its own; those are kept apart and given up when the text that was
// being made is done, since their users finished inside that script code. So no text made by script code
// takes the place of a text already handed out, and a text the ring gives up has left its slot first.
constexpr size_t ReprRingSize = 16;
PyObject* s_reprRing[ReprRingSize] = {};
size_t s_reprNext = 0;
std::vector<PyObject*> s_reprNested;
int s_reprDepth = 0;

// Gives up the texts kept apart since `mark`; the script code their finalizers run keeps its own apart
// in turn, and they go as well.
void dropNested_(size_t mark)
{
    while (s_reprNested.size() > mark)
    {
        PyObject* text = s_reprNested.back();
        s_reprNested.pop_back();
        Py_DECREF(text);
    }
}

// Keeps a text until the ring comes round again, or, made inside script code that another text runs,
// until that text is done.
void keepText_(PyObject* text, size_t mark)
{
    if (s_reprDepth > 1)
    {
        s_reprNested.push_back(text);
        return;
    }
    PyObject* old = s_reprRing[s_reprNext];
    s_reprRing[s_reprNext] = text;
    s_reprNext = (s_reprNext + 1) % ReprRingSize;
    Py_XDECREF(old);
    dropNested_(mark);
}
} // namespace

void clearReprRing_()
{
    // Texts that finalizers make while the ring empties are kept apart and go with it.
    ++s_reprDepth;
    for (PyObject*& text : s_reprRing)
    {
        Py_CLEAR(text);
    }
    dropNested_(0);
    --s_reprDepth;
    s_reprNext = 0;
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
    const size_t mark = s_reprNested.size();
    ++s_reprDepth;
    PyObject* text = PyObject_Repr(object);
    const char* utf8 = text != nullptr ? PyUnicode_AsUTF8(text) : nullptr;
    if (utf8 == nullptr)
    {
        PyErr_Clear();
    }
    // The texts that the repr's script code made are done with.
    dropNested_(mark);
    if (utf8 != nullptr)
    {
        keepText_(text, mark);
    }
    else
    {
        Py_XDECREF(text);
        dropNested_(mark);
    }
    --s_reprDepth;
    return utf8;
}

const char* object_repr_type(PyObject* object)
{
    return object_repr(reinterpret_cast<PyObject*>(Py_TYPE(object)));
}
} // namespace Sapline
