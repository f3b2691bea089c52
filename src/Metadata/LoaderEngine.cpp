#include "Metadata/LoaderEngine.h"

#include "Kernel/Files/ArchiveServiceInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Metadata/Metadata.h"

#include <cstring>
#include <string>
#include <vector>

namespace Ostrel
{
namespace
{
constexpr uint32_t Magic = 0xBABEBEADu;
constexpr uint32_t Version = 32;
constexpr size_t HeaderSize = 16;
// zlib's greatest ratio of output to input, and the largest body the loader takes at all.
constexpr uint64_t MaxInflateRatio = 1032;
constexpr uint64_t MaxBodySize = 256ull * 1024 * 1024;
// The memory that the records of one load may build: every count of a file is backed by its bytes, but
// a record costs many times the bytes that announce it, so a body within its size could still ask for
// gigabytes.
constexpr uint64_t RecordMemoryBudget = 1ull << 30;
// Buffers up to this size are kept from one load to the next, for reuse; larger ones are given back.
constexpr size_t KeptBufferLimit = 4u << 20;
// What a string of the table costs besides its entry: the holder the string service makes for it.
constexpr size_t StringHolderCost = sizeof(Tolvex::const_string_holder) + 4 * sizeof(void*);

// Gives a buffer's memory back when it holds more than the kept limit.
template <class Buffer> void giveBackLarge(Buffer& buffer)
{
    if (buffer.capacity() > KeptBufferLimit / sizeof(typename Buffer::value_type))
    {
        Buffer().swap(buffer);
    }
}

uint32_t readWord(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

class LoaderEngine final : public ServiceBase<LoaderServiceInterface>, public Varnex::MetadataLoaderInterface
{
public:
    bool load(const const_string& category, const const_string& path, Varnex::Metadata* root,
              bool& fileExists) override;

    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }
    std::string& getScratchText() override { return m_scratchText; }

private:
    bool openFile_(const const_string& category, const const_string& path, InputStreamInterfacePtr& stream,
                   bool& fileExists);
    bool importBin_(const InputStreamInterfacePtr& stream, Varnex::Metadata* root, bool* needRebuild);
    bool readHeader_(const uint8_t* header, uint32_t& versionFound, uint32_t& versionNeed) const;
    bool readStringTable_(size_t& position);
    // After every load: the buffers above the kept limit go back.
    void giveBackLargeBuffers_();

    std::vector<uint8_t> m_bodyBuffer;
    std::vector<uint8_t> m_packedBuffer;
    std::vector<const_string> m_stringTable;
    std::string m_scratchText;
};

bool LoaderEngine::load(const const_string& category, const const_string& path, Varnex::Metadata* root,
                        bool& fileExists)
{
    LOGGER_INFO(m_serviceProvider)("LoaderEngine::load pak '%s:%s'", category.c_str(), path.c_str());

    InputStreamInterfacePtr stream;
    if (!openFile_(category, path, stream, fileExists))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::import invalid open bin '%s':'%s'", category.c_str(), path.c_str());
        return false;
    }
    if (root == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::load invalid root record for '%s':'%s'", category.c_str(), path.c_str());
        return false;
    }

    // A header mismatch is reported through the flag, which this caller does not look at: the caller's
    // own message is the trace of an outdated file.
    bool needRebuild = false;
    bool loaded = false;
    startBudget_(RecordMemoryBudget);
    try
    {
        loaded = importBin_(stream, root, &needRebuild);
    }
    catch (...)
    {
        // Only an allocation failure can get here; the record readers keep their own exceptions.
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::load '%s':'%s' failed (out of memory)", category.c_str(), path.c_str());
    }
    if (overBudget())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::load '%s':'%s' refused: its records pass the memory budget of %llu bytes",
         category.c_str(), path.c_str(), static_cast<unsigned long long>(RecordMemoryBudget));
        loaded = false;
    }
    giveBackLargeBuffers_();
    return loaded;
}

void LoaderEngine::giveBackLargeBuffers_()
{
    giveBackLarge(m_bodyBuffer);
    giveBackLarge(m_packedBuffer);
    giveBackLarge(m_stringTable);
    giveBackLarge(m_scratchText);
}

bool LoaderEngine::openFile_(const const_string& category, const const_string& path,
                             InputStreamInterfacePtr& stream, bool& fileExists)
{
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    if (files == nullptr || !files->existFile(category, path, nullptr))
    {
        fileExists = false;
        return false;
    }
    fileExists = true;
    stream = files->openInputFile(category, path);
    return stream != nullptr;
}

bool LoaderEngine::readHeader_(const uint8_t* header, uint32_t& versionFound, uint32_t& versionNeed) const
{
    versionNeed = Version;
    versionFound = readWord(header + 4);
    if (readWord(header) != Magic)
    {
        return false;
    }
    return versionFound == Version;
}

