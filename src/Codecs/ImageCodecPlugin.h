#pragma once

#include "Kernel/Platform/PluginInterface.h"

namespace Ostrel
{
// The built-in plug-in that registers the engine's image and hit-mask codecs with "CodecService":
// decoders "pngImage", "jpegImage", "ddzImage", "webpImage", "hitPick"; encoders "hitPick", "pngImage".
// Its finalize unregisters and destroys every factory and deletes the plug-in.
bool createImageCodecPlugin(PluginInterface** out);
} // namespace Ostrel
