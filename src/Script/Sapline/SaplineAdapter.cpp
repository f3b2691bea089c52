/*
 * Turns engine functors and functions into built-in functions that scripts can call, and converts
 * scalars between the two sides. Defining one takes a method record from a static table and wraps
 * the adapter in a holder object, which becomes the function's self; a call gets the adapter back
 * from that self and runs it under detail::guard. The holder types must be initialized before the
 * first definition, as making a function without them throws. Converters refuse a value by
 * returning false, and separate helpers word and raise the errors.
 */
#include "Script/Sapline/SaplineInternal.h"

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineFunctorAdapter.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Sapline
{
namespace
{
// Self objects of module functions: the header and one counted adapter.
struct adapter_holder_object
{
    // Must stay the first member: the interpreter sees a holder as a PyObject*, and the casts here
    // rely on both having the same address.
    PyObject ob_base;
    // One counted reference, taken in makeFunction_ and given back in holder_dealloc.
    adapter_interface* adapter;
};

// Both types are null until initialize_function_types and again after finalize_function_types;
// makeFunction_ throws while its type is null.
PyTypeObject* s_functorType = nullptr;
PyTypeObject* s_functionType = nullptr;

// Frees a holder once the last function using it is gone. Instances of heap types own a reference
// to their type, so the type is read before tp_free takes the memory away and is released last.
void holder_dealloc(PyObject* self)
{
    auto* holder = reinterpret_cast<adapter_holder_object*>(self);
    if (holder->adapter != nullptr)
    {
        intrusive_ptr_release(holder->adapter);
        holder->adapter = nullptr;
    }
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot s_holderSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&holder_dealloc)}, {0, nullptr}};

// Scripts cannot create a holder by calling the type; makeFunction_ builds them and sets the
// adapter. Both specs share one slot table because the two types differ only in which adapter
// interface their holders carry.
PyType_Spec s_functorSpec = {"functor_type_scope", sizeof(adapter_holder_object), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                             s_holderSlots};
PyType_Spec s_functionSpec = {"function_type_scope", sizeof(adapter_holder_object), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                              s_holderSlots};

// The cast is unchecked. Holders of s_functorType carry a functor_adapter_interface and those of
// s_functionType a function_adapter_interface, so A must match the type of self.
template <class A> A* adapterOf_(PyObject* self)
{
    return static_cast<A*>(reinterpret_cast<adapter_holder_object*>(self)->adapter);
}

// Common path of the tuple-based entries. The interpreter expects either a result or a raised
// error, never neither and never both, so the two checks after the call deal with those mixed
// outcomes. `kind` only selects the wording of the failure message.
template <class A> PyObject* runCall_(PyObject* self, PyObject* args, PyObject* kwds, call_kind kind)
{
    A* adapter = adapterOf_<A>(self);
    PyObject* result = detail::guard<PyObject*>(nullptr, [&] { return adapter->call(args, kwds); });
    if (result == nullptr && PyErr_Occurred() == nullptr)
    {
        error_call_failed(kind, adapter->name());
    }
    if (result != nullptr && PyErr_Occurred() != nullptr)
    {
        check_error();
    }
    return result;
}

// The same protocol as runCall_, but the arguments stay in the interpreter's array, and there are
// no keywords because the entry is registered with METH_FASTCALL alone.
PyObject* functor_vector(PyObject* self, PyObject* const* args, Py_ssize_t count)
{
    auto* adapter = adapterOf_<functor_adapter_interface>(self);
    PyObject* result = detail::guard<PyObject*>(
        nullptr, [&] { return adapter->call_vector(args, static_cast<size_t>(count)); });
    if (result == nullptr && PyErr_Occurred() == nullptr)
    {
        error_call_failed(call_kind::method, adapter->name());
    }
    if (result != nullptr && PyErr_Occurred() != nullptr)
    {
        check_error();
    }
    return result;
}

// Puts an argument vector into a new tuple (null with the error raised when it cannot be made).
PyObject* tupleOf_(PyObject* const* args, size_t count)
{
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(count));
    if (tuple == nullptr)
    {
        return nullptr;
    }
    for (size_t i = 0; i != count; ++i)
    {
        // PyTuple_SET_ITEM takes over a reference while args holds borrowed ones; without the
        // increment, freeing the tuple would drop references owned by the caller.
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), args[i]);
    }
    return tuple;
}

