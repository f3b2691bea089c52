#include "Script/Sapline/SaplineInternal.h"

#include "Script/Sapline/SaplineAdapter.h"
#include "Script/Sapline/SaplineScope.h"

#include <structmember.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Sapline
{
namespace
{
class_type_scope_ptr s_scopes[256];
const class_type_scope_ptr s_noScope;

PyObject* s_nameImpl = nullptr;
PyObject* s_nameScope = nullptr;
PyObject* s_nameHolder = nullptr;

PyTypeObject* s_baseType = nullptr;
PyTypeObject* s_methodGeneratorType = nullptr;
PyTypeObject* s_methodCallerType = nullptr;
PyTypeObject* s_memberType = nullptr;

base_object* asBase_(PyObject* object)
{
    return reinterpret_cast<base_object*>(object);
}

const class_type_scope_ptr& scopeOf_(const base_object* object)
{
    return object->class_id != 0 ? s_scopes[object->class_id] : s_noScope;
}

void* implOf_(const base_object* object)
{
    return object->pod ? const_cast<unsigned char*>(object->storage) : object->impl;
}

uint32_t classIdOfType_(PyTypeObject* type)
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

base_object* checkedObject_(PyObject* object)
{
    if (!detail::is_base_object(object))
    {
        throw_exception();
    }
    return asBase_(object);
}

base_object* allocate_(uint32_t class_id, const class_type_scope_ptr*& scope)
{
    if (class_id == 0 || class_id >= 256 || !s_scopes[class_id] || s_scopes[class_id]->get_type() == nullptr)
    {
        throw_exception();
    }
    scope = &s_scopes[class_id];
    PyTypeObject* type = (*scope)->get_type();
    PyObject* object = type->tp_alloc(type, 0);
    if (object == nullptr)
    {
        check_error();
        throw_exception();
    }
    base_object* base = asBase_(object);
    base->class_id = class_id;
    return base;
}

// Runs a callback into engine code from a deallocator, keeping any error that is pending meanwhile.
template <class F> void callQuietly_(F&& body)
{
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
    const uint32_t class_id = classIdOfType_(type);
    const class_type_scope_ptr& scope = class_id != 0 ? s_scopes[class_id] : s_noScope;
    if (!scope)
    {
        error_message("Sapline: type '%.256s' has no class scope", type->tp_name);
        return nullptr;
    }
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
        if (PyErr_Occurred() == nullptr)
        {
            error_message("invalid construct '%s'\n", scope->get_name());
        }
        object->class_id = 0;
        Py_DECREF(instance);
        return nullptr;
    }
    object->impl = impl;
    object->holder = false;
    scope->increment_objects();
    return instance;
}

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
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// Reads an object's engine pointer and scope for a slot; raises `unbound` when it has none.
bool slotTarget_(PyObject* self, const char* unbound, void*& impl, const class_type_scope_ptr*& scope)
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

PyObject* checkResult_(PyObject* result)
{
    if (result != nullptr && PyErr_Occurred() != nullptr)
    {
        // A result with an error left pending: the error goes to the log, the result stands.
        check_error();
    }
    return result;
}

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
    return hash == -1 ? -2 : static_cast<Py_hash_t>(hash);
}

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
    check_error();
    return PyBool_FromLong(result ? 1 : 0);
}

