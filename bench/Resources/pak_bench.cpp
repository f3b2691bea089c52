// Loading and applying a folder pack of 5 000 image resources (50 resource files of 100 records) and one
// text file of 5 000 entries through ResourcePak, the resource manager and the text service, against what a
// user would do by hand: reading the same 50 files into their records with the loader service and parsing
// the text file with pugixml alone. The pack is written by tools/make_metadata.py in a temporary folder.

#include "Kernel/Files/ArchiveService.h"
#include "Services/PrototypeGenerator.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/TextServiceInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/ResourcePak.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceVisitor.h"
#include "Script/ScriptEngine.h"
#include "Script/ScriptEntity.h"
#include "Services/Consts.h"
#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// The scene graph sets up the entities that scripts create; no entity is made here.
void Ostrel::setupScriptEntity(Entity*, ServiceProviderInterface*, PyObject*, const Tolvex::const_string&,
                               const Tolvex::const_string&)
{
}

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int Files = 50;
constexpr int PerFile = 100;
constexpr int Texts = 5000;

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

void BM_ResourcePakLoadApply(benchmark::State& state)
{
    PakBench& b = bench();
    if (!b.ok)
    {
        state.SkipWithError("the pack could not be made");
        return;
    }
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
    PakBench& b = bench();
    if (!b.ok)
    {
        state.SkipWithError("the pack could not be made");
        return;
    }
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

BENCHMARK(BM_ResourcePakLoadApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderAndPugixmlAlone)->Unit(benchmark::kMillisecond);
} // namespace
