/*
 * Makes the factories of the codecs named in initialize, publishes them in the codec service and
 * takes them back at the end. The two factory vectors are the plug-in's record of what it owns:
 * initialize fills them and registers from them, finalize unregisters and destroys from them.
 * createImageCodecPlugin hands out the object, whose life ends inside its own finalize, so no call
 * may follow that one.
 */
#include "Codecs/ImageCodecPlugin.h"

#include "Codecs/CodecFactory.h"
#include "Codecs/ImageDecoderDDZ.h"
#include "Codecs/ImageDecoderJPEG.h"
#include "Codecs/ImageDecoderPNG.h"
#include "Codecs/ImageDecoderWEBP.h"
#include "Codecs/ImageEncoderPNG.h"
#include "Codecs/PickCodecHIT.h"
#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Text/StringizeService.h"

#include <vector>

namespace Ostrel
{
namespace
{
class ImageCodecPlugin final : public PluginInterface
{
public:
    bool initialize(ServiceProviderInterface* provider) override
    {
        // Stored first, because addDecoder_ and addEncoder_ pass it to the factories and use it to
        // make their names.
        m_serviceProvider = provider;

        addDecoder_<ImageDecoderPNG>("pngImage");
        addDecoder_<ImageDecoderJPEG>("jpegImage");
        addDecoder_<ImageDecoderDDZ>("ddzImage");
        addDecoder_<ImageDecoderWEBP>("webpImage");
        addDecoder_<PickDecoderHIT>("hitPick");

        addEncoder_<PickEncoderHIT>("hitPick");
        addEncoder_<ImageEncoderPNG>("pngImage");

        CodecServiceInterface* codecs = getService<CodecServiceInterface>(m_serviceProvider);
        // Without the service the plug-in still starts: the factories exist unregistered until
        // finalize destroys them.
        if (codecs != nullptr)
        {
            for (DecoderFactoryInterface* factory : m_decoders)
            {
                codecs->registerDecoder(factory->getName(), factory);
            }
            for (EncoderFactoryInterface* factory : m_encoders)
            {
                codecs->registerEncoder(factory->getName(), factory);
            }
        }
        return true;
    }

    void finalize() override
    {
        CodecServiceInterface* codecs = getService<CodecServiceInterface>(m_serviceProvider);
        for (DecoderFactoryInterface* factory : m_decoders)
        {
            if (codecs != nullptr)
            {
                // The name is read from the factory itself, so it has to leave the service before
                // destroy is called.
                codecs->unregisterDecoder(factory->getName());
            }
            factory->destroy();
        }
        for (EncoderFactoryInterface* factory : m_encoders)
        {
            if (codecs != nullptr)
            {
                codecs->unregisterEncoder(factory->getName());
            }
            factory->destroy();
        }
        m_decoders.clear();
        m_encoders.clear();
        // Has to be the last step: no member may be touched after it.
        delete this;
    }

private:
    // Private, so that outside code can end the plug-in only through finalize.
    ~ImageCodecPlugin() = default;

    template <class T> void addDecoder_(const char* name)
    {
        m_decoders.push_back(
            new DecoderFactory<T>(m_serviceProvider, Helper::stringizeString(m_serviceProvider, name)));
    }

    template <class T> void addEncoder_(const char* name)
    {
        m_encoders.push_back(
            new EncoderFactory<T>(m_serviceProvider, Helper::stringizeString(m_serviceProvider, name)));
    }

    ServiceProviderInterface* m_serviceProvider = nullptr;
    std::vector<DecoderFactoryInterface*> m_decoders;
    std::vector<EncoderFactoryInterface*> m_encoders;
};
} // namespace

bool createImageCodecPlugin(PluginInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new ImageCodecPlugin();
    return true;
}
} // namespace Ostrel