PyObject* callAdapter_(method_adapter_interface* adapter, void* impl, const class_type_scope_ptr& scope,
                       PyObject* args, PyObject* kwds)
{
    PyObject* result =
        detail::guard<PyObject*>(nullptr, [&] { return adapter->call(impl, scope, args, kwds); });
    if (result == nullptr && PyErr_Occurred() == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: call answered no result");
    }
    return checkResult_(result);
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

PyObject* base_get_impl(PyObject* self, void*)
{
    return PyLong_FromVoidPtr(implOf_(asBase_(self)));
}

PyObject* base_get_holder(PyObject* self, void*)
{
    return PyBool_FromLong(asBase_(self)->holder ? 1 : 0);
}

PyGetSetDef s_baseGetSet[] = {
    {"__Sapline_object_impl", &base_get_impl, nullptr, "engine pointer or value address", nullptr},
    {"__Sapline_object_holder", &base_get_holder, nullptr, "True when the engine owns the object", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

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

PyType_Spec s_baseSpec = {"Sapline_base_type", sizeof(base_object), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, s_baseSlots};

// Method descriptors and bound methods.

struct method_generator
{
    PyObject ob_base;
    vectorcallfunc vectorcall;
    method_adapter_interface* adapter;
    PyObject* objclass;
    PyObject* name;
};

struct method_caller
{
    PyObject ob_base;
    PyObject* generator;
    PyObject* instance;
};

PyObject* methodCall_(method_generator* generator, PyObject* instance, PyObject* args, PyObject* kwds)
{
    base_object* object = asBase_(instance);
    void* impl = implOf_(object);
    if (impl == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "method_call: unbind object");
        return nullptr;
    }
    const class_type_scope_ptr& scope = scopeOf_(object);
    if (!scope)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: object has no class scope");
        return nullptr;
    }
    return callAdapter_(generator->adapter, impl, scope, args, kwds);
}

PyObject* methodCallVector_(method_generator* generator, PyObject* instance, PyObject* const* args,
                            size_t count)
{
    base_object* object = asBase_(instance);
    void* impl = implOf_(object);
    if (impl == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "method_call: unbind object");
        return nullptr;
    }
    const class_type_scope_ptr& scope = scopeOf_(object);
    if (!scope)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: object has no class scope");
        return nullptr;
    }
    method_adapter_interface* adapter = generator->adapter;
    PyObject* result =
        detail::guard<PyObject*>(nullptr, [&] { return adapter->call_vector(impl, scope, args, count); });
    if (result == nullptr && PyErr_Occurred() == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: call answered no result");
    }
    return checkResult_(result);
}

bool appliesTo_(method_generator* generator, PyObject* instance)
{
    if (generator->objclass != nullptr &&
        PyObject_TypeCheck(instance, reinterpret_cast<PyTypeObject*>(generator->objclass)))
    {
        return true;
    }
    PyErr_Format(
        PyExc_TypeError, "descriptor '%U' for '%.100s' objects doesn't apply to a '%.100s' object",
        generator->name,
        generator->objclass != nullptr ? reinterpret_cast<PyTypeObject*>(generator->objclass)->tp_name : "?",
        Py_TYPE(instance)->tp_name);
    return false;
}

PyObject* generator_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    const Py_ssize_t count = PyVectorcall_NARGS(nargsf);
    if (count == 0)
    {
        PyErr_Format(PyExc_RuntimeError, "method_call: %U take none args", generator->name);
        return nullptr;
    }
    if (!appliesTo_(generator, args[0]))
    {
        return nullptr;
    }
    if (kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0)
    {
        // No keywords: the adapter reads the arguments from the vector itself.
        return methodCallVector_(generator, args[0], args + 1, static_cast<size_t>(count - 1));
    }
    PyObject* rest = PyTuple_New(count - 1);
    if (rest == nullptr)
    {
        return nullptr;
    }
    for (Py_ssize_t i = 1; i < count; ++i)
    {
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(rest, i - 1, args[i]);
    }
    // Keyword arguments reach the adapter as a dict (only native adapters read them; the others ignore
    // them).
    PyObject* kwds = nullptr;
    const Py_ssize_t keywordCount = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    if (keywordCount != 0)
    {
        kwds = PyDict_New();
        for (Py_ssize_t i = 0; kwds != nullptr && i < keywordCount; ++i)
        {
            if (PyDict_SetItem(kwds, PyTuple_GET_ITEM(kwnames, i), args[count + i]) != 0)
            {
                Py_CLEAR(kwds);
            }
        }
        if (kwds == nullptr)
        {
            Py_DECREF(rest);
            return nullptr;
        }
    }
    PyObject* result = methodCall_(generator, args[0], rest, kwds);
    Py_DECREF(rest);
    Py_XDECREF(kwds);
    return result;
}

PyObject* generator_descr_get(PyObject* self, PyObject* instance, PyObject* /*type*/)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    if (instance == nullptr || instance == Py_None)
    {
        Py_INCREF(self);
        return self;
    }
    if (!appliesTo_(generator, instance))
    {
        return nullptr;
    }
    auto* caller = PyObject_GC_New(method_caller, s_methodCallerType);
    if (caller == nullptr)
    {
        return nullptr;
    }
    Py_INCREF(self);
    Py_INCREF(instance);
    caller->generator = self;
    caller->instance = instance;
    PyObject_GC_Track(caller);
    return reinterpret_cast<PyObject*>(caller);
}

int generator_traverse(PyObject* self, visitproc visit, void* arg)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    Py_VISIT(generator->objclass);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int generator_clear(PyObject* self)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    Py_CLEAR(generator->objclass);
    return 0;
}

