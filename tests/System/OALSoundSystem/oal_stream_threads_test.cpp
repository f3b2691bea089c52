// Streamed buffers refilled on a thread of their own while the main thread plays, pauses, resumes,
// stops and asks positions: the two sides are serialised per buffer and no buffer of a stream is lost.

#include "OALTestFixture.h"

#include <random>

// OpenAL Soft hands source and context updates to its mixer thread through its own lock-free atomics,
// which ThreadSanitizer cannot see inside the uninstrumented library; it then reports the mixer's reads
// of memory that the library allocated on the calling thread. Only races with a frame inside the library
// are suppressed; the engine's own code stays fully checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libopenal.so.1\n";
}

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

using OALStreamThreadsTest = OALSoundSystemFixture;

TEST_F(OALStreamThreadsTest, RefillsRaceNoControlCallAndLoseNoBuffer)
{
    constexpr size_t Sources = 8;
    ToneSettings tone;
    tone.lengthMs = 120000.f; // never runs dry during the test

    std::vector<OALSoundBufferStream*> streams;
    std::vector<OALSoundSource*> sources;
    RefillThread refill(2ms);
    for (size_t index = 0; index != Sources; ++index)
    {
        tone.toneHz = 220.0 + 55.0 * index;
        SoundBufferInterface* buffer = makeBuffer(tone, true);
        ASSERT_NE(buffer, nullptr);
        streams.push_back(static_cast<OALSoundBufferStream*>(buffer));
        sources.push_back(makeSource(buffer, index % 2 == 0));
        refill.add(buffer);
    }
    for (OALSoundSource* source : sources)
    {
        ASSERT_TRUE(source->play());
    }
    refill.start();

    std::mt19937 random(1234);
    std::uniform_int_distribution<size_t> pick(0, Sources - 1);
    std::uniform_int_distribution<int> action(0, 9);
    std::uniform_real_distribution<float> where(0.f, 100000.f);
    size_t lost = 0;
    size_t operations = 0;
    size_t pauses = 0;
    size_t stops = 0;
    auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end)
    {
        size_t index = pick(random);
        OALSoundSource* source = sources[index];
        switch (action(random))
        {
        case 0:
        case 1:
            source->pause();
            ++pauses;
            break;
        case 2:
            source->stop();
            ++stops;
            break;
        case 3:
            if (!source->isPlaying())
            {
                EXPECT_TRUE(source->setPosMs(where(random)));
            }
            break;
        case 4:
            source->setVolume(where(random) / 100000.f);
            break;
        case 5:
        case 6:
            EXPECT_GE(source->getPosMs(), 0.f);
            break;
        default:
            EXPECT_TRUE(source->play()); // starts, resumes, or keeps playing
            break;
        }
        ++operations;

        // While a stream plays or is paused, both of its buffers are queued on its source.
        if (source->getSourceId() != 0 && streams[index]->countQueuedBuffers() != 2)
        {
            ++lost;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }

    // Everything playing again for a few refill passes: every stream is still fed.
    for (OALSoundSource* source : sources)
    {
        EXPECT_TRUE(source->play());
    }
    std::this_thread::sleep_for(300ms);
    refill.stop();
    for (size_t index = 0; index != Sources; ++index)
    {
        EXPECT_EQ(streams[index]->countQueuedBuffers(), 2) << "stream " << index;
        EXPECT_EQ(sourceState(sources[index]->getSourceId()), AL_PLAYING) << "stream " << index;
    }

    EXPECT_EQ(lost, 0u);
    EXPECT_GT(operations, 1000u);
    EXPECT_GT(pauses, 100u);
    EXPECT_GT(stops, 50u);
    EXPECT_GT(refill.passes(), 500u);
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}
} // namespace
} // namespace Ostrel::Tests
