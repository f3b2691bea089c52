#pragma once

// Helpers shared by the source files of the Direct3D 9 render back-end; never included by its users.

#include "Shims/D3D9/d3d9.h"

#include <cstdint>
#include <unistd.h>

namespace Ostrel
{
// An HRESULT for a "%p" field: its 32 bits, widened as an unsigned value to a pointer.
static inline const void* hrPointer(HRESULT hr)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(hr)));
}

static inline void sleepMilliseconds(unsigned milliseconds)
{
    usleep(milliseconds * 1000u);
}
} // namespace Ostrel
