// A sound emitter's volume as heard: two emitters play the same Ogg Vorbis tone one after the other on
// OpenAL Soft's wave back-end, the first from a resource of default volume 1.0, the second of 0.5, and the
// second burst of the capture peaks at half the first.

#include "Movie/SoundEmitterKernel.h"
#include "System/OALSoundSystem/OALTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Ostrel::Tests
{
namespace
{
using Clock = std::chrono::steady_clock;

::testing::Environment* const s_waveEnvironment = ::testing::AddGlobalTestEnvironment(new OALWaveEnvironment);
} // namespace

TEST(SoundEmitterCapture, HalfTheDefaultVolumeHalvesTheAmplitude)
{
    Capture capture;
    {
        SoundEmitterKernel kernel;
        ASSERT_TRUE(kernel.createOpenALSoundService()) << kernel.errors();
        kernel.tone("tone.ogg", 0.3);
        ASSERT_TRUE(kernel.loadResources(
            {soundRecord("full", "tone.ogg"), soundRecord("half", "tone.ogg", "\"DefaultVolume\": 0.5")}));
        // Frames at a game's pace until the emitter's run is over.
        auto playThrough = [&kernel](SoundEmitter* node)
        {
            ASSERT_TRUE(node->activate()) << kernel.errors();
            ASSERT_NE(node->play(0.f), 0u);
            Clock::time_point last = Clock::now();
            const Clock::time_point end = last + std::chrono::seconds(10);
            while (node->isPlay() && Clock::now() < end)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const Clock::time_point now = Clock::now();
                kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
                last = now;
            }
            EXPECT_FALSE(node->isPlay());
            // A silence between the two bursts.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };
        playThrough(kernel.emitter("full", "full"));
        playThrough(kernel.emitter("half", "half"));
        // Closing the device finishes the capture file.
        kernel.destroySoundService();
    }
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    size_t first = 0;
    size_t last = 0;
    ASSERT_TRUE(capture.activeSpan(first, last));
    // The end of the first burst: the first silence of 50 ms after it began.
    const size_t window = capture.samplesOf(50.0);
    size_t split = first;
    size_t quiet = 0;
    for (size_t index = first; index <= last && quiet < window; ++index)
    {
        quiet = std::abs(capture.left[index]) > 200 ? 0 : quiet + 1;
        split = index;
    }
    ASSERT_LT(split, last) << "one burst only";
    const int fullPeak = capture.peak(first, split);
    const int halfPeak = capture.peak(split, last + 1);
    ASSERT_GT(fullPeak, 4000);
    EXPECT_NEAR(static_cast<double>(halfPeak) / fullPeak, 0.5, 0.05) << fullPeak << " " << halfPeak;
}
} // namespace Ostrel::Tests
