// Mounting a zip pack of 200 000 one-byte stored entries written in random name order, against what the
// mount cannot do without: std::sort of a ready std::vector<std::string> of the same names in the same
// order. The pack is written field by field (zipfile would add ZIP64 end records past 65 535 entries).

#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Measures how long the file service takes to mount a pack with many entries, next to the time of
// sorting the same names. A Python script writes the pack and a list of its names once, and both
// benchmarks share that result. Each one times its central step by hand with a steady clock, which
// keeps string creation, checks, copies and unmounting out of the reported time. The entry count
// is passed to the script and checked against the list it returns.
constexpr int EntryCount = 200000;

struct Pack
{
    Pack()
    {
        const std::string script = (dir.path / "make.py").string();
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before Python runs it. The fixed shuffle seed keeps the order the same
        // between runs. The end record holds 0xFFFF as both entry counts, the most those 16-bit
        // fields can hold. Each entry takes 52 bytes of data and 67 of directory, about 23.8 MB in
        // all, so the 32-bit offsets suffice.
        std::ofstream(script) << R"(import random, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
names = ['data/%06d/entry.bin' % index for index in range(count)]
random.Random(7).shuffle(names)
data, central = bytearray(), bytearray()
for index, name in enumerate(names):
    raw = name.encode()
    content = bytes([index & 0xFF])
    crc = zlib.crc32(content)
    offset = len(data)
    data += struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0, crc, 1, 1, len(raw), 0) + raw + content
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0, crc, 1, 1, len(raw), 0, 0,
                           0, 0, 0, offset) + raw
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, len(central), len(data), 0)
with open(folder + '/pack.zip', 'wb') as out:
    out.write(data + central + end)
with open(folder + '/names.txt', 'w') as out:
    out.write('\n'.join(names) + '\n')
)";
        const std::string command =
            "/usr/bin/python3 " + script + " " + dir.path.string() + " " + std::to_string(EntryCount);
        // Waits for the script to end; zero means that it succeeded.
        ok = std::system(command.c_str()) == 0;
        std::ifstream in(dir.path / "names.txt");
        for (std::string name; std::getline(in, name);)
        {
            names.push_back(name);
        }
        // A list cut short also fails the pack, so ok implies that names is not empty.
        ok = ok && names.size() == EntryCount;
    }
    BenchTempDir dir;
    std::vector<std::string> names;
    bool ok = false;
};

Pack& pack()
{
    // Made on the first call; a failed attempt is kept too, and both benchmarks then see ok as
    // false.
    static Pack made;
    return made;
}

void BM_MountZipPack200k(benchmark::State& state)
{
    Pack& data = pack();
    FileBenchKernel kernel;
    const const_string group = kernel.str("pack");
    const const_string path = kernel.str((data.dir.path / "pack.zip").string());
    const const_string type = kernel.str("zip");
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // With a failed pack the mount is not tried, because data.ok is tested first.
        const bool mounted =
            data.ok && kernel.fileService->mountFileSystem(group, const_string::none(), path, type, false);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Looks up one real entry to prove that the mount is usable. The order of the tests
        // matters: front() is reached only when mounted is true, which needs a non-empty list.
        if (!mounted || !kernel.fileService->existFile(group, kernel.str(data.names.front()), nullptr))
        {
            state.SkipWithError("pack not made or not mounted");
            return;
        }
        // Frees the group name for the mount of the next iteration, outside the timed span.
        kernel.fileService->unmountFileSystem(group);
    }
    state.counters["entries"] = EntryCount;
}
BENCHMARK(BM_MountZipPack200k)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortNames200k(benchmark::State& state)
{
    Pack& data = pack();
    if (!data.ok)
    {
        state.SkipWithError("pack not made");
        return;
    }
    for (auto _ : state)
    {
        // A fresh unsorted copy for every iteration, made before the clock starts; sorting in
        // place would leave later iterations with sorted input.
        std::vector<std::string> names = data.names;
        const auto start = std::chrono::steady_clock::now();
        std::sort(names.begin(), names.end());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["entries"] = EntryCount;
}
BENCHMARK(BM_SortNames200k)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
