#pragma once

#include "Kernel/ArchiveServiceInterface.h"

namespace Ostrel
{
bool createArchiveService(ArchiveServiceInterface** out);
void destroyArchiveService(ArchiveServiceInterface* service);
} // namespace Ostrel
