// Streamed buffers refilled on a thread of their own while the main thread plays, pauses, resumes,
// stops and asks positions: the two sides are serialised per buffer and no buffer of a stream is lost.

#include "StreamStress.h"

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

TEST_F(StreamStressTest, RefillsOnAThreadRaceNoControlCallAndLoseNoBuffer)
{
    makeStreams();
    RefillThread refill(2ms);
    for (OALSoundBufferStream* stream : m_streams)
    {
        refill.add(stream);
    }
    refill.start();

    Totals totals = controlLoop(
        2500ms, [] {}, [&] { return refill.passes() > 400; });
    playAll(300ms, [] {});
    refill.stop();
    expectAllFed();

    EXPECT_EQ(totals.lost, 0u);
    EXPECT_GT(totals.operations, 800u);
    EXPECT_GT(totals.pauses, 80u);
    EXPECT_GT(totals.stops, 40u);
    EXPECT_GT(refill.passes(), 400u);
    EXPECT_EQ(oalErrors(), 0u) << m_kernel.logger().text();
}
} // namespace
} // namespace Ostrel::Tests
