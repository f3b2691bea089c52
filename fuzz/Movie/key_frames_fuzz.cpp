// Feeds arbitrary bytes to the key-frame service as a key-frame file. The first byte chooses the form of
// the rest (bit 1: a whole file as given; otherwise a body put behind a valid header, see
// MemoryFileService.h). A pack that comes back is read at every layer and at frame indexes around its
// layers' ends, then destroyed: no pack may stay out of the service's pool.

#include "Kernel/Text/StringizeService.h"
#include "Movie/MovieKeyFrameManager.h"
#include "Support/LoaderFuzzKernel.h"

#include <cstdint>
#include <cstdlib>

using namespace Ostrel;

namespace
{
struct Kernel : FuzzSupport::LoaderFuzzKernel
{
    Kernel()
    {
        createMovieKeyFrameManager(&keyFrames);
        keyFrames->setServiceProvider(provider);
        provider->registerService("MovieKeyFrameService", keyFrames);
        pak = Helper::stringizeString(provider, "pack");
        path = Helper::stringizeString(provider, "frames.bin");
    }

    MovieKeyFrameServiceInterface* keyFrames = nullptr;
    const_string pak;
    const_string path;
};

void readAll(const MovieFramePackInterface& pack, uint32_t layers)
{
    MovieKeyFrame frame;
    float time = 0.f;
    volatile float sink = 0.f;
    for (uint32_t index = 0; index <= layers + 1; ++index)
    {
        const bool has = pack.hasLayer(index);
        if (has != (index >= 1 && index <= layers))
        {
            std::abort();
        }
        const size_t frames = pack.getLayer(index).frames.size();
        for (const uint32_t at :
             {0u, static_cast<uint32_t>(frames ? frames - 1 : 0), static_cast<uint32_t>(frames)})
        {
            if (pack.getLayerFrame(index, at, frame))
            {
                sink = sink + frame.opacity + frame.volume + frame.rotation.x;
            }
            if (pack.getLayerTimeRemap(index, at, time))
            {
                sink = sink + time;
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One kernel for the whole run, as the engine keeps one service.
    static Kernel* kernel = new Kernel();
    if (!kernel->files.serve(data, size))
    {
        return 0;
    }
    auto* manager = static_cast<MovieKeyFrameManager*>(kernel->keyFrames);
    MovieFramePackInterface* pack = manager->getMovieFramePak(kernel->pak, kernel->path);
    if (pack != nullptr)
    {
        readAll(*pack, static_cast<const MovieFramePack*>(pack)->getLayerCount());
        pack->destroy();
    }
    if (manager->countFramePacks() != 0)
    {
        std::abort();
    }
    return 0;
}
