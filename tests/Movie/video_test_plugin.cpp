// A plug-in library built by the project that brings a video codec, as a game's plug-in does: its
// initialize registers the pattern decoder (tests/Support/PatternVideoDecoder.h) under the codec type
// "pluginVideo" and the extension "pvid2". It links no copy of the kernel: every kernel symbol resolves
// against the executable that loads it.

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Support/PatternVideoDecoder.h"

namespace
{
using namespace Ostrel;
using namespace Ostrel::Tests;

class PatternVideoPlugin final : public PluginInterface
{
public:
    bool initialize(ServiceProviderInterface* provider) override
    {
        m_provider = provider;
        CodecServiceInterface* codecs = getService<CodecServiceInterface>(provider);
        if (codecs == nullptr)
        {
            LOGGER_ERROR(provider)("PatternVideoPlugin::initialize invalid get codec service");
            return false;
        }
        m_type = Helper::stringizeString(provider, "pluginVideo");
        m_factory = new PatternVideoDecoderFactory(m_type);
        codecs->registerDecoder(m_type, m_factory);
        // The extension is mapped only once the codec service knows the type.
        if (!codecs->registerCodecExt("pvid2", m_type))
        {
            LOGGER_ERROR(provider)("PatternVideoPlugin::initialize extension pvid2 is taken");
            return false;
        }
        LOGGER_WARNING(provider)("PatternVideoPlugin::initialize registered codec type %s", m_type.c_str());
        return true;
    }
    void finalize() override
    {
        if (CodecServiceInterface* codecs = getService<CodecServiceInterface>(m_provider); codecs != nullptr)
        {
            codecs->unregisterDecoder(m_type);
        }
        if (m_factory != nullptr)
        {
            m_factory->destroy();
        }
        delete this;
    }

private:
    ~PatternVideoPlugin() = default;

    ServiceProviderInterface* m_provider = nullptr;
    const_string m_type;
    PatternVideoDecoderFactory* m_factory = nullptr;
};
} // namespace

extern "C" __attribute__((visibility("default"))) bool dllCreatePlugin(Ostrel::PluginInterface** plugin)
{
    *plugin = new PatternVideoPlugin();
    return true;
}
