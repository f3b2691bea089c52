// Feeds arbitrary bytes to the zip pak reader as a whole pak and checks that every entry it keeps lies
// inside the pak.

#include "Kernel/Files/FileZipReader.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Support/BytesInput.h"
#include "Support/FuzzKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Ostrel;

namespace
{
// The pak's bytes as a stream that reads, seeks and tells like a mapped file.
using BytesInput = FuzzSupport::BytesInput<FuzzSupport::SeekPastEnd::Clamp>;

struct Kernel : FuzzSupport::FuzzKernel
{
    // Lines are formatted but go to no sink.
    Kernel() { startLog(LM_ERROR); }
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