// The interpreter passes null as the second argument under METH_NOARGS, so the adapter is called
// with neither tuple nor keywords.
PyObject* functor_noargs(PyObject* self, PyObject*)
{
    return runCall_<functor_adapter_interface>(self, nullptr, nullptr, call_kind::method);
}

PyObject* function_noargs(PyObject* self, PyObject*)
{
    return runCall_<function_adapter_interface>(self, nullptr, nullptr, call_kind::function);
}

PyObject* function_args(PyObject* self, PyObject* args)
{
    return runCall_<function_adapter_interface>(self, args, nullptr, call_kind::function);
}

PyObject* function_native(PyObject* self, PyObject* args, PyObject* kwds)
{
    return runCall_<function_adapter_interface>(self, args, kwds, call_kind::function);
}

// The interpreter's class-method bit rides along with the calling convention; built-in functions ignore it.
constexpr int FlagsNoArgs = METH_NOARGS | METH_CLASS; // 20
// METH_VARARGS is 1 and METH_CLASS 16, giving 17; METH_KEYWORDS adds 2 for the 19 of FlagsNative.
constexpr int FlagsArgs = METH_VARARGS | METH_CLASS;  // 17
// The fast-call entry carries the calling convention alone: the interpreter's specialised call of
// built-in fast functions checks for exactly that flag.
constexpr int FlagsVector = METH_FASTCALL;                             // 128
constexpr int FlagsNative = METH_VARARGS | METH_KEYWORDS | METH_CLASS; // 19

// A built-in function object keeps a pointer to its PyMethodDef instead of a copy, so the records
// live in static arrays that never move.
PyMethodDef s_functorRecords[256] = {};
uint32_t s_functorCounter = 0;
PyMethodDef s_functionRecords[256] = {};
uint32_t s_functionCounter = 0;

// Hands out indexes 0 to 254 and throws from index 255 on, so the last record of each table stays
// zeroed.
PyMethodDef& takeRecord_(PyMethodDef* records, uint32_t& counter)
{
    const uint32_t index = counter++;
    if (index >= 255)
    {
        throw_exception();
    }
    return records[index];
}

// Returns a new reference to a function whose self is a fresh holder of the adapter; failures
// throw.
PyObject* makeFunction_(PyMethodDef& record, PyTypeObject* type, adapter_interface* adapter)
{
    if (type == nullptr)
    {
        throw_exception();
    }
    auto* self = PyObject_New(adapter_holder_object, type);
    if (self == nullptr)
    {
        check_error();
        throw_exception();
    }
    // PyObject_New initializes only the object header. The adapter must be set before anything can
    // free the holder, or holder_dealloc would read an indeterminate pointer.
    intrusive_ptr_add_ref(adapter);
    self->adapter = adapter;
    PyObject* function = PyCFunction_NewEx(&record, reinterpret_cast<PyObject*>(self), nullptr);
    // The function took its own reference to the holder, so this leaves it the sole owner. If the
    // function could not be made, the same line frees the holder and with it the adapter
    // reference.
    Py_DECREF(self);
    if (function == nullptr)
    {
        check_error();
        throw_exception();
    }
    return function;
}

// Takes over the caller's reference to `function` on every path. A null module stands for the
// current one.
void addToModule_(PyObject* module, const char* name, PyObject* function)
{
    if (module == nullptr)
    {
        module = get_currentmodule();
    }
    if (module == nullptr)
    {
        Py_DECREF(function);
        throw_exception();
    }
    // PyModule_AddObject takes the reference only on success, so the failure branch has to drop it
    // itself.
    if (PyModule_AddObject(module, name, function) != 0)
    {
        Py_DECREF(function);
        check_error();
        throw_exception();
    }
}

const char* reprOrEmpty_(PyObject* object)
{
    const char* text = object_repr(object);
    return text != nullptr ? text : "";
}

// The upper bound is 2^63, the first value too large for int64_t. The test is written as a negated
// range because every comparison with NaN is false. 2.9 gives 2 and -2.9 gives -2.
bool doubleToInt64_(double value, int64_t& out)
{
    // Truncation toward zero of a value that fits; NaN and values out of range are refused.
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
    {
        return false;
    }
    out = static_cast<int64_t>(value);
    return true;
}
} // namespace

