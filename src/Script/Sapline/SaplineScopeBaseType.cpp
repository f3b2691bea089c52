// The script type every bound class derives from: construction and destruction of its objects, and the
// slots (repr, hash, compare, call, subscript, attribute read) that hand over to the scope's adapters.

#include "Script/Sapline/SaplineScopeInternal.h"

namespace Sapline
{
namespace
{
// Runs a callback into engine code from a deallocator, keeping any error that is pending meanwhile.
template <class F> void callQuietly_(F&& body)
{
    // PyErr_Fetch takes the pending error away and PyErr_Restore puts it back, because an object
    // can die while an exception is on its way and the callback must neither see nor replace it.
    // What the body itself raises ends here.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    try
    {
        body();
    }
    catch (const Sapline_exception&)
    {
    }
    catch (...)
    {
        error_cpp_exception();
    }
    check_error();
    PyErr_Restore(type, value, traceback);
}

// Base type of every bound class.

PyObject* base_new(PyTypeObject* type, PyObject* args, PyObject* kwds)
{
    // A value class gets its value built inside the script object; any other class gets a pointer
    // from the new callback. Either way a null result has to come with an error set, as the
    // interpreter demands.
    const uint32_t class_id = classIdOfType_(type);
    const class_type_scope_ptr& scope = class_id != 0 ? s_scopes[class_id] : s_noScope;
    if (!scope)
    {
        error_message("Sapline: type '%.256s' has no class scope", type->tp_name);
        return nullptr;
    }
    // tp_alloc zero-fills the object, so impl, holder and pod start as null and false. It also
    // takes a reference on the type, which base_dealloc gives back.
    PyObject* instance = type->tp_alloc(type, 0);
    if (instance == nullptr)
    {
        // The allocation's error stays pending: the construction fails with it.
        return nullptr;
    }
    base_object* object = asBase_(instance);
    object->class_id = class_id;
    if (scope->is_pod())
    {
        object->pod = true;
        // The callback builds the value in the object's own storage. Its returned pointer is not
        // used, so only a pending error tells that it failed.
        object->impl = object->storage;
        object->holder = false;
        detail::guard(false,
                      [&]
                      {
                          scope->call_new(instance, args, kwds);
                          return true;
                      });
        if (PyErr_Occurred() != nullptr)
        {
            // The value was not built: the instance goes without running the destroy callback.
            object->class_id = 0;
            Py_DECREF(instance);
            return nullptr;
        }
        scope->increment_objects();
        return instance;
    }
    void* impl = detail::guard<void*>(nullptr, [&] { return scope->call_new(instance, args, kwds); });
    if (impl == nullptr)
    {
        // Null without an error is the callback's refusal and gets a message here; an error
        // already pending is kept as the real cause.
        if (PyErr_Occurred() == nullptr)
        {
            error_message("invalid construct '%s'\n", scope->get_name());
        }
        // With id 0 the deallocator finds no scope, so it neither lowers a count that was not
        // raised nor destroys an engine object that was not made.
        object->class_id = 0;
        Py_DECREF(instance);
        return nullptr;
    }
    object->impl = impl;
    object->holder = false;
    scope->increment_objects();
    return instance;
}

// A script-owned object ends through the destroy callback; with holder set, the engine object is
// left alone. The callback runs before tp_free because a value class keeps its value in the memory
// being freed.
void base_dealloc(PyObject* self)
{
    base_object* object = asBase_(self);
    const class_type_scope_ptr& scope = scopeOf_(object);
    if (scope)
    {
        scope->decrement_objects();
        if (!object->holder)
        {
            void* impl = implOf_(object);
            callQuietly_([&] { scope->call_destroy(impl); });
        }
    }
    // The type is read before the memory goes and released last, as an instance of a heap type
    // holds a reference to its type.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// Without a repr adapter the object gets the interpreter's default text. With one, slotTarget_
// first finds the engine pointer and the scope to pass; when it cannot, the slot fails.
PyObject* base_repr(PyObject* self)
{
    const class_type_scope_ptr& owner = scopeOf_(asBase_(self));
    if (!owner || owner->get_repr() == nullptr)
    {
        return PyBaseObject_Type.tp_repr(self);
    }
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!slotTarget_(self, "Sapline: reprfunc unbind object", impl, scope))
    {
        return nullptr;
    }
    return checkResult_(
        detail::guard<PyObject*>(nullptr, [&] { return (*scope)->get_repr()->repr(self, impl, *scope); }));
}

Py_hash_t base_hash(PyObject* self)
{
    const class_type_scope_ptr& owner = scopeOf_(asBase_(self));
    if (!owner || owner->get_hash() == nullptr)
    {
        return PyBaseObject_Type.tp_hash(self);
    }
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!slotTarget_(self, "Sapline: hashfunc unbind object", impl, scope))
    {
        return -1;
    }
    bool failed = false;
    const long hash = detail::guard<long>(-1, [&] { return (*scope)->get_hash()->hash(self, impl, *scope); });
    failed = PyErr_Occurred() != nullptr;
    if (failed)
    {
        return -1;
    }
    // -1 is the interpreter's error mark, so a real hash of -1 becomes -2, while 7 stays 7.
    // Failure was decided above by the pending error, not by the value.
    return hash == -1 ? -2 : static_cast<Py_hash_t>(hash);
}

// Without a compare adapter the answer is NotImplemented: the interpreter then tries the other
// operand and finally settles == and != by identity.
PyObject* base_richcompare(PyObject* self, PyObject* other, int op)
{
    const class_type_scope_ptr& owner = scopeOf_(asBase_(self));
    if (!owner || owner->get_compare() == nullptr)
    {
        Py_RETURN_NOTIMPLEMENTED;
    }
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!slotTarget_(self, "Sapline: compare unbind object", impl, scope))
    {
        return nullptr;
    }
    SaplineOperatorCompare code = POC_Less;
    if (op >= Py_LT && op <= Py_GE)
    {
        // Relies on the enum numbering its operators as Py_LT to Py_GE do, 0 to 5; Py_EQ, for
        // example, goes through as 2.
        code = static_cast<SaplineOperatorCompare>(op);
    }
    else
    {
        error_message("invalid compare op '%d'\n", op);
        check_error();
    }
    bool result = false;
    bool implemented = false;
    try
    {
        implemented = (*scope)->get_compare()->compare(self, impl, *scope, other, code, result);
    }
    catch (const Sapline_exception&)
    {
        error_message("invalid compare\n");
        return nullptr;
    }
    catch (...)
    {
        error_raise_cpp_exception();
        return nullptr;
    }
    if (!implemented)
    {
        check_error();
        Py_RETURN_NOTIMPLEMENTED;
    }
    // A result must not be returned with an error pending, so a leftover is printed first.
    check_error();
    return PyBool_FromLong(result ? 1 : 0);
}

