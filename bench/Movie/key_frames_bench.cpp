// Reading a key-frame file of 200 layers of 1 000 frames each (every frame a position, an angle and an
// opacity; one layer in ten immutable, one in five with a time remap) into a frame pack through the
// key-frame service, against the loader service filling the file's Meta_KeyFramesPack record alone (what
// the service starts with; the record is destroyed in both). Then 20 movie resources that name the file,
// each compiled and released once per iteration: there is no cache, so every compile reads the file. The
// file is written by tools/make_metadata.py.

#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Files/ArchiveService.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/MetaKeyFramesPack.h"
#include "Movie/MovieKeyFrameManager.h"
#include "Movie/ResourceMovie.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/Consts.h"
#include "Services/PrototypeServiceInterface.h"
#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Both JSON writers draw on these counts, so the key-frame file holds 200 * 1000 = 200 000 frames.
// The movies' times are written as literals instead: 40000 is 1000 frames of 40, so a change of
// Frames needs the "Duration" and "Out" values in moviesJson changed with it.
constexpr int Layers = 200;
constexpr int Frames = 1000;
constexpr int Movies = 20;

// The JSON goes to a side file called name plus ".json" and the tool turns it into `name` in the
// same folder. The result is true when the command exits with 0, so a missing interpreter or a
// tool error comes back as false.
bool writeWithTool(const BenchTempDir& dir, const std::string& name, const std::string& json)
{
    const std::string source = (dir.path / (name + ".json")).string();
    {
        // The inner scope closes the stream, which flushes it, before the tool starts; otherwise
        // the tool could read a cut-off file.
        std::ofstream out(source);
        out << json;
    }
    const std::string tool = std::string(ENGINEHOST_SOURCE_DIR) + "/tools/make_metadata.py";
    // The single quotes keep a path with spaces in one piece when the shell splits the command.
    return std::system(("/usr/bin/python3 '" + tool + "' file '" + source + "' -o '" +
                        (dir.path / name).string() + "'")
                           .c_str()) == 0;
}

std::string keyFramesJson()
{
    std::string json = "{\"record\": \"Meta_KeyFramesPack\", \"MaxIndex\": " + std::to_string(Layers);
    json += ", \"TimeRemap\": [";
    // Skipped layers write nothing, so the layer number can't tell whether a comma is due and
    // `first` does. Layer 5 comes without one, then 10, 15 and so on to 200 each put one in front:
    // 40 entries.
    for (int layer = 1, first = 1; layer <= Layers; ++layer)
    {
        if (layer % 5 != 0)
        {
            continue;
        }
        json += first ? "" : ", ";
        first = 0;
        json += "{\"LayerIndex\": " + std::to_string(layer) + ", \"Times\": [";
        for (int frame = 0; frame != Frames; ++frame)
        {
            // Times step by 40, the movies' FrameDuration, from 0 to 39960 for frame 999.
            json += (frame ? ", " : "") + std::to_string(frame * 40);
        }
        json += "]}";
    }
    json += "], \"KeyFrames2D\": [";
    for (int layer = 1; layer <= Layers; ++layer)
    {
        // Layers 10, 20, ... 200 are immutable. Each of them is also a multiple of 5, so it has a
        // time remap too, and it still carries all its frames.
        const bool immutable = layer % 10 == 0;
        // Wrapping the literal in std::string makes + join text; two character pointers can't be
        // added.
        json += (layer != 1 ? ", " : "") + std::string("{\"LayerIndex\": ") + std::to_string(layer) +
                ", \"Immutable\": " + (immutable ? "true" : "false") +
                ", \"Count\": " + std::to_string(Frames) + ", \"KeyFrame2D\": [";
        for (int frame = 0; frame != Frames; ++frame)
        {
            // Values differ from frame to frame except for the layer in Position. Opacity repeats
            // every 100 frames: frame 250 gives 50 * 0.01 = 0.5, and it never reaches 1.
            json += (frame ? ", " : "") + std::string("{\"Position\": [") + std::to_string(frame) + ", " +
                    std::to_string(layer) + "], \"Rotation\": " + std::to_string(frame * 0.001) +
                    ", \"Opacity\": " + std::to_string((frame % 100) * 0.01) + "}";
        }
        json += "]}";
    }
    return json + "]}";
}

std::string moviesJson()
{
    std::string json = "{\"record\": \"Meta_DataBlock\", \"Name\": \"Movies\", \"Resources\": [";
    for (int movie = 0; movie != Movies; ++movie)
    {
        json += (movie ? ", " : "") + std::string("{\"record\": \"Meta_ResourceMovie\", \"Name\": \"movie_") +
                std::to_string(movie) +
                "\", \"Type\": \"ResourceMovie\", \"FrameDuration\": 40, \"Duration\": 40000,"
                " \"KeyFramesPackPath\": \"frames.bin\", \"MovieLayer2D\": [";
        for (int layer = 1; layer <= Layers; ++layer)
        {
            // Index runs from 1 to Layers and matches LayerIndex in the key-frame file, which ties
            // a movie layer to its frames. Both must keep counting from 1 up to the file's
            // MaxIndex.
            json += (layer != 1 ? ", " : "") + std::string("{\"Name\": \"layer_") + std::to_string(layer) +
                    "\", \"Parent\": 0, \"Source\": \"image\", \"Type\": \"Image\", \"Index\": " +
                    std::to_string(layer) +
                    ", \"In\": 0, \"Out\": 40000, \"StartInterval\": 0, \"BlendingMode\": "
                    "\"BlendingModeNormal\"}";
        }
        json += "]}";
    }
    return json + "]}";
}