void generator_dealloc(PyObject* self)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    PyObject_GC_UnTrack(self);
    Py_CLEAR(generator->objclass);
    Py_CLEAR(generator->name);
    if (generator->adapter != nullptr)
    {
        intrusive_ptr_release(generator->adapter);
        generator->adapter = nullptr;
    }
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyMemberDef s_generatorMembers[] = {
    {"__objclass__", T_OBJECT, offsetof(method_generator, objclass), READONLY, nullptr},
    {"__name__", T_OBJECT, offsetof(method_generator, name), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(method_generator, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

PyType_Slot s_generatorSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&generator_dealloc)},
                                  {Py_tp_descr_get, reinterpret_cast<void*>(&generator_descr_get)},
                                  {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
                                  {Py_tp_traverse, reinterpret_cast<void*>(&generator_traverse)},
                                  {Py_tp_clear, reinterpret_cast<void*>(&generator_clear)},
                                  {Py_tp_members, s_generatorMembers},
                                  {0, nullptr}};

// Immutable, so that the interpreter's specialised method load takes the generators for methods.
PyType_Spec s_generatorSpec = {"Sapline_method_generator_type", sizeof(method_generator), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC |
                                   Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
                                   Py_TPFLAGS_IMMUTABLETYPE,
                               s_generatorSlots};

PyObject* caller_call(PyObject* self, PyObject* args, PyObject* kwds)
{
    auto* caller = reinterpret_cast<method_caller*>(self);
    return methodCall_(reinterpret_cast<method_generator*>(caller->generator), caller->instance, args, kwds);
}

int caller_traverse(PyObject* self, visitproc visit, void* arg)
{
    auto* caller = reinterpret_cast<method_caller*>(self);
    Py_VISIT(caller->generator);
    Py_VISIT(caller->instance);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int caller_clear(PyObject* self)
{
    auto* caller = reinterpret_cast<method_caller*>(self);
    Py_CLEAR(caller->instance);
    return 0;
}

void caller_dealloc(PyObject* self)
{
    auto* caller = reinterpret_cast<method_caller*>(self);
    PyObject_GC_UnTrack(self);
    Py_CLEAR(caller->generator);
    Py_CLEAR(caller->instance);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* caller_call_checked(PyObject* self, PyObject* args, PyObject* kwds)
{
    auto* caller = reinterpret_cast<method_caller*>(self);
    if (caller->instance == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "method_call: unbind object");
        return nullptr;
    }
    return caller_call(self, args, kwds);
}

PyType_Slot s_callerSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&caller_dealloc)},
                               {Py_tp_call, reinterpret_cast<void*>(&caller_call_checked)},
                               {Py_tp_traverse, reinterpret_cast<void*>(&caller_traverse)},
                               {Py_tp_clear, reinterpret_cast<void*>(&caller_clear)},
                               {0, nullptr}};

PyType_Spec s_callerSpec = {"Sapline_method_caller_type", sizeof(method_caller), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC |
                                Py_TPFLAGS_DISALLOW_INSTANTIATION,
                            s_callerSlots};

// Data attributes.

struct member_object
{
    PyObject ob_base;
    PyObject* name;
    member_adapter_interface* adapter;
};

void member_dealloc(PyObject* self)
{
    auto* member = reinterpret_cast<member_object*>(self);
    Py_CLEAR(member->name);
    if (member->adapter != nullptr)
    {
        intrusive_ptr_release(member->adapter);
        member->adapter = nullptr;
    }
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot s_memberSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&member_dealloc)}, {0, nullptr}};

PyType_Spec s_memberSpec = {"member_type_scope", sizeof(member_object), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                            s_memberSlots};

bool memberTarget_(PyObject* args, Py_ssize_t count, const char* unbound, void*& impl,
                   const class_type_scope_ptr*& scope)
{
    if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) != count)
    {
        PyErr_SetString(PyExc_TypeError, "member_type_scope: invalid arguments");
        return false;
    }
    PyObject* instance = PyTuple_GET_ITEM(args, 0);
    if (!detail::is_base_object(instance))
    {
        PyErr_SetString(PyExc_TypeError, "member_type_scope: not a bound object");
        return false;
    }
    return slotTarget_(instance, unbound, impl, scope);
}

PyObject* member_get(PyObject* self, PyObject* args)
{
    auto* member = reinterpret_cast<member_object*>(self);
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!memberTarget_(args, 1, "py_getmethod: unbind object", impl, scope))
    {
        return nullptr;
    }
    PyObject* result = detail::guard<PyObject*>(nullptr, [&] { return member->adapter->get(impl, *scope); });
    if (result == nullptr && PyErr_Occurred() == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: member answered no value");
    }
    return checkResult_(result);
}

