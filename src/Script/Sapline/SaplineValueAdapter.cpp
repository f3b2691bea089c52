#include "Script/Sapline/SaplineInternal.h"

#include "Script/Sapline/SaplineValueAdapter.h"

namespace Sapline
{
void* construct_value(const class_type_scope_ptr& scope, PyObject* instance, PyObject* args, PyObject*)
{
    void* value = construct(scope, instance, args);
    if (value == nullptr && PyErr_Occurred() == nullptr)
    {
        // No value was built: the instance must not be handed out with empty storage.
        error_message("invalid construct '%s'\n", scope->get_name());
    }
    return value;
}

void* refuse_new(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    throw_exception();
}

void destroy_nothing(const class_type_scope_ptr&, void*) {}

void error_sequence_index(const char* name)
{
    // The call's failure text goes to the error log as for any failed item call...
    error_message("invalid proxy function call '%s'\n", name);
    check_error();
    // ...and the script sees the end of the sequence.
    PyErr_Format(PyExc_IndexError, "invalid proxy function call '%s'\n", name);
}
} // namespace Sapline
