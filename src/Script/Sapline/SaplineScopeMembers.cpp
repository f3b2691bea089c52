// The methods and data attributes of bound classes: method descriptors with their bound methods, and the
// properties that read and write a member through its adapter.

#include "Script/Sapline/SaplineScopeInternal.h"

#include "Script/Sapline/SaplinePropertyAdapter.h"

#include <structmember.h>

namespace Sapline
{
namespace
{
// Puts engine methods and data members into the dictionaries of bound Python types. A method
// becomes a descriptor owning its adapter: a call reaches it directly with the instance as first
// argument, or through a bound method made on attribute access, and either way the adapter
// receives the instance's engine pointer and scope. A member becomes a Python property whose
// getter and setter share one object owning the adapter. The type pointers below are the shared
// state: until the initialize functions have filled them, add_method and add_member throw.
PyTypeObject* s_methodGeneratorType = nullptr;
PyTypeObject* s_methodCallerType = nullptr;
PyTypeObject* s_memberType = nullptr;

// Method descriptors and bound methods.

struct method_generator
{
    // Allocation does not zero these fields, so add_method fills each of them before the garbage
    // collector may see the object.
    PyObject ob_base;
    // The interpreter finds this pointer through the __vectorcalloffset__ entry in
    // s_generatorMembers and calls it directly.
    vectorcallfunc vectorcall;
    // An owned intrusive reference, taken in add_method and given back in generator_dealloc.
    method_adapter_interface* adapter;
    // The bound type whose dictionary holds the descriptor. It is an owned reference and closes a
    // cycle with that type; null once generator_clear has run.
    PyObject* objclass;
    PyObject* name;
};

// Bound method: the result of reading a method from an instance without calling it at once. It
// owns both references, so the instance stays alive as long as a script keeps the bound method.
struct method_caller
{
    PyObject ob_base;
    PyObject* generator;
    PyObject* instance;
};

// Tuple-and-dict path to the adapter; args leaves out the instance. The cast of the instance is
// unchecked, so appliesTo_ must have accepted it first: generator_vectorcall does that just before
// the call, generator_descr_get when it makes the bound method.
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

// Counterpart of methodCall_ for calls without keywords. It builds no tuple: args points past the
// instance in the caller's own array, and count leaves the instance out too. The array is borrowed
// and holds only for the length of the call.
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
    // CPython demands that a null result comes with an exception set; otherwise the interpreter
    // reports a SystemError that does not tell what went wrong.
    if (result == nullptr && PyErr_Occurred() == nullptr)
    {
        PyErr_SetString(PyExc_RuntimeError, "Sapline: call answered no result");
    }
    return checkResult_(result);
}

// Guards the unchecked casts further on: subclasses of the bound type pass, anything else raises
// TypeError. A descriptor whose objclass was cleared by the collector refuses every instance and
// shows "?" as its class.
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

// Entry for direct calls. As the type carries the method descriptor flag, the interpreter may turn
// obj.f(1) into a call with obj in args[0] and skip the bound method altogether.
PyObject* generator_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    // nargsf may carry a flag in its top bit, so the count has to be taken through this macro. It
    // covers the positional arguments, instance included, but not the keyword values.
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
    // The instance travels separately, so the tuple is one shorter than count. For f(obj, 1, 2,
    // k=3) count is 3, args holds obj, 1, 2, 3, and the tuple becomes (1, 2).
    PyObject* rest = PyTuple_New(count - 1);
    if (rest == nullptr)
    {
        return nullptr;
    }
    for (Py_ssize_t i = 1; i < count; ++i)
    {
        // PyTuple_SET_ITEM steals a reference while the vector only lends its own, hence the
        // increment first.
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
            // Keyword values follow the positional ones in the same array: with count 3, the first
            // name in kwnames belongs to args[3]. A failed insert clears kwds, which ends the loop
            // and leads to the error return below.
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

// Attribute access. Reading through the class, or with None as instance, answers the descriptor
// itself as a new reference; a real instance is checked here once, so that later calls of the
// bound method need no type check.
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
    // Tracking comes last because the collector may call caller_traverse from then on, and before
    // the assignments the two fields hold garbage.
    PyObject_GC_Track(caller);
    return reinterpret_cast<PyObject*>(caller);
}

// Reports the references that can form cycles. The name is a string and cannot take part in one;
// the type is visited because instances of heap types own a reference to it.
int generator_traverse(PyObject* self, visitproc visit, void* arg)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    Py_VISIT(generator->objclass);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

// Dropping objclass is enough to break the cycle from type to dictionary to descriptor and back.
// Name and adapter stay until deallocation.
int generator_clear(PyObject* self)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    Py_CLEAR(generator->objclass);
    return 0;
}

