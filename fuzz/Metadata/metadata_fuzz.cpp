// Feeds arbitrary bytes to the metadata loader. The first byte chooses the root record (bit 0: a resource
// file or a key-frame file) and the form of the rest (bit 1: a whole file as given; otherwise a body,
// which the harness compresses and puts behind a valid header, so the record reader is reached at once).
// The file layer is a memory stream behind a minimal file service: the loader is what is tested.

#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetaKeyFramesPack.h"
#include "Support/BytesInput.h"
#include "Support/FuzzKernel.h"
#include "System/Win32UnicodeSystem/Win32UnicodeSystem.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Ostrel;

namespace
{
using MemoryStream = FuzzSupport::BytesInput<FuzzSupport::SeekPastEnd::Refuse>;

// Serves the one memory stream under every path; the harness keeps a reference, so it is never destroyed.
class MemoryFileService final : public ServiceBase<FileServiceInterface>
{
public:
    bool initialize() override { return true; }
    bool mountFileSystem(const const_string&, const const_string&, const const_string&, const const_string&,
                         bool) override
    {
        return false;
    }
    void unmountFileSystem(const const_string&) override {}
    bool hasFileGroup(const const_string&) const override { return true; }
    FileGroupInterface* getFileGroup(const const_string&) const override { return nullptr; }
    bool existFile(const const_string&, const const_string&, FileGroupInterface**) const override
    {
        return true;
    }
    InputStreamInterfacePtr openInputFile(const const_string&, const const_string&) override
    {
        m_stream->seek(0);
        return m_stream;
    }
    OutputStreamInterfacePtr openOutputFile(const const_string&, const const_string&) override
    {
        return nullptr;
    }
    MappedFileInputStreamInterfacePtr openMappedInputStream(const const_string&, const const_string&) override
    {
        return nullptr;
    }
    bool existDirectory(const const_string&, const const_string&) const override { return false; }
    bool createDirectory(const const_string&, const const_string&) override { return false; }
    bool removeDirectory(const const_string&, const const_string&) override { return false; }
    bool removeFile(const const_string&, const const_string&) override { return false; }
    bool moveFile(const const_string&, const const_string&, const const_string&) override { return false; }

    intrusive_ptr<MemoryStream> m_stream{new MemoryStream()};
};

struct Kernel : FuzzSupport::FuzzKernel
{
    Kernel()
    {
        createWin32UnicodeSystem(&unicodeSystem);
        provider->registerService("UnicodeSystem", unicodeSystem);
        createUnicodeService(&unicode);
        provider->registerService("UnicodeService", unicode);
        startArchive();
        provider->registerService("FileService", &files);
        createLoaderEngine(&loader);
        provider->registerService("LoaderService", loader);
    }

    UnicodeSystemInterface* unicodeSystem = nullptr;
    UnicodeServiceInterface* unicode = nullptr;
    MemoryFileService files;
    LoaderServiceInterface* loader = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    // One kernel for the whole run, as the engine keeps one loader.
    static Kernel* kernel = new Kernel();
    static std::vector<uint8_t> file;

    const uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    if ((mode & 2) != 0)
    {
        file.assign(rest, rest + restSize);
    }
    else
    {
        uLongf packedSize = compressBound(static_cast<uLong>(restSize));
        file.resize(16 + packedSize);
        if (::compress(file.data() + 16, &packedSize, rest, static_cast<uLong>(restSize)) != Z_OK)
        {
            return 0;
        }
        file.resize(16 + packedSize);
        const uint32_t header[4] = {0xBABEBEADu, 32, static_cast<uint32_t>(restSize),
                                    static_cast<uint32_t>(packedSize)};
        std::memcpy(file.data(), header, 16);
    }
    kernel->files.m_stream->assign(file.data(), file.size());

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
