// Loading and applying a folder pack of 5 000 image resources (50 resource files of 100 records) and one
// text file of 5 000 entries through ResourcePak, the resource manager and the text service, against what a
// user would do by hand: reading the same 50 files into their records with the loader service and parsing
// the text file with pugixml alone. The pack is written by tools/make_metadata.py in a temporary folder.
//
// And one resource file of 12 500 to 50 000 records loaded through the resource manager, against the
// loader service with a hash map of the resources by name: both grow with the records in step (the
// complexity each reports is N).

#include "Kernel/Files/ArchiveService.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/ResourcePak.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceVisitor.h"
#include "Resources/TextServiceInterface.h"
#include "Script/ScriptEngine.h"
#include "Services/Consts.h"
#include "Services/PrototypeGenerator.h"
#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int Files = 50;
constexpr int PerFile = 100;
constexpr int Texts = 5000;
// The records of the one large resource file: from the least to the most, doubling.
constexpr int FewestRecords = 12500;
constexpr int MostRecords = 50000;

// A resource that reads its image record, as the engine's image resources do.
class BenchImage final : public ResourceReference
{
public:
    void accept(ResourceVisitor* visitor) override { visitor->visit(this); }
    bool _loader(const Varnex::Metadata* meta) override
    {
        const auto* record = dynamic_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageDefault*>(meta);
        if (record == nullptr)
        {
            return false;
        }
        m_filePath = record->get_FilePath();
        return true;
    }

private:
    const_string m_filePath;
};

struct PakBench
{
    PakBench()
    {
        createArchiveService(&archive);
        kernel.provider->registerService("ArchiveService", archive);
        createLoaderEngine(&loader);
        kernel.provider->registerService("LoaderService", loader);
        // Not started: the pack has no script folders, the service only takes the (empty) path list.
        createScriptEngine(&script);
        kernel.provider->registerService("ScriptService", script);
        createConsts(&consts);
        kernel.provider->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        kernel.provider->registerService("PrototypeService", prototypes);
        prototypes->addPrototype(consts->c_Resource, kernel.str("BenchImage"),
                                 new ResourcePrototypeGenerator<BenchImage>(kernel.provider));
        makePack();
        ok = kernel.fileService->mountFileSystem(kernel.str("Base"), const_string::none(),
                                                 kernel.str(packPath()), kernel.str("dir"), false);
    }

    ~PakBench()
    {
        kernel.provider->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        kernel.provider->unregisterService("Consts");
        destroyConsts(consts);
        kernel.provider->unregisterService("ScriptService");
        destroyScriptEngine(script);
        kernel.provider->unregisterService("LoaderService");
        destroyLoaderEngine(loader);
        kernel.provider->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }

    std::string packPath() const { return (dir.path / "Game").string() + "/"; }

