// A plug-in library built by the project: it registers a decoder of its own codec type ("rawImage", a
// magic "RAWI", width and height as little-endian words, then B, G, R, A pixels) and a converter
// ("rawConvert", which puts that header before a file of width, height and pixels, writing ".rawi").
// It links no copy of the kernel: every kernel symbol resolves against the executable that loads it.

#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ConverterInterface.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Kernel/Text/StringizeService.h"

#include <cstring>
#include <string>

namespace
{
using namespace Ostrel;

// The calls must come in order: initialize reads the header and leaves the stream at the first
// pixel, setOptions fixes the pitch, and decode reads on from there. Nothing rewinds the stream,
// so a second decode would find the pixels already consumed.
class RawImageDecoder final : public ImageDecoderInterface
{
public:
    bool initialize(ServiceProviderInterface* provider, const InputStreamInterfacePtr& stream) override
    {
        m_provider = provider;
        m_stream = stream;
        unsigned char header[12] = {};
        // A file shorter than the 12 header bytes is refused by the read count, before the magic
        // is looked at.
        if (m_stream == nullptr || m_stream->read(header, sizeof(header)) != sizeof(header) ||
            std::memcmp(header, "RAWI", 4) != 0)
        {
            LOGGER_ERROR(m_provider)("RawImageDecoder::initialize not a raw image");
            return false;
        }
        // The words are copied as they lie in the file, which gives the right numbers on a
        // little-endian machine; memcpy also avoids any demand on alignment.
        std::memcpy(&m_info.width, header + 4, 4);
        std::memcpy(&m_info.height, header + 8, 4);
        m_info.channels = 4;
        m_info.size = m_info.width * m_info.height * 4;
        return true;
    }
    bool setOptions(const CodecOptions* options) override
    {
        if (options != nullptr)
        {
            // The cast is unchecked, so the caller must pass an ImageCodecOptions. The options are
            // stored even if the check below refuses them.
            m_options = *static_cast<const ImageCodecOptions*>(options);
        }
        // A null argument checks the options stored earlier. For a width of 3 the pitch must be at
        // least 12.
        return m_options.channels == 4 && m_options.pitch >= m_info.width * 4;
    }
    InputStreamInterfacePtr getStream() const override { return m_stream; }
    const ImageCodecDataInfo* getCodecDataInfo() const override { return &m_info; }
    size_t decode(void* buffer, size_t bufferSize) override
    {
        // The buffer must hold full rows, padding of the last one included: 16 * 2 = 32 bytes for
        // the test's picture. Widening to size_t first keeps the product from wrapping at 32 bits.
        if (bufferSize < size_t(m_options.pitch) * m_info.height)
        {
            return 0;
        }
        for (uint32_t y = 0; y != m_info.height; ++y)
        {
            const size_t row = size_t(m_info.width) * 4;
            // Rows are packed in the file but start one pitch apart in the buffer, and the padding
            // between them is never written. A short read answers 0, though the rows before it are
            // already in the buffer.
            if (m_stream->read(static_cast<char*>(buffer) + size_t(y) * m_options.pitch, row) != row)
            {
                return 0;
            }
        }
        return size_t(m_options.pitch) * m_info.height;
    }

private:
    ServiceProviderInterface* m_provider = nullptr;
    InputStreamInterfacePtr m_stream;
    ImageCodecOptions m_options;
    ImageCodecDataInfo m_info;
};

class RawImageFactory final : public DecoderFactoryInterface
{
public:
    explicit RawImageFactory(const const_string& name) : m_name(name) {}
    // Deletes the factory together with its pool, so it must have been made with new and none of
    // its decoders may still be in use.
    void destroy() override { delete this; }
    DecoderInterfacePtr createDecoder() override
    {
        return DecoderInterfacePtr(static_cast<RawImageDecoder*>(m_pool.createObject()));
    }
    const const_string& getName() const override { return m_name; }
    virtual ~RawImageFactory() = default;

private:
    const_string m_name;
    FactoryPool<RawImageDecoder, 8> m_pool;
};

class RawConverter final : public ConverterInterface
{
public:
    explicit RawConverter(ServiceProviderInterface* provider) : m_provider(provider) {}
    bool initialize() override { return true; }
    // Only the pointer is kept: the options must be set before convert and stay alive until it
    // returns.
    void setOptions(const ConverterOptions* options) override { m_options = options; }
    const std::string& getConvertExt() const override { return m_ext; }
    bool convert() override
    {
        FileServiceInterface* files = getService<FileServiceInterface>(m_provider);
        InputStreamInterfacePtr in = files->openInputFile(m_options->pakName, m_options->inputFileName);
        if (in == nullptr)
        {
            return false;
        }
        std::string bytes(in->size(), '\0');
        // Cuts the string to what was really read, in case that is less than the reported size.
        bytes.resize(in->read(bytes.data(), bytes.size()));
        in = nullptr;
        OutputStreamInterfacePtr out = files->openOutputFile(m_options->pakName, m_options->outputFileName);
        // The source already begins with width and height, so putting the four magic bytes in
        // front completes the 12-byte header; 32 source bytes become 36. The chain stops at the
        // first failure, which is also the answer.
        return out != nullptr && out->write("RAWI", 4) && out->write(bytes.data(), bytes.size()) &&
               out->flush();
    }
    void destroy() override { delete this; }

private:
    // Being private, it leaves destroy as the way for users to end a converter, which must
    // therefore live on the heap.
    ~RawConverter() = default;

