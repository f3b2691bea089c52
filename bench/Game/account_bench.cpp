// An account with 200 settings and a 1 MiB save file saved crash-safely (settings and save: compression,
// temporary files, flushes, moves), against one open, write and close per file of the same bytes, and
// against writing the same bytes crash-safely without the compression; loading the 1 MiB save file
// against the checksum and decompression of the same bytes in memory.

#include "Game/Account.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Files/Checksum.h"
#include "Kernel/Files/SafeOutputFile.h"
#include "Services/Consts.h"
#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// Enough entries to give the settings file a real body; they are added once, before any timing.
constexpr int SettingCount = 200;

// A save as a game writes one: records of text and numbers, about 1 MiB.
TBlobject gameSave()
{
    std::string text;
    for (int record = 0; text.size() < (1u << 20); ++record)
    {
        // The values depend only on the record number, so every run compresses the same text.
        // Record 3 gives room=3, item=23757, flags=93 and seen=yes.
        text += "room=" + std::to_string(record % 97) + " item=" + std::to_string(record * 7919 % 100003) +
                " flags=" + std::to_string(record * 31 % 256) + " seen=" + (record % 3 == 0 ? "yes" : "no") + "\n";
    }
    // The loop stops after the record that reaches the limit, so the text is cut to exactly 1 048
    // 576 bytes, in the middle of a record if need be.
    text.resize(1u << 20);
    return TBlobject(text.begin(), text.end());
}

// A kernel with one account in a temporary folder. Each benchmark builds its own before its loop,
// so setup isn't timed and no files carry over from one to the next.
struct AccountBench
{
    AccountBench()
    {
        createArchiveService(&archive);
        kernel.provider->registerService("ArchiveService", archive);
        createConsts(&consts);
        kernel.provider->registerService("Consts", consts);
        // Consts gets its provider before it is initialized, and both services are registered
        // before the account is constructed with that provider.
        consts->setServiceProvider(kernel.provider);
        consts->initialize();
        std::filesystem::create_directories(dir.path / "Player_1");
        // The "user" group now leads to the temporary folder, so Player_1\settings.ini in that
        // group is the file that file() reads as Player_1/settings.ini.
        kernel.fileService->mountFileSystem(kernel.str("user"), const_string::none(),
                                            kernel.str(dir.path.string() + "/"), kernel.str("dir"), false);
        account = std::make_unique<Account>(kernel.provider, L"Player_1");
        account->initialize(kernel.str("Player_1"));
        for (int index = 0; index != SettingCount; ++index)
        {
            account->addSetting(kernel.str("Setting" + std::to_string(index)),
                                L"value of setting " + std::to_wstring(index), nullptr);
        }
        save = gameSave();
        name = kernel.str("progress.sav");
    }

    ~AccountBench()
    {
        // The account goes first, while its services and the mounted folder still exist. Each
        // service is then unregistered before it is destroyed, so the provider doesn't keep a
        // dangling pointer.
        account.reset();
        kernel.fileService->unmountFileSystem(kernel.str("user"));
        kernel.provider->unregisterService("Consts");
        destroyConsts(consts);
        kernel.provider->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }

    // Reads straight from disk and not through the file service, giving the bytes as stored. A
    // missing file gives an empty string.
    std::string file(const char* relative) const
    {
        std::ifstream in(dir.path / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Members are destroyed in reverse order, so being first keeps the folder on disk until the
    // kernel is gone.
    BenchTempDir dir;
    FileBenchKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
    Consts* consts = nullptr;
    std::unique_ptr<Account> account;
    TBlobject save;
    const_string name;
};

// Overwrites the file in place without a flush to disk, which is the cost the other benchmarks are
// compared with. A short write counts as failure.
bool writePlain(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        return false;
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && written;
}

void BM_SaveAccountCrashSafely(benchmark::State& state)
{
    AccountBench bench;
    for (auto _ : state)
    {
        // Each iteration replaces the same two files: save() writes the settings and
        // writeBinaryFile the save.
        if (!bench.account->save() || !bench.account->writeBinaryFile(bench.name, bench.save))
        {
            state.SkipWithError("save failed");
            return;
        }
    }
}
// Real time is used because waiting for the disk doesn't show up in processor time.
BENCHMARK(BM_SaveAccountCrashSafely)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two files' bytes through SafeOutputFile: what the temporary files, flushes and moves cost
// without the compression.
void BM_WriteSameBytesCrashSafely(benchmark::State& state)
{
    AccountBench bench;
    // One untimed save produces the files, whose stored bytes are then read back. The loop thus
    // writes the compressed form without compressing again.
    bench.account->save();
    bench.account->writeBinaryFile(bench.name, bench.save);
    const std::string settings = bench.file("Player_1/settings.ini");
    const std::string saved = bench.file("Player_1/progress.sav");
    const const_string group = bench.kernel.str("user");
    // Paths for the file service use backslashes, unlike the ones given to file() above.
    const const_string settingsPath = bench.kernel.str("Player_1\\settings.ini");
    const const_string savePath = bench.kernel.str("Player_1\\progress.sav");
    for (auto _ : state)
    {
        if (!Helper::writeFileSafely(bench.kernel.provider, group, settingsPath, settings.data(), settings.size()) ||
            !Helper::writeFileSafely(bench.kernel.provider, group, savePath, saved.data(), saved.size()))
        {
            state.SkipWithError("write failed");
            return;
        }
    }
}
BENCHMARK(BM_WriteSameBytesCrashSafely)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same bytes with one open, write and close per file.
void BM_WriteSameBytesPlainly(benchmark::State& state)
{
    AccountBench bench;
    bench.account->save();
    bench.account->writeBinaryFile(bench.name, bench.save);
    const std::string settings = bench.file("Player_1/settings.ini");
    const std::string saved = bench.file("Player_1/progress.sav");
    // Built before the loop to keep the path conversion out of the timing.
    const std::string folder = (bench.dir.path / "Player_1").string();
    for (auto _ : state)
    {
        if (!writePlain(folder + "/settings.ini", settings) || !writePlain(folder + "/progress.sav", saved))
        {
            state.SkipWithError("write failed");
            return;
        }
    }
}
BENCHMARK(BM_WriteSameBytesPlainly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadBinaryFile(benchmark::State& state)
{
    AccountBench bench;
    bench.account->writeBinaryFile(bench.name, bench.save);
    // Declared outside the loop, so the iterations load into the same object.
    TBlobject data;
    for (auto _ : state)
    {
        if (!bench.account->loadBinaryFile(bench.name, data))
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(data.data());
    }
    // Counts the uncompressed size, as the in-memory baseline does, so the two throughputs can be
    // compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bench.save.size()));
}
BENCHMARK(BM_LoadBinaryFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the file's bytes already in memory, checked and uncompressed into a buffer of the size.
void BM_ChecksumAndUncompressInMemory(benchmark::State& state)
{
    AccountBench bench;
    bench.account->writeBinaryFile(bench.name, bench.save);
    const std::string file = bench.file("Player_1/progress.sav");
    // The compressed stream starts 8 bytes into the file, so pointer and length both skip them;
    // the checksum covers the stream alone.
    const unsigned char* stream = reinterpret_cast<const unsigned char*>(file.data()) + 8;
    const size_t streamSize = file.size() - 8;
    TBlobject data;
    for (auto _ : state)
    {
        // Nothing else uses the checksum, so without this the compiler could drop the computation.
        benchmark::DoNotOptimize(crc32(stream, streamSize));
        // The buffer must have its full size before uncompress writes into it. Filling it with
        // zeros in every iteration is part of the measured time.
        data.assign(bench.save.size(), 0);
        size_t size = 0;
        if (!bench.archive->uncompress(data.data(), data.size(), &size, stream, streamSize))
        {
            state.SkipWithError("uncompress failed");
            return;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bench.save.size()));
}
BENCHMARK(BM_ChecksumAndUncompressInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