namespace detail
{
// A failure clears the interpreter's error and is reported on standard output and by the return
// value. If the second type fails, the first stays set until finalize_function_types drops it.
bool initialize_function_types()
{
    s_functionType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&s_functionSpec));
    if (s_functionType == nullptr)
    {
        PyErr_Clear();
        std::printf("invalid embedding class '%s' \n", s_functionSpec.name);
        return false;
    }
    s_functorType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&s_functorSpec));
    if (s_functorType == nullptr)
    {
        PyErr_Clear();
        std::printf("invalid embedding class '%s' \n", s_functorSpec.name);
        return false;
    }
    return true;
}

// Holders still alive keep their own references to the type, so this drops only the ones held
// here; the nulled pointers make later definitions throw.
void finalize_function_types()
{
    Py_CLEAR(s_functorType);
    Py_CLEAR(s_functionType);
}

// Function objects point into these tables, so none made from them may be used afterwards.
// Resetting the counters makes all the slots available to new definitions.
void release_function_records()
{
    for (PyMethodDef& record : s_functorRecords)
    {
        record = PyMethodDef{};
    }
    for (PyMethodDef& record : s_functionRecords)
    {
        record = PyMethodDef{};
    }
    s_functorCounter = 0;
    s_functionCounter = 0;
}
} // namespace detail

// Bridges a vector call to the tuple form for adapters without a vector path of their own, at the
// cost of one temporary tuple per call. Keywords are passed as null.
PyObject* method_adapter_interface::call_vector(void* impl, const class_type_scope_ptr& scope,
                                                PyObject* const* args, size_t count)
{
    PyObject* tuple = tupleOf_(args, count);
    if (tuple == nullptr)
    {
        return nullptr;
    }
    PyObject* result = call(impl, scope, tuple, nullptr);
    Py_DECREF(tuple);
    return result;
}

PyObject* functor_adapter_interface::call_vector(PyObject* const* args, size_t count)
{
    PyObject* tuple = tupleOf_(args, count);
    if (tuple == nullptr)
    {
        return nullptr;
    }
    PyObject* result = call(tuple, nullptr);
    Py_DECREF(tuple);
    return result;
}

// Checks the argument count only, not the argument types. Null or a non-tuple is refused silently,
// and must be refused first because PyTuple_GET_SIZE does no checking.
bool constructor_adapter_interface::valid(PyObject* args) const
{
    if (args == nullptr || !PyTuple_Check(args))
    {
        return false;
    }
    const size_t count = static_cast<size_t>(PyTuple_GET_SIZE(args));
    if (count != m_arity)
    {
        std::printf("construct have %d args, but you call %d params", static_cast<int>(m_arity),
                    static_cast<int>(count));
        // The message has no line end, so it is flushed to show up at once.
        std::fflush(stdout);
        return false;
    }
    return true;
}

void def_functor_adapter(const functor_adapter_interface_ptr& adapter, PyObject* module)
{
    PyMethodDef& record = takeRecord_(s_functorRecords, s_functorCounter);
    // The record keeps this pointer, not a copy, so the name's text must live as long as the
    // function.
    record.ml_name = adapter->name();
    if (adapter->arity() < 1)
    {
        record.ml_meth = &functor_noargs;
        record.ml_flags = FlagsNoArgs;
    }
    else
    {
        // Arguments straight from the interpreter's vector: no tuple per call.
        record.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&functor_vector));
        // functor_vector does not have the PyCFunction signature, hence the cast above. The flags
        // tell the interpreter which signature to call, so pointer and flags must change together.
        record.ml_flags = FlagsVector;
    }
    record.ml_doc = "Embedding functor cpp";
    addToModule_(module, adapter->name(), makeFunction_(record, s_functorType, adapter.get()));
}

// Returns a new reference that the caller owns. `native` is tested before the arity, so a native
// function receives the tuple and keywords even when its arity is 0.
PyObject* create_function_adapter(const function_adapter_interface_ptr& adapter, bool native)
{
    PyMethodDef& record = takeRecord_(s_functionRecords, s_functionCounter);
    record.ml_name = adapter->name();
    if (native)
    {
        record.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&function_native));
        record.ml_flags = FlagsNative;
    }
    else if (adapter->arity() != 0)
    {
        record.ml_meth = &function_args;
        record.ml_flags = FlagsArgs;
    }
    else
    {
        record.ml_meth = &function_noargs;
        record.ml_flags = FlagsNoArgs;
    }
    record.ml_doc = "Embedding function cpp";
    return makeFunction_(record, s_functionType, adapter.get());
}

