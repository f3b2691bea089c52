#pragma once

// A sound decoder that generates a sine tone as 16-bit signed PCM, channels interleaved, with the same
// tone on every channel. It stands in for a real codec where a test or a benchmark needs sound data of
// known frequency and length, and can be told to misbehave the ways a real decoder may.

#include "Kernel/Core/FactoryPool.h"
#include "Codecs/SoundDecoderInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Ostrel::Tests
{
struct ToneSettings
{
    uint32_t frequency = 44100; // samples per second
    uint32_t channels = 2;
    double toneHz = 440.0;
    float lengthMs = 500.f;
    double amplitude = 0.5; // of full scale
    // Announced in the data info instead of the true size when not 0.
    uint32_t announcedSize = 0;
    // Announced in the data info instead of the true frequency when not 0.
    uint32_t announcedFrequency = 0;
    // The most one decode call delivers, in bytes; 0 for no limit.
    size_t maxChunk = 0;
    bool failSeek = false;
    // decode answers 0 from the start.
    bool failDecode = false;
};

class ToneDecoder final : public SoundDecoderInterface
{
public:
    void configure(const ToneSettings& settings)
    {
        m_settings = settings;
        m_totalFrames =
            static_cast<uint64_t>(static_cast<double>(settings.lengthMs) * settings.frequency / 1000.0);
        m_frame = 0;
        m_phase = 0;
        m_step = static_cast<uint32_t>(settings.toneHz / settings.frequency * 4294967296.0);
        m_table.reset(new int16_t[TableSize]);
        for (size_t index = 0; index != TableSize; ++index)
        {
            double value = std::sin(2.0 * M_PI * static_cast<double>(index) / TableSize);
            m_table[index] = static_cast<int16_t>(std::lround(value * settings.amplitude * 32767.0));
        }
        m_info.size = settings.announcedSize != 0 ? settings.announcedSize
                                                  : static_cast<uint32_t>(m_totalFrames * frameBytes());
        m_info.frequency =
            settings.announcedFrequency != 0 ? settings.announcedFrequency : settings.frequency;
        m_info.channels = settings.channels;
        m_info.length = settings.lengthMs;
    }

    bool initialize(ServiceProviderInterface*, const InputStreamInterfacePtr&) override { return true; }
    bool setOptions(const CodecOptions*) override { return true; }
    InputStreamInterfacePtr getStream() const override { return nullptr; }
    const SoundCodecDataInfo* getCodecDataInfo() const override { return &m_info; }

    size_t decode(void* buffer, size_t bufferSize) override
    {
        ++m_decodeCalls;
        if (m_settings.failDecode)
        {
            return 0;
        }
        if (m_settings.maxChunk != 0)
        {
            bufferSize = std::min(bufferSize, m_settings.maxChunk);
        }
        uint64_t frames = std::min<uint64_t>(bufferSize / frameBytes(), m_totalFrames - m_frame);
        int16_t* out = static_cast<int16_t*>(buffer);
        for (uint64_t frame = 0; frame != frames; ++frame)
        {
            int16_t sample = m_table[m_phase >> (32 - TableBits)];
            for (uint32_t channel = 0; channel != m_settings.channels; ++channel)
            {
                *out++ = sample;
            }
            m_phase += m_step;
        }
        m_frame += frames;
        m_decodedBytes += frames * frameBytes();
        return static_cast<size_t>(frames * frameBytes());
    }

    bool seek(float timing) override
    {
        ++m_seekCalls;
        if (m_settings.failSeek || timing < 0.f || timing > m_settings.lengthMs)
        {
            return false;
        }
        m_frame = std::min<uint64_t>(
            static_cast<uint64_t>(static_cast<double>(timing) * m_settings.frequency / 1000.0),
            m_totalFrames);
        m_phase = static_cast<uint32_t>(m_frame * m_step);
        return true;
    }

    float tell() const override
    {
        float position = static_cast<float>(static_cast<double>(m_frame) * 1000.0 / m_settings.frequency);
        return std::min(position, m_settings.lengthMs);
    }

    // Counters for the checks of a test.
    uint64_t decodedBytes() const { return m_decodedBytes; }
    uint32_t decodeCalls() const { return m_decodeCalls; }
    uint32_t seekCalls() const { return m_seekCalls; }
    uint64_t totalBytes() const { return m_totalFrames * frameBytes(); }

private:
    static constexpr unsigned TableBits = 12;
    static constexpr size_t TableSize = size_t(1) << TableBits;

    uint32_t frameBytes() const { return 2 * std::max<uint32_t>(m_settings.channels, 1); }

    ToneSettings m_settings;
    SoundCodecDataInfo m_info;
    std::unique_ptr<int16_t[]> m_table;
    uint64_t m_totalFrames = 0;
    uint64_t m_frame = 0;
    uint32_t m_phase = 0;
    uint32_t m_step = 0;
    uint64_t m_decodedBytes = 0;
    uint32_t m_decodeCalls = 0;
    uint32_t m_seekCalls = 0;
};

// Makes tone decoders; it must outlive every decoder it made.
class ToneDecoderFactory
{
public:
    intrusive_ptr<ToneDecoder> make(const ToneSettings& settings)
    {
        ToneDecoder* decoder = static_cast<ToneDecoder*>(m_factory.createObject());
        decoder->configure(settings);
        return intrusive_ptr<ToneDecoder>(decoder);
    }

    uint32_t countLive() const { return m_factory.getCountObject(); }

private:
    FactoryDefault<ToneDecoder> m_factory;
};
} // namespace Ostrel::Tests
