// Feeds arbitrary bytes to the zip pak reader as a whole pak and checks that every entry it keeps lies
// inside the pak.

#include "Kernel/FileZipReader.h"
#include "Kernel/Logger.h"
#include "Kernel/ServiceProvider.h"
#include "Kernel/StringizeService.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Ostrel;

namespace
{
// The pak's bytes as a stream that reads, seeks and tells like a mapped file.
class BytesInput final : public InputStreamInterface
{
public:
    BytesInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t read(void* buffer, size_t count) override
    {
        size_t delivered = std::min(count, m_size - m_position);
        if (delivered != 0)
        {
            std::memcpy(buffer, m_data + m_position, delivered);
            m_position += delivered;
        }
        return delivered;
    }
    bool seek(size_t position) override
    {
        m_position = std::min(position, m_size);
        return true;
    }
    size_t tell() const override { return m_position; }
    size_t size() const override { return m_size; }
    bool time(uint64_t&) const override { return false; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

struct Kernel
{
    Kernel()
    {
        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        // Lines are formatted but go to no sink.
        createLogEngine(&log);
        provider->registerService("LogService", log);
        log->setVerboseLevel(LM_ERROR);
    }
    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    LogServiceInterface* log = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kernel kernel;
    BytesInput stream(data, size);
    std::vector<FileZipEntry> entries;
    if (readZipEntries(kernel.provider, &stream, const_string::none(), entries))
    {
        unsigned sum = 0;
        for (const FileZipEntry& entry : entries)
        {
            if (static_cast<uint64_t>(entry.offset) + entry.compressedSize > size ||
                entry.compressedSize != entry.uncompressedSize || findZipEntry(entries, entry.name) != &entry)
            {
                std::abort();
            }
            for (uint32_t index = 0; index != entry.compressedSize; ++index)
            {
                sum += data[entry.offset + index];
            }
        }
        volatile unsigned sink = sum;
        (void)sink;
    }
    return 0;
}
