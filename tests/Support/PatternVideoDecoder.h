#pragma once

// A video decoder of a small text file of the tests, one setting a line:
//
//     size 100 50     frame width and height in pixels
//     frame 40        milliseconds per frame (0 and below are passed on as they are)
//     frames 10       frames in the stream
//     keys 3          a seek lands on the next frame whose index is a multiple of this
//     empty 2         reads that give no frame (state 2) before each frame; -1 for ever
//     error 4         the read of this frame index fails (state 0)
//     late 80         milliseconds added to the timestamp of the first frame read after a seek
//
// Frame k is a solid colour that encodes k (`patternColour`). Every call the engine makes is written to
// the factory's journal, so a test sees what was read, sought and filled. Header only: the tests' plug-in
// library builds the same decoder.

#include "Codecs/CodecServiceInterface.h"
#include "Codecs/VideoDecoderInterface.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Log/Logger.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
// The colour of frame k as 0xAARRGGBB.
inline uint32_t patternColour(uint32_t frame)
{
    const uint32_t red = (frame * 17u + 30u) & 0xFFu;
    const uint32_t green = (255u - frame * 23u) & 0xFFu;
    const uint32_t blue = (frame * 41u + 90u) & 0xFFu;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

// A pattern file's text.
inline std::string patternFile(uint32_t width, uint32_t height, float frameTiming, uint32_t frames,
                               const std::string& more = "")
{
    char text[160];
    std::snprintf(text, sizeof(text), "size %u %u\nframe %g\nframes %u\n", width, height,
                  static_cast<double>(frameTiming), frames);
    return text + more;
}

// What the decoders of one factory were asked, one line a call.
struct PatternJournal
{
    std::vector<std::string> calls;
    uint32_t reads = 0;
    uint32_t fills = 0;

    void add(const std::string& line) { calls.push_back(line); }
    void clear()
    {
        calls.clear();
        reads = 0;
        fills = 0;
    }
    // The lines starting with the prefix, in order.
    std::vector<std::string> with(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : calls)
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                out.push_back(line);
            }
        }
        return out;
    }
};

class PatternVideoDecoder final : public VideoDecoderInterface
{
public:
    void setJournal(PatternJournal* journal) { m_journal = journal; }

