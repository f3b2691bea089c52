// Feeds arbitrary bytes to one decoder (EH_FUZZ_CODEC, a codec type) through the codec service on a
// memory stream: the header read, then, for pictures of a bounded size, a decode into a buffer of the
// layout the data info asks for, followed by a guard that must stay untouched.

#include "Codecs/CodecEngine.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Kernel/Files/ArchiveService.h"
#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Support/BytesInput.h"
#include "Support/FuzzKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
using MemoryInput = FuzzSupport::BytesInput<FuzzSupport::SeekPastEnd::Refuse>;

struct Kernel : FuzzSupport::FuzzKernel
{
    Kernel()
    {
        startArchive();
        createCodecEngine(&codecs);
        provider->registerService("CodecService", codecs);
        createImageCodecPlugin(&plugin);
        plugin->initialize(provider);
        type = Helper::stringizeString(provider, EH_FUZZ_CODEC);
    }

    CodecServiceInterface* codecs = nullptr;
    PluginInterface* plugin = nullptr;
    const_string type;
    FactoryDefault<MemoryInput> streams;
};

constexpr size_t MaxDecodeBytes = 64u << 20;
constexpr size_t Guard = 64;

void decodeInto(DecoderInterface* decoder, size_t bytes)
{
    std::vector<uint8_t> buffer(bytes + Guard, 0xA5);
    const size_t written = decoder->decode(buffer.data(), bytes);
    if (written > bytes)
    {
        std::abort();
    }
    for (size_t i = bytes; i != buffer.size(); ++i)
    {
        if (buffer[i] != 0xA5)
        {
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kernel* kernel = new Kernel();
    intrusive_ptr<MemoryInput> stream(static_cast<MemoryInput*>(kernel->streams.createObject()));
    stream->assign(data, size);

    DecoderInterfacePtr decoder = kernel->codecs->createDecoder(kernel->type, stream);
    if (decoder == nullptr)
    {
        return 0;
    }
    if (kernel->type == "hitPick")
    {
        const PickCodecDataInfo* info = static_cast<const PickCodecDataInfo*>(decoder->getCodecDataInfo());
        if (info->mipmapsize <= MaxDecodeBytes)
        {
            decodeInto(decoder.get(), info->mipmapsize);
        }
        return 0;
    }

    const ImageCodecDataInfo* info = static_cast<const ImageCodecDataInfo*>(decoder->getCodecDataInfo());
    if (kernel->type == "ddzImage")
    {
        if (info->size <= MaxDecodeBytes)
        {
            decodeInto(decoder.get(), info->size);
        }
        return 0;
    }
    // The first input byte picks the buffer's channel count and flags, so every row path is reached.
    const uint32_t channels = size != 0 && (data[0] & 1) != 0 ? 3 : (size != 0 && (data[0] & 2) != 0 ? 1 : 4);
    const uint32_t flags =
        size > 1 ? data[size - 1] & (DF_READ_ALPHA_ONLY | DF_WRITE_ALPHA_ONLY | DF_KEEP_ALPHA) : 0;
    const uint64_t pitch = uint64_t(info->width) * channels + 4;
    const uint64_t bytes = pitch * info->height;
    if (info->width == 0 || pitch > UINT32_MAX || bytes > MaxDecodeBytes)
    {
        return 0;
    }
    ImageCodecOptions options;
    options.flags = flags;
    options.pitch = static_cast<uint32_t>(pitch);
    options.channels = channels;
    if (decoder->setOptions(&options))
    {
        decodeInto(decoder.get(), static_cast<size_t>(bytes));
    }
    return 0;
}