void def_function_adapter(const function_adapter_interface_ptr& adapter, bool native, PyObject* module)
{
    addToModule_(module, adapter->name(), create_function_adapter(adapter, native));
}

size_t get_functor_record_count()
{
    return s_functorCounter;
}

size_t get_function_record_count()
{
    return s_functionCounter;
}

// Looks the function up by name and detaches its adapter from the holder it serves. The function
// stays in the module. False means no such attribute, not a function made by def_functor_adapter,
// or an adapter of another kind.
bool detach_functor_holder(PyObject* module, const char* name)
{
    if (module == nullptr)
    {
        module = get_currentmodule();
    }
    if (module == nullptr || s_functorType == nullptr)
    {
        return false;
    }
    PyObject* function = PyObject_GetAttrString(module, name);
    if (function == nullptr)
    {
        PyErr_Clear();
        return false;
    }
    bool detached = false;
    if (PyCFunction_Check(function))
    {
        PyObject* self = PyCFunction_GET_SELF(function);
        // Other built-in functions pass PyCFunction_Check too, with a different self or none. Only
        // the exact type match makes the cast in adapterOf_ valid.
        if (self != nullptr && Py_IS_TYPE(self, s_functorType))
        {
            auto* adapter =
                dynamic_cast<holder_functor_adapter_interface*>(adapterOf_<functor_adapter_interface>(self));
            if (adapter != nullptr)
            {
                adapter->detach_holder();
                detached = true;
            }
        }
    }
    // Dropped last: `self` is borrowed from the function, which must stay alive while the adapter
    // is in use.
    Py_DECREF(function);
    return detached;
}

// Scalar converters.

bool extract_bool(PyObject* object, bool& value)
{
    // Bools are also ints to the interpreter, so they are picked out first. Here and in the
    // converters below, a refusal leaves `value` untouched and clears any error the conversion
    // raised.
    if (PyBool_Check(object))
    {
        value = object == Py_True;
        return true;
    }
    if (PyLong_Check(object))
    {
        // Any non-zero int, however large, is true.
        value = Py_SIZE(object) != 0;
        return true;
    }
    if (PyFloat_Check(object))
    {
        // NaN differs from 0.0 and therefore counts as true.
        value = PyFloat_AS_DOUBLE(object) != 0.0;
        return true;
    }
    return false;
}

bool extract_long(PyObject* object, int64_t& value)
{
    if (PyLong_Check(object))
    {
        int overflow = 0;
        const long long result = PyLong_AsLongLongAndOverflow(object, &overflow);
        // -1 is both a valid value and the error marker, so it counts as a failure only with an
        // error pending. An int of 2^63 sets `overflow` and is refused.
        if (overflow != 0 || (result == -1 && PyErr_Occurred() != nullptr))
        {
            PyErr_Clear();
            return false;
        }
        value = result;
        return true;
    }
    if (PyFloat_Check(object))
    {
        return doubleToInt64_(PyFloat_AS_DOUBLE(object), value);
    }
    return false;
}

// Goes through 64 bits so that the range can be checked before narrowing: 2147483647 passes,
// 2147483648 is refused.
bool extract_int(PyObject* object, int32_t& value)
{
    int64_t wide = 0;
    if (!extract_long(object, wide))
    {
        return false;
    }
    // A value outside the engine's 32-bit int is refused, as an overflow would be.
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
    {
        return false;
    }
    value = static_cast<int32_t>(wide);
    return true;
}

bool extract_unsigned_long_long(PyObject* object, uint64_t& value)
{
    if (PyLong_Check(object))
    {
        // Read with masking: negative values wrap.
        const unsigned long long result = PyLong_AsUnsignedLongLongMask(object);
        // An int of -1 wraps to 18446744073709551615, which is also the error marker; the pending
        // error tells the two apart.
        if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr)
        {
            PyErr_Clear();
            return false;
        }
        value = result;
        return true;
    }
    if (PyFloat_Check(object))
    {
        // Floats take the signed path, so those from 2^63 up are refused although uint64_t could
        // hold some of them; -1.0 wraps as the int -1 does.
        int64_t wide = 0;
        if (!doubleToInt64_(PyFloat_AS_DOUBLE(object), wide))
        {
            return false;
        }
        value = static_cast<uint64_t>(wide);
        return true;
    }
    return false;
}