    bool initialize(ServiceProviderInterface* provider, const InputStreamInterfacePtr& stream) override
    {
        m_provider = provider;
        m_stream = stream;
        m_info = VideoCodecDataInfo();
        m_keys = 1;
        m_empty = 0;
        m_errorFrame = -1;
        m_late = 0.f;
        m_next = 0;
        m_current = -1;
        m_pendingEmpty = 0;
        m_afterSeek = false;
        if (m_stream == nullptr)
        {
            return false;
        }
        std::string text(m_stream->size(), '\0');
        text.resize(m_stream->read(text.data(), text.size()));
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream words(line);
            std::string key;
            if (!(words >> key))
            {
                continue;
            }
            bool read = true;
            if (key == "size")
            {
                read = static_cast<bool>(words >> m_info.width >> m_info.height);
            }
            else if (key == "frame")
            {
                read = static_cast<bool>(words >> m_info.frameTiming);
            }
            else if (key == "frames")
            {
                read = static_cast<bool>(words >> m_frames);
            }
            else if (key == "keys")
            {
                read = static_cast<bool>(words >> m_keys) && m_keys != 0;
            }
            else if (key == "empty")
            {
                read = static_cast<bool>(words >> m_empty);
            }
            else if (key == "error")
            {
                read = static_cast<bool>(words >> m_errorFrame);
            }
            else if (key == "late")
            {
                read = static_cast<bool>(words >> m_late);
            }
            else
            {
                read = false;
            }
            if (!read)
            {
                LOGGER_ERROR(m_provider)("PatternVideoDecoder::initialize bad line '%s'", line.c_str());
                return false;
            }
        }
        m_info.fps = m_info.frameTiming > 0.f ? 1000.f / m_info.frameTiming : 0.f;
        m_info.duration = m_info.frameTiming * static_cast<float>(m_frames);
        m_pendingEmpty = m_empty;
        return true;
    }

    bool setOptions(const CodecOptions* options) override
    {
        if (options != nullptr)
        {
            m_options = *static_cast<const VideoCodecOptions*>(options);
        }
        log_("options " + std::to_string(m_options.pixelFormat) + " " +
             std::to_string(int(m_options.noSeek)));
        return videoPixelBytes(m_options.pixelFormat) != 0;
    }

    InputStreamInterfacePtr getStream() const override { return m_stream; }
    const VideoCodecDataInfo* getCodecDataInfo() const override { return &m_info; }
    size_t decode(void*, size_t) override { return 0; }

    bool seek(float timing) override
    {
        log_("seek " + number_(timing));
        if (timing < 0.f || std::isnan(timing))
        {
            return false;
        }
        uint32_t index = 0;
        if (m_info.frameTiming > 0.f)
        {
            // The frame at or after the time, then the next key frame.
            // Compared before the conversion: a time far past the last frame lands on the end.
            const float at = std::ceil(timing / m_info.frameTiming - 0.001f);
            index = at < static_cast<float>(m_frames) ? static_cast<uint32_t>(at) : m_frames;
        }
        index = (index + m_keys - 1) / m_keys * m_keys;
        m_next = index < m_frames ? index : m_frames;
        m_pendingEmpty = m_empty;
        m_afterSeek = true;
        return true;
    }

    bool eof() override { return m_next >= m_frames; }

    float getTiming() const override { return m_info.frameTiming * static_cast<float>(m_next); }

    uint32_t readNextFrame(float& timestamp) override
    {
        if (m_journal != nullptr)
        {
            ++m_journal->reads;
        }
        if (m_next < m_frames && static_cast<int64_t>(m_next) == m_errorFrame)
        {
            log_("read 0");
            return VDRS_FAILURE;
        }
        if (m_empty < 0 || m_pendingEmpty > 0)
        {
            if (m_pendingEmpty > 0)
            {
                --m_pendingEmpty;
            }
            log_("read 2");
            return VDRS_SKIP;
        }
        if (m_next >= m_frames)
        {
            log_("read 3");
            return VDRS_END_STREAM;
        }
        timestamp = m_info.frameTiming * static_cast<float>(m_next) + (m_afterSeek ? m_late : 0.f);
        m_afterSeek = false;
        m_current = static_cast<int64_t>(m_next);
        ++m_next;
        m_pendingEmpty = m_empty;
        log_("read 1 " + std::to_string(m_current) + " " + number_(timestamp));
        return VDRS_SUCCESS;
    }

    bool fillFrame(void* buffer, uint32_t pitch) override
    {
        const uint32_t bytes = videoPixelBytes(m_options.pixelFormat);
        if (buffer == nullptr || bytes == 0 || m_current < 0 || pitch < m_info.width * bytes)
        {
            log_("fill refused");
            return false;
        }
        if (m_journal != nullptr)
        {
            ++m_journal->fills;
        }
        log_("fill " + std::to_string(m_current));
        const uint32_t colour = patternColour(static_cast<uint32_t>(m_current));
        uint8_t pixel[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16),
                            uint8_t(colour >> 24)};
        auto* rows = static_cast<uint8_t*>(buffer);
        for (uint32_t x = 0; x != m_info.width; ++x)
        {
            std::memcpy(rows + size_t(x) * bytes, pixel, bytes);
        }
        for (uint32_t y = 1; y < m_info.height; ++y)
        {
            std::memcpy(rows + size_t(y) * pitch, rows, size_t(m_info.width) * bytes);
        }
        return true;
    }

private:
    void log_(const std::string& line)
    {
        if (m_journal != nullptr)
        {
            m_journal->add(line);
        }
    }
    static std::string number_(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
        return text;
    }

    ServiceProviderInterface* m_provider = nullptr;
    InputStreamInterfacePtr m_stream;
    PatternJournal* m_journal = nullptr;
    VideoCodecOptions m_options;
    VideoCodecDataInfo m_info;
    uint32_t m_frames = 0;
    uint32_t m_keys = 1;
    int32_t m_empty = 0;
    int64_t m_errorFrame = -1;
    float m_late = 0.f;
    uint32_t m_next = 0;
    int64_t m_current = -1;
    int32_t m_pendingEmpty = 0;
    bool m_afterSeek = false;
};

// Makes pattern decoders under a codec type, each writing to the factory's journal.
class PatternVideoDecoderFactory final : public DecoderFactoryInterface
{
public:
    explicit PatternVideoDecoderFactory(const const_string& name) : m_name(name) {}
    virtual ~PatternVideoDecoderFactory() = default;

    // The factory lives as long as its owner keeps it; destroy is the plug-in's way to end it.
    void destroy() override { delete this; }

    DecoderInterfacePtr createDecoder() override
    {
        auto* decoder = static_cast<PatternVideoDecoder*>(m_pool.createObject());
        decoder->setJournal(&m_journal);
        return DecoderInterfacePtr(decoder);
    }
    const const_string& getName() const override { return m_name; }

    PatternJournal& journal() { return m_journal; }
    // Decoders made and not yet released.
    uint32_t live() const { return m_pool.getCountObject(); }

private:
    const_string m_name;
    PatternJournal m_journal;
    FactoryPool<PatternVideoDecoder, 8> m_pool;
};
} // namespace Ostrel::Tests