PyObject* member_set(PyObject* self, PyObject* args)
{
    auto* member = reinterpret_cast<member_object*>(self);
    void* impl = nullptr;
    const class_type_scope_ptr* scope = nullptr;
    if (!memberTarget_(args, 2, "py_setmethod: unbind object", impl, scope))
    {
        return nullptr;
    }
    PyObject* value = PyTuple_GET_ITEM(args, 1);
    const bool done = detail::guard(false, [&] { return member->adapter->set(impl, value, *scope); });
    if (!done)
    {
        if (PyErr_Occurred() == nullptr)
        {
            PyErr_SetString(PyExc_RuntimeError, "Sapline: member refused the value");
        }
        return nullptr;
    }
    check_error();
    Py_RETURN_NONE;
}

PyMethodDef s_memberGet = {"getmethod", &member_get, METH_VARARGS, "Embedding function cpp"};
PyMethodDef s_memberSet = {"setmethod", &member_set, METH_VARARGS, "Embedding function cpp"};

PyTypeObject* makeType_(PyType_Spec& spec, const char* report)
{
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    if (type == nullptr)
    {
        PyErr_Clear();
        std::printf(report, spec.name);
    }
    return type;
}

const class_type_scope_ptr& scopeForId_(uint32_t class_id)
{
    if (class_id == 0 || class_id >= 256 || !s_scopes[class_id])
    {
        throw_exception();
    }
    return s_scopes[class_id];
}

// Installs the attribute-read slot on a bound type so that script subclasses inherit it too: the
// interpreter takes a subclass's slot from the "__getattribute__" it finds first in the method
// resolution order, so the type gets a slot wrapper of its own around the layer's function.
bool installGetattro_(PyTypeObject* type)
{
    PyObject* donor = PyDict_GetItemString(PyBaseObject_Type.tp_dict, "__getattribute__");
    if (donor == nullptr || !Py_IS_TYPE(donor, &PyWrapperDescr_Type))
    {
        return false;
    }
    PyObject* wrapper = PyDescr_NewWrapper(type, reinterpret_cast<PyWrapperDescrObject*>(donor)->d_base,
                                           reinterpret_cast<void*>(&base_getattro));
    if (wrapper == nullptr)
    {
        return false;
    }
    const int failed = PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__getattribute__", wrapper);
    Py_DECREF(wrapper);
    if (failed != 0)
    {
        return false;
    }
    type->tp_getattro = &base_getattro;
    PyType_Modified(type);
    return true;
}
} // namespace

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
    for (PyTypeObject* t = type; t != nullptr; t = t->tp_base)
    {
        if (t->tp_dealloc == &base_dealloc)
        {
            return true;
        }
    }
    return false;
}

class_type_scope* object_scope(PyObject* object)
{
    if (!is_base_object(object))
    {
        return nullptr;
    }
    return scopeOf_(asBase_(object)).get();
}

bool initialize_method_types()
{
    s_methodGeneratorType = makeType_(s_generatorSpec, "invalid embedding class '%s'\n");
    s_methodCallerType = makeType_(s_callerSpec, "invalid embedding class '%s'\n");
    return s_methodGeneratorType != nullptr && s_methodCallerType != nullptr;
}

void finalize_method_types()
{
    Py_CLEAR(s_methodGeneratorType);
    Py_CLEAR(s_methodCallerType);
}

bool initialize_member_type()
{
    s_memberType = makeType_(s_memberSpec, "invalid embedding class '%s' \n");
    return s_memberType != nullptr;
}

void finalize_member_type()
{
    Py_CLEAR(s_memberType);
}

bool initialize_class_type_scopes()
{
    s_nameImpl = PyUnicode_InternFromString("__Sapline_object_impl");
    s_nameScope = PyUnicode_InternFromString("__Sapline_class_type_scope");
    s_nameHolder = PyUnicode_InternFromString("__Sapline_object_holder");
    if (s_nameImpl == nullptr || s_nameScope == nullptr || s_nameHolder == nullptr)
    {
        check_error();
        return false;
    }
    s_baseType = makeType_(s_baseSpec, "invalid embedding class '%s' \n");
    return s_baseType != nullptr;
}

void release_class_type_scope_objects()
{
    for (class_type_scope_ptr& scope : s_scopes)
    {
        if (scope)
        {
            scope->release_type();
        }
    }
    Py_CLEAR(s_baseType);
}

void finalize_class_type_scopes()
{
    // The interpreter has stopped: names and types are forgotten, not released.
    s_nameImpl = nullptr;
    s_nameScope = nullptr;
    s_nameHolder = nullptr;
    for (class_type_scope_ptr& scope : s_scopes)
    {
        if (scope)
        {
            scope->finalize();
            scope.reset();
        }
    }
}
} // namespace detail

