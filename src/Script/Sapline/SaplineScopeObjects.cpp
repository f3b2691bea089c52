// Script objects of bound classes: made for an engine pointer or a value, filled and emptied, and asked
// what they hold.

#include "Script/Sapline/SaplineScopeInternal.h"

namespace Sapline
{
namespace
{
// Makes script objects for an engine pointer or an in-object value and changes or reads what they
// hold. The create functions allocate by class id and count the object on its scope; wrapping,
// unwrapping and the content queries first check that they were given a bound object and throw
// otherwise. They share three fields: with pod set the value lives in the object's storage, else
// impl points to it, and holder is kept beside them.
base_object* checkedObject_(PyObject* object)
{
    if (!detail::is_base_object(object))
    {
        throw_exception();
    }
    return asBase_(object);
}

// Usable ids run from 1 to 255 and need a scope with a type; anything else throws. The standard
// tp_alloc zero-fills the object, which create_holder and create_impl rely on, as they never set
// pod.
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
} // namespace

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

// The pointer handed out lies inside the script object, so it is valid only as long as that object
// lives.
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

// Only the fields are overwritten: an earlier content is not destroyed, and the scope's object
// count does not change.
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
    // Read before the fields are reset, as implOf_ depends on pod. For a pod object the answer
    // still points into its own storage.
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
    // The lookup follows the base classes, so a script subclass finds the scope of the bound class
    // it derives from.
    const uint32_t class_id = classIdOfType_(type);
    if (class_id == 0 || !s_scopes[class_id])
    {
        throw_exception();
    }
    return s_scopes[class_id];
}

bool setup_type_finalizer(PyTypeObject* type)
{
    // The destroy callback runs from the base type's deallocator, which script subclasses inherit; this
    // only checks that the type belongs to a bound class.
    get_class_scope(type);
    return true;
}
} // namespace Sapline
