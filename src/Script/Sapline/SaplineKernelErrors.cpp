/*
 * Turns C++ exceptions and formatted texts into interpreter errors, and prints pending ones. The
 * interpreter's single error indicator is the shared state: the message and C++ exception
 * functions first run check_error, so an earlier error is printed rather than overwritten. After
 * that error_cpp_exception prints and clears the new error, while the others leave it pending for
 * the calling script.
 */
#include "Script/Sapline/SaplineInternal.h"

#include <frameobject.h>

#include <cstdio>
#include <new>
#include <stdexcept>

namespace Sapline
{
namespace
{
// The size must not be zero. With the callers' 1024-byte buffers, a text is cut after 1023 bytes.
void vformatInto_(char* buffer, size_t size, const char* format, va_list values)
{
    std::vsnprintf(buffer, size, format, values);
    buffer[size - 1] = '\0';
}

void raiseCurrentException_()
{
    try
    {
        // Rethrows the exception being handled to sort it by type; outside a catch handler this
        // would end the program.
        throw;
    }
    catch (const std::bad_alloc&)
    {
        PyErr_NoMemory();
    }
    catch (const std::out_of_range& e)
    {
        PyErr_SetString(PyExc_IndexError, e.what());
    }
    catch (const std::exception& e)
    {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    catch (...)
    {
        PyErr_SetString(PyExc_RuntimeError, "unidentifiable C++ exception");
    }
}
} // namespace

namespace detail
{
void print_error_keep()
{
    if (PyErr_Occurred() == nullptr)
    {
        return;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // Done before the references are doubled, so that both restores below hand over the same
    // exception instance.
    PyErr_NormalizeException(&type, &value, &traceback);
    // PyErr_Restore takes over one reference to each part and is called twice, while the fetch
    // gave only one.
    Py_XINCREF(type);
    Py_XINCREF(value);
    Py_XINCREF(traceback);
    PyErr_Restore(type, value, traceback);
    // Printing clears the indicator, hence the second restore.
    PyErr_PrintEx(0);
    PyErr_Restore(type, value, traceback);
}
} // namespace detail

// Errors.

void check_error()
{
    if (PyErr_Occurred() != nullptr)
    {
        PyErr_PrintEx(0);
    }
}

void error_message(const char* format, ...)
{
    check_error();
    char message[1024];
    va_list values;
    va_start(values, format);
    vformatInto_(message, sizeof(message), format, values);
    va_end(values);
    PyErr_SetString(PyExc_RuntimeError, message);
}

// Like error_message, but puts the running script's place in front, as in "file.py[12]: text".
void error_traceback(const char* format, ...)
{
    check_error();
    char message[1024];
    va_list values;
    va_start(values, format);
    vformatInto_(message, sizeof(message), format, values);
    va_end(values);

    PyFrameObject* frame = PyEval_GetFrame();
    if (frame == nullptr)
    {
        // No script is running, so there is no place to name; nothing is raised.
        return;
    }
    PyCodeObject* code = PyFrame_GetCode(frame);
    const char* file = code != nullptr ? PyUnicode_AsUTF8(code->co_filename) : nullptr;
    if (file == nullptr)
    {
        PyErr_Clear();
        file = "";
    }
    char decorated[1024];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    // A decorated text longer than the buffer is cut.
    std::snprintf(decorated, sizeof(decorated), "%s[%d]: %s", file, PyFrame_GetLineNumber(frame), message);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Released only now because file points into the name held by the code object.
    Py_XDECREF(code);
    PyErr_SetString(PyExc_RuntimeError, decorated);
}

void error_cpp_exception()
{
    check_error();
    raiseCurrentException_();
    check_error();
}

void error_raise_cpp_exception()
{
    check_error();
    raiseCurrentException_();
    detail::print_error_keep();
}

void error_invalid_extract(PyObject* object, uint32_t class_id)
{
    check_error();
    const char* typeName = "";
    try
    {
        // If the id's look-up throws, the name stays empty and the report still goes out.
        typeName = get_class_type_name(class_id);
    }
    catch (const Sapline_exception&)
    {
    }
    const char* repr = object_repr(object);
    if (repr != nullptr)
    {
        // At most 256 bytes of the repr are used, which leaves room in the message buffer.
        error_message("invalid extract %s from %.256s", typeName, repr);
    }
    else
    {
        error_message("invalid extract %s from unknown object type %s", typeName, Py_TYPE(object)->tp_name);
    }
}

void error_format(PyObject* exception_type, const char* format, ...)
{
    if (Py_DevelopmentModeFlag != 1)
    {
        // The exception carries None in place of its message.
        PyObject* exception = PyObject_CallOneArg(exception_type, Py_None);
        if (exception != nullptr)
        {
            // The instance is made beforehand because a bare None given to PyErr_SetObject means
            // no argument at all. If making it failed, that error is pending instead.
            PyErr_SetObject(exception_type, exception);
            Py_DECREF(exception);
        }
        return;
    }
    va_list values;
    va_start(values, format);
    // Uses the interpreter's own format codes, not those of printf. On failure its error stays
    // pending in place of the intended one.
    PyObject* message = PyUnicode_FromFormatV(format, values);
    va_end(values);
    if (message == nullptr)
    {
        return;
    }
    PyErr_SetObject(exception_type, message);
    Py_DECREF(message);
}

void throw_exception()
{
    throw Sapline_exception();
}
} // namespace Sapline
