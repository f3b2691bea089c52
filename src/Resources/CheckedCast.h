#pragma once

namespace Ostrel
{
// The object as the derived type T, or null when it is null or of another dynamic type. A resource's
// loader reads its record through it: a file's type id and its `Type` attribute are independent, so a
// record of another kind must be refused, never read as the wrong record.
template <class T, class From> T* checked_cast(From* object)
{
    return object != nullptr ? dynamic_cast<T*>(object) : nullptr;
}
} // namespace Ostrel
