// Loading a resource file of 10 000 default-image records (distinct names and paths, every optional
// attribute set) through the loader service, against what a hand-written reader costs: the same packed
// body inflated whole by libdeflate (the loader's own inflater) and, beside it, by zlib's uncompress,
// followed by a plain reader of the body into 10 000 structs with std::string fields. The parts of a load
// are timed on their own too (reading the file, inflating, making the strings). glibc's heap trimming is
// off for the whole program, so that neither side gives its heap back after a run and faults it in again
// at the next one. A counting operator new checks that later loads allocate no buffer of the packed or the
// body size and that the buffers keep their addresses. The file is written by tools/make_metadata.py.

#include "Kernel/Files/ArchiveService.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/MetaDataBlock.h"
#include "Support/Median.h"
#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

// Allocation watch: sizes of interest and whether an allocation of one of them was seen; the address of
// the first body-sized block and whether it was freed.
namespace
{
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_watchA{0};
std::atomic<size_t> g_watchB{0};
std::atomic<int> g_watchedAllocations{0};
std::atomic<void*> g_firstBody{nullptr};
std::atomic<bool> g_firstBodyFreed{false};
} // namespace

void* operator new(size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
    {
        throw std::bad_alloc();
    }
    if (g_watching.load(std::memory_order_relaxed) && (size == g_watchA.load() || size == g_watchB.load()))
    {
        ++g_watchedAllocations;
        if (size == g_watchB.load() && g_firstBody.load() == nullptr)
        {
            g_firstBody = block;
        }
    }
    return block;
}

void operator delete(void* block) noexcept
{
    if (block != nullptr && block == g_firstBody.load(std::memory_order_relaxed))
    {
        g_firstBodyFreed = true;
    }
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    operator delete(block);
}

namespace
{
constexpr int RecordCount = 10000;

struct Fixture
{
    Fixture()
    {
        // Freed memory stays in the heap and large blocks come from it (setting the trim threshold also
        // stops glibc from raising its mmap threshold on its own), for the loader and the baselines alike.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        const std::string json = (dir.path / "images.json").string();
        {
            std::ofstream out(json);
            out << "{\"record\": \"Meta_DataBlock\", \"Name\": \"Bench\", \"Resources\": [";
            for (int index = 0; index != RecordCount; ++index)
            {
                out << (index ? "," : "") << "{\"record\": \"ResourceImageDefault\", \"Name\": \"image_"
                    << index << "\", \"Type\": \"ResourceImageDefault\", \"FilePath\": \"Images/folder_"
                    << index / 100 << "/picture_" << index
                    << ".png\", \"CodecType\": \"pngImage\", \"UV\": [0, 0, 1, 0.5], "
                    << "\"Alpha\": true, \"UVRotate\": false, \"WrapU\": true, \"WrapV\": false, "
                    << "\"MaxSize\": [256, 128], \"TextureSize\": [256, 128]}";
            }
            out << "]}";
        }
        const std::string tool = std::string(ENGINEHOST_SOURCE_DIR) + "/tools/make_metadata.py";
        ok = std::system(("/usr/bin/python3 '" + tool + "' file '" + json + "' -o '" +
                          (dir.path / "images.bin").string() + "'")
                             .c_str()) == 0;
        std::ifstream in(dir.path / "images.bin", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (file.size() < 16)
        {
            ok = false;
            return;
        }
        std::memcpy(&bodySize, file.data() + 8, 4);
        std::memcpy(&packedSize, file.data() + 12, 4);

        createArchiveService(&archive);
        kernel.provider->registerService("ArchiveService", archive);
        createLoaderEngine(&loader);
        kernel.provider->registerService("LoaderService", loader);
        ok = ok && kernel.fileService->mountFileSystem(kernel.str("bench"), const_string::none(),
                                                       kernel.str(dir.path.string() + "/"), kernel.str("dir"),
                                                       false);
        category = kernel.str("bench");
        path = kernel.str("images.bin");
    }

    ~Fixture()
    {
        kernel.provider->unregisterService("LoaderService");
        destroyLoaderEngine(loader);
        kernel.provider->unregisterService("ArchiveService");
        destroyArchiveService(archive);
        libdeflate_free_decompressor(decompressor);
    }

    // The packed body inflated into `body` by zlib or by libdeflate; false when it did not give the body.
    bool zlibInflate(std::vector<uint8_t>& body) const
    {
        uLongf length = bodySize;
        return ::uncompress(body.data(), &length, reinterpret_cast<const Bytef*>(file.data() + 16),
                            packedSize) == Z_OK &&
               length == bodySize;
    }
    bool libdeflateInflate(std::vector<uint8_t>& body) const
    {
        return libdeflate_zlib_decompress(decompressor, file.data() + 16, packedSize, body.data(), bodySize,
                                          nullptr) == LIBDEFLATE_SUCCESS;
    }

    BenchTempDir dir;
    FileBenchKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
    LoaderServiceInterface* loader = nullptr;
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::string file;
    uint32_t bodySize = 0;
    uint32_t packedSize = 0;
    const_string category;
    const_string path;
    bool ok = false;
};

// Made at the first use and destroyed at the program's end, which removes its folder.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// What a hand-written reader of the same body would fill.
struct PlainImage
{
    std::string name;
    std::string type;
    std::string filePath;
    std::string codecType;
    float uv[4] = {};
    float maxSize[2] = {};
    float textureSize[2] = {};
    bool alpha = false;
    bool uvRotate = false;
    bool wrapU = false;
    bool wrapV = false;
};

struct PlainReader
{
    const uint8_t* at;
    const uint8_t* end;

