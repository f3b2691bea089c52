#pragma once

// Parts of the binding layer shared between its own source files; never included by users.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/Sapline/SaplineKernel.h"

#include <cstdint>

namespace Sapline
{
class class_type_scope;

// The common base of every bound class's script objects: the engine pointer, or for value classes the
// value itself in the storage, and who owns it. Script types made for bound classes (and script
// subclasses of them) add their instance dictionary after this record.
struct base_object
{
    PyObject ob_base;
    // The engine pointer; for a value object the address of the storage below; null once emptied.
    void* impl;
    // The class id of the scope the object was made for (0: none).
    uint32_t class_id;
    // True when the engine owns the object and the script object only refers to it.
    bool holder;
    // True while the storage holds the value.
    bool pod;
    alignas(16) unsigned char storage[64];
};

constexpr size_t pod_storage_size = sizeof(base_object::storage);

namespace detail
{
// Start-up and shutdown steps of the layer's parts, in the order the kernel runs them.
bool initialize_method_types();
void finalize_method_types();
bool initialize_member_type();
void finalize_member_type();
bool initialize_class_type_scopes();
void release_class_type_scope_objects();
void finalize_class_type_scopes();
bool initialize_function_types();
void finalize_function_types();
// Gives every module-function record back once the interpreter has stopped (no function object that
// points at one is left), so a restarted interpreter finds both tables empty again.
void release_function_records();
bool initialize_pointer_type();
void finalize_pointer_type();

// Whether the interpreter's object memory comes from the small-block allocator (the default) or straight
// from the run-time heap (malloc); read by the next start. Used to measure the allocator against the heap.
void use_small_block_allocator(bool enabled);
// The interpreter's own default object allocator, read by the next start; use_small_block_allocator
// switches back. Used to measure the small-block allocator against what the interpreter would use.
void use_interpreter_object_allocator();

// The type all bound classes derive from (null when the layer is not running).
PyTypeObject* base_type();
bool is_base_object(PyObject* object);

// The scope an object was made for; null when the object is none of ours or its slot is empty.
class_type_scope* object_scope(PyObject* object);

// Prints the pending error without clearing it.
void print_error_keep();

// Runs an entry point called by the interpreter: a binding exception ends it with the error already
// raised; any other C++ exception becomes the designed script error. `failed` is what the entry point
// answers then.
template <class R, class F> R guard(R failed, F&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const Sapline_exception&)
    {
        if (PyErr_Occurred() == nullptr)
        {
            PyErr_SetString(PyExc_RuntimeError, "Sapline: binding error");
        }
        return failed;
    }
    catch (...)
    {
        error_raise_cpp_exception();
        return failed;
    }
}
} // namespace detail
} // namespace Sapline