    void makePack()
    {
        std::string json = R"({"description": "pak.bin", "resources": [)";
        for (int file = 0; file != Files; ++file)
        {
            char path[64];
            std::snprintf(path, sizeof(path), "Resources/block_%02d.bin", file);
            resourceFiles.emplace_back(path);
            json += (file == 0 ? "" : ",") + std::string(R"({"path": ")") + path +
                    R"(", "desc": {"record": "Meta_DataBlock", "Name": "Block)" + std::to_string(file) +
                    R"(", "Resources": [)";
            for (int index = 0; index != PerFile; ++index)
            {
                char name[64];
                std::snprintf(name, sizeof(name), "Image_%02d_%03d", file, index);
                json += (index == 0 ? "" : ",") +
                        std::string(R"({"record": "ResourceImageDefault", "Name": ")") + name +
                        R"(", "Type": "BenchImage", "FilePath": "Images/)" + name +
                        R"(.png", "UV": [0, 0, 1, 1]})";
            }
            json += "]}}";
        }
        json += R"(], "texts": [{"path": "Texts/texts.xml", "entries": [)";
        for (int index = 0; index != Texts; ++index)
        {
            json += (index == 0 ? "" : ",") + std::string(R"({"Key": "TEXT_)") + std::to_string(index) +
                    R"(", "Value": "The text number )" + std::to_string(index) +
                    R"( of the game", "Font": "Font_)" + std::to_string(index % 4) +
                    R"(", "CharOffset": "0.5", "LineOffset": "1"})";
        }
        json += "]}]}";
        std::ofstream((dir.path / "pack.json").string()) << json;
        const std::string command = "/usr/bin/python3 '" ENGINEHOST_TOOLS_DIR "/make_metadata.py' pack '" +
                                    (dir.path / "pack.json").string() + "' -o '" +
                                    (dir.path / "Game").string() + "'";
        ok = std::system(command.c_str()) == 0;
        for (int records = FewestRecords; ok && records <= MostRecords; records *= 2)
        {
            ok = makeLargeFile(records);
        }
    }

    static std::string largeFile(int records)
    {
        return "Resources/large_" + std::to_string(records) + ".bin";
    }

    // One resource file of `records` image records in the pack's folder.
    bool makeLargeFile(int records) const
    {
        // The names in an order of their own (not that of their hashes, which grow with the number).
        std::vector<int> numbers(static_cast<size_t>(records));
        std::iota(numbers.begin(), numbers.end(), 0);
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(12345));
        std::string json = R"({"record": "Meta_DataBlock", "Name": "Large", "Resources": [)";
        for (int index = 0; index != records; ++index)
        {
            char name[64];
            std::snprintf(name, sizeof(name), "Large_%05d", numbers[static_cast<size_t>(index)]);
            json += (index == 0 ? "" : ",") + std::string(R"({"record": "ResourceImageDefault", "Name": ")") +
                    name + R"(", "Type": "BenchImage", "FilePath": "Images/)" + name + R"(.png"})";
        }
        json += "]}";
        const std::string description = (dir.path / "large.json").string();
        std::ofstream(description) << json;
        const std::string command = "/usr/bin/python3 '" ENGINEHOST_TOOLS_DIR "/make_metadata.py' file '" +
                                    description + "' -o '" + packPath() + largeFile(records) + "'";
        return std::system(command.c_str()) == 0;
    }

    BenchTempDir dir;
    FileBenchKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
    LoaderServiceInterface* loader = nullptr;
    ScriptServiceInterface* script = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    std::vector<std::string> resourceFiles;
    bool ok = false;
};

PakBench& bench()
{
    static PakBench instance;
    return instance;
}

// The benchmarks' shared fixture, or null (the benchmark skipped) when its pack could not be made.
PakBench* readyBench(benchmark::State& state)
{
    PakBench& b = bench();
    if (!b.ok)
    {
        state.SkipWithError("the pack could not be made");
        return nullptr;
    }
    return &b;
}

// Runs `load(bench, group, path)` at every iteration on the large resource file of range(0) records;
// `load` answers whether the file loaded.
template <class Load> void largeFileLoads(benchmark::State& state, Load load)
{
    PakBench* b = readyBench(state);
    if (b == nullptr)
    {
        return;
    }
    const const_string group = b->kernel.str("Base");
    const const_string path = b->kernel.str(PakBench::largeFile(static_cast<int>(state.range(0))));
    for (auto _ : state)
    {
        if (!load(*b, group, path))
        {
            state.SkipWithError("the file did not load");
        }
    }
    state.SetComplexityN(state.range(0));
}

void BM_ResourcePakLoadApply(benchmark::State& state)
{
    PakBench* ready = readyBench(state);
    if (ready == nullptr)
    {
        return;
    }
    PakBench& b = *ready;
    for (auto _ : state)
    {
        state.PauseTiming();
        ResourceServiceInterface* resources = nullptr;
        createResourceManager(&resources);
        b.kernel.provider->registerService("ResourceService", resources);
        TextServiceInterface* texts = nullptr;
        createTextManager(&texts);
        b.kernel.provider->registerService("TextService", texts);
        state.ResumeTiming();

        ResourcePak pak(b.kernel.provider, b.kernel.str("Game"), b.kernel.str("dir"), b.kernel.str("en"),
                        const_string::none(), b.kernel.str("pak.bin"), b.kernel.str(b.packPath()), true,
                        b.kernel.str(b.dir.path.string() + "/"));
        if (!pak.load() || !pak.apply())
        {
            state.SkipWithError("load or apply failed");
        }
        benchmark::DoNotOptimize(texts->existText(b.kernel.str("TEXT_1"), nullptr));

        state.PauseTiming();
        b.kernel.fileService->unmountFileSystem(b.kernel.str("Game"));
        b.kernel.provider->unregisterService("TextService");
        destroyTextManager(texts);
        b.kernel.provider->unregisterService("ResourceService");
        destroyResourceManager(resources);
        state.ResumeTiming();
    }
}

