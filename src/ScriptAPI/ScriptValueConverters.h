#pragma once

// Converters of the engine's container types: binary blobs, parameter maps and string lists.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Registers the casts of `TBlobject` (`bytes` or `bytearray` in, `bytes` out), `TMapParams` (a dict of
// names to wide strings), `TVectorString` and `TVectorWString` (lists; a tuple is refused). Elements
// convert exactly as lone arguments of their type. Runs after the constants and the math classes.
bool registerValueConverters(ServiceProviderInterface* provider);
} // namespace Ostrel
