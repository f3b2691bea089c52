#pragma once

#include "Codecs/CodecServiceInterface.h"

namespace Ostrel
{
// A codec service with empty tables; false for a null out-pointer.
bool createCodecEngine(CodecServiceInterface** out);
// Destroys the tables and the service; the factories are not touched. Null is ignored.
void destroyCodecEngine(CodecServiceInterface* service);
} // namespace Ostrel
