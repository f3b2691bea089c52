#pragma once

#include "Metadata/LoaderServiceInterface.h"

namespace Ostrel
{
// Makes the loader with no provider, empty buffers and an empty string table; false for a null out.
bool createLoaderEngine(LoaderServiceInterface** out);
// Releases the string table, both buffers and the loader; ignores null.
void destroyLoaderEngine(LoaderServiceInterface* service);
} // namespace Ostrel
