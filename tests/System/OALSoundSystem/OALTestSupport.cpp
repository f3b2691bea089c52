/*
 * Lets the sound tests measure what OpenAL Soft really mixed. OALConfig writes a private
 * configuration file and points the library at it, which has to happen before the library reads
 * its settings; with wave capture on, the output goes to a file. readWave loads that file into a
 * Capture, whose methods measure loudness, gaps and pitch on the left channel alone. Other helpers
 * wait on the device's own clock, and RefillThread keeps updating buffers in the background while
 * a test runs.
 */
#include "OALTestSupport.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace Ostrel::Tests
{
// The first call decides the configuration for the whole process. Later calls return the same
// object and ignore their arguments, so a test program cannot mix two setups.
const OALConfig& OALConfig::install(const std::string& general, bool captureWave)
{
    static OALConfig config;
    static bool installed = false;
    if (installed)
    {
        return config;
    }
    installed = true;

    std::random_device random;
    // The process id and a random number keep test programs running side by side out of each
    // other's folder.
    config.m_folder = std::filesystem::temp_directory_path() /
                      ("eh_oal_" + std::to_string(::getpid()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(config.m_folder);

    std::ostringstream text;
    text << "[general]\n" << general;
    if (captureWave)
    {
        config.m_wavePath = config.m_folder / "capture.wav";
        text << "[wave]\nfile = " << config.m_wavePath.string() << "\n";
    }
    std::filesystem::path confPath = config.m_folder / "alsoft.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // environment names it.
    std::ofstream(confPath) << text.str();
    ::setenv("ALSOFT_CONF", confPath.c_str(), 1);
    // Keep the library's own diagnostics out of the test output.
    ::setenv("ALSOFT_LOGLEVEL", "0", 1);
    return config;
}

// The 16-bit samples are what readWave accepts. Dither would add noise to silence and the limiter
// would change levels, so both are off.
const OALConfig& OALConfig::installWaveCapture()
{
    return install("drivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                   "dither = false\noutput-limiter = false\n",
                   true);
}

OALConfig::~OALConfig()
{
    if (!m_folder.empty())
    {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
}

namespace
{
// Built byte by byte, so neither the host's byte order nor alignment matters: 44 AC 00 00 gives
// 0xAC44, which is 44100.
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
} // namespace

// Walks the chunks until the data chunk and returns false if there is none. A file that cannot be
// opened reads as empty and fails the size check.
bool readWave(const std::filesystem::path& path, Capture& capture)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    {
        return false;
    }
    uint16_t bits = 0;
    size_t offset = 12;
    while (offset + 8 <= size)
    {
        uint32_t chunkSize = le32(data + offset + 4);
        const unsigned char* body = data + offset + 8;
        size_t available = size - offset - 8;
        if (std::memcmp(data + offset, "fmt ", 4) == 0 && available >= 16)
        {
            capture.channels = le16(body + 2);
            capture.frequency = le32(body + 4);
            bits = le16(body + 14);
        }
        else if (std::memcmp(data + offset, "data", 4) == 0)
        {
            // The bit depth stays 0 until a format chunk is read, so data that comes before its
            // format is refused too.
            if (bits != 16 || capture.channels == 0)
            {
                return false;
            }
            // The size in the header may exceed what the file holds, so the smaller of the two
            // counts.
            size_t bytesOfData = std::min<size_t>(chunkSize, available);
            size_t frames = bytesOfData / (2 * capture.channels);
            capture.left.resize(frames);
            capture.right.resize(frames);
            for (size_t frame = 0; frame != frames; ++frame)
            {
                const unsigned char* sample = body + frame * 2 * capture.channels;
                capture.left[frame] = static_cast<int16_t>(le16(sample));
                // A mono file gets the same samples on both sides.
                capture.right[frame] = static_cast<int16_t>(le16(capture.channels > 1 ? sample + 2 : sample));
            }
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes moves the offset by 14, header and
        // pad byte included.
        offset += 8 + chunkSize + (chunkSize & 1);
    }
    return false;
}

// Both ends are inclusive. When no sample is above the threshold, first and last are left as the
// caller set them.
bool Capture::activeSpan(size_t& first, size_t& last, int threshold) const
{
    bool found = false;
    for (size_t index = 0; index != left.size(); ++index)
    {
        if (std::abs(int(left[index])) > threshold)
        {
            if (!found)
            {
                first = index;
                found = true;
            }
            last = index;
        }
    }
    return found;
}

double Capture::activeSpanMs(int threshold) const
{
    size_t first = 0;
    size_t last = 0;
    if (!activeSpan(first, last, threshold))
    {
        return 0.0;
    }
    // The span includes its last sample, hence the one added. Silence inside the span counts as
    // well.
    return msOf(last - first + 1);
}

// Adds up the 5 ms windows that hold a loud sample, so unlike activeSpanMs it leaves out pauses. A
// window counts in full even if one sample is loud or the capture ends inside it.
double Capture::activeMs(int threshold) const
{
    size_t window = samplesOf(5.0);
    size_t active = 0;
    for (size_t start = 0; start < left.size(); start += window)
    {
        if (peak(start, std::min(start + window, left.size())) > threshold)
        {
            active += window;
        }
    }
    return msOf(active);
}

double Capture::longestGapMs(int threshold) const
{
    size_t first = 0;
    size_t last = 0;
    if (!activeSpan(first, last, threshold))
    {
        return 0.0;
    }
    size_t window = samplesOf(5.0);
    size_t run = 0;
    size_t longest = 0;
    // Windows start at the first loud sample and only full ones count, so gaps are measured in
    // steps of 5 ms: one of 12 ms comes out as 5 or 10, depending on where it falls.
    for (size_t start = first; start + window <= last; start += window)
    {
        if (peak(start, start + window) > threshold)
        {
            run = 0;
        }
        else
        {
            run += window;
            longest = std::max(longest, run);
        }
    }
    return msOf(longest);
}

double Capture::frequencyHz(size_t from, size_t to) const
{
    // Each crossing is placed between its two samples, so that one period is measured to a small part
    // of a sample.
    std::vector<double> crossings;
    for (size_t index = from + 1; index < to && index < left.size(); ++index)
    {
        if (left[index - 1] < 0 && left[index] >= 0)
        {
            double below = left[index - 1];
            double above = left[index];
            // With -100 at index 9 and 300 at index 10 the crossing lies at 9.25. The divisor
            // cannot be zero, as below is negative and above is not.
            crossings.push_back(static_cast<double>(index - 1) + below / (below - above));
        }
    }
    if (crossings.size() < 3)
    {
        return 0.0;
    }
    std::vector<double> periods;
    for (size_t index = 1; index != crossings.size(); ++index)
    {
        periods.push_back(crossings[index] - crossings[index - 1]);
    }
    // The median keeps one broken period, such as a click or a dropout, from shifting the result.
    // A median of 100 samples at 44100 Hz gives 441 Hz.
    auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return frequency / *middle;
}

double Capture::toneHz() const
{
    size_t first = 0;
    size_t last = 0;
    if (!activeSpan(first, last))
    {
        return 0.0;
    }
    // Only the middle half is measured, away from the start and end of the tone: a span from 1000
    // to 5000 is measured from 2000 to 4000.
    size_t quarter = (last - first) / 4;
    return frequencyHz(first + quarter, last - quarter);
}

// The range excludes its end and is cut at the end of the capture; an empty range gives 0.
int Capture::peak(size_t from, size_t to) const
{
    int best = 0;
    for (size_t index = from; index < to && index < left.size(); ++index)
    {
        best = std::max(best, std::abs(int(left[index])));
    }
    return best;
}

// Reads how much audio time the device has mixed, which need not keep pace with the wall clock.
// Gives -1 when there is no current context or the device clock extension is missing.
double mixedMs()
{
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context != nullptr ? alcGetContextsDevice(context) : nullptr;
    if (device == nullptr || alcIsExtensionPresent(device, "ALC_SOFT_device_clock") != ALC_TRUE)
    {
        return -1.0;
    }
    auto getInteger64 =
        reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    if (getInteger64 == nullptr)
    {
        return -1.0;
    }
    ALCint64SOFT nanoseconds = 0;
    getInteger64(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return static_cast<double>(nanoseconds) / 1e6;
}

::testing::AssertionResult inMixSpan(double measuredMs, const MixSpan& span, double slackMs)
{
    // The slack widens both ends: 90 to 110 ms with a slack of 5 accepts 85 to 115.
    if (measuredMs >= span.least - slackMs && measuredMs <= span.most + slackMs)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << measuredMs << " ms is outside " << span.least << " .. "
                                         << span.most << " ms mixed (slack " << slackMs << " ms)";
}

bool waitMixed(const MixMark& since, double ms, std::chrono::milliseconds deadline)
{
    // The amount is counted in mixed time, so a slow machine waits longer instead of mixing less.
    // Without a device clock the condition cannot come true for a positive amount.
    return waitFor([&] { return mixedMs() - since.after >= ms; }, deadline);
}

// May be called while the thread runs, as run_ takes the same lock. The buffer must stay alive
// until stop has returned, because each later pass updates it.
void RefillThread::add(SoundBufferInterface* buffer)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_buffers.push_back(buffer);
}

void RefillThread::start()
{
    // Set before the thread exists; otherwise run_ could see false and end at once.
    m_running = true;
    m_thread = std::thread([this] { run_(); });
}

void RefillThread::stop()
{
    m_running = false;
    // This check lets stop be called without a start, or twice. Once the join returns, no update
    // is still running.
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

void RefillThread::run_()
{
    while (m_running)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (SoundBufferInterface* buffer : m_buffers)
            {
                buffer->update();
            }
        }
        // Counted after the updates, so a higher count means a whole pass is done. The lock is
        // already released, so add does not wait out the sleep.
        ++m_passes;
        std::this_thread::sleep_for(m_period);
    }
}
} // namespace Ostrel::Tests
