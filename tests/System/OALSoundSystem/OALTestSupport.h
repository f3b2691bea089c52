#pragma once

// Helpers of the OpenAL sound system tests: an OpenAL Soft configuration written before the library is
// first used, the samples of a captured wave file, the device's mix clock that times the capture, and a
// refill thread standing in for the streaming worker.

#include "System/SoundSystemInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace Ostrel::Tests
{
// Writes an OpenAL Soft configuration file into a fresh folder and points ALSOFT_CONF at it. OpenAL Soft
// reads its configuration once per process, at its first use, so this must run before any OpenAL call.
// `general` holds the lines of the [general] section; a wave file, when asked for, is the capture target.
class OALConfig
{
public:
    static const OALConfig& install(const std::string& general, bool captureWave);
    // The wave back-end capturing 16-bit stereo at 44.1 kHz, undithered and unlimited, so that the
    // samples are the mix itself.
    static const OALConfig& installWaveCapture();

    // The folder goes with the process.
    ~OALConfig();

    const std::filesystem::path& wavePath() const { return m_wavePath; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_wavePath;
};

// Test environments that install a configuration before any test: OpenAL Soft's null back-end, and its
// wave back-end capturing into OALConfig::installWaveCapture's file.
class OALNullEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { OALConfig::install("drivers = null\n", false); }
};

class OALWaveEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { OALConfig::installWaveCapture(); }
};

// The first channel of a 16-bit wave file, with its sample rate.
struct Capture
{
    uint32_t frequency = 0;
    uint32_t channels = 0;
    std::vector<int16_t> left;
    std::vector<int16_t> right;

    double msOf(size_t samples) const { return samples * 1000.0 / frequency; }
    size_t samplesOf(double ms) const { return static_cast<size_t>(ms * frequency / 1000.0); }

    // First and last sample whose magnitude exceeds the threshold; false when there is none.
    bool activeSpan(size_t& first, size_t& last, int threshold = 200) const;
    double activeSpanMs(int threshold = 200) const;
    // Milliseconds of 5 ms windows that hold a sample above the threshold.
    double activeMs(int threshold = 200) const;
    // The longest run of silent 5 ms windows between the first and the last active sample.
    double longestGapMs(int threshold = 200) const;
    // The frequency of the tone between two samples, from the median period between rising zero
    // crossings: a pause, a seek or a silence inside the stretch breaks a period or two and leaves the
    // rest, where a count of crossings over the whole stretch would take the jump of phase at each such
    // place for cycles gained or lost.
    double frequencyHz(size_t from, size_t to) const;
    // Frequency in the middle of the active span.
    double toneHz() const;
    int peak(size_t from, size_t to) const;
};

bool readWave(const std::filesystem::path& path, Capture& capture);

// Milliseconds of sound the device of the current context has mixed since it opened, read from its
// clock; -1 without a device or a clock. This is the time line of what a wave back-end captures: a call
// on a source is heard from the device's next mix, and a loaded machine, which stretches the test's
// sleeps and holds the mixer back, moves the real clock away from it.
double mixedMs();

// The device's mixed time read just before and just after a call on a source: the call is heard from a
// mix that starts between the two. `ok` is what a call that answers a bool answered.
struct MixMark
{
    double before = 0.0;
    double after = 0.0;
    bool ok = true;
};

template <class Call> MixMark markMix(Call call)
{
    MixMark mark;
    mark.before = mixedMs();
    if constexpr (std::is_same_v<decltype(call()), bool>)
    {
        mark.ok = call();
    }
    else
    {
        call();
    }
    mark.after = mixedMs();
    return mark;
}

// Captured time from where the first call was heard to where the second was: between these two.
struct MixSpan
{
    double least = 0.0;
    double most = 0.0;
};

inline MixSpan mixBetween(const MixMark& first, const MixMark& second)
{
    return {second.before - first.after, second.after - first.before};
}

inline MixSpan operator+(MixSpan span, double ms)
{
    return {span.least + ms, span.most + ms};
}

// Success when the measured time lies in the span, widened by the slack of the measure on both sides.
::testing::AssertionResult inMixSpan(double measuredMs, const MixSpan& span, double slackMs);

// Waits until the device mixed the time since the mark's call (a sleep of that long may end when the
// mixer has done much less, or much more); false when it did not within the deadline.
bool waitMixed(const MixMark& since, double ms,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(10000));

// Calls update on the buffers every period from a thread of its own, as the streaming worker does.
class RefillThread
{
public:
    explicit RefillThread(std::chrono::milliseconds period) : m_period(period) {}
    ~RefillThread() { stop(); }

    void add(SoundBufferInterface* buffer);
    void start();
    void stop();
    uint64_t passes() const { return m_passes.load(); }

private:
    void run_();

    std::chrono::milliseconds m_period;
    std::mutex m_mutex;
    std::vector<SoundBufferInterface*> m_buffers;
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_passes{0};
    std::thread m_thread;
};

// Waits until the condition holds or the time runs out; answers the condition.
template <class Condition> bool waitFor(Condition condition, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace Ostrel::Tests
