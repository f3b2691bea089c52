#pragma once

// Helpers of the OpenAL sound system tests: an OpenAL Soft configuration written before the library is
// first used, the samples of a captured wave file, and a refill thread standing in for the streaming
// worker.

#include "System/SoundSystemInterface.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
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

    // The folder goes with the process.
    ~OALConfig();

    const std::filesystem::path& wavePath() const { return m_wavePath; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_wavePath;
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
    // Rising zero crossings per second between two samples.
    double frequencyHz(size_t from, size_t to) const;
    // Frequency in the middle of the active span.
    double toneHz() const;
    int peak(size_t from, size_t to) const;
};

bool readWave(const std::filesystem::path& path, Capture& capture);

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
