/*
 * Pairs creation of the compression service with its destruction, since the interface's protected
 * destructor keeps callers from deleting it.
 */
#pragma once

#include "Kernel/Files/ArchiveServiceInterface.h"

namespace Ostrel
{
bool createArchiveService(ArchiveServiceInterface** out);
void destroyArchiveService(ArchiveServiceInterface* service);
} // namespace Ostrel