// class_type_scope

class_type_scope::class_type_scope(const char* name, uint32_t class_id, PyObject* module, void* user,
                                   new_callback pynew, destroy_callback pydestroy, bool pod)
    : m_name(name), m_classId(class_id), m_user(user), m_new(pynew), m_destroy(pydestroy), m_module(module),
      m_pod(pod)
{
}

class_type_scope::~class_type_scope() = default;

void class_type_scope::add_base(uint32_t base_ptr_id, uint32_t base_id, upcast_function upcast)
{
    const class_type_scope_ptr& base = scopeForId_(base_id);
    if (base_ptr_id >= m_bases.size())
    {
        m_bases.resize(base_ptr_id + 1);
    }
    base_entry& entry = m_bases[base_ptr_id];
    if (!entry.present)
    {
        m_presentBases.insert(std::lower_bound(m_presentBases.begin(), m_presentBases.end(), base_ptr_id),
                              base_ptr_id);
    }
    entry.present = true;
    entry.scope = base;
    entry.upcast = upcast;
    m_paths.clear();
}

void class_type_scope::initialize()
{
    PyObject* module = m_module != nullptr ? m_module : get_currentmodule();
    if (module == nullptr || s_baseType == nullptr)
    {
        throw_exception();
    }
    size_t count = 0;
    for (const base_entry& entry : m_bases)
    {
        if (entry.present)
        {
            if (entry.scope->get_type() == nullptr)
            {
                throw_exception();
            }
            ++count;
        }
    }
    PyObject* bases = PyTuple_New(count == 0 ? 1 : static_cast<Py_ssize_t>(count));
    if (bases == nullptr)
    {
        check_error();
        throw_exception();
    }
    if (count == 0)
    {
        Py_INCREF(s_baseType);
        PyTuple_SET_ITEM(bases, 0, reinterpret_cast<PyObject*>(s_baseType));
    }
    else
    {
        Py_ssize_t index = 0;
        for (const base_entry& entry : m_bases)
        {
            if (entry.present)
            {
                PyObject* type = reinterpret_cast<PyObject*>(entry.scope->get_type());
                Py_INCREF(type);
                PyTuple_SET_ITEM(bases, index++, type);
            }
        }
    }
    PyObject* dict = PyDict_New();
    PyObject* id = PyLong_FromUnsignedLong(m_classId);
    PyObject* moduleName = PyModule_GetNameObject(module);
    bool ok = dict != nullptr && id != nullptr && PyDict_SetItem(dict, s_nameScope, id) == 0;
    if (ok && moduleName != nullptr)
    {
        ok = PyDict_SetItemString(dict, "__module__", moduleName) == 0;
    }
    PyErr_Clear();
    PyObject* type =
        ok ? PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "sOO", m_name, bases, dict)
           : nullptr;
    Py_XDECREF(moduleName);
    Py_XDECREF(id);
    Py_XDECREF(dict);
    Py_DECREF(bases);
    if (type == nullptr)
    {
        check_error();
        throw_exception();
    }
    PyType_Modified(reinterpret_cast<PyTypeObject*>(type));
    Py_INCREF(type);
    if (PyModule_AddObject(module, m_name, type) != 0)
    {
        Py_DECREF(type);
        Py_DECREF(type);
        check_error();
        throw_exception();
    }
    Py_XDECREF(reinterpret_cast<PyObject*>(m_type));
    m_type = reinterpret_cast<PyTypeObject*>(type);
    if (m_getattro && !installGetattro_(m_type))
    {
        check_error();
    }
}

void class_type_scope::release_type()
{
    PyObject* type = reinterpret_cast<PyObject*>(m_type);
    m_type = nullptr;
    Py_XDECREF(type);
}

void class_type_scope::finalize()
{
    m_type = nullptr;
    m_module = nullptr;
    m_construct.reset();
    m_convert.reset();
    m_call.reset();
    m_repr.reset();
    m_hash.reset();
    m_compare.reset();
    m_getattro.reset();
    m_sequence.reset();
    m_mapping.reset();
    m_bases.clear();
    m_presentBases.clear();
    m_paths.clear();
}

