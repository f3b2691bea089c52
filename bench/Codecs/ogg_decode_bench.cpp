// Decode speed of a 60 s stereo 44.1 kHz Ogg Vorbis file, made by sox when the benchmark starts: through
// the engine's decoder (callbacks over an input stream, refill-sized reads) and, as the baseline, through
// vorbisfile's ov_read called directly on the same bytes in memory. Counter "x_realtime": seconds of
// sound decoded per second of wall time.

#include "Codecs/SoundDecoderOGGVorbis.h"
#include "Kernel/Core/FactoryPool.h"

#include "Support/BenchTempDir.h"
#include "Support/MemoryInput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
// Must match the length given to sox below, because the speed counter is computed from this value
// and not from the decoded bytes.
constexpr double SoundSeconds = 60.0;
// The most one refill of a streamed OpenAL buffer asks of its decoder.
constexpr size_t BlockSize = 44100;

// The file is made on the first call and kept for both benchmarks. If sox fails the string stays
// empty, which callers must test.
const std::string& oggBytes()
{
    static const std::string s_bytes = []
    {
        Bench::BenchTempDir folder;
        const std::filesystem::path path = folder.path / "tone.ogg";
        // The two sine tones go to one channel each. Messages of sox are dropped, so a failure
        // shows only in the exit status.
        std::string command =
            "sox -n -r 44100 -c 2 '" + path.string() + "' synth 60 sine 440 sine 660 2>/dev/null";
        std::string bytes;
        if (std::system(command.c_str()) == 0)
        {
            std::ifstream file(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        return bytes;
    }();
    return s_bytes;
}

using MemoryInput = BenchStreams::MemoryInput<BenchStreams::SeekPastEnd::Refuse>;

void reportSpeed(benchmark::State& state)
{
    // The rate flag divides by the measured time: 10 iterations in 2 s give 600 / 2 = 300 times
    // real time.
    state.counters["x_realtime"] = benchmark::Counter(SoundSeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_EngineDecoder(benchmark::State& state)
{
    const std::string& bytes = oggBytes();
    if (bytes.empty())
    {
        state.SkipWithError("sox could not make the file");
        return;
    }
    FactoryDefault<MemoryInput> streams;
    FactoryDefault<SoundDecoderOGGVorbis> decoders;
    std::vector<char> buffer(BlockSize);
    for (auto _ : state)
    {
        // Stream and decoder are new in each iteration, so opening the file is timed here just as
        // ov_open_callbacks is in the baseline.
        intrusive_ptr<MemoryInput> stream(static_cast<MemoryInput*>(streams.createObject()));
        stream->assign(&bytes);
        intrusive_ptr<SoundDecoderOGGVorbis> decoder(
            static_cast<SoundDecoderOGGVorbis*>(decoders.createObject()));
        if (!decoder->initialize(nullptr, stream))
        {
            state.SkipWithError("decoder refused the file");
            return;
        }
        size_t total = 0;
        // A result of 0 ends the sound; until then each call overwrites the same block.
        while (size_t n = decoder->decode(buffer.data(), buffer.size()))
        {
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    reportSpeed(state);
}

// The data source of the vorbisfile callbacks. It doesn't own the bytes, and position must stay
// within 0 and their size, since cursorRead subtracts it unsigned.
struct Cursor
{
    const std::string* bytes;
    size_t position;
};

// Follows fread: the result counts whole items, and 0 at the end tells vorbisfile that no data is
// left. With 100 bytes left, a request for 4096 items of size 1 returns 100.
size_t cursorRead(void* ptr, size_t size, size_t count, void* source)
{
    auto* cursor = static_cast<Cursor*>(source);
    const size_t n = std::min(size * count, cursor->bytes->size() - cursor->position);
    std::memcpy(ptr, cursor->bytes->data() + cursor->position, n);
    cursor->position += n;
    return n / size;
}

int cursorSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* cursor = static_cast<Cursor*>(source);
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(cursor->position)
                                            : static_cast<ogg_int64_t>(cursor->bytes->size());
    // The target is checked before position changes, so a refused seek leaves the cursor where it
    // was. In a file of 1000 bytes, -10 from the end gives 990, 0 gives 1000 and +1 is refused.
    if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(cursor->bytes->size()))
    {
        return -1;
    }
    cursor->position = static_cast<size_t>(base + offset);
    return 0;
}

long cursorTell(void* source)
{
    return static_cast<long>(static_cast<Cursor*>(source)->position);
}

void BM_DirectOvRead(benchmark::State& state)
{
    const std::string& bytes = oggBytes();
    if (bytes.empty())
    {
        state.SkipWithError("sox could not make the file");
        return;
    }
    // The order is read, seek, close, tell. Close is null because the cursor is a local variable
    // with nothing to close.
    const ov_callbacks callbacks = {&cursorRead, &cursorSeek, nullptr, &cursorTell};
    std::vector<char> buffer(BlockSize);
    for (auto _ : state)
    {
        Cursor cursor{&bytes, 0};
        OggVorbis_File file;
        if (ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks) < 0)
        {
            state.SkipWithError("vorbisfile refused the file");
            return;
        }
        size_t total = 0;
        int bitstream = 0;
        long n = 0;
        // The arguments ask for little-endian, 16-bit, signed samples. At 176 400 bytes per second
        // the block could hold a quarter of a second, but a call may return less.
        while ((n = ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &bitstream)) != 0)
        {
            // OV_HOLE reports a gap in the data after which decoding can go on; any other negative
            // result ends the loop.
            if (n > 0)
            {
                total += static_cast<size_t>(n);
            }
            else if (n != OV_HOLE)
            {
                break;
            }
        }
        // Frees the decoder state of this iteration while the cursor it refers to still exists.
        ov_clear(&file);
        benchmark::DoNotOptimize(total);
    }
    reportSpeed(state);
}
} // namespace

BENCHMARK(BM_DirectOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDecoder)->Unit(benchmark::kMillisecond);