struct Fixture
{
    Fixture()
    {
        ServiceProviderInterface* provider = kernel.provider;
        createArchiveService(&archive);
        provider->registerService("ArchiveService", archive);
        createLoaderEngine(&loader);
        provider->registerService("LoaderService", loader);
        createNotificationService(&notification);
        provider->registerService("NotificationService", notification);
        createConsts(&consts);
        provider->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        provider->registerService("PrototypeService", prototypes);
        registerResourcePrototypes(provider);
        createMovieKeyFrameManager(&keyFrames);
        keyFrames->setServiceProvider(provider);
        provider->registerService("MovieKeyFrameService", keyFrames);
        createResourceManager(&resources);
        provider->registerService("ResourceService", resources);

        // The chain stops at the first failure, so the folder is mounted once both files are in it
        // and `ok` is false if any step fails.
        ok = writeWithTool(dir, "frames.bin", keyFramesJson()) &&
             writeWithTool(dir, "movies.bin", moviesJson()) &&
             kernel.fileService->mountFileSystem(kernel.str("bench"), const_string::none(),
                                                 kernel.str(dir.path.string() + "/"), kernel.str("dir"),
                                                 false);
        pak = kernel.str("bench");
        path = kernel.str("frames.bin");
        ok = ok && resources->loadResource(pak, kernel.str("movies.bin"));
        // The loop ends at the first name that gives no ResourceMovie; a null resource fails the
        // cast as well. That last pointer is still stored, so `movies` may be used only when `ok`
        // is true.
        for (int movie = 0; ok && movie != Movies; ++movie)
        {
            ResourceReference* resource =
                resources->getResourceReference(kernel.str("movie_" + std::to_string(movie)));
            ok = dynamic_cast<ResourceMovie*>(resource) != nullptr;
            movies.push_back(resource);
        }
    }

    // Services go in the exact reverse of their creation, and each is unregistered before it is
    // destroyed, so that the provider does not hand out a dead one. This also runs when `ok` is
    // false, since the services are created before anything that sets it.
    ~Fixture()
    {
        ServiceProviderInterface* provider = kernel.provider;
        provider->unregisterService("ResourceService");
        destroyResourceManager(resources);
        provider->unregisterService("MovieKeyFrameService");
        destroyMovieKeyFrameManager(keyFrames);
        provider->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        provider->unregisterService("Consts");
        destroyConsts(consts);
        provider->unregisterService("NotificationService");
        destroyNotificationService(notification);
        provider->unregisterService("LoaderService");
        destroyLoaderEngine(loader);
        provider->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }

    // Members are destroyed in reverse order after the destructor's body: the strings go before
    // the kernel that made them, and the kernel before the folder it has mounted.
    BenchTempDir dir;
    FileBenchKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
    LoaderServiceInterface* loader = nullptr;
    NotificationServiceInterface* notification = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    MovieKeyFrameServiceInterface* keyFrames = nullptr;
    ResourceServiceInterface* resources = nullptr;
    // Borrowed from the resource manager; the fixture does not release them one by one.
    std::vector<ResourceReference*> movies;
    const_string pak;
    const_string path;
    bool ok = false;
};

// Made at the first use and destroyed at the program's end, which removes its folder.
Fixture& fixture()
{
    // The benchmark library may call a benchmark function several times to settle its iteration
    // count; the static keeps the files and services across those calls, and the callers fetch it
    // before their timed loops.
    static Fixture instance;
    return instance;
}

void BM_LoaderFillsTheRecord(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    for (auto _ : state)
    {
        Quorbin::Meta_KeyFramesPack record;
        // The value is not looked at afterwards; the returned bool decides.
        bool exists = true;
        if (!f.loader->load(f.pak, f.path, &record, exists))
        {
            state.SkipWithError("load");
            return;
        }
        benchmark::DoNotOptimize(record.get_KeyFrames2D().data());
    }
}
BENCHMARK(BM_LoaderFillsTheRecord)->Unit(benchmark::kMillisecond);

void BM_GetMovieFramePak(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    for (auto _ : state)
    {
        // The caller owns the pack and hands it back with destroy(). That happens inside the timed
        // loop, as the record's destructor does in the loader benchmark, so both figures include
        // the cleanup.
        MovieFramePackInterface* pack = f.keyFrames->getMovieFramePak(f.pak, f.path);
        if (pack == nullptr)
        {
            state.SkipWithError("pack");
            return;
        }
        benchmark::DoNotOptimize(pack);
        pack->destroy();
    }
}
BENCHMARK(BM_GetMovieFramePak)->Unit(benchmark::kMillisecond);

// One iteration compiles and releases each of the 20 movies once; the counter is the time of one compile
// with its release.
void BM_CompileAndReleaseTwentyMovies(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    for (auto _ : state)
    {
        for (ResourceReference* movie : f.movies)
        {
            // A zero count means the compile failed, and then there is nothing to release. After a
            // success the decrement must follow, or the movie would stay compiled and later
            // iterations would time a mere count.
            if (movie->incrementReference() == 0)
            {
                state.SkipWithError("compile");
                return;
            }
            movie->decrementReference();
        }
    }
    // kIsRate divides the number of compiles by the measured time and kInvert turns that over into
    // seconds per compile: 10 iterations in 2 s are 200 compiles, 100 per second, so 0.01 s each.
    state.counters["per_compile"] = benchmark::Counter(
        double(state.iterations()) * Movies, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileAndReleaseTwentyMovies)->Unit(benchmark::kMillisecond);
} // namespace
