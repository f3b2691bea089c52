// The buffered file input stream reading a 100 MiB file in 4-byte and 64 KiB reads, against read(2) of
// the same sizes on the same file and against stdio's buffered fread of the same sizes (what a user would
// pick for small reads instead of one system call per 4 bytes).

#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// 104,857,600 bytes. The figure is a whole multiple of the 1 MiB block that BigFile writes, so
// exactly 100 writes reach it; the benchmarks compare their totals with it for equality.
constexpr size_t FileSize = 100u << 20;

struct BigFile
{
    BigFile()
    {
        std::vector<char> block(1 << 20);
        for (size_t index = 0; index != block.size(); ++index)
        {
            // The cast keeps the low byte: index 0 gives 7, index 1 gives 138, index 2 gives 269,
            // which wraps to 13.
            block[index] = static_cast<char>(index * 131 + 7);
        }
        // The stream is local to the constructor, so it is flushed and closed before a benchmark
        // can open the file.
        std::ofstream out(dir.path / "big.bin", std::ios::binary);
        for (size_t written = 0; written < FileSize; written += block.size())
        {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // As a member it is constructed before the constructor body runs, so the folder path is ready
    // when the file is written.
    BenchTempDir dir;
};

BigFile& bigFile()
{
    // Written on the first call and shared by all the benchmarks after that. They call it before
    // their timed loop, so the cost of writing is not measured.
    static BigFile file;
    return file;
}

void BM_BufferedInputStream(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    BigFile& file = bigFile();
    FileBenchKernel kernel;
    std::vector<char> buffer(chunk);
    for (auto _ : state)
    {
        // A new stream for each iteration starts at the first byte again; opening it is therefore
        // part of the measured time.
        FileInputStreamInterfacePtr stream = kernel.fileSystem->createInputFile();
        if (!stream->open(kernel.str(file.dir.path.string() + "/"), kernel.str("big.bin")))
        {
            state.SkipWithError("open failed");
            return;
        }
        size_t total = 0;
        size_t got = 0;
        // A read may deliver less than a full chunk, so the returned counts are added up and only
        // 0 ends the loop.
        while ((got = stream->read(buffer.data(), chunk)) != 0)
        {
            total += got;
        }
        benchmark::DoNotOptimize(buffer.data());
        // A run that stopped early would otherwise report a throughput for bytes it never read.
        if (total != FileSize)
        {
            state.SkipWithError("short read");
            return;
        }
    }
    // Both factors are widened first so the product is 64-bit: 30 iterations already make
    // 3,145,728,000 bytes, beyond a signed 32-bit integer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(BM_BufferedInputStream)->Arg(4)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PosixRead(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    BigFile& file = bigFile();
    std::vector<char> buffer(chunk);
    const std::string path = (file.dir.path / "big.bin").string();
    for (auto _ : state)
    {
        int fd = ::open(path.c_str(), O_RDONLY);
        size_t total = 0;
        ssize_t got = 0;
        // A result of -1 ends the loop as end of file does; the total then falls short and the
        // check below reports it.
        while ((got = ::read(fd, buffer.data(), chunk)) > 0)
        {
            total += static_cast<size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        if (total != FileSize)
        {
            state.SkipWithError("short read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
// At 4 bytes one pass takes 26,214,400 reads plus the one that returns 0, so the iteration count
// is fixed at two instead of being chosen by the library.
BENCHMARK(BM_PosixRead)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosixRead)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StdioFread(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    BigFile& file = bigFile();
    std::vector<char> buffer(chunk);
    const std::string path = (file.dir.path / "big.bin").string();
    for (auto _ : state)
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr)
        {
            state.SkipWithError("fopen failed");
            return;
        }
        size_t total = 0;
        size_t got = 0;
        // With an element size of 1 the result is a byte count, so a partial last chunk is counted
        // too.
        while ((got = std::fread(buffer.data(), 1, chunk, in)) != 0)
        {
            total += got;
        }
        // Closed before the total is checked, so the early return leaves no file open.
        std::fclose(in);
        benchmark::DoNotOptimize(buffer.data());
        if (total != FileSize)
        {
            state.SkipWithError("short read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize));
}
BENCHMARK(BM_StdioFread)->Arg(4)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
