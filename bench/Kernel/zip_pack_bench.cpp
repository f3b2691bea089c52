// Reading every entry of a 100 MiB zip pack through the file service, against memcpy of the same mapped
// bytes. The pack is made by Python's zipfile (stored entries) in a temporary folder.

#include "System/Win32FileSystem/FileBenchKernel.h"
#include "System/Win32FileSystem/MemoryProxyInput.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Compares reading all entries of a pack by name through the file service with bare copies of the
// same bytes. A pack is made once for each entry size and cached, so both benchmarks work on the
// same file. The first opens and reads a stream per entry inside the timed loop; the second
// collects the memory ranges beforehand and times the copies alone. The gap between them is the
// cost of lookup, stream creation and the read call. Both mount before the loop and must stay
// mounted until it ends.
constexpr size_t PackSize = 100u << 20;

struct Pack
{
    explicit Pack(size_t entrySize)
    {
        const std::string script = (dir.path / "make.py").string();
        // The C++ constant is placed in front of "// size", which is Python's floor division:
        // 104857600 // 4096 gives 25600 entries, and 65536 gives 1600. Each entry is the random
        // block rotated by index % size, so neighbours differ without new random data; at 4096
        // bytes, entry 4096 repeats entry 0. The temporary stream closes the script before it is
        // run.
        std::ofstream(script)
            << "import os, sys, zipfile\n"
               "size = int(sys.argv[2]); count = "
            << PackSize
            << " // size\n"
               "with zipfile.ZipFile(sys.argv[1] + '/pack.zip', 'w', zipfile.ZIP_STORED) as pak, "
               "open(sys.argv[1] + '/names.txt', 'w') as names:\n"
               "    block = os.urandom(size)\n"
               "    for index in range(count):\n"
               "        name = 'data/%05d.bin' % index\n"
               "        pak.writestr(name, block[index % size:] + block[:index % size])\n"
               "        names.write(name + '\\n')\n";
        const std::string command =
            "/usr/bin/python3 " + script + " " + dir.path.string() + " " + std::to_string(entrySize);
        ok = std::system(command.c_str()) == 0;
        std::ifstream in(dir.path / "names.txt");
        // If the script left no list, the stream fails at once and names stays empty.
        for (std::string name; std::getline(in, name);)
        {
            names.push_back(name);
        }
    }
    BenchTempDir dir;
    std::vector<std::string> names;
    bool ok = false;
};

Pack& pack(size_t entrySize)
{
    static std::map<size_t, std::unique_ptr<Pack>> packs;
    // Indexing inserts a null pointer for a new size, and the reference lets the pack be stored in
    // that slot below. Later calls with the size return the same pack, even if making it failed.
    std::unique_ptr<Pack>& found = packs[entrySize];
    if (!found)
    {
        found = std::make_unique<Pack>(entrySize);
    }
    return *found;
}

void BM_ZipPackThroughFileService(benchmark::State& state)
{
    const size_t entrySize = static_cast<size_t>(state.range(0));
    Pack& data = pack(entrySize);
    FileBenchKernel kernel;
    // The mount is tried only when the pack was made; either failure ends the benchmark before
    // anything needs unmounting.
    if (!data.ok || !kernel.fileService->mountFileSystem(kernel.str("pack"), const_string::none(),
                                                         kernel.str((data.dir.path / "pack.zip").string()),
                                                         kernel.str("zip"), false))
    {
        state.SkipWithError("pack not made or not mounted");
        return;
    }
    // Names become constant strings before the loop, so the timed part holds no string creation.
    std::vector<const_string> names;
    for (const std::string& name : data.names)
    {
        names.push_back(kernel.str(name));
    }
    const const_string group = kernel.str("pack");
    std::vector<char> buffer(entrySize);
    for (auto _ : state)
    {
        size_t total = 0;
        for (const const_string& name : names)
        {
            // The stream is released at the end of each pass, so one entry is open at a time.
            InputStreamInterfacePtr stream = kernel.fileService->openInputFile(group, name);
            // The buffer holds exactly one entry, which is enough because the script gives each
            // entry entrySize bytes.
            total += stream->read(buffer.data(), stream->size());
            benchmark::DoNotOptimize(buffer.data());
        }
        // At 4096 bytes the expected total is 25600 * 4096 = 104857600.
        if (total != names.size() * entrySize)
        {
            state.SkipWithError("short read");
            // Leaves the loop instead of returning, so that the unmount below still runs.
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * names.size() * entrySize));
    state.counters["entries"] = static_cast<double>(names.size());
    kernel.fileService->unmountFileSystem(group);
}
// Entries of 4096 and 65536 bytes, timed by wall clock; the memcpy benchmark takes the same sizes
// so that results pair up.
BENCHMARK(BM_ZipPackThroughFileService)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ZipPackMemcpyOfMappedBytes(benchmark::State& state)
{
    const size_t entrySize = static_cast<size_t>(state.range(0));
    Pack& data = pack(entrySize);
    FileBenchKernel kernel;
    if (!data.ok || !kernel.fileService->mountFileSystem(kernel.str("pack"), const_string::none(),
                                                         kernel.str((data.dir.path / "pack.zip").string()),
                                                         kernel.str("zip"), false))
    {
        state.SkipWithError("pack not made or not mounted");
        return;
    }
    // The same windows of the same mapping, found once.
    std::vector<std::pair<const void*, size_t>> ranges;
    {
        const const_string group = kernel.str("pack");
        for (const std::string& name : data.names)
        {
            InputStreamInterfacePtr stream = kernel.fileService->openInputFile(group, kernel.str(name));
            size_t size = 0;
            // The cast is unchecked and relies on this mount giving out MemoryProxyInput streams;
            // another stream type here would need another way to reach the bytes.
            const void* memory = static_cast<MemoryProxyInput*>(stream.get())->getMemory(size);
            // The pointer is kept after its stream is gone, so it depends on the pack's mapping,
            // and the unmount must come after the last copy.
            ranges.emplace_back(memory, size);
        }
    }
    std::vector<char> buffer(entrySize);
    for (auto _ : state)
    {
        for (const auto& range : ranges)
        {
            // Each range must fit the one-entry buffer, and the byte count reported below takes
            // every range as entrySize long.
            std::memcpy(buffer.data(), range.first, range.second);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ranges.size() * entrySize));
    state.counters["entries"] = static_cast<double>(ranges.size());
    kernel.fileService->unmountFileSystem(kernel.str("pack"));
}
BENCHMARK(BM_ZipPackMemcpyOfMappedBytes)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