    bool fits(size_t count) const { return static_cast<size_t>(end - at) >= count; }
    uint32_t size()
    {
        if (!fits(1))
        {
            return 0;
        }
        if (*at != 255)
        {
            return *at++;
        }
        uint32_t value = 0;
        if (fits(5))
        {
            std::memcpy(&value, at + 1, 4);
        }
        at += 5;
        return value;
    }
    void floats(float* out, size_t count)
    {
        std::memcpy(out, at, count * 4);
        at += count * 4;
    }
};

// The body of the bench file read by hand: strings, then the root, its typed group of image records.
bool plainRead(const uint8_t* body, size_t size, std::vector<PlainImage>& images, std::string& groupName)
{
    PlainReader r{body, body + size};
    uint32_t count = 0;
    std::memcpy(&count, r.at, 4);
    r.at += 4;
    std::vector<std::string> strings(count);
    for (std::string& text : strings)
    {
        const uint32_t length = r.size();
        text.assign(reinterpret_cast<const char*>(r.at), length);
        r.at += length;
    }
    for (uint32_t attributes = r.size(); attributes != 0; --attributes)
    {
        r.size();
        groupName = strings[r.size()];
    }
    r.size(); // no include groups
    const uint32_t typed = r.size();
    for (uint32_t group = 0; group != typed; ++group)
    {
        const uint32_t elements = r.size();
        r.size();
        images.resize(elements);
        for (PlainImage& image : images)
        {
            r.size(); // type id
            for (uint32_t attributes = r.size(); attributes != 0; --attributes)
            {
                switch (r.size())
                {
                case 1:
                    image.name = strings[r.size()];
                    break;
                case 2:
                    image.type = strings[r.size()];
                    break;
                case 3:
                    image.filePath = strings[r.size()];
                    break;
                case 4:
                    image.codecType = strings[r.size()];
                    break;
                case 5:
                    r.floats(image.uv, 4);
                    break;
                case 6:
                    image.alpha = *r.at++ != 0;
                    break;
                case 7:
                    image.uvRotate = *r.at++ != 0;
                    break;
                case 8:
                    image.wrapU = *r.at++ != 0;
                    break;
                case 9:
                    image.wrapV = *r.at++ != 0;
                    break;
                case 10:
                    r.floats(image.maxSize, 2);
                    break;
                case 11:
                    r.floats(image.textureSize, 2);
                    break;
                default:
                    return false;
                }
            }
            r.size();
            r.size();
        }
    }
    return r.at == r.end;
}

void BM_LoaderServiceLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok)
    {
        state.SkipWithError("the bench file could not be made");
        return;
    }
    for (auto _ : state)
    {
        Quorbin::Meta_DataBlock block;
        bool exists = false;
        if (!f.loader->load(f.category, f.path, &block, exists) ||
            block.get_Resources().size() != RecordCount)
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(block.get_Resources().data());
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_LoaderServiceLoad)->Unit(benchmark::kMillisecond);

enum class Inflater
{
    Libdeflate,
    Zlib
};

// The baseline: the packed body inflated whole, then read by the hand-written reader.
bool inflateAndPlainRead(const Fixture& f, Inflater inflater, std::vector<uint8_t>& body)
{
    if (!(inflater == Inflater::Libdeflate ? f.libdeflateInflate(body) : f.zlibInflate(body)))
    {
        return false;
    }
    std::vector<PlainImage> images;
    std::string name;
    const bool read = plainRead(body.data(), body.size(), images, name) && images.size() == RecordCount;
    benchmark::DoNotOptimize(images.data());
    return read;
}

void BM_InflateAndPlainReader(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto inflater = static_cast<Inflater>(state.range(0));
    std::vector<uint8_t> body(f.bodySize);
    for (auto _ : state)
    {
        if (!inflateAndPlainRead(f, inflater, body))
        {
            state.SkipWithError("inflate or plain read failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
    state.SetLabel(inflater == Inflater::Libdeflate ? "libdeflate" : "zlib");
}
BENCHMARK(BM_InflateAndPlainReader)
    ->Arg(static_cast<int>(Inflater::Libdeflate))
    ->Arg(static_cast<int>(Inflater::Zlib))
    ->Unit(benchmark::kMillisecond);

// The load and the baselines, alternating, so that a busy machine slows them alike: the counters are the
// medians' ratios of the load to libdeflate plus the hand reader (both sides on the same inflater), to
// zlib plus the hand reader, and to each inflater alone.
void BM_RatioInterleaved(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<uint8_t> body(f.bodySize);
    std::vector<double> load, plain, zlibPlain, inflate, zlibInflate;
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from, Clock::time_point to)
    { return std::chrono::duration<double>(to - from).count(); };
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        {
            Quorbin::Meta_DataBlock block;
            bool exists = false;
            f.loader->load(f.category, f.path, &block, exists);
            benchmark::DoNotOptimize(block.get_Resources().data());
        }
        const auto t1 = Clock::now();
        inflateAndPlainRead(f, Inflater::Libdeflate, body);
        const auto t2 = Clock::now();
        inflateAndPlainRead(f, Inflater::Zlib, body);
        const auto t3 = Clock::now();
        f.libdeflateInflate(body);
        benchmark::DoNotOptimize(body.data());
        const auto t4 = Clock::now();
        f.zlibInflate(body);
        benchmark::DoNotOptimize(body.data());
        const auto t5 = Clock::now();
        load.push_back(seconds(t0, t1));
        plain.push_back(seconds(t1, t2));
        zlibPlain.push_back(seconds(t2, t3));
        inflate.push_back(seconds(t3, t4));
        zlibInflate.push_back(seconds(t4, t5));
    }
    const double loadMedian = median(load);
    const double plainMedian = median(plain);
    const double zlibPlainMedian = median(zlibPlain);
    state.counters["load_ms"] = loadMedian * 1000;
    state.counters["plain_ms"] = plainMedian * 1000;
    state.counters["zlib_plain_ms"] = zlibPlainMedian * 1000;
    state.counters["ratio_to_plain"] = loadMedian / plainMedian;
    state.counters["ratio_to_zlib_plain"] = loadMedian / zlibPlainMedian;
    state.counters["ratio_to_inflate"] = loadMedian / median(inflate);
    state.counters["ratio_to_zlib_inflate"] = loadMedian / median(zlibInflate);
}
BENCHMARK(BM_RatioInterleaved)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parts of a load on their own.
void BM_PartInflateOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto inflater = static_cast<Inflater>(state.range(0));
    std::vector<uint8_t> body(f.bodySize);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(inflater == Inflater::Libdeflate ? f.libdeflateInflate(body)
                                                                  : f.zlibInflate(body));
        benchmark::DoNotOptimize(body.data());
    }
    state.SetLabel(inflater == Inflater::Libdeflate ? "libdeflate" : "zlib");
}
BENCHMARK(BM_PartInflateOnly)
    ->Arg(static_cast<int>(Inflater::Libdeflate))
    ->Arg(static_cast<int>(Inflater::Zlib))
    ->Unit(benchmark::kMillisecond);

