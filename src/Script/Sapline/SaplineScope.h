/*
 * Ties each bound class to a script type through a class_type_scope, held in a table by class id.
 * Registration creates the scope, adds its bases and then initializes it, which makes the script
 * type; the order matters because the type's bases are fixed at that point. Adapters are attached
 * to the scope, and the script type's slots look them up there when a script uses an object. The
 * scope's new and destroy callbacks make and end the engine object behind a script-owned instance.
 */
#pragma once

// The binding object model: one class scope per bound engine class, and the script objects that carry
// an engine pointer (or, for value classes, the value itself).

#include "Kernel/Core/IntrusivePtr.h"
#include "Script/Sapline/SaplineKernel.h"

#include <cstdint>
#include <vector>

namespace Sapline
{
class adapter_interface;
class method_adapter_interface;
class member_adapter_interface;
class constructor_adapter_interface;
class convert_adapter_interface;
class repr_adapter_interface;
class hash_adapter_interface;
class compare_adapter_interface;

class class_type_scope;
using class_type_scope_ptr = Tolvex::intrusive_ptr<class_type_scope>;

// Called when a script constructs an instance: answers the engine pointer, or null to refuse.
using new_callback = void* (*)(const class_type_scope_ptr& scope, PyObject* instance, PyObject* args,
                               PyObject* kwds);
// Called when a script-owned instance dies, with its engine pointer (or its value's address).
using destroy_callback = void (*)(const class_type_scope_ptr& scope, void* impl);
// Moves a pointer of a class to the part of one of its bases.
using upcast_function = void* (*)(void* impl);

// Largest value a value class may keep inside its script objects.
constexpr size_t class_pod_storage_size = 64;

// Holds the script type, the adapters and the links to the base scopes of one class. Scopes are
// shared through counted handles, so one that leaves the table lives on while a derived scope or a
// caller still holds it.
class class_type_scope : public Tolvex::intrusive_ptr_base
{
public:
    // Only stores its arguments; create_class_type_scope enters the scope in the table. The name
    // is kept as a pointer, so its text must outlive the scope, and no reference is taken on the
    // module.
    class_type_scope(const char* name, uint32_t class_id, PyObject* module, void* user, new_callback pynew,
                     destroy_callback pydestroy, bool pod);
    virtual ~class_type_scope();

    // Deletes the object, so a scope has to be created with new.
    void destroy() override { delete this; }

    const char* get_name() const { return m_name; }
    uint32_t get_class_id() const { return m_classId; }
    void* get_user() const { return m_user; }
    PyTypeObject* get_type() const { return m_type; }
    size_t get_object_count() const { return m_objectCount; }
    bool is_pod() const { return m_pod; }
    // Matters only to a later initialize(), which places the type in this module, or in the
    // current one when it is null.
    void set_module(PyObject* module) { m_module = module; }

    void add_base(uint32_t base_ptr_id, uint32_t base_id, upcast_function upcast);
    // Call it after the add_base calls and after each base has been initialized.
    void initialize();
    // Drops the script type (the interpreter is still running).
    void release_type();
    // Drops adapters and bases; touches no script object.
    void finalize();

    void* find_upcast(void* impl, uint32_t ptr_class_id) const;

    void add_method(const char* name, method_adapter_interface* adapter);
    void add_member(const char* name, member_adapter_interface* adapter);

    void set_construct(constructor_adapter_interface* adapter);
    void set_convert(convert_adapter_interface* adapter);
    void set_call(method_adapter_interface* adapter);
    void set_repr(repr_adapter_interface* adapter);
    void set_hash(hash_adapter_interface* adapter);
    void set_compare(compare_adapter_interface* adapter);
    // Can throw, unlike the setters around it, because it may have to change the type's attribute
    // slot.
    void set_getattro(method_adapter_interface* adapter);
    void set_mapping(method_adapter_interface* adapter);
    void set_sequence(method_adapter_interface* adapter);

    void* construct(PyObject* instance, PyObject* args);
    bool convert(PyObject* object, void* out);

    // Used by the layer's own slots and callbacks.
    void* call_new(PyObject* instance, PyObject* args, PyObject* kwds);
    void call_destroy(void* impl);
    // base_new counts an instance once it is built and base_dealloc uncounts it. The two must stay
    // paired: a decrement at 0 would wrap the unsigned count to its maximum.
    void increment_objects() { ++m_objectCount; }
    void decrement_objects() { --m_objectCount; }

    // These getters answer null for a missing adapter, and the slots of the base type test for
    // that to choose their fallback.
    method_adapter_interface* get_call() const { return m_call.get(); }
    repr_adapter_interface* get_repr() const { return m_repr.get(); }
    hash_adapter_interface* get_hash() const { return m_hash.get(); }
    compare_adapter_interface* get_compare() const { return m_compare.get(); }
    method_adapter_interface* get_getattro() const { return m_getattro.get(); }
    method_adapter_interface* get_mapping() const { return m_mapping.get(); }
    method_adapter_interface* get_sequence() const { return m_sequence.get(); }

private:
    struct base_entry
    {
        bool present = false;
        class_type_scope_ptr scope;
        upcast_function upcast = nullptr;
    };

    const char* m_name;
    uint32_t m_classId;
    // Indexed by the base's pointer-type id, so it can hold gaps; a walk over it has to test
    // `present`.
    std::vector<base_entry> m_bases;
    // The indexes of the present entries of m_bases, ascending.
    std::vector<uint32_t> m_presentBases;