bool class_type_scope::resolve_upcast_(uint32_t ptr_class_id, upcast_path& path) const
{
    if (ptr_class_id < m_bases.size() && m_bases[ptr_class_id].present)
    {
        if (path.count == upcast_path::max_steps)
        {
            path.overflow = true;
            return false;
        }
        path.steps[path.count++] = m_bases[ptr_class_id].upcast;
        return true;
    }
    // Depth-first through the bases in index order; the table itself is mostly empty slots.
    for (const uint32_t index : m_presentBases)
    {
        const base_entry& entry = m_bases[index];
        if (path.count == upcast_path::max_steps)
        {
            path.overflow = true;
            return false;
        }
        const uint8_t mark = path.count;
        path.steps[path.count++] = entry.upcast;
        if (entry.scope->resolve_upcast_(ptr_class_id, path))
        {
            return true;
        }
        path.count = mark;
    }
    return false;
}

void* class_type_scope::find_upcast(void* impl, uint32_t ptr_class_id) const
{
    if (ptr_class_id >= m_paths.size())
    {
        m_paths.resize(ptr_class_id + 1);
    }
    upcast_path& path = m_paths[ptr_class_id];
    if (!path.resolved)
    {
        // The way to a base depends only on the class tree, which is complete once the class is
        // registered: found once, then replayed.
        upcast_path resolved;
        resolved.found = resolve_upcast_(ptr_class_id, resolved);
        if (resolved.overflow)
        {
            // Deeper than a kept path: walked every time.
            return walk_upcast_(impl, ptr_class_id);
        }
        resolved.resolved = true;
        path = resolved;
    }
    if (!path.found)
    {
        return nullptr;
    }
    for (uint8_t i = 0; i != path.count; ++i)
    {
        impl = path.steps[i](impl);
    }
    return impl;
}

void* class_type_scope::walk_upcast_(void* impl, uint32_t ptr_class_id) const
{
    if (ptr_class_id < m_bases.size() && m_bases[ptr_class_id].present)
    {
        return m_bases[ptr_class_id].upcast(impl);
    }
    for (const uint32_t index : m_presentBases)
    {
        const base_entry& entry = m_bases[index];
        void* found = entry.scope->walk_upcast_(entry.upcast(impl), ptr_class_id);
        if (found != nullptr)
        {
            return found;
        }
    }
    return nullptr;
}

void class_type_scope::add_method(const char* name, method_adapter_interface* adapter)
{
    if (m_type == nullptr || s_methodGeneratorType == nullptr || adapter == nullptr)
    {
        throw_exception();
    }
    auto* generator = PyObject_GC_New(method_generator, s_methodGeneratorType);
    if (generator == nullptr)
    {
        check_error();
        throw_exception();
    }
    generator->vectorcall = &generator_vectorcall;
    intrusive_ptr_add_ref(adapter);
    generator->adapter = adapter;
    Py_INCREF(m_type);
    generator->objclass = reinterpret_cast<PyObject*>(m_type);
    generator->name = PyUnicode_InternFromString(name);
    PyObject_GC_Track(generator);
    const bool ok =
        generator->name != nullptr && PyObject_SetAttrString(reinterpret_cast<PyObject*>(m_type), name,
                                                             reinterpret_cast<PyObject*>(generator)) == 0;
    Py_DECREF(generator);
    if (!ok)
    {
        check_error();
        throw_exception();
    }
}

void class_type_scope::add_member(const char* name, member_adapter_interface* adapter)
{
    if (m_type == nullptr || s_memberType == nullptr || adapter == nullptr)
    {
        throw_exception();
    }
    auto* member = PyObject_New(member_object, s_memberType);
    if (member == nullptr)
    {
        check_error();
        throw_exception();
    }
    intrusive_ptr_add_ref(adapter);
    member->adapter = adapter;
    member->name = PyUnicode_InternFromString(name);
    auto* self = reinterpret_cast<PyObject*>(member);
    PyObject* getter = member->name != nullptr ? PyCFunction_NewEx(&s_memberGet, self, nullptr) : nullptr;
    PyObject* setter = member->name != nullptr ? PyCFunction_NewEx(&s_memberSet, self, nullptr) : nullptr;
    PyObject* property = getter != nullptr && setter != nullptr
                             ? PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyProperty_Type), "OOOs",
                                                     getter, setter, Py_None, "member_type_scope")
                             : nullptr;
    const bool ok = property != nullptr &&
                    PyObject_SetAttrString(reinterpret_cast<PyObject*>(m_type), name, property) == 0;
    Py_XDECREF(property);
    Py_XDECREF(getter);
    Py_XDECREF(setter);
    Py_DECREF(self);
    if (!ok)
    {
        check_error();
        throw_exception();
    }
}

void class_type_scope::set_construct(constructor_adapter_interface* adapter)
{
    m_construct = adapter;
}