void generator_dealloc(PyObject* self)
{
    auto* generator = reinterpret_cast<method_generator*>(self);
    // Untracked before any field is released, so that a collection started by one of the releases
    // does not traverse a half-emptied object.
    PyObject_GC_UnTrack(self);
    Py_CLEAR(generator->objclass);
    Py_CLEAR(generator->name);
    if (generator->adapter != nullptr)
    {
        intrusive_ptr_release(generator->adapter);
        generator->adapter = nullptr;
    }
    // The type is read before tp_free, since self is gone afterwards, and released last: the
    // instance's reference may be the one keeping it alive.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyMemberDef s_generatorMembers[] = {
    {"__objclass__", T_OBJECT, offsetof(method_generator, objclass), READONLY, nullptr},
    {"__name__", T_OBJECT, offsetof(method_generator, name), READONLY, nullptr},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(method_generator, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

// PyVectorcall_Call unpacks a tuple-and-dict call into a vector and goes through the vectorcall
// field, so both ways of calling end in generator_vectorcall.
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

// Only the instance is dropped, as the link that can lead back to the bound method. The generator
// stays valid until caller_dealloc.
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

// The slot goes through this check because caller_clear may have emptied the instance while
// something can still reach the bound method; caller_call would pass the null on to an unchecked
// read.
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

// Calling this type from script is refused, as a bound method gets its fields from
// generator_descr_get.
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

// There is no untracking here because the type does not take part in garbage collection. This runs
// once the getter and setter that hold the member as their self are both gone.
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

// Common entry check of getter and setter. The count must match exactly: 1 for a read (instance),
// 2 for a write (instance, value). On false an exception is set.
bool memberTarget_(PyObject* args, Py_ssize_t count, const char* unbound, void*& impl,
                   const class_type_scope_ptr*& scope)
{
    if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) != count)
    {
        PyErr_SetString(PyExc_TypeError, "member_type_scope: invalid arguments");
        return false;
    }
    PyObject* instance = PyTuple_GET_ITEM(args, 0);
    // A script can take the getter out of the property and call it with any object, so the type is
    // checked before slotTarget_ casts it.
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

// The property only looks at whether the result is null: null with an exception means failure,
// None means the value was stored.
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
    // An error left pending by a successful set is handled here, since returning None with an
    // exception set breaks the calling rules of CPython.
    check_error();
    Py_RETURN_NONE;
}

// The built-in functions made in add_member keep a pointer to these definitions instead of a copy,
// so they must have static lifetime.
PyMethodDef s_memberGet = {"getmethod", &member_get, METH_VARARGS, "Embedding function cpp"};
PyMethodDef s_memberSet = {"setmethod", &member_set, METH_VARARGS, "Embedding function cpp"};
} // namespace

namespace detail
{
// Both types are tried even if the first fails. On false, the one that was made stays until
// finalize_method_types drops it.
bool initialize_method_types()
{
    s_methodGeneratorType = makeType_(s_generatorSpec, "invalid embedding class '%s'\n");
    s_methodCallerType = makeType_(s_callerSpec, "invalid embedding class '%s'\n");
    return s_methodGeneratorType != nullptr && s_methodCallerType != nullptr;
}

// Drops only the references held here; descriptors and bound methods still alive keep their types
// through their own. Afterwards add_method throws and detach_proxy_holder answers 0.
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
} // namespace detail

// Detaches the method adapters that belong to the given holder in all visited class scopes and
// answers how many descriptors matched. A null holder, or a call while the method types do not
// exist, gives 0.
size_t detach_proxy_holder(const void* holder)
{
    if (holder == nullptr || s_methodGeneratorType == nullptr)
    {
        return 0;
    }
    // The methods live in the types' dictionaries as method descriptors holding their adapters.
    struct detacher final : visitor_class_type_scope
    {
        const void* holder;
        size_t count = 0;

        void visit(const class_type_scope_ptr& scope) override
        {
            PyTypeObject* type = scope->get_type();
            if (type == nullptr || type->tp_dict == nullptr)
            {
                return;
            }
            Py_ssize_t position = 0;
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            // PyDict_Next lends key and value and does not allow the dictionary to change size
            // during the walk, so nothing called in this loop may add or remove attributes of the
            // type.
            while (PyDict_Next(type->tp_dict, &position, &key, &value))
            {
                if (!Py_IS_TYPE(value, s_methodGeneratorType))
                {
                    continue;
                }
                // Adapters of other kinds, which have no holder, come out of the cast as null and
                // are passed over.
                auto* adapter = dynamic_cast<holder_method_adapter_interface*>(
                    reinterpret_cast<method_generator*>(value)->adapter);
                if (adapter != nullptr && adapter->get_holder() == holder)
                {
                    adapter->detach_holder();
                    ++count;
                }
            }
        }
    } visitor;
    visitor.holder = holder;
    visit_class_type_scope(&visitor);
    return visitor.count;
}

// Adding a name again replaces the earlier attribute of the type. The checks count on
// throw_exception not returning, as the code below uses the pointers without testing them again.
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
    // The type's dictionary has its own reference by now. After a failure this is the last one, so
    // the generator goes away and gives back the adapter and the type.
    Py_DECREF(generator);
    if (!ok)
    {
        check_error();
        throw_exception();
    }
}

// Ownership runs from the type's dictionary to the property, its getter and setter, the member
// object and finally the adapter, so removing the attribute can release the whole chain.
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
    // None stands for the deleter, so deleting the attribute from script raises AttributeError.
    // The last argument becomes the property's doc string.
    PyObject* property = getter != nullptr && setter != nullptr
                             ? PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyProperty_Type), "OOOs",
                                                     getter, setter, Py_None, "member_type_scope")
                             : nullptr;
    const bool ok = property != nullptr &&
                    PyObject_SetAttrString(reinterpret_cast<PyObject*>(m_type), name, property) == 0;
    // Local references are dropped on success and failure alike; the X forms accept the steps that
    // were never reached.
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
} // namespace Sapline