bool extract_unsigned_int(PyObject* object, uint32_t& value)
{
    uint64_t wide = 0;
    if (!extract_unsigned_long_long(object, wide))
    {
        return false;
    }
    // Keeps the low 32 bits without a range check: -1 becomes 4294967295 and 4294967296 becomes 0.
    value = static_cast<uint32_t>(wide);
    return true;
}

bool extract_unsigned_long(PyObject* object, unsigned long& value)
{
    uint64_t wide = 0;
    if (!extract_unsigned_long_long(object, wide))
    {
        return false;
    }
    value = static_cast<unsigned long>(wide);
    return true;
}

bool extract_double(PyObject* object, double& value)
{
    if (PyFloat_Check(object))
    {
        value = PyFloat_AS_DOUBLE(object);
        return true;
    }
    if (PyLong_Check(object))
    {
        // An int too large for a double raises an error here and is refused; -1.0 alone is not
        // proof of failure.
        const double result = PyLong_AsDouble(object);
        if (result == -1.0 && PyErr_Occurred() != nullptr)
        {
            PyErr_Clear();
            return false;
        }
        value = result;
        return true;
    }
    return false;
}

bool extract_float(PyObject* object, float& value)
{
    // Shortcut for plain floats. Float subclasses and ints take the longer way through
    // extract_double.
    if (PyFloat_CheckExact(object))
    {
        value = static_cast<float>(PyFloat_AS_DOUBLE(object));
        return true;
    }
    double wide = 0.0;
    if (!extract_double(object, wide))
    {
        return false;
    }
    value = static_cast<float>(wide);
    return true;
}

// The pointer refers to memory inside the script object, so it is valid only while that object
// lives. No length is returned; text that may contain zero bytes needs extract_text.
bool extract_char_ptr(PyObject* object, const char*& value)
{
    if (PyBytes_Check(object))
    {
        value = PyBytes_AS_STRING(object);
        return true;
    }
    if (PyUnicode_Check(object))
    {
        const char* text = PyUnicode_AsUTF8(object);
        if (text == nullptr)
        {
            PyErr_Clear();
            return false;
        }
        value = text;
        return true;
    }
    return false;
}

// Borrows the text like extract_char_ptr but also gives its length in bytes, so embedded zero
// bytes are not lost.
bool extract_text(PyObject* object, const char*& text, size_t& size)
{
    if (PyBytes_Check(object))
    {
        text = PyBytes_AS_STRING(object);
        size = static_cast<size_t>(PyBytes_GET_SIZE(object));
        return true;
    }
    if (PyUnicode_Check(object))
    {
        Py_ssize_t length = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(object, &length);
        if (utf8 == nullptr)
        {
            PyErr_Clear();
            return false;
        }
        text = utf8;
        size = static_cast<size_t>(length);
        return true;
    }
    return false;
}

bool extract_string(PyObject* object, std::string& value)
{
    const char* text = nullptr;
    size_t size = 0;
    if (!extract_text(object, text, size))
    {
        return false;
    }
    // Copies the bytes, so the result does not depend on the script object's lifetime.
    value.assign(text, size);
    return true;
}

// Accepts `str` only; `bytes` is refused here, unlike in extract_string.
bool extract_wstring(PyObject* object, std::wstring& value)
{
    if (!PyUnicode_Check(object))
    {
        return false;
    }
    Py_ssize_t length = 0;
    wchar_t* text = PyUnicode_AsWideCharString(object, &length);
    if (text == nullptr)
    {
        PyErr_Clear();
        return false;
    }
    value.assign(text, static_cast<size_t>(length));
    // PyUnicode_AsWideCharString allocates a new buffer for the caller, which must go back through
    // PyMem_Free once copied.
    PyMem_Free(text);
    return true;
}

// Accepts anything and adds no reference: the result is as borrowed as the argument.
bool extract_object(PyObject* object, PyObject*& value)
{
    value = object;
    return true;
}

PyObject* ptr_bool(bool value)
{
    return PyBool_FromLong(value ? 1 : 0);
}

PyObject* ptr_int(int32_t value)
{
    return PyLong_FromLong(value);
}

PyObject* ptr_unsigned_int(uint32_t value)
{
    // Passes through the signed type, so 4294967295 reaches scripts as -1; extract_unsigned_int
    // turns that -1 back into 4294967295.
    return PyLong_FromLong(static_cast<int32_t>(value));
}

