#pragma once

// A sound system that plays nothing and writes down what is asked of it: every play, pause, stop and
// position change of its sources goes into one journal, in order, so that a test can compare what the
// sound service did with what it should have done. Sources report the position a test gives them.
// Buffers count their refills and catch a refill that comes while their source is paused, stopped,
// repositioned or gone, which the sound service must never let happen.

#include "Kernel/Core/FactoryPool.h"
#include "System/SoundSystemInterface.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Ostrel::Tests
{
class RecordingSoundSystem;

class RecordingSoundBuffer final : public SoundBufferInterface
{
public:
    void setLength(float lengthMs) { m_length = lengthMs; }
    float getLength() const { return m_length; }

    void update() override
    {
        m_updates.fetch_add(1, std::memory_order_relaxed);
        if (m_quiet.load(std::memory_order_acquire))
        {
            m_quietUpdates.fetch_add(1, std::memory_order_relaxed);
        }
        m_lastThread.store(std::this_thread::get_id() == m_mainThread ? 1 : 2, std::memory_order_relaxed);
    }

    // Set by the source when the service may no longer refill the buffer, cleared when it plays.
    void setQuiet(bool quiet) { m_quiet.store(quiet, std::memory_order_release); }

    uint64_t updates() const { return m_updates.load(std::memory_order_relaxed); }
    uint64_t quietUpdates() const { return m_quietUpdates.load(std::memory_order_relaxed); }
    // 1 when the last refill ran on the thread that made the buffer, 2 on another one, 0 before any.
    int lastThread() const { return m_lastThread.load(std::memory_order_relaxed); }

private:
    float m_length = 1000.f;
    std::atomic<uint64_t> m_updates{0};
    std::atomic<uint64_t> m_quietUpdates{0};
    std::atomic<bool> m_quiet{true};
    std::atomic<int> m_lastThread{0};
    std::thread::id m_mainThread = std::this_thread::get_id();
};

class RecordingSoundSource final : public SoundSourceInterface
{
public:
    void setup(RecordingSoundSystem* system, int index, bool headMode, RecordingSoundBuffer* buffer)
    {
        m_system = system;
        m_index = index;
        m_headMode = headMode;
        m_buffer = buffer;
    }
    ~RecordingSoundSource();

    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

    void setVolume(float volume) override { m_volume = volume; }
    float getVolume() const override { return m_volume; }

    void setPosition(const gx::vec3f& position) override { m_position = position; }
    const gx::vec3f& getPosition() const override { return m_position; }

    void setLoop(bool loop) override { m_loop = loop; }
    bool getLoop() const override { return m_loop; }

    float getLengthMs() const override { return m_buffer != nullptr ? m_buffer->getLength() : 0.f; }
    float getPosMs() override { return m_pos; }
    bool setPosMs(float position) override;

    void setSoundBuffer(SoundBufferInterface* buffer) override
    {
        m_buffer = static_cast<RecordingSoundBuffer*>(buffer);
    }
    SoundBufferInterface* getSoundBuffer() const override { return m_buffer; }

    // What the test makes the source report or do.
    void setCurrentPos(float position) { m_pos = position; }
    void setFailPlay(bool fail) { m_failPlay = fail; }
    bool getHeadMode() const { return m_headMode; }
    int index() const { return m_index; }

private:
    void record_(const std::string& call);

    RecordingSoundSystem* m_system = nullptr;
    RecordingSoundBuffer* m_buffer = nullptr;
    int m_index = 0;
    gx::vec3f m_position;
    float m_volume = 1.f;
    float m_pos = 0.f;
    bool m_headMode = false;
    bool m_playing = false;
    bool m_loop = false;
    bool m_failPlay = false;
};

class RecordingSoundSystem final : public ServiceBase<SoundSystemInterface>
{
public:
    bool initialize() override { return true; }
    void finalize() override {}

    void onTurnSound(bool on) override { record("turn " + std::string(on ? "on" : "off")); }

    SoundSourceInterface* createSoundSource(bool headMode, SoundBufferInterface* buffer) override
    {
        if (m_failSources)
        {
            return nullptr;
        }
        auto* source = static_cast<RecordingSoundSource*>(m_sourceFactory.createObject());
        source->setup(this, ++m_sourceCount, headMode, static_cast<RecordingSoundBuffer*>(buffer));
        source->setFailPlay(m_failPlays);
        m_sources.push_back(source);
        return source;
    }

    SoundBufferInterface* createSoundBuffer(const SoundDecoderInterfacePtr& decoder,
                                            bool /*streamed*/) override
    {
        // Buffers made from decoders are noted with their length in milliseconds.
        const float length = decoder != nullptr ? decoder->getCodecDataInfo()->length : 0.f;
        record("buffer " + std::to_string(static_cast<int>(length + 0.5f)));
        return makeBuffer(length);
    }

    RecordingSoundBuffer* makeBuffer(float lengthMs)
    {
        auto* buffer = static_cast<RecordingSoundBuffer*>(m_bufferFactory.createObject());
        buffer->setLength(lengthMs);
        return buffer;
    }

    // The journal: main thread only.
    void record(const std::string& call) { m_journal.push_back(call); }
    const std::vector<std::string>& journal() const { return m_journal; }
    std::string journalText() const
    {
        std::string text;
        for (const std::string& call : m_journal)
        {
            text += text.empty() ? call : " " + call;
        }
        return text;
    }
    void clearJournal() { m_journal.clear(); }

    // The sources made so far, alive or not; a destroyed one is null.
    RecordingSoundSource* source(size_t index) const { return m_sources.at(index - 1); }
    void forget(RecordingSoundSource* source)
    {
        for (RecordingSoundSource*& entry : m_sources)
        {
            if (entry == source)
            {
                entry = nullptr;
            }
        }
    }

    void setFailSources(bool fail) { m_failSources = fail; }
    // Sources made from now on refuse to play.
    void setFailPlays(bool fail) { m_failPlays = fail; }
    uint32_t liveSources() const { return m_sourceFactory.getCountObject(); }
    uint32_t liveBuffers() const { return m_bufferFactory.getCountObject(); }

private:
    FactoryDefault<RecordingSoundSource> m_sourceFactory;
    FactoryDefault<RecordingSoundBuffer> m_bufferFactory;
    std::vector<RecordingSoundSource*> m_sources;
    std::vector<std::string> m_journal;
    int m_sourceCount = 0;
    bool m_failSources = false;
    bool m_failPlays = false;
};

inline RecordingSoundSource::~RecordingSoundSource()
{
    if (m_buffer != nullptr)
    {
        m_buffer->setQuiet(true);
    }
    if (m_system != nullptr)
    {
        m_system->forget(this);
    }
}

inline void RecordingSoundSource::record_(const std::string& call)
{
    m_system->record(call);
}

inline bool RecordingSoundSource::play()
{
    if (m_playing)
    {
        record_("play-noop");
        return true;
    }
    if (m_failPlay)
    {
        record_("play-fail");
        return false;
    }
    record_("play");
    m_playing = true;
    if (m_buffer != nullptr)
    {
        m_buffer->setQuiet(false);
    }
    return true;
}

inline void RecordingSoundSource::pause()
{
    if (m_buffer != nullptr)
    {
        m_buffer->setQuiet(true);
    }
    record_("pause");
    m_playing = false;
}

inline void RecordingSoundSource::stop()
{
    if (m_buffer != nullptr)
    {
        m_buffer->setQuiet(true);
    }
    record_("stop");
    m_playing = false;
    m_pos = 0.f;
}

inline bool RecordingSoundSource::setPosMs(float position)
{
    if (m_buffer != nullptr)
    {
        m_buffer->setQuiet(true);
    }
    record_("setPosMs " + std::to_string(static_cast<int>(position)));
    if (position > getLengthMs())
    {
        return false;
    }
    m_pos = position;
    return true;
}
} // namespace Ostrel::Tests
