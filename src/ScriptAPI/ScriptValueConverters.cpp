/*
 * Converts binary blobs, parameter maps and string lists between C++ and Python for the Sapline
 * binding layer. Each cast has two directions: wrap_value builds a new Python object, and
 * extract_value tests the Python type, returns false for a wrong one and fills the output. In the
 * containers a bad element is left out on the way to Python, but on the way in it ends the whole
 * conversion with an exception. The output is assigned only after everything has converted, so a
 * failed call leaves it as it was.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/ScriptValueConverters.h"

#include "Kernel/Values/Params.h"
#include "Script/Sapline/Sapline.h"

namespace Ostrel
{
namespace
{
// One element as a lone argument of its type converts; a refusal prints that text and raises
// "extract from %.256s to %.256s" for the element, then throws.
template <class T> void extractElement_(PyObject* item, T& out)
{
    // A refused element leaves by exception and never as a false result, which is why the callers
    // below catch it to drop the Python references they hold.
    try
    {
        Sapline::extract(item, out);
    }
    catch (const Sapline::Sapline_exception&)
    {
        Sapline::detail::throw_extract_cast(item, Sapline::type_name<T>(), true);
    }
}

class BlobCast final : public Sapline::type_cast_result<TBlobject>
{
public:
    PyObject* wrap_value(const TBlobject& value) override
    {
        // Python copies the bytes, so the result does not depend on the blob's lifetime. An empty
        // blob gives an empty bytes object, and null means that Python could not allocate one.
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(value.data()),
                                         static_cast<Py_ssize_t>(value.size()));
    }

    // The size comes from the object and not from a terminator, so zero bytes survive: b"a\x00b"
    // fills the output with 97, 0, 98. A str is refused with false.
    bool extract_value(PyObject* object, TBlobject& out) override
    {
        const char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_Check(object))
        {
            data = PyBytes_AS_STRING(object);
            size = PyBytes_GET_SIZE(object);
        }
        else if (PyByteArray_Check(object))
        {
            data = PyByteArray_AS_STRING(object);
            size = PyByteArray_GET_SIZE(object);
        }
        else
        {
            return false;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        // Copies out of Python's buffer, which belongs to the object and may change or go away
        // later. With size 0 the output becomes empty.
        out.assign(bytes, bytes + size);
        return true;
    }
};

class MapParamsCast final : public Sapline::type_cast_result<TMapParams>
{
public:
    PyObject* wrap_value(const TMapParams& value) override
    {
        PyObject* dict = PyDict_New();
        if (dict == nullptr)
        {
            return nullptr;
        }
        for (const auto& [key, text] : value)
        {
            // An entry that does not convert is reported and left out.
            PyObject* k = Sapline::ptr_nothrow(key);
            // The value is converted only when the key was, so at most one conversion error arises
            // for each entry.
            PyObject* v = k != nullptr ? Sapline::ptr_nothrow(text) : nullptr;
            // PyDict_SetItem takes its own references, so both of ours are dropped below whether
            // it succeeds or not.
            if (k != nullptr && v != nullptr && PyDict_SetItem(dict, k, v) != 0)
            {
                Sapline::check_error();
            }
            // The X form accepts null, which covers an entry whose key or value did not convert.
            Py_XDECREF(k);
            Py_XDECREF(v);
        }
        return dict;
    }

    bool extract_value(PyObject* object, TMapParams& out) override
    {
        if (!PyDict_Check(object))
        {
            return false;
        }
        // A new list of key and value pairs, owned here, so the loop does not walk the dict itself
        // while elements convert. It must be released on both ways out.
        PyObject* items = PyDict_Items(object);
        if (items == nullptr)
        {
            Sapline::check_error();
            return false;
        }
        // The whole dict converts before the output changes.
        TMapParams result;
        try
        {
            for (Py_ssize_t i = 0; i != PyList_GET_SIZE(items); ++i)
            {
                // The pair and its two members are borrowed from the list and need no release of
                // their own.
                PyObject* pair = PyList_GET_ITEM(items, i);
                const_string key;
                extractElement_(PyTuple_GET_ITEM(pair, 0), key);
                std::wstring text;
                extractElement_(PyTuple_GET_ITEM(pair, 1), text);
                result.emplace(key, std::move(text));
            }
        }
        catch (const Sapline::Sapline_exception&)
        {
            // Without this release a single bad element would leak the whole list of pairs.
            Py_DECREF(items);
            throw;
        }
        Py_DECREF(items);
        out = std::move(result);
        return true;
    }
};

// One body serves narrow and wide strings; S decides which element conversion runs and which type
// the error text names.
template <class S> class StringListCast final : public Sapline::type_cast_result<std::vector<S>>
{
public:
    PyObject* wrap_value(const std::vector<S>& value) override
    {
        PyObject* list = PyList_New(0);
        if (list == nullptr)
        {
            return nullptr;
        }
        for (const S& text : value)
        {
            // A string that does not convert is skipped, so the result can be shorter than the
            // input: three strings with a bad second one give a list of two.
            PyObject* item = Sapline::ptr_nothrow(text);
            if (item == nullptr)
            {
                continue;
            }
            if (PyList_Append(list, item) != 0)
            {
                Sapline::check_error();
            }
            // PyList_Append adds its own reference, so ours has to go even when the append failed.
            Py_DECREF(item);
        }
        return list;
    }

    bool extract_value(PyObject* object, std::vector<S>& out) override
    {
        if (!PyList_Check(object))
        {
            return false;
        }
        std::vector<S> result;
        // The size is read again on each pass, since the list is the script's own and not a copy.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(object); ++i)
        {
            PyObject* item = PyList_GET_ITEM(object, i);
            // The list only lends its items; holding a reference keeps this one alive if the list
            // changes while it converts.
            Py_INCREF(item);
            S text;
            try
            {
                extractElement_(item, text);
            }
            catch (const Sapline::Sapline_exception&)
            {
                Py_DECREF(item);
                throw;
            }
            Py_DECREF(item);
            result.push_back(std::move(text));
        }
        // Reached only when each element has converted; an empty list therefore empties the
        // output.
        out = std::move(result);
        return true;
    }
};
} // namespace

// The casts are created with new and handed to Sapline, and nothing here deletes them. A failure
// in the body comes back as false, which stops registerNodeApi before any class is bound.
bool registerValueConverters(ServiceProviderInterface* provider)
{
    return Sapline::register_class(provider, "value converters",
                                   []
                                   {
                                       Sapline::register_type_cast(new BlobCast);
                                       Sapline::register_type_cast(new MapParamsCast);
                                       Sapline::register_type_cast(new StringListCast<std::string>);
                                       Sapline::register_type_cast(new StringListCast<std::wstring>);
                                   });
}
} // namespace Ostrel