PyObject* ptr_unsigned_long(unsigned long value)
{
    // unsigned long is 64-bit here: its results (times in milliseconds) stay exact.
    return PyLong_FromUnsignedLong(value);
}

PyObject* ptr_long(int64_t value)
{
    return PyLong_FromLongLong(value);
}

PyObject* ptr_unsigned_long_long(uint64_t value)
{
    return PyLong_FromUnsignedLongLong(value);
}

PyObject* ptr_float(float value)
{
    return PyFloat_FromDouble(value);
}

PyObject* ptr_double(double value)
{
    return PyFloat_FromDouble(value);
}

PyObject* ptr_char_ptr(const char* value)
{
    if (value == nullptr)
    {
        Py_RETURN_NONE;
    }
    return unicode_from_utf8(value);
}

// Hands the pointer on without adding a reference, so whatever reference the caller held passes to
// the receiver.
PyObject* ptr_object(PyObject* value)
{
    return value;
}

PyObject* ptr_string(const std::string& value)
{
    return unicode_from_utf8_size(value.data(), value.size());
}

PyObject* ptr_wstring(const std::wstring& value)
{
    return PyUnicode_FromWideChar(value.data(), static_cast<Py_ssize_t>(value.size()));
}

// Dispatch texts.

void error_call_count(call_kind kind, const char* name, size_t given, size_t expected)
{
    // Narrowed to int to match the %d in the messages.
    const int g = static_cast<int>(given);
    const int e = static_cast<int>(expected);
    switch (kind)
    {
    case call_kind::method:
        error_message("invalid method call args is not equal %d != %d in '%s'\n", g, e, name);
        break;
    case call_kind::function:
        error_message("invalid function call '%s' args is not equal %d != %d\n", name, g, e);
        break;
    case call_kind::proxy:
        // Both counts are printed one higher: 1 given against 2 expected reads "2 != 3".
        error_message("invalid proxy function call args is not equal %d != %d in '%s'\n", g + 1, e + 1, name);
        break;
    case call_kind::proxy_method:
        // The holder's member counts the instance too.
        error_message("invalid proxy method call args is not equal %d != %d in '%s'\n", g + 1, e + 1, name);
        break;
    }
}

// Raised by the call entries when an adapter returned null without raising an error of its own.
void error_call_failed(call_kind kind, const char* name)
{
    switch (kind)
    {
    case call_kind::method:
        error_message("invalid method call '%s'\n", name);
        break;
    case call_kind::function:
        error_message("invalid function call '%s'\n", name);
        break;
    case call_kind::proxy:
        error_message("invalid proxy function call '%s'\n", name);
        break;
    case call_kind::proxy_method:
        error_message("invalid proxy method call '%s'\n", name);
        break;
    }
}

// Names the object, its type and the wanted type. The object must not be null, since Py_TYPE reads
// through it.
void error_extract_scalar(PyObject* object, const char* type_name)
{
    const char* objectRepr = reprOrEmpty_(object);
    const char* typeRepr = reprOrEmpty_(reinterpret_cast<PyObject*>(Py_TYPE(object)));
    error_message("extract invalid %s:%s not cast to %s", objectRepr, typeRepr, type_name);
}

void throw_extract_scalar(PyObject* object, const char* type_name)
{
    error_extract_scalar(object, type_name);
    throw_exception();
}
} // namespace Sapline

#include "Script/Sapline/SaplineTypeCast.h"

namespace Sapline::detail
{
// `found` separates two failures: no cast exists for the type, or one exists but did not accept
// the object. Names and reprs are cut at 256 bytes to bound the message.
void throw_extract_cast(PyObject* object, const char* type_name, bool found)
{
    // Deals with an error left by the failed conversion before the new message is raised.
    check_error();
    if (!found)
    {
        error_message("extract invalid find cast for %.256s", type_name);
        throw_exception();
    }
    const char* repr = object_repr(object);
    if (repr != nullptr)
    {
        error_message("extract from %.256s to %.256s", repr, type_name);
    }
    else
    {
        error_message("extract from xxxx to %.256s", type_name);
    }
    throw_exception();
}

// The opposite direction, from engine value to script object; there is no script object yet, so
// the message names only the type.
void throw_ptr_cast(const char* type_name, bool found)
{
    if (!found)
    {
        error_message("ptr invalid find cast for %.256s", type_name);
    }
    else
    {
        error_message("ptr invalid wrap %.256s", type_name);
    }
    throw_exception();
}
} // namespace Sapline::detail
