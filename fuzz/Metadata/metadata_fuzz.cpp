// Feeds arbitrary bytes to the metadata loader. The first byte chooses the root record (bit 0: a resource
// file or a key-frame file) and the form of the rest (bit 1: a whole file as given; otherwise a body,
// which the harness compresses and puts behind a valid header, so the record reader is reached at once).
// The file layer is a memory stream behind a minimal file service: the loader is what is tested.

#include "Kernel/Text/StringizeService.h"
#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaKeyFramesPack.h"
#include "Support/LoaderFuzzKernel.h"

#include <cstdint>
#include <cstdlib>

using namespace Ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    // One kernel for the whole run, as the engine keeps one loader.
    static auto* kernel = new FuzzSupport::LoaderFuzzKernel();

    const uint8_t mode = data[0];
    if (!kernel->files.serve(data, size))
    {
        return 0;
    }

    static const const_string category = Helper::stringizeString(kernel->provider, "pack");
    static const const_string path = Helper::stringizeString(kernel->provider, "fuzz.bin");
    bool exists = false;
    if ((mode & 1) != 0)
    {
        Quorbin::Meta_KeyFramesPack pack;
        kernel->loader->load(category, path, &pack, exists);
    }
    else
    {
        Quorbin::Meta_DataBlock block;
        kernel->loader->load(category, path, &block, exists);
    }
    if (!exists)
    {
        std::abort();
    }
    return 0;
}