void class_type_scope::set_convert(convert_adapter_interface* adapter)
{
    m_convert = adapter;
}

void class_type_scope::set_call(method_adapter_interface* adapter)
{
    m_call = adapter;
}

void class_type_scope::set_repr(repr_adapter_interface* adapter)
{
    m_repr = adapter;
}

void class_type_scope::set_hash(hash_adapter_interface* adapter)
{
    m_hash = adapter;
}

void class_type_scope::set_compare(compare_adapter_interface* adapter)
{
    m_compare = adapter;
}

void class_type_scope::set_getattro(method_adapter_interface* adapter)
{
    m_getattro = adapter;
    if (m_type != nullptr && m_type->tp_getattro != &base_getattro && !installGetattro_(m_type))
    {
        check_error();
        throw_exception();
    }
}

void class_type_scope::set_mapping(method_adapter_interface* adapter)
{
    m_mapping = adapter;
}

void class_type_scope::set_sequence(method_adapter_interface* adapter)
{
    m_sequence = adapter;
}

void* class_type_scope::construct(PyObject* instance, PyObject* args)
{
    if (!m_construct)
    {
        return nullptr;
    }
    return m_construct->construct(instance, args, m_name);
}

bool class_type_scope::convert(PyObject* object, void* out)
{
    if (!m_convert)
    {
        return false;
    }
    return m_convert->convert(object, out);
}

void* class_type_scope::call_new(PyObject* instance, PyObject* args, PyObject* kwds)
{
    if (m_new == nullptr)
    {
        throw_exception();
    }
    return m_new(class_type_scope_ptr(this), instance, args, kwds);
}

void class_type_scope::call_destroy(void* impl)
{
    if (m_destroy != nullptr)
    {
        m_destroy(class_type_scope_ptr(this), impl);
    }
}

// Free functions over scopes.

class_type_scope_ptr create_class_type_scope(uint32_t class_id, const char* name, PyObject* module,
                                             void* user, new_callback pynew, destroy_callback pydestroy,
                                             bool pod)
{
    if (class_id == 0 || class_id >= 256)
    {
        throw_exception();
    }
    class_type_scope_ptr scope(new class_type_scope(name, class_id, module, user, pynew, pydestroy, pod));
    s_scopes[class_id] = scope;
    return scope;
}

void add_base(const class_type_scope_ptr& scope, uint32_t base_ptr_id, uint32_t base_id,
              upcast_function upcast)
{
    scope->add_base(base_ptr_id, base_id, upcast);
}

void initialize_class_type_scope(const class_type_scope_ptr& scope)
{
    scope->initialize();
}

void add_method(const char* name, const Tolvex::intrusive_ptr<method_adapter_interface>& adapter,
                uint32_t class_id)
{
    scopeForId_(class_id)->add_method(name, adapter.get());
}

void add_member(const char* name, const Tolvex::intrusive_ptr<member_adapter_interface>& adapter,
                uint32_t class_id)
{
    scopeForId_(class_id)->add_member(name, adapter.get());
}

void set_construct(const class_type_scope_ptr& scope,
                   const Tolvex::intrusive_ptr<constructor_adapter_interface>& adapter)
{
    scope->set_construct(adapter.get());
}

void set_convert(const Tolvex::intrusive_ptr<convert_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_convert(adapter.get());
}

void set_call(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_call(adapter.get());
}

void set_repr(const Tolvex::intrusive_ptr<repr_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_repr(adapter.get());
}

void set_hash(const Tolvex::intrusive_ptr<hash_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_hash(adapter.get());
}

void set_compare(const Tolvex::intrusive_ptr<compare_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_compare(adapter.get());
}

void set_getattro(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_getattro(adapter.get());
}

void set_mapping(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_mapping(adapter.get());
}

void set_sequence(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id)
{
    scopeForId_(class_id)->set_sequence(adapter.get());
}

void* construct(const class_type_scope_ptr& scope, PyObject* object, PyObject* args)
{
    return scope->construct(object, args);
}

bool convert_object(PyObject* object, uint32_t class_id, void* out)
{
    if (class_id == 0 || class_id >= 256 || !s_scopes[class_id])
    {
        return false;
    }
    return s_scopes[class_id]->convert(object, out);
}

void* meta_cast_scope(void* impl, const class_type_scope_ptr& scope, uint32_t ptr_class_id)
{
    return scope->find_upcast(impl, ptr_class_id);
}

void* meta_cast(void* impl, uint32_t class_id, uint32_t ptr_class_id, const class_type_scope_ptr& scope)
{
    if (scope->get_class_id() == class_id)
    {
        return impl;
    }
    return scope->find_upcast(impl, ptr_class_id);
}

