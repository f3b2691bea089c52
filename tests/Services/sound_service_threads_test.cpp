// Eight streamed sources driven at random from the main thread (play, pause, stop, reposition, release
// and remake) while the streaming job refills them: on the sound system that notes every refill, none
// comes after the service removed the source's worker; on the real OpenAL system (null back-end) nothing
// races and no stream is left unfed.

#include "RecordingSoundSystem.h"
#include "SoundTestKernel.h"
#include "Support/ToneDecoder.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/OALSoundSystem/OALTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

class NullEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { OALConfig::install("drivers = null\n", false); }
};

::testing::Environment* const s_nullEnvironment = ::testing::AddGlobalTestEnvironment(new NullEnvironment);

constexpr size_t Sources = 8;

struct Totals
{
    size_t plays = 0;
    size_t pauses = 0;
    size_t stops = 0;
    size_t moves = 0;
    size_t releases = 0;
};

// The fewest random calls of a drive: a few thousand fit in its time on an idle machine.
constexpr size_t MinCalls = 1000;

// Random calls on the sources for the duration and on until there were MinCalls of them (a loaded
// machine makes fewer in the same time), a minute at most, with a frame every few calls. A released
// source is made again on its buffer at once.
Totals drive(SoundTestKernel& kernel, const std::vector<SoundBufferInterface*>& buffers,
             std::vector<uint32_t>& ids, std::chrono::milliseconds duration)
{
    SoundServiceInterface* sound = kernel.sound();
    std::mt19937 random(20261226);
    std::uniform_int_distribution<size_t> pick(0, Sources - 1);
    std::uniform_int_distribution<int> action(0, 11);
    std::uniform_real_distribution<float> where(0.f, 1.f);
    Totals totals;
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    size_t calls = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(1) &&
           (std::chrono::steady_clock::now() - start < duration || calls < MinCalls))
    {
        size_t index = pick(random);
        uint32_t id = ids[index];
        switch (action(random))
        {
        case 0:
        case 1:
            EXPECT_TRUE(sound->pause(id));
            ++totals.pauses;
            break;
        case 2:
        case 3:
            EXPECT_TRUE(sound->stop(id));
            ++totals.stops;
            break;
        case 4:
        case 5:
            EXPECT_TRUE(sound->setPosMs(id, where(random) * sound->getLengthMs(id) * 0.9f));
            ++totals.moves;
            break;
        case 6:
            sound->releaseSoundSource(id);
            ids[index] = sound->createSoundSource(false, buffers[index], ESST_MUSIC, true);
            EXPECT_NE(ids[index], 0u);
            ++totals.releases;
            break;
        default:
            EXPECT_TRUE(sound->play(id));
            ++totals.plays;
            break;
        }
        if (++calls % 3 == 0)
        {
            auto now = std::chrono::steady_clock::now();
            kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
    return totals;
}

void expectBusy(const Totals& totals)
{
    // Floors well below what MinCalls give.
    EXPECT_GT(totals.plays, 150u);
    EXPECT_GT(totals.pauses, 50u);
    EXPECT_GT(totals.stops, 50u);
    EXPECT_GT(totals.moves, 50u);
    EXPECT_GT(totals.releases, 20u);
}

TEST(SoundServiceThreads, NoRefillAfterTheWorkerWasRemoved)
{
    RecordingSoundSystem system;
    std::vector<SoundBufferInterface*> buffers;
    {
        SoundTestKernel kernel;
        ASSERT_TRUE(kernel.createSoundService(&system));
        std::vector<uint32_t> ids;
        for (size_t index = 0; index != Sources; ++index)
        {
            buffers.push_back(system.makeBuffer(60000.f));
            ids.push_back(kernel.sound()->createSoundSource(false, buffers.back(), ESST_MUSIC, true));
            ASSERT_TRUE(kernel.sound()->play(ids.back()));
        }

        Totals totals = drive(kernel, buffers, ids, 3000ms);
        expectBusy(totals);
        kernel.destroySoundService();
    }
    uint64_t updates = 0;
    for (SoundBufferInterface* buffer : buffers)
    {
        auto* recorded = static_cast<RecordingSoundBuffer*>(buffer);
        EXPECT_EQ(recorded->quietUpdates(), 0u) << "a refill ran after its worker was removed";
        updates += recorded->updates();
        buffer->destroy();
    }
    EXPECT_GT(updates, 100u);
    EXPECT_EQ(system.liveSources(), 0u);
}

TEST(SoundServiceThreads, OpenALStreamsDrivenFromTheMainThreadDoNotRace)
{
    ToneDecoderFactory decoders;
    SoundSystemInterface* system = nullptr;
    ASSERT_TRUE(createOALSoundSystem(&system));
    std::vector<SoundBufferInterface*> buffers;
    {
        SoundTestKernel kernel;
        system->setServiceProvider(kernel.provider());
        ASSERT_TRUE(system->initialize()) << kernel.logger().text();
        ASSERT_TRUE(kernel.createSoundService(system));
        kernel.sound()->onTurnSound(true);
        std::vector<uint32_t> ids;
        ToneSettings tone;
        tone.lengthMs = 60000.f;
        for (size_t index = 0; index != Sources; ++index)
        {
            tone.toneHz = 220.0 + 55.0 * index;
            buffers.push_back(system->createSoundBuffer(decoders.make(tone), true));
            ASSERT_NE(buffers.back(), nullptr);
            ids.push_back(
                kernel.sound()->createSoundSource(index % 2 == 0, buffers.back(), ESST_MUSIC, true));
            ASSERT_TRUE(kernel.sound()->play(ids.back()));
        }

        Totals totals = drive(kernel, buffers, ids, 3000ms);
        expectBusy(totals);

        // Everything playing again: every stream keeps being fed by the job.
        for (uint32_t id : ids)
        {
            EXPECT_TRUE(kernel.sound()->play(id));
        }
        auto frames = [&](int count)
        {
            for (int frame = 0; frame != count; ++frame)
            {
                kernel.frame(10.f);
                std::this_thread::sleep_for(10ms);
            }
        };
        frames(10);
        std::vector<float> before;
        for (uint32_t id : ids)
        {
            before.push_back(kernel.sound()->getPosMs(id));
        }
        // Frames until the device mixed more than the two buffers a stream holds (a loaded machine holds
        // the mixer back, so ten milliseconds of sleep are not ten of sound): a stream left without
        // refills would have stopped. A stream's position is its decoder's, at least what was heard and
        // at most the two buffers ahead of it, so one that played on moved on by more than 500 ms.
        const double mixedBefore = mixedMs();
        ASSERT_GE(mixedBefore, 0.0);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (mixedMs() - mixedBefore < 1100.0 && std::chrono::steady_clock::now() < deadline)
        {
            frames(1);
        }
        for (size_t index = 0; index != Sources; ++index)
        {
            EXPECT_GT(kernel.sound()->getPosMs(ids[index]), before[index] + 500.f) << "stream " << index;
        }
        EXPECT_FALSE(kernel.logger().contains("OAL Error")) << kernel.logger().text();
        kernel.destroySoundService();
        for (SoundBufferInterface* buffer : buffers)
        {
            buffer->destroy();
        }
        system->finalize();
    }
    destroyOALSoundSystem(system);
}
} // namespace
} // namespace Ostrel::Tests
