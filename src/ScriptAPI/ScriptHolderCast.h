#pragma once

// The cast of an engine class whose objects keep no script object of their own (the join, the affector)
// but outlive none of the script objects made around them.

#include "Script/Sapline/SaplineTypeCast.h"
#include "Script/ScriptHolders.h"

namespace Ostrel
{
// Like the plain cast, every conversion of a `T*` makes a new holder object; each one is also remembered
// by the object (`getScriptHolders`), which empties them all when it dies, so a script that kept one gets
// "unbind object" instead of reaching freed memory.
template <class T> class ScriptHolderCast final : public Sapline::extract_class_type_ptr<T>
{
public:
    PyObject* wrap_value(T* const& value) override
    {
        PyObject* holder = Sapline::extract_class_type_ptr<T>::wrap_value(value);
        if (value != nullptr && holder != nullptr)
        {
            value->getScriptHolders().remember(holder);
        }
        return holder;
    }
};

// Registers the cast under the class id of T, where the look-up for `T*` arrives after the pointer
// type's own id.
template <class T> void registerHolderCast()
{
    Sapline::registration_type_cast(Sapline::class_id<T>(), Sapline::type_cast_ptr(new ScriptHolderCast<T>));
}
} // namespace Ostrel
