// The sound functions as heard: Ogg Vorbis tones of 440 Hz played by scripts on OpenAL Soft's wave
// back-end, one burst after the other, at the volumes the scripts set; the capture holds the tone at the
// default volume × the category's × the common volume.

#include "ScriptAPI/SoundApiKernel.h"
#include "System/OALSoundSystem/OALTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
using Clock = std::chrono::steady_clock;

::testing::Environment* const s_waveEnvironment = ::testing::AddGlobalTestEnvironment(new OALWaveEnvironment);

// The stretches of sound separated by at least 50 ms of silence, as (first, last) sample indexes.
std::vector<std::pair<size_t, size_t>> bursts(const Capture& capture)
{
    std::vector<std::pair<size_t, size_t>> found;
    const size_t window = capture.samplesOf(50.0);
    size_t quiet = window;
    for (size_t index = 0; index != capture.left.size(); ++index)
    {
        if (std::abs(capture.left[index]) <= 200)
        {
            ++quiet;
            continue;
        }
        if (quiet >= window)
        {
            found.emplace_back(index, index);
        }
        found.back().second = index;
        quiet = 0;
    }
    return found;
}
} // namespace

TEST(SoundApiCapture, SoundAndVoiceAreHeardAtTheirVolumes)
{
    {
        SoundApiKernel kernel;
        ASSERT_TRUE(kernel.open()) << kernel.errors();
        kernel.tone("tone.ogg", 0.3);
        ASSERT_TRUE(kernel.loadResources(
            {soundRecord("full", "tone.ogg"), soundRecord("half", "tone.ogg", "\"DefaultVolume\": 0.5")}));
        ASSERT_TRUE(kernel.run("ended = []\n"));
        // Frames at a game's pace until the sound called back, then a silence.
        auto playThrough = [&kernel](const std::string& call)
        {
            const std::string before = kernel.eval("len(ended)");
            ASSERT_NE(kernel.eval(call), "0") << kernel.errors();
            Clock::time_point last = Clock::now();
            const Clock::time_point end = last + std::chrono::seconds(10);
            while (kernel.eval("len(ended)") == before && Clock::now() < end)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const Clock::time_point now = Clock::now();
                kernel.frame(std::chrono::duration<float, std::milli>(now - last).count());
                last = now;
            }
            EXPECT_NE(kernel.eval("len(ended)"), before) << call;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };
        playThrough("Ostrel.soundPlay('full', False, ended.append)");
        // 0.5 × 0.8 × 0.5 of the first.
        ASSERT_TRUE(kernel.run("Ostrel.commonSetVolume(0.5)\nOstrel.soundSetVolume(0.8)"));
        playThrough("Ostrel.soundPlay('half', False, ended.append)");
        // The voice category's half; the sound category's volume does not apply.
        ASSERT_TRUE(kernel.run("Ostrel.commonSetVolume(1.0)\nOstrel.voiceSetVolume(0.5)"));
        playThrough("Ostrel.voicePlay('full', False, ended.append)");
        kernel.close();
    }
    Capture capture;
    ASSERT_TRUE(readWave(OALConfig::install("", true).wavePath(), capture));
    const std::vector<std::pair<size_t, size_t>> heard = bursts(capture);
    ASSERT_EQ(heard.size(), 3u);
    std::vector<int> peaks;
    for (const auto& [first, last] : heard)
    {
        EXPECT_NEAR(capture.frequencyHz(first, last), 440.0, 5.0);
        EXPECT_NEAR(capture.msOf(last - first), 300.0, 40.0);
        peaks.push_back(capture.peak(first, last + 1));
    }
    ASSERT_GT(peaks[0], 4000);
    EXPECT_NEAR(static_cast<double>(peaks[1]) / peaks[0], 0.2, 0.03) << peaks[0] << " " << peaks[1];
    EXPECT_NEAR(static_cast<double>(peaks[2]) / peaks[0], 0.5, 0.05) << peaks[0] << " " << peaks[2];
}
} // namespace Ostrel::Tests
