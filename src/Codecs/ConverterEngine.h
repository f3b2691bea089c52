#pragma once

#include "Codecs/ConverterInterface.h"

namespace Ostrel
{
// A converter service without converters; false for a null out-pointer.
bool createConverterEngine(ConverterServiceInterface** out);
// Releases the names; the factories belong to whoever registered them. Null is ignored.
void destroyConverterEngine(ConverterServiceInterface* service);
} // namespace Ostrel
