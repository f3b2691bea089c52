#pragma once

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Platform/PluginInterface.h"

#include <vector>

namespace Ostrel
{
// The built-in plug-in of the sound decoders: Ogg Vorbis under "oggSound" and "ogvSound".
class SoundCodecPlugin final : public PluginInterface
{
public:
    SoundCodecPlugin() = default;

    // Makes the two decoder factories and registers them with "CodecService", in that order.
    bool initialize(ServiceProviderInterface* serviceProvider) override;
    // Unregisters and destroys the factories, then deletes the plug-in. Every decoder they made must have
    // been released before.
    void finalize() override;

private:
    ~SoundCodecPlugin() = default;

    ServiceProviderInterface* m_serviceProvider = nullptr;
    std::vector<DecoderFactoryInterface*> m_decoders;
};

// A new, empty plug-in; false for a null out-pointer.
bool createSoundCodecPlugin(PluginInterface** out);
} // namespace Ostrel
