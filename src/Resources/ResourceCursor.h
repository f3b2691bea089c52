#pragma once

#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceReference.h"

#include <cstdint>

namespace Ostrel
{
// A mouse cursor the platform shows over the window: a path (a cursor file of the resource's pack, or
// the name under which the platform already keeps a cursor) and, for a file, its bytes while compiled.
// The application hands both to the platform when its cursor mode is on.
class ResourceCursor : public ResourceReference
{
public:
    ResourceCursor() = default;

    // The cursor's path, or the platform's name of a system cursor.
    virtual const const_string& getPath() const = 0;
    // The cursor file's bytes and their number; null with size 0 when there are none.
    virtual const uint8_t* getBuffer(uint32_t& size) const = 0;

protected:
    ~ResourceCursor() = default;
};
} // namespace Ostrel