const class_type_scope_ptr& get_class_type_scope(uint32_t class_id)
{
    return class_id < 256 ? s_scopes[class_id] : s_noScope;
}

void set_class_type_scope(uint32_t class_id, const class_type_scope_ptr& scope)
{
    if (class_id != 0 && class_id < 256)
    {
        s_scopes[class_id] = scope;
    }
}

PyTypeObject* get_class_type(uint32_t class_id)
{
    const class_type_scope_ptr& scope = get_class_type_scope(class_id);
    return scope ? scope->get_type() : nullptr;
}

void visit_class_type_scope(visitor_class_type_scope* visitor)
{
    for (const class_type_scope_ptr& scope : s_scopes)
    {
        if (scope)
        {
            visitor->visit(scope);
        }
    }
}

// Script objects.

PyObject* create_holder(uint32_t class_id, void* impl)
{
    const class_type_scope_ptr* scope = nullptr;
    base_object* object = allocate_(class_id, scope);
    object->impl = impl;
    object->holder = true;
    (*scope)->increment_objects();
    return reinterpret_cast<PyObject*>(object);
}

PyObject* create_impl(uint32_t class_id, void* impl)
{
    const class_type_scope_ptr* scope = nullptr;
    base_object* object = allocate_(class_id, scope);
    object->impl = impl;
    object->holder = false;
    (*scope)->increment_objects();
    return reinterpret_cast<PyObject*>(object);
}

PyObject* create_pod(uint32_t class_id, void** impl)
{
    const class_type_scope_ptr* scope = nullptr;
    base_object* object = allocate_(class_id, scope);
    object->pod = true;
    object->impl = object->storage;
    object->holder = false;
    (*scope)->increment_objects();
    *impl = object->storage;
    return reinterpret_cast<PyObject*>(object);
}

void wrap(PyObject* object, void* impl, bool holder)
{
    base_object* base = checkedObject_(object);
    base->pod = false;
    base->impl = impl;
    base->holder = holder;
}

void* wrap_pod(PyObject* object)
{
    base_object* base = checkedObject_(object);
    base->pod = true;
    base->impl = base->storage;
    base->holder = false;
    return base->storage;
}

void* unwrap(PyObject* object)
{
    base_object* base = checkedObject_(object);
    void* impl = implOf_(base);
    base->pod = false;
    base->impl = nullptr;
    return impl;
}

bool is_wrap(PyObject* object)
{
    const base_object* base = checkedObject_(object);
    return base->pod || base->impl != nullptr;
}

bool is_holder(PyObject* object)
{
    return checkedObject_(object)->holder;
}

bool is_class(PyObject* object)
{
    return detail::is_base_object(object);
}

void* get_class_impl(PyObject* object)
{
    return implOf_(checkedObject_(object));
}

const class_type_scope_ptr& get_class_scope(PyTypeObject* type)
{
    const uint32_t class_id = classIdOfType_(type);
    if (class_id == 0 || !s_scopes[class_id])
    {
        throw_exception();
    }
    return s_scopes[class_id];
}

bool instance_of_type(PyObject* object, uint32_t class_id)
{
    if (!detail::is_base_object(object))
    {
        return false;
    }
    const base_object* base = asBase_(object);
    if (implOf_(base) == nullptr)
    {
        error_message("instance_of_type: unbind object");
        return false;
    }
    const class_type_scope_ptr& scope = scopeOf_(base);
    return scope && class_id < 256 && scope.get() == s_scopes[class_id].get();
}

bool type_info_cast(PyObject* object, uint32_t class_id, uint32_t ptr_class_id, void** impl)
{
    if (!detail::is_base_object(object))
    {
        return false;
    }
    const base_object* base = asBase_(object);
    void* pointer = implOf_(base);
    if (pointer == nullptr)
    {
        error_message("type_info_cast: unbind object");
        return false;
    }
    const class_type_scope_ptr& scope = scopeOf_(base);
    if (!scope)
    {
        return false;
    }
    if (scope->get_class_id() == class_id)
    {
        *impl = pointer;
        return true;
    }
    void* cast = scope->find_upcast(pointer, ptr_class_id);
    if (cast == nullptr)
    {
        return false;
    }
    *impl = cast;
    return true;
}

bool setup_type_finalizer(PyTypeObject* type)
{
    // The destroy callback runs from the base type's deallocator, which script subclasses inherit; this
    // only checks that the type belongs to a bound class.
    get_class_scope(type);
    return true;
}
} // namespace Sapline
