// Class scopes: the table of scopes by class id, the script type a scope makes from its bases, the
// adapters it keeps, and the free functions over scopes.

#include "Script/Sapline/SaplineScopeInternal.h"

#include <algorithm>

namespace Sapline
{
// Indexed by class id, with usable ids 1 to 255. Slot 0 stays empty, because
// create_class_type_scope refuses id 0 and set_class_type_scope ignores it.
class_type_scope_ptr s_scopes[256];
const class_type_scope_ptr s_noScope;

PyObject* s_nameScope = nullptr;

PyTypeObject* s_baseType = nullptr;

namespace
{
PyObject* s_nameImpl = nullptr;
PyObject* s_nameHolder = nullptr;

// Throws for an id that is 0, above 255 or not registered, so callers may use the result without a
// check.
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
    // The donor gives the slot's description (d_base) and base_getattro the function. The donor's
    // kind was checked above because d_base is read through a cast.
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
    // The slot is also written directly, so PyType_Modified has to follow to drop lookups cached
    // for the type and its subclasses.
    type->tp_getattro = &base_getattro;
    PyType_Modified(type);
    return true;
}
} // namespace

namespace detail
{
// Must succeed before any scope is initialized: initialize() stores the class id under s_nameScope
// and throws without s_baseType.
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

// Has to run before finalize_class_type_scopes, which drops the type pointers without releasing
// them. The scopes stay in the table, with a null type.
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

// Defined here because the header only declares the adapter classes, whose handles are released by
// this destructor.
class_type_scope::~class_type_scope() = default;

// Records a base under the id of its pointer type, while base_id finds its scope; that scope must
// be registered already or the lookup throws. Adding the same base_ptr_id again replaces the scope
// and the upcast.
void class_type_scope::add_base(uint32_t base_ptr_id, uint32_t base_id, upcast_function upcast)
{
    const class_type_scope_ptr& base = scopeForId_(base_id);
    if (base_ptr_id >= m_bases.size())
    {
        // The vector is indexed directly by id: adding id 5 to an empty one makes six entries, of
        // which 0 to 4 stay not present.
        m_bases.resize(base_ptr_id + 1);
    }
    base_entry& entry = m_bases[base_ptr_id];
    if (!entry.present)
    {
        // Inserted in sorted place and only for a new entry, so the list has no duplicates: 5
        // added to {2, 7} gives {2, 5, 7}.
        m_presentBases.insert(std::lower_bound(m_presentBases.begin(), m_presentBases.end(), base_ptr_id),
                              base_ptr_id);
    }
    entry.present = true;
    entry.scope = base;
    entry.upcast = upcast;
    // Cached paths may use the replaced upcast or lack the new base.
    m_paths.clear();
}

// Makes the script type by calling type(name, bases, dict), publishes it in the module and keeps a
// reference. Each base must have its type already. A failure up to the module step throws and
// leaves m_type as it was.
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
        // Bases go in ascending pointer-type id, not in add_base order: ids 7 and then 5 give
        // (type of 5, type of 7). The method resolution order follows from this.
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
    // A module without a name is tolerated, but its error would still be pending, and the call to
    // create the type must not start with an error set.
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
    // Two references are needed, one for the module and one for m_type. PyModule_AddObject takes
    // over its reference only on success, so the failure branch drops both.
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
    // An adapter set before the type existed gets its slot now. A failure here is only printed,
    // while set_getattro throws.
    if (m_getattro && !installGetattro_(m_type))
    {
        check_error();
    }
}

// m_type is cleared before the release, so code run by the type's destruction already sees no
// type.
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

// Besides storing the adapter, this one needs the type's slot to point at base_getattro. Without a
// type yet, initialize() does that later; a slot that is already base_getattro, perhaps inherited,
// is left alone. When the install fails, the adapter is already stored as the exception leaves.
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

// Without a constructor adapter the answer is null. For a class that is not a value class,
// base_new takes a null from the new callback as a refusal.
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

// Throws without a new callback, while call_destroy takes a missing callback as nothing to do.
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
    // A scope already under this id is replaced in the table. No script type exists yet: the
    // add_base calls come next, then initialize_class_type_scope.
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

// An unknown class id is an ordinary false here, not an exception, the same answer as for a class
// without a convert adapter.
bool convert_object(PyObject* object, uint32_t class_id, void* out)
{
    if (class_id == 0 || class_id >= 256 || !s_scopes[class_id])
    {
        return false;
    }
    return s_scopes[class_id]->convert(object, out);
}

// The answer may be an empty handle, so test it before use. It refers to the live table slot, and
// a later set_class_type_scope for the id changes what it shows.
const class_type_scope_ptr& get_class_type_scope(uint32_t class_id)
{
    return class_id < 256 ? s_scopes[class_id] : s_noScope;
}

// Id 0 and ids above 255 are ignored without an error; an empty scope clears the slot.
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

// Visits in ascending class id, which need not be the order of registration.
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
} // namespace Sapline