bool LoaderEngine::importBin_(const InputStreamInterfacePtr& stream, Varnex::Metadata* root,
                              bool* needRebuild)
{
    const size_t streamSize = stream->size();
    if (streamSize == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("LoaderEngine::importBin_ invalid size (empty)");
        return false;
    }

    uint8_t header[HeaderSize];
    const size_t headerRead = stream->read(header, HeaderSize);
    if (streamSize < HeaderSize || headerRead != HeaderSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::importBin_ invalid size %zu (the header takes %zu bytes)", streamSize, HeaderSize);
        return false;
    }

    uint32_t versionFound = 0;
    uint32_t versionNeed = 0;
    if (!readHeader_(header, versionFound, versionNeed))
    {
        if (needRebuild != nullptr)
        {
            *needRebuild = true;
            return false;
        }
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::loadBinary invalid version read %u need %u", versionFound, versionNeed);
        return false;
    }

    const uint32_t bodySize = readWord(header + 8);
    const uint32_t packedSize = readWord(header + 12);

    // Sizes are checked before anything is allocated: the packed body must be in the file, and the body
    // cannot be larger than zlib can make of it.
    const size_t available = streamSize - HeaderSize;
    if (packedSize > available)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::loadBinary invlid compress size %zu need %u", available, packedSize);
        return false;
    }
    if (bodySize > MaxInflateRatio * packedSize || bodySize > MaxBodySize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::loadBinary invlid body size %u for compress size %u", bodySize, packedSize);
        return false;
    }

    m_bodyBuffer.resize(bodySize);
    m_packedBuffer.resize(packedSize);
    const size_t delivered = packedSize == 0 ? 0 : stream->read(m_packedBuffer.data(), packedSize);
    if (delivered != packedSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::loadBinary invlid compress size %zu need %u", delivered, packedSize);
        return false;
    }

    ArchiveServiceInterface* archive = getService<ArchiveServiceInterface>(m_serviceProvider);
    size_t produced = 0;
    uint8_t none = 0;
    uint8_t* body = bodySize == 0 ? &none : m_bodyBuffer.data();
    const uint8_t* packed = packedSize == 0 ? &none : m_packedBuffer.data();
    if (archive == nullptr || !archive->uncompress(body, bodySize, &produced, packed, packedSize))
    {
        LOGGER_ERROR(m_serviceProvider)("LoaderEngine::loadBinary invlid uncompress");
        return false;
    }
    if (produced != bodySize)
    {
        // Parsing would read bytes this load did not write.
        LOGGER_ERROR(m_serviceProvider)
        ("LoaderEngine::loadBinary invlid uncompress size %zu need %u", produced, bodySize);
        return false;
    }

    size_t position = 0;
    const bool tableRead = readStringTable_(position);
    setStringTable_(m_stringTable.data(), tableRead ? m_stringTable.size() : 0);
    const bool parsed = tableRead && root->parse(body, bodySize, position, this);
    setStringTable_(nullptr, 0);
    if (!parsed)
    {
        // A load over its budget gets its own line from `load`.
        if (!overBudget())
        {
            LOGGER_ERROR(m_serviceProvider)("LoaderEngine::loadBinary invlid parse (error)");
        }
        return false;
    }

    // The record keeps its own references.
    m_stringTable.clear();

    if (position != bodySize)
    {
        LOGGER_ERROR(m_serviceProvider)("LoaderEngine::loadBinary invlid parse (read != archive)");
        return false;
    }
    return true;
}

bool LoaderEngine::readStringTable_(size_t& position)
{
    StringizeServiceInterface* stringize = getService<StringizeServiceInterface>(m_serviceProvider);
    if (stringize == nullptr)
    {
        return false;
    }
    const uint8_t* body = m_bodyBuffer.data();
    try
    {
        Varnex::MetadataReader reader(body, m_bodyBuffer.size(), position);
        const uint32_t count = reader.readU32();
        // Every string takes at least its one-byte length.
        if (count > reader.left())
        {
            return false;
        }
        // The table's memory is counted before it is made: its entries, and a holder for every string
        // that is not empty, whose lengths a first pass reads.
        uint64_t cost = uint64_t(count) * sizeof(const_string);
        size_t scan = position;
        Varnex::MetadataReader lengths(body, m_bodyBuffer.size(), scan);
        for (uint32_t index = 0; index != count; ++index)
        {
            const uint32_t length = lengths.readSize();
            lengths.take(length);
            cost += length != 0 ? StringHolderCost + length : 0;
        }
        if (!chargeMemory(cost))
        {
            return false;
        }
        m_stringTable.resize(count);
        for (const_string& entry : m_stringTable)
        {
            const uint32_t length = reader.readSize();
            const uint8_t* bytes = reader.take(length);
            // The entry ends up holding the string, whether it held an equal one before or not.
            if (!stringize->stringize(reinterpret_cast<const char*>(bytes), length, entry))
            {
                return false;
            }
        }
    }
    catch (const Varnex::ArchiveException&)
    {
        return false;
    }
    return true;
}
} // namespace

bool createLoaderEngine(LoaderServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new LoaderEngine();
    return true;
}

void destroyLoaderEngine(LoaderServiceInterface* service)
{
    delete static_cast<LoaderEngine*>(service);
}
} // namespace Ostrel