    // The upcasts from this class to one base, in order, found on the first cast to that base.
    struct upcast_path
    {
        // The steps sit in a fixed array, so a path needs no allocation of its own and holds at
        // most eight upcasts.
        static constexpr uint8_t max_steps = 8;
        bool resolved = false;
        bool found = false;
        bool overflow = false;
        uint8_t count = 0;
        upcast_function steps[max_steps] = {};
    };
    // Indexed by the class id of the base's pointer type.
    mutable std::vector<upcast_path> m_paths;

    bool resolve_upcast_(uint32_t ptr_class_id, upcast_path& path) const;
    void* walk_upcast_(void* impl, uint32_t ptr_class_id) const;
    void* m_user;
    new_callback m_new;
    destroy_callback m_destroy;
    Tolvex::intrusive_ptr<constructor_adapter_interface> m_construct;
    Tolvex::intrusive_ptr<convert_adapter_interface> m_convert;
    Tolvex::intrusive_ptr<method_adapter_interface> m_call;
    Tolvex::intrusive_ptr<repr_adapter_interface> m_repr;
    Tolvex::intrusive_ptr<hash_adapter_interface> m_hash;
    Tolvex::intrusive_ptr<compare_adapter_interface> m_compare;
    // Takes effect only through the slot that installGetattro_ puts on the type; initialize() or
    // set_getattro() does that, whichever first finds both adapter and type.
    Tolvex::intrusive_ptr<method_adapter_interface> m_getattro;
    Tolvex::intrusive_ptr<method_adapter_interface> m_sequence;
    // Wins over m_sequence for obj[key] when both are set; m_sequence then still serves the
    // sequence protocol.
    Tolvex::intrusive_ptr<method_adapter_interface> m_mapping;
    // An owned reference, given back by release_type().
    PyTypeObject* m_type = nullptr;
    // Not an owned reference; null stands for the module that is current when initialize() runs.
    PyObject* m_module;
    // For a value class the object's impl points into its own storage, so the value cannot outlive
    // the script object.
    bool m_pod;
    size_t m_objectCount = 0;
};

class visitor_class_type_scope
{
public:
    virtual void visit(const class_type_scope_ptr& scope) = 0;

protected:
    // Protected and not virtual: a visitor cannot be deleted through this base, so its lifetime
    // stays with the code that made it.
    ~visitor_class_type_scope() = default;
};

// Class scopes.
class_type_scope_ptr create_class_type_scope(uint32_t class_id, const char* name, PyObject* module,
                                             void* user, new_callback pynew, destroy_callback pydestroy,
                                             bool pod);
void add_base(const class_type_scope_ptr& scope, uint32_t base_ptr_id, uint32_t base_id,
              upcast_function upcast);
void initialize_class_type_scope(const class_type_scope_ptr& scope);
void add_method(const char* name, const Tolvex::intrusive_ptr<method_adapter_interface>& adapter,
                uint32_t class_id);
void add_member(const char* name, const Tolvex::intrusive_ptr<member_adapter_interface>& adapter,
                uint32_t class_id);
// Takes the scope itself, while the setters below take a class id and throw when it has no scope.
void set_construct(const class_type_scope_ptr& scope,
                   const Tolvex::intrusive_ptr<constructor_adapter_interface>& adapter);
void set_convert(const Tolvex::intrusive_ptr<convert_adapter_interface>& adapter, uint32_t class_id);
void set_call(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id);
void set_repr(const Tolvex::intrusive_ptr<repr_adapter_interface>& adapter, uint32_t class_id);
void set_hash(const Tolvex::intrusive_ptr<hash_adapter_interface>& adapter, uint32_t class_id);
void set_compare(const Tolvex::intrusive_ptr<compare_adapter_interface>& adapter, uint32_t class_id);
void set_getattro(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id);
void set_mapping(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id);
void set_sequence(const Tolvex::intrusive_ptr<method_adapter_interface>& adapter, uint32_t class_id);
void* construct(const class_type_scope_ptr& scope, PyObject* object, PyObject* args);
bool convert_object(PyObject* object, uint32_t class_id, void* out);
void* meta_cast_scope(void* impl, const class_type_scope_ptr& scope, uint32_t ptr_class_id);
void* meta_cast(void* impl, uint32_t class_id, uint32_t ptr_class_id, const class_type_scope_ptr& scope);
const class_type_scope_ptr& get_class_type_scope(uint32_t class_id);
void set_class_type_scope(uint32_t class_id, const class_type_scope_ptr& scope);
// A borrowed pointer; null for an unknown id and for a scope whose type is not made yet or already
// released.
PyTypeObject* get_class_type(uint32_t class_id);
void visit_class_type_scope(visitor_class_type_scope* visitor);

// Script objects.
PyObject* create_holder(uint32_t class_id, void* impl);
PyObject* create_impl(uint32_t class_id, void* impl);
PyObject* create_pod(uint32_t class_id, void** impl);
void wrap(PyObject* object, void* impl, bool holder);
void* wrap_pod(PyObject* object);
void* unwrap(PyObject* object);
bool is_wrap(PyObject* object);
bool is_holder(PyObject* object);
bool is_class(PyObject* object);
void* get_class_impl(PyObject* object);
const class_type_scope_ptr& get_class_scope(PyTypeObject* type);
bool instance_of_type(PyObject* object, uint32_t class_id);
bool type_info_cast(PyObject* object, uint32_t class_id, uint32_t ptr_class_id, void** impl);
bool setup_type_finalizer(PyTypeObject* type);
} // namespace Sapline
