#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/ConstStringHolderPythonString.h"

#include "Kernel/Core/Factory.h"

#include <cstdint>

namespace Ostrel
{
ConstStringHolderPythonString::ConstStringHolderPythonString() : const_string_holder(LifetimeService) {}

ConstStringHolderPythonString::~ConstStringHolderPythonString()
{
    releaseString();
}

bool ConstStringHolderPythonString::setPythonString(PyObject* object)
{
    if (object == nullptr)
    {
        return false;
    }
    const char* text = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_Check(object))
    {
        text = PyBytes_AS_STRING(object);
        size = PyBytes_GET_SIZE(object);
    }
    else if (PyUnicode_Check(object))
    {
        // The UTF-8 form is made once and kept inside the string object (for ASCII text it is the
        // object's own buffer).
        text = PyUnicode_AsUTF8AndSize(object, &size);
        if (text == nullptr)
        {
            PyErr_Clear();
            return false;
        }
    }
    else
    {
        return false;
    }
    if (static_cast<uint64_t>(size) > UINT32_MAX)
    {
        return false;
    }
    releaseString();
    Py_INCREF(object);
    m_object = object;
    setup(text, static_cast<size_t>(size));
    return true;
}

void ConstStringHolderPythonString::releaseString()
{
    PyObject* object = m_object;
    m_object = nullptr;
    // After the interpreter has stopped its objects are gone with it: the reference is only forgotten.
    if (object != nullptr && Py_IsInitialized())
    {
        Py_DECREF(object);
    }
}

void ConstStringHolderPythonString::destroyString()
{
    releaseString();
    if (getFactory() != nullptr)
    {
        Factorable::destroy();
    }
}
} // namespace Ostrel
