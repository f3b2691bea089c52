/*
 * Maps codec type names to decoder and encoder factories, and file extensions to codec types. A
 * caller can turn a path into a type with findCodecType and pass it to createDecoder, which looks
 * up the factory, asks it for an object and initialises that object on the stream. Lookups succeed
 * only for what has been registered before. The tables hold raw factory pointers and never delete
 * them, so a factory has to stay alive until its type is unregistered.
 */
#include "Codecs/CodecEngine.h"

#include "Kernel/Log/Logger.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Ostrel
{
namespace
{
// Pairs of codec type and factory, sorted by the string order, one per type.
template <class Factory> class FactoryTable
{
public:
    // False when the type is present already (the first factory stays).
    bool insert(const const_string& type, Factory* factory)
    {
        // The lower bound is both where an equal type would stand and where an insert keeps the
        // order.
        auto it = lowerBound_(type);
        if (it != m_entries.end() && it->first == type)
        {
            return false;
        }
        m_entries.insert(it, std::make_pair(type, factory));
        return true;
    }

    void erase(const const_string& type)
    {
        auto it = lowerBound_(type);
        if (it != m_entries.end() && it->first == type)
        {
            m_entries.erase(it);
        }
    }

    // Repeats the search of lowerBound_, which is non-const and yields a mutable iterator.
    Factory* find(const const_string& type) const
    {
        auto it =
            std::lower_bound(m_entries.begin(), m_entries.end(), type,
                             [](const Entry& entry, const const_string& key) { return entry.first < key; });
        if (it != m_entries.end() && it->first == type)
        {
            return it->second;
        }
        return nullptr;
    }

private:
    using Entry = std::pair<const_string, Factory*>;

    typename std::vector<Entry>::iterator lowerBound_(const const_string& type)
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), type,
                                [](const Entry& entry, const const_string& key)
                                { return entry.first < key; });
    }

    std::vector<Entry> m_entries;
};

class CodecEngine final : public ServiceBase<CodecServiceInterface>
{
public:
    void registerDecoder(const const_string& type, DecoderFactoryInterface* factory) override
    {
        // The result of insert is dropped, so a second factory for the type is ignored without a
        // log line.
        m_decoders.insert(type, factory);
    }

    void unregisterDecoder(const const_string& type) override { m_decoders.erase(type); }

    void registerEncoder(const const_string& type, EncoderFactoryInterface* factory) override
    {
        m_encoders.insert(type, factory);
    }

    void unregisterEncoder(const const_string& type) override { m_encoders.erase(type); }

    DecoderInterfacePtr createDecoder(const const_string& type,
                                      const InputStreamInterfacePtr& stream) override
    {
        DecoderFactoryInterface* factory = m_decoders.find(type);
        if (factory == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("CodecEngine::createDecoder not found codec %s", type.c_str());
            return nullptr;
        }
        DecoderInterfacePtr decoder = factory->createDecoder();
        if (decoder == nullptr)
        {
            return nullptr;
        }
        // Initialisation comes before the decoder is handed out, so a caller never receives one
        // that refused its stream.
        if (!decoder->initialize(m_serviceProvider, stream))
        {
            // The decoder logged its reason; dropping the reference hands it back to its pool.
            return nullptr;
        }
        return decoder;
    }

    EncoderInterfacePtr createEncoder(const const_string& type,
                                      const OutputStreamInterfacePtr& stream) override
    {
        EncoderFactoryInterface* factory = m_encoders.find(type);
        if (factory == nullptr)
        {
            // Unlike in createDecoder, an unknown type is not logged here; the null result is the
            // only sign.
            return nullptr;
        }
        EncoderInterfacePtr encoder = factory->createEncoder();
        if (encoder == nullptr)
        {
            return nullptr;
        }
        if (!encoder->initialize(m_serviceProvider, stream))
        {
            return nullptr;
        }
        return encoder;
    }

    bool registerCodecExt(const std::string& ext, const const_string& type) override
    {
        // The extension is compared as given: "PNG" and "png" are two entries, and a leading dot
        // would become part of the key.
        auto it = std::lower_bound(m_extensions.begin(), m_extensions.end(), ext,
                                   [](const Extension& entry, const std::string& key)
                                   { return entry.first < key; });
        if (it != m_extensions.end() && it->first == ext)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("CodecEngine::registerCodecExt '%s' '%s' alredy registry in '%s'", ext.c_str(), type.c_str(),
             it->second.c_str());
            return false;
        }
        m_extensions.insert(it, Extension(ext, type));
        return true;
    }

    const const_string& findCodecType(const const_string& path) const override
    {
        if (m_extensions.empty())
        {
            return const_string::none();
        }
        // The scan does not stop at the first dot; each later one overwrites the pointer, so
        // "theme.intro.ogg" gives "ogg".
        const char* text = path.c_str();
        const char* dot = nullptr;
        for (size_t index = 0, size = path.size(); index != size; ++index)
        {
            if (text[index] == '.')
            {
                dot = text + index;
            }
        }
        if (dot == nullptr)
        {
            return const_string::none();
        }
        // A path ending in a dot gives an empty extension, which matches only an entry registered
        // under the empty string.
        const std::string ext(dot + 1, text + path.size());
        for (const Extension& entry : m_extensions)
        {
            if (entry.first == ext)
            {
                // The reference points into the table. Registering another extension can move the
                // entries, so copy the string if it must outlast that.
                return entry.second;
            }
        }
        return const_string::none();
    }

private:
    using Extension = std::pair<std::string, const_string>;

    FactoryTable<DecoderFactoryInterface> m_decoders;
    FactoryTable<EncoderFactoryInterface> m_encoders;
    // Sorted by byte-wise comparison of the extension, one entry per extension.
    std::vector<Extension> m_extensions;
};
} // namespace

bool createCodecEngine(CodecServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new CodecEngine();
    return true;
}

void destroyCodecEngine(CodecServiceInterface* service)
{
    // The interface's destructor is protected and not virtual, so the delete has to go through the
    // concrete class; the pointer must come from createCodecEngine.
    delete static_cast<CodecEngine*>(service);
}
} // namespace Ostrel
