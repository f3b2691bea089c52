#pragma once

// Kernel state shared between the kernel's own source files; never included outside them.

#include "Script/Sapline/SaplineKernel.h"

namespace Sapline
{
// The module set_currentmodule names (kept with the module functions); finalize forgets it.
extern PyObject* s_currentModule;

// Releases the texts object_repr and object_repr_type handed out (kept with them); finalize runs it.
void clearReprRing_();
} // namespace Sapline