void BM_PartReadFile(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<uint8_t> bytes(f.file.size());
    for (auto _ : state)
    {
        InputStreamInterfacePtr stream = f.kernel.fileService->openInputFile(f.category, f.path);
        benchmark::DoNotOptimize(stream->read(bytes.data(), bytes.size()));
    }
}
BENCHMARK(BM_PartReadFile)->Unit(benchmark::kMillisecond);

void BM_PartStringTable(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<uint8_t> body(f.bodySize);
    f.libdeflateInflate(body);
    uint32_t count = 0;
    std::memcpy(&count, body.data(), 4);
    std::vector<const_string> table;
    for (auto _ : state)
    {
        table.resize(count);
        PlainReader r{body.data() + 4, body.data() + body.size()};
        const_string text;
        for (const_string& entry : table)
        {
            const uint32_t size = r.size();
            f.kernel.stringize->stringize(reinterpret_cast<const char*>(r.at), size, text);
            entry = text;
            r.at += size;
        }
        table.clear();
    }
}
BENCHMARK(BM_PartStringTable)->Unit(benchmark::kMillisecond);

// Later loads allocate no buffer of the packed or body size, and the body buffer stays where it was.
void BM_LaterLoadsKeepTheirBuffers(benchmark::State& state)
{
    Fixture& f = fixture();
    bool exists = false;
    g_watchA = f.packedSize;
    g_watchB = f.bodySize;
    g_firstBody = nullptr;
    {
        // A fresh loader, so that its first load is the one that allocates.
        LoaderServiceInterface* loader = nullptr;
        createLoaderEngine(&loader);
        loader->setServiceProvider(f.kernel.provider);
        g_watching = true;
        {
            Quorbin::Meta_DataBlock first;
            loader->load(f.category, f.path, &first, exists);
        }
        const int firstAllocations = g_watchedAllocations.exchange(0);
        for (auto _ : state)
        {
            Quorbin::Meta_DataBlock block;
            loader->load(f.category, f.path, &block, exists);
        }
        g_watching = false;
        const int laterAllocations = g_watchedAllocations.exchange(0);
        state.counters["first_load_buffer_allocations"] = firstAllocations;
        state.counters["later_load_buffer_allocations"] = laterAllocations;
        state.counters["body_buffer_moved"] = g_firstBodyFreed.load() ? 1 : 0;
        if (firstAllocations == 0 || laterAllocations != 0 || g_firstBodyFreed.load())
        {
            state.SkipWithError("later loads allocated their buffers again");
        }
        g_firstBody = nullptr;
        destroyLoaderEngine(loader);
    }
}
BENCHMARK(BM_LaterLoadsKeepTheirBuffers)->Unit(benchmark::kMillisecond);
} // namespace