PyObject* base_call(PyObject* self, PyObject* args, PyObject* kwds)
{
    const class_type_scope_ptr& owner = scopeOf_(asBase_(self));
    if (!owner || owner->get_call() == nullptr)
    {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is not callable", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!slotTarget_(self, "Sapline: callfunc unbind object", impl, scope))
    {
        return nullptr;
    }
    return callAdapter_((*scope)->get_call(), impl, *scope, args, kwds);
}

// Callers have checked that owner has a sequence adapter. It is a method adapter, so the index
// travels as an argument tuple: 3 becomes (3,).
PyObject* sequenceItem_(PyObject* self, const class_type_scope_ptr& owner, Py_ssize_t index)
{
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!slotTarget_(self, "Sapline: subscript unbind object", impl, scope))
    {
        return nullptr;
    }
    PyObject* args = Py_BuildValue("(n)", index);
    if (args == nullptr)
    {
        return nullptr;
    }
    PyObject* result = callAdapter_(owner->get_sequence(), impl, *scope, args, nullptr);
    Py_DECREF(args);
    return result;
}

PyObject* base_sq_item(PyObject* self, Py_ssize_t index)
{
    const class_type_scope_ptr& owner = scopeOf_(asBase_(self));
    if (!owner || owner->get_sequence() == nullptr)
    {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is not subscriptable", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    return sequenceItem_(self, owner, index);
}

// A mapping adapter takes the key as it is, whatever its type. The sequence adapter is asked only
// when there is no mapping adapter, and then the key must be an integer.
PyObject* base_mp_subscript(PyObject* self, PyObject* key)
{
    const class_type_scope_ptr& owner = scopeOf_(asBase_(self));
    if (owner && owner->get_mapping() != nullptr)
    {
        void* impl = nullptr;
        const class_type_scope_ptr* scope = nullptr;
        if (!slotTarget_(self, "Sapline: subscript unbind object", impl, scope))
        {
            return nullptr;
        }
        PyObject* args = PyTuple_Pack(1, key);
        if (args == nullptr)
        {
            return nullptr;
        }
        PyObject* result = callAdapter_(owner->get_mapping(), impl, *scope, args, nullptr);
        Py_DECREF(args);
        return result;
    }
    if (owner && owner->get_sequence() != nullptr)
    {
        // -1 is also a valid index, so only a pending error marks a failure: obj[-1] passes -1 on,
        // a string key raises TypeError, and an integer too large for Py_ssize_t raises
        // IndexError.
        const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
        if (index == -1 && PyErr_Occurred() != nullptr)
        {
            return nullptr;
        }
        return sequenceItem_(self, owner, index);
    }
    PyErr_Format(PyExc_TypeError, "'%.200s' object is not subscriptable", Py_TYPE(self)->tp_name);
    return nullptr;
}

PyObject* base_get_impl(PyObject* self, void*)
{
    return PyLong_FromVoidPtr(implOf_(asBase_(self)));
}

PyObject* base_get_holder(PyObject* self, void*)
{
    return PyBool_FromLong(asBase_(self)->holder ? 1 : 0);
}

// Neither attribute has a setter, so both are read-only from script; the null entry ends the
// table.
PyGetSetDef s_baseGetSet[] = {
    {"__Sapline_object_impl", &base_get_impl, nullptr, "engine pointer or value address", nullptr},
    {"__Sapline_object_holder", &base_get_holder, nullptr, "True when the engine owns the object", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// There is no attribute-read slot here: installGetattro_ puts base_getattro on classes with such
// an adapter, and the base type itself keeps the generic lookup. The zero entry ends the list.
PyType_Slot s_baseSlots[] = {{Py_tp_new, reinterpret_cast<void*>(&base_new)},
                             {Py_tp_dealloc, reinterpret_cast<void*>(&base_dealloc)},
                             {Py_tp_repr, reinterpret_cast<void*>(&base_repr)},
                             {Py_tp_hash, reinterpret_cast<void*>(&base_hash)},
                             {Py_tp_richcompare, reinterpret_cast<void*>(&base_richcompare)},
                             {Py_tp_call, reinterpret_cast<void*>(&base_call)},
                             {Py_sq_item, reinterpret_cast<void*>(&base_sq_item)},
                             {Py_mp_subscript, reinterpret_cast<void*>(&base_mp_subscript)},
                             {Py_tp_getset, s_baseGetSet},
                             {Py_tp_doc, const_cast<char*>("Sapline_base_type")},
                             {0, nullptr}};
} // namespace

// A class can inherit this slot from a base while its own scope has no adapter, hence the generic
// lookup. With an adapter the name goes to it as (name,), and this slot makes no generic lookup of
// its own.
PyObject* base_getattro(PyObject* self, PyObject* name)
{
    const class_type_scope_ptr& owner = scopeOf_(asBase_(self));
    if (!owner || owner->get_getattro() == nullptr)
    {
        return PyObject_GenericGetAttr(self, name);
    }
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!slotTarget_(self, "Sapline: getattro unbind object", impl, scope))
    {
        return nullptr;
    }
    PyObject* args = PyTuple_Pack(1, name);
    if (args == nullptr)
    {
        return nullptr;
    }
    PyObject* result = callAdapter_(owner->get_getattro(), impl, *scope, args, nullptr);
    Py_DECREF(args);
    return result;
}

// Py_TPFLAGS_BASETYPE allows deriving, which the types made by class_type_scope::initialize depend
// on.
PyType_Spec s_baseSpec = {"Sapline_base_type", sizeof(base_object), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, s_baseSlots};

namespace detail
{
PyTypeObject* base_type()
{
    return s_baseType;
}

bool is_base_object(PyObject* object)
{
    if (object == nullptr)
    {
        return false;
    }
    // Every bound type carries the base's deallocator, also after script subclassing.
    PyTypeObject* type = Py_TYPE(object);
    if (type->tp_dealloc == &base_dealloc)
    {
        // A bound class itself: no walk through its bases' order.
        return true;
    }
    if (s_baseType != nullptr)
    {
        return PyType_IsSubtype(type, s_baseType) != 0;
    }
    // While s_baseType is null, before start-up or after its release, the deallocator's address
    // still identifies bound objects along the tp_base chain.
    for (PyTypeObject* t = type; t != nullptr; t = t->tp_base)
    {
        if (t->tp_dealloc == &base_dealloc)
        {
            return true;
        }
    }
    return false;
}

// The type check has to precede asBase_, which reads the object as a base_object. Null means a
// foreign object or one without a scope; the raw pointer does not keep the scope alive.
class_type_scope* object_scope(PyObject* object)
{
    if (!is_base_object(object))
    {
        return nullptr;
    }
    return scopeOf_(asBase_(object)).get();
}
} // namespace detail
} // namespace Sapline
