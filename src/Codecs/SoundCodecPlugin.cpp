/*
 * Puts one decoder class behind two codec names. The list of factories carries the state between
 * the two ends of the plug-in's life: initialize fills it and registers what it holds, and
 * finalize walks the same list to undo both.
 */
#include "Codecs/SoundCodecPlugin.h"

#include "Codecs/CodecFactory.h"
#include "Codecs/SoundDecoderOGGVorbis.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"

namespace Ostrel
{
bool SoundCodecPlugin::initialize(ServiceProviderInterface* serviceProvider)
{
    m_serviceProvider = serviceProvider;

    CodecServiceInterface* codecService = getService<CodecServiceInterface>(m_serviceProvider);
    if (codecService == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundCodecPlugin::initialize invalid get codec service");
        return false;
    }

    const char* names[] = {"oggSound", "ogvSound"};
    for (const char* name : names)
    {
        const_string type = Helper::stringizeString(m_serviceProvider, name);
        // The list holds plain pointers, so a factory lives until finalize calls destroy on it.
        m_decoders.push_back(new DecoderFactory<SoundDecoderOGGVorbis>(m_serviceProvider, type));
    }
    for (DecoderFactoryInterface* factory : m_decoders)
    {
        codecService->registerDecoder(factory->getName(), factory);
    }
    return true;
}

void SoundCodecPlugin::finalize()
{
    CodecServiceInterface* codecService = getService<CodecServiceInterface>(m_serviceProvider);
    for (DecoderFactoryInterface* factory : m_decoders)
    {
        if (codecService != nullptr)
        {
            codecService->unregisterDecoder(factory->getName());
        }
        // Destroyed even when the codec service is gone, and after unregistering, which still
        // needs the factory's name.
        factory->destroy();
    }
    m_decoders.clear();
    // No member may be touched after this line.
    delete this;
}

bool createSoundCodecPlugin(PluginInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new SoundCodecPlugin();
    return true;
}
} // namespace Ostrel