    ServiceProviderInterface* m_provider;
    const ConverterOptions* m_options = nullptr;
    std::string m_ext = ".rawi";
};

class RawConverterFactory final : public ConverterFactoryInterface
{
public:
    explicit RawConverterFactory(ServiceProviderInterface* provider) : m_provider(provider) {}
    // Each call makes a new converter, which its receiver ends with destroy.
    ConverterInterface* createConverter() override { return new RawConverter(m_provider); }

private:
    ServiceProviderInterface* m_provider;
};

class RawPlugin final : public PluginInterface
{
public:
    bool initialize(ServiceProviderInterface* provider) override
    {
        m_provider = provider;
        // The names are kept as members because finalize needs them again to unregister.
        m_decoderName = Helper::stringizeString(provider, "rawImage");
        m_converterName = Helper::stringizeString(provider, "rawConvert");
        m_decoders = new RawImageFactory(m_decoderName);
        m_converters = new RawConverterFactory(provider);
        // The services receive plain pointers; the plug-in remains the owner of both factories and
        // deletes them in finalize.
        getService<CodecServiceInterface>(provider)->registerDecoder(m_decoderName, m_decoders);
        getService<ConverterServiceInterface>(provider)->registerConverter(m_converterName, m_converters);
        LOGGER_WARNING(provider)("RawPlugin::initialize registered codec type %s", m_decoderName.c_str());
        return true;
    }
    void finalize() override
    {
        // Both factories are withdrawn before they are deleted, so that neither service is left
        // with a pointer to a dead one.
        getService<CodecServiceInterface>(m_provider)->unregisterDecoder(m_decoderName);
        getService<ConverterServiceInterface>(m_provider)->unregisterConverter(m_converterName);
        m_decoders->destroy();
        delete m_converters;
        // This must stay last, as no member may be touched afterwards. The object deletes itself,
        // so whoever called finalize must drop its pointer.
        delete this;
    }

private:
    ~RawPlugin() = default;

    ServiceProviderInterface* m_provider = nullptr;
    const_string m_decoderName;
    const_string m_converterName;
    RawImageFactory* m_decoders = nullptr;
    RawConverterFactory* m_converters = nullptr;
};
} // namespace

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in the loaded library. The caller passes a valid place for the pointer and later ends the
// plug-in through finalize.
extern "C" __attribute__((visibility("default"))) bool dllCreatePlugin(Ostrel::PluginInterface** plugin)
{
    *plugin = new RawPlugin();
    return true;
}

// The holder of the empty string as this library sees it.
extern "C" __attribute__((visibility("default"))) const void* testPluginEmptyHolder()
{
    return Tolvex::const_string().holder();
}
