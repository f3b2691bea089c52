/*
 * Wraps the interpreter's list, dict, tuple, bytes and str calls in stateless functions that take
 * size_t in place of Py_ssize_t. A failed change to a container is printed and cleared through
 * check_error and answered with false; plain readers and makers such as list_getitem or list_new
 * leave the error pending for the caller. Reference rules follow the native calls: the item and
 * key look-ups lend a reference, the makers give one away, and the text readers return pointers
 * into the object itself.
 */
#include "Script/Sapline/SaplineInternal.h"

#include <cstring>

namespace Sapline
{
// Lists.

PyObject* list_new(size_t size)
{
    // The slots start out null, so fill each with list_setitem before script code can see the
    // list.
    return PyList_New(static_cast<Py_ssize_t>(size));
}

bool list_check(PyObject* object)
{
    return object != nullptr && PyList_Check(object);
}

size_t list_size(PyObject* list)
{
    // For an object that is not a list the native -1 comes out as the largest size_t value, with
    // an error pending.
    return static_cast<size_t>(PyList_Size(list));
}

PyObject* list_getitem(PyObject* list, size_t index)
{
    // The item is borrowed: incref it to keep it past a change of the list. An index past the end
    // gives null with an IndexError pending.
    return PyList_GetItem(list, static_cast<Py_ssize_t>(index));
}

bool list_setitem(PyObject* list, size_t index, PyObject* item)
{
    // Takes over the caller's reference to item even when it fails, so the caller must not release
    // item afterwards. The item that was in the slot is released.
    if (PyList_SetItem(list, static_cast<Py_ssize_t>(index), item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool list_insert(PyObject* list, size_t index, PyObject* item)
{
    // The list adds its own reference and the caller keeps its own, unlike list_setitem. An index
    // past the end appends.
    if (PyList_Insert(list, static_cast<Py_ssize_t>(index), item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool list_appenditem(PyObject* list, PyObject* item)
{
    if (PyList_Append(list, item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

// Dicts.

PyObject* dict_new()
{
    return PyDict_New();
}

// Builds a new dict from the names dir() lists for the object and their current values; the caller
// owns it.
PyObject* dict_from(PyObject* object)
{
    PyObject* names = PyObject_Dir(object);
    if (names == nullptr)
    {
        check_error();
        return nullptr;
    }
    PyObject* dict = PyDict_New();
    if (dict == nullptr)
    {
        Py_DECREF(names);
        check_error();
        return nullptr;
    }
    const Py_ssize_t count = PyList_Size(names);
    for (Py_ssize_t i = 0; i != count; ++i)
    {
        PyObject* name = PyList_GetItem(names, i);
        // This can run script code, such as a property getter, which may raise. The value is a new
        // reference, and the dict adds its own, so it is released at the end of the pass.
        PyObject* value = PyObject_GetAttr(object, name);
        if (value == nullptr)
        {
            // An attribute whose read fails is left out.
            PyErr_Clear();
            continue;
        }
        if (PyDict_SetItem(dict, name, value) != 0)
        {
            // A failed insert is printed and the loop goes on, so the result may lack that entry.
            check_error();
        }
        Py_DECREF(value);
    }
    Py_DECREF(names);
    return dict;
}

bool dict_check(PyObject* object)
{
    return object != nullptr && PyDict_Check(object);
}

bool dict_set(PyObject* dict, PyObject* key, PyObject* value)
{
    // The dict adds its own references to key and value. An unhashable key is a failure.
    if (PyDict_SetItem(dict, key, value) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool dict_setstring(PyObject* dict, const char* key, PyObject* value)
{
    if (PyDict_SetItemString(dict, key, value) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool dict_removestring(PyObject* dict, const char* key)
{
    // A missing key counts as a failure too: its KeyError is printed and the result is false.
    if (PyDict_DelItemString(dict, key) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

PyObject* dict_getstring(PyObject* dict, const char* key)
{
    // The value is borrowed from the dict.
    PyObject* value = PyDict_GetItemString(dict, key);
    if (value == nullptr)
    {
        // Makes a missing key and a failed look-up the same silent null. It also wipes an error
        // that was pending before the call.
        PyErr_Clear();
    }
    return value;
}

bool dict_contains(PyObject* dict, const char* key)
{
    // A key whose value is None still counts as present, since only a null pointer means absent.
    return dict_getstring(dict, key) != nullptr;
}

// Start with *pos at 0 and pass it back unchanged; it is a cursor, not an index. A dict of two
// entries gives true, true, false. Key and value are borrowed, and no key may be added or removed
// during the walk.
bool dict_next(PyObject* dict, size_t* pos, PyObject** key, PyObject** value)
{
    Py_ssize_t position = static_cast<Py_ssize_t>(*pos);
    const bool more = PyDict_Next(dict, &position, key, value) != 0;
    *pos = static_cast<size_t>(position);
    return more;
}

PyObject* dict_items(PyObject* dict)
{
    // A new list of (key, value) tuples, so the dict may change while the caller walks it.
    return PyDict_Items(dict);
}

// Tuples.

PyObject* tuple_new(size_t size)
{
    return PyTuple_New(static_cast<Py_ssize_t>(size));
}

bool tuple_check(PyObject* object)
{
    return object != nullptr && PyTuple_Check(object);
}

size_t tuple_size(PyObject* tuple)
{
    return static_cast<size_t>(PyTuple_Size(tuple));
}

PyObject* tuple_getitem(PyObject* tuple, size_t index)
{
    return PyTuple_GetItem(tuple, static_cast<Py_ssize_t>(index));
}

bool tuple_setitem(PyObject* tuple, size_t index, PyObject* item)
{
    // Takes over the item's reference even on failure. It works only while the tuple has a single
    // reference, so fill a tuple before sharing it.
    if (PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(index), item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

PyObject* build_value_va(const char* format, va_list values)
{
    // The format decides the shape: "(i)" gives a tuple of one, "i" a bare integer and "" gives
    // None.
    return Py_VaBuildValue(format, values);
}

PyObject* build_value(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PyObject* result = Py_VaBuildValue(format, values);
    va_end(values);
    return result;
}

// Byte strings.

bool string_check(PyObject* object)
{
    return object != nullptr && PyBytes_Check(object);
}

size_t string_size(PyObject* object)
{
    return static_cast<size_t>(PyBytes_Size(object));
}

const char* string_to_char(PyObject* object)
{
    return PyBytes_AsString(object);
}

const char* string_to_char_and_size(PyObject* object, size_t& size)
{
    char* text = nullptr;
    Py_ssize_t length = 0;
    // Asking for the length lets bytes with embedded zeros through; without it the native call
    // would reject them.
    if (PyBytes_AsStringAndSize(object, &text, &length) != 0)
    {
        size = 0;
        return nullptr;
    }
    size = static_cast<size_t>(length);
    return text;
}

PyObject* string_from_char(const char* text)
{
    return PyBytes_FromString(text);
}

PyObject* string_from_char_size(const char* text, size_t size)
{
    return PyBytes_FromStringAndSize(text, static_cast<Py_ssize_t>(size));
}

// Unicode strings.

bool unicode_check(PyObject* object)
{
    // Only the exact str type passes; a subclass instance is refused, unlike in the list, dict,
    // tuple and bytes checks.
    return object != nullptr && PyUnicode_CheckExact(object);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const wchar_t* unicode_to_wchar_and_size(PyObject* object, size_t& size)
{
    // The interpreter keeps the wide form inside the object, so it lives as long as the object.
    Py_ssize_t length = 0;
    const wchar_t* text = PyUnicode_AsUnicodeAndSize(object, &length);
    size = text != nullptr ? static_cast<size_t>(length) : 0;
    return text;
}
#pragma GCC diagnostic pop

const wchar_t* unicode_to_wchar(PyObject* object)
{
    size_t size = 0;
    return unicode_to_wchar_and_size(object, size);
}

PyObject* unicode_from_wchar(const wchar_t* text)
{
    // With -1 the interpreter measures the text up to its terminating zero.
    return PyUnicode_FromWideChar(text, -1);
}

PyObject* unicode_from_wchar_size(const wchar_t* text, size_t size)
{
    return PyUnicode_FromWideChar(text, static_cast<Py_ssize_t>(size));
}

const char* unicode_to_utf8(PyObject* object)
{
    // The text is cached in the object and must not be freed. A string with a lone surrogate
    // cannot be encoded and gives null with an error pending.
    return PyUnicode_AsUTF8(object);
}

const char* unicode_to_utf8_and_size(PyObject* object, size_t& size)
{
    Py_ssize_t length = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object, &length);
    size = text != nullptr ? static_cast<size_t>(length) : 0;
    return text;
}

PyObject* unicode_to_utf8_string(PyObject* object)
{
    return PyUnicode_AsUTF8String(object);
}

PyObject* unicode_from_utf8(const char* text)
{
    // Invalid bytes become U+FFFD instead of failing the call: the bytes 61 FF 62 give a
    // three-character string.
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace");
}

PyObject* unicode_from_utf8_size(const char* text, size_t size)
{
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "replace");
}
} // namespace Sapline
