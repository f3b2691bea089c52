// Two costs of the image resources, each against what a user would write instead, in the same run:
//
//  - Compiling and releasing a 2048x2048 combined image (JPEG colour, grey PNG alpha) that decodes both
//    files straight into the locked texture of the Direct3D 9 render system, against decoding the same
//    two files with the same decoders into two malloc'd buffers, interleaving them into a third and
//    copying that into a new 2048x2048 texture of the same render system (create, lock, copy, unlock).
//  - The resident memory a compiled combined image holds (from /proc/self/statm, around its first compile
//    in the process), against the bytes of its pixels: what the picture costs once, in one copy.
//  - Compiling and releasing a 100-frame animation whose images are already compiled, against 100
//    getResource and decrementReference calls of the same names.
//
// The pictures (ImageMagick and cjpeg) and the resource file (tools/make_metadata.py) are made in a fresh
// folder under $TMPDIR (else /tmp), removed at the end. SDL's headless "offscreen" video driver is set
// unless SDL_VIDEODRIVER names another.

#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ImageCodecInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/ResourceBenchEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Ostrel;

namespace
{
// Before main: SDL reads the variable when the first window is made.
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr uint32_t Side = 2048;
constexpr int Frames = 100;

// The process's resident bytes (the second figure of /proc/self/statm, in pages); 0 when unreadable.
size_t residentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
    {
        return 0;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const bool read = std::fscanf(file, "%lu %lu", &size, &resident) == 2;
    std::fclose(file);
    return read ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Every service the resources reach, over a temporary folder mounted as the "dir" group "pack", with the
// pictures (ImageMagick and cjpeg) and the resource file of the benchmarks.
struct Engine : Bench::ResourceBenchEngine
{
    bool setUp()
    {
        const std::string size = std::to_string(Side) + "x" + std::to_string(Side);
        if (!shell("convert -size " + size + " -seed 7 plasma:fractal -depth 8 ppm:rgb.ppm && cjpeg -quality 90 "
                   "rgb.ppm > rgb.jpg && convert -size " + size +
                   " -seed 9 plasma:fractal -colorspace Gray -depth 8 -define png:color-type=0 png:alpha.png && "
                   "convert -size 8x8 xc:red png32:frame.png"))
        {
            return false;
        }
        std::string records =
            "{\"record\": \"Meta_ResourceImageCombineRGBAndAlpha\", \"Name\": \"combined\", "
            "\"Type\": \"ResourceImageCombineRGBAndAlpha\", \"RGBFilePath\": \"rgb.jpg\", "
            "\"AlphaFilePath\": \"alpha.png\"}";
        std::string sequences;
        for (int frame = 0; frame != Frames; ++frame)
        {
            const std::string name = "frame" + std::to_string(frame);
            records +=
                ", {\"record\": \"Meta_ResourceImageSolid\", \"Name\": \"" + name +
                "\", \"Type\": \"ResourceImageSolid\", \"Size\": [8, 8], \"Color\": [255, 255, 255, 255]}";
            sequences +=
                (frame != 0 ? ", " : "") + std::string("{\"ResourceName\": \"") + name + "\", \"Delay\": 40}";
        }
        records +=
            ", {\"record\": \"Meta_ResourceAnimation\", \"Name\": \"walk\", \"Type\": \"ResourceAnimation\", "
            "\"Sequence\": [" +
            sequences + "]}";
        return resourceFile("images.bin",
                            "{\"record\": \"Meta_DataBlock\", \"Name\": \"Images\", \"Resources\": [" + records +
                                "]}") &&
               ResourceBenchEngine::setUp(Options(), "images.bin");
    }
};

Engine* engine()
{
    static std::unique_ptr<Engine> s_engine = []()
    {
        auto made = std::make_unique<Engine>();
        if (!made->setUp())
        {
            std::fprintf(stderr, "image_resource_bench: %s\n", made->error.c_str());
        }
        return made;
    }();
    return s_engine->error.empty() ? s_engine.get() : nullptr;
}

// One compile and release of the combined image.
struct CombinedCompile
{
    Engine* e;
    const_string name;
    explicit CombinedCompile(Engine* engine) : e(engine), name(engine->str("combined")) {}
    bool operator()()
    {
        ResourceReference* image = e->resources->getResource(name);
        if (image == nullptr)
        {
            return false;
        }
        image->decrementReference();
        return true;
    }
};

// What a user would write instead: two decodes into malloc'd buffers, an interleave into a third, and a
// copy into a new texture of the same render system.
struct CombinedByHand
{
    Engine* e;
    const_string pack, rgbPath, alphaPath, jpegType, pngType;
    explicit CombinedByHand(Engine* engine)
        : e(engine), pack(engine->str("pack")), rgbPath(engine->str("rgb.jpg")),
          alphaPath(engine->str("alpha.png")), jpegType(engine->str("jpegImage")),
          pngType(engine->str("pngImage"))
    {
    }
    bool operator()()
    {
        ImageDecoderInterfacePtr rgbDecoder(dynamic_cast<ImageDecoderInterface*>(
            e->codecs->createDecoder(jpegType, e->files->openInputFile(pack, rgbPath)).get()));
        ImageDecoderInterfacePtr alphaDecoder(dynamic_cast<ImageDecoderInterface*>(
            e->codecs->createDecoder(pngType, e->files->openInputFile(pack, alphaPath)).get()));
        if (rgbDecoder == nullptr || alphaDecoder == nullptr)
        {
            return false;
        }
        const uint32_t width = rgbDecoder->getCodecDataInfo()->width;
        const uint32_t height = rgbDecoder->getCodecDataInfo()->height;
        const size_t pixels = static_cast<size_t>(width) * height;
        auto* rgb = static_cast<uint8_t*>(std::malloc(pixels * 3));
        auto* alpha = static_cast<uint8_t*>(std::malloc(pixels));
        auto* both = static_cast<uint8_t*>(std::malloc(pixels * 4));
        ImageCodecOptions rgbOptions;
        rgbOptions.pitch = width * 3;
        rgbOptions.channels = 3;
        rgbDecoder->setOptions(&rgbOptions);
        ImageCodecOptions alphaOptions;
        alphaOptions.pitch = width;
        alphaOptions.channels = 1;
        alphaDecoder->setOptions(&alphaOptions);
        const bool decoded = rgb != nullptr && alpha != nullptr && both != nullptr &&
                             rgbDecoder->decode(rgb, pixels * 3) == pixels * 3 &&
                             alphaDecoder->decode(alpha, pixels) == pixels;
        uint8_t* locked = nullptr;
        if (decoded)
        {
            for (size_t at = 0; at != pixels; ++at)
            {
                both[at * 4] = rgb[at * 3];
                both[at * 4 + 1] = rgb[at * 3 + 1];
                both[at * 4 + 2] = rgb[at * 3 + 2];
                both[at * 4 + 3] = alpha[at];
            }
            RenderTexturePtr texture =
                e->textures->createTexture(width, height, 4, PF_DEFAULT, width, height);
            int pitch = 0;
            locked = texture != nullptr
                         ? static_cast<uint8_t*>(texture->lock(&pitch, Rect(0, 0, width, height), false))
                         : nullptr;
            if (locked != nullptr)
            {
                for (uint32_t y = 0; y != height; ++y)
                {
                    std::memcpy(locked + static_cast<size_t>(y) * pitch,
                                both + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
                }
                texture->unlock();
            }
        }
        std::free(both);
        std::free(alpha);
        std::free(rgb);
        return locked != nullptr;
    }
};

// One compile and release of the animation; its frames are held compiled by the benchmark.
struct AnimationCompile
{
    Engine* e;
    const_string name;
    explicit AnimationCompile(Engine* engine) : e(engine), name(engine->str("walk")) {}
    bool operator()()
    {
        ResourceReference* animation = e->resources->getResource(name);
        if (animation == nullptr)
        {
            return false;
        }
        animation->decrementReference();
        return true;
    }
};

// The same references taken and given back by name, with the animation's own names.
struct AnimationByHand
{
    Engine* e;
    std::vector<const_string> names;
    std::vector<ResourceReference*> taken;
    explicit AnimationByHand(Engine* engine) : e(engine)
    {
        auto* animation =
            dynamic_cast<ResourceAnimation*>(e->resources->getResourceReference(e->str("walk")));
        if (animation != nullptr)
        {
            for (const AnimationSequence& sequence : animation->getSequences())
            {
                names.push_back(sequence.resourceName);
            }
        }
        taken.resize(names.size());
    }
    bool operator()()
    {
        for (size_t frame = 0; frame != names.size(); ++frame)
        {
            taken[frame] = e->resources->getResource(names[frame]);
        }
        for (ResourceReference* frame : taken)
        {
            if (frame == nullptr)
            {
                return false;
            }
            frame->decrementReference();
        }
        benchmark::DoNotOptimize(taken.data());
        return !names.empty();
    }
};

// Holds every frame compiled while it lives.
struct FramesHeld
{
    std::vector<ResourceReference*> frames;
    explicit FramesHeld(Engine* e)
    {
        for (int frame = 0; frame != Frames; ++frame)
        {
            frames.push_back(e->resources->getResource(e->str(("frame" + std::to_string(frame)).c_str())));
        }
    }
    ~FramesHeld()
    {
        for (ResourceReference* frame : frames)
        {
            if (frame != nullptr)
            {
                frame->decrementReference();
            }
        }
    }
};

template <class Step> void timeAlone(benchmark::State& state, Step step)
{
    for (auto _ : state)
    {
        if (!step())
        {
            state.SkipWithError("step failed");
            return;
        }
    }
}

// The engine's way and the baseline in turns, `turns` runs of each per iteration, so the machine's load
// falls on both alike; reports both times per run and their ratio.
template <class Engine_, class Baseline>
void timeInTurns(benchmark::State& state, Engine_ engineStep, Baseline baseline, int turns)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration engineTime{};
    Clock::duration baselineTime{};
    int64_t runs = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        bool good = true;
        for (int turn = 0; turn != turns; ++turn)
        {
            good = engineStep() && good;
        }
        const Clock::time_point middle = Clock::now();
        for (int turn = 0; turn != turns; ++turn)
        {
            good = baseline() && good;
        }
        const Clock::time_point end = Clock::now();
        if (!good)
        {
            state.SkipWithError("step failed");
            return;
        }
        engineTime += middle - start;
        baselineTime += end - middle;
        runs += turns;
    }
    const double engineUs =
        std::chrono::duration<double, std::micro>(engineTime).count() / static_cast<double>(runs);
    const double baselineUs =
        std::chrono::duration<double, std::micro>(baselineTime).count() / static_cast<double>(runs);
    state.counters["engine_us"] = engineUs;
    state.counters["baseline_us"] = baselineUs;
    state.counters["ratio"] = baselineUs > 0 ? engineUs / baselineUs : 0;
}

#define BENCH_ENGINE_OR_SKIP()                                                                               \
    Engine* e = engine();                                                                                    \
    if (e == nullptr)                                                                                        \
    {                                                                                                        \
        state.SkipWithError("set-up failed");                                                                \
        return;                                                                                              \
    }

void BM_CombinedImageCompile(benchmark::State& state)
{
    BENCH_ENGINE_OR_SKIP();
    timeAlone(state, CombinedCompile(e));
}

// Runs once, before any other compile of the combined image: the resident growth while it is held.
void BM_CombinedImageResident(benchmark::State& state)
{
    BENCH_ENGINE_OR_SKIP();
    const_string name = e->str("combined");
    double held = 0;
    double resident = 0;
    for (auto _ : state)
    {
        const size_t before = residentBytes();
        ResourceReference* image = e->resources->getResource(name);
        if (image == nullptr)
        {
            state.SkipWithError("compile failed");
            return;
        }
        const size_t during = residentBytes();
        image->decrementReference();
        held = during > before ? static_cast<double>(during - before) : 0.;
        resident = static_cast<double>(during);
    }
    constexpr double MiB = 1024. * 1024.;
    const double pixels = static_cast<double>(Side) * Side * 4;
    state.counters["held_MiB"] = held / MiB;
    state.counters["pixels_MiB"] = pixels / MiB;
    state.counters["ratio"] = held / pixels;
    state.counters["resident_MiB"] = resident / MiB;
}

void BM_CombinedImageByHand(benchmark::State& state)
{
    BENCH_ENGINE_OR_SKIP();
    timeAlone(state, CombinedByHand(e));
}

void BM_CombinedImageInTurns(benchmark::State& state)
{
    BENCH_ENGINE_OR_SKIP();
    timeInTurns(state, CombinedCompile(e), CombinedByHand(e), 1);
}

void BM_AnimationCompile(benchmark::State& state)
{
    BENCH_ENGINE_OR_SKIP();
    FramesHeld held(e);
    timeAlone(state, AnimationCompile(e));
}

void BM_AnimationByHand(benchmark::State& state)
{
    BENCH_ENGINE_OR_SKIP();
    FramesHeld held(e);
    timeAlone(state, AnimationByHand(e));
}

void BM_AnimationInTurns(benchmark::State& state)
{
    BENCH_ENGINE_OR_SKIP();
    FramesHeld held(e);
    timeInTurns(state, AnimationCompile(e), AnimationByHand(e), 200);
}
} // namespace

BENCHMARK(BM_CombinedImageResident)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombinedImageCompile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CombinedImageByHand)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CombinedImageInTurns)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_AnimationCompile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationByHand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationInTurns)->Unit(benchmark::kMillisecond);