void BM_LoaderAndPugixmlAlone(benchmark::State& state)
{
    PakBench* ready = readyBench(state);
    if (ready == nullptr)
    {
        return;
    }
    PakBench& b = *ready;
    std::vector<const_string> paths;
    for (const std::string& path : b.resourceFiles)
    {
        paths.push_back(b.kernel.str(path));
    }
    const const_string group = b.kernel.str("Base");
    const const_string textPath = b.kernel.str("Texts/texts.xml");
    for (auto _ : state)
    {
        size_t records = 0;
        for (const const_string& path : paths)
        {
            Quorbin::Meta_DataBlock block;
            bool exists = false;
            if (!b.loader->load(group, path, &block, exists))
            {
                state.SkipWithError("loader failed");
            }
            records += block.get_Resources().size();
        }
        InputStreamInterfacePtr stream = b.kernel.fileService->openInputFile(group, textPath);
        std::vector<char> buffer(stream->size());
        stream->read(buffer.data(), buffer.size());
        stream = nullptr;
        pugi::xml_document document;
        document.load_buffer(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_auto);
        for (const pugi::xml_node& text : document.document_element().children("Text"))
        {
            records += text.attribute("Key").empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(records);
    }
}

// One resource file of range(0) records read by the resource manager into its table.
void BM_LargeFileLoadResource(benchmark::State& state)
{
    largeFileLoads(state,
                   [&state](PakBench& b, const const_string& group, const const_string& path)
                   {
                       state.PauseTiming();
                       ResourceServiceInterface* resources = nullptr;
                       createResourceManager(&resources);
                       b.kernel.provider->registerService("ResourceService", resources);
                       state.ResumeTiming();

                       const bool loaded = resources->loadResource(group, path);

                       state.PauseTiming();
                       b.kernel.provider->unregisterService("ResourceService");
                       destroyResourceManager(resources);
                       state.ResumeTiming();
                       return loaded;
                   });
}

// What a user would do by hand: the same file read by the loader service, a resource made and loaded from
// each record and kept in a hash map by name.
void BM_LargeFileLoaderAndHashMap(benchmark::State& state)
{
    largeFileLoads(state,
                   [&state](PakBench& b, const const_string& group, const const_string& path)
                   {
                       std::unordered_map<std::string, std::unique_ptr<BenchImage>> table;
                       Quorbin::Meta_DataBlock block;
                       bool exists = false;
                       const bool loaded = b.loader->load(group, path, &block, exists);
                       for (const auto& record : block.get_Resources())
                       {
                           auto image = std::make_unique<BenchImage>();
                           image->_loader(record.get());
                           table.emplace(record->get_Name().c_str(), std::move(image));
                       }
                       benchmark::DoNotOptimize(table.size());

                       state.PauseTiming();
                       table.clear();
                       state.ResumeTiming();
                       return loaded;
                   });
}

BENCHMARK(BM_ResourcePakLoadApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderAndPugixmlAlone)->Unit(benchmark::kMillisecond);

// The sizes of the large file, doubling, and the complexity that the times fit.
void largeFileSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int records = FewestRecords; records <= MostRecords; records *= 2)
    {
        benchmark->Arg(records);
    }
    benchmark->Unit(benchmark::kMillisecond)->Complexity();
}
BENCHMARK(BM_LargeFileLoadResource)->Apply(largeFileSizes);
BENCHMARK(BM_LargeFileLoaderAndHashMap)->Apply(largeFileSizes);
} // namespace
