/*
 * Plays sounds by numeric id: each id leads through a sorted table to a pooled record holding the
 * sound system's source, its play state and the time left. Requests such as stop and pause mostly
 * just change that state; the regular update carries them out, counts down playing sounds and then
 * tells the listeners. Streamed sounds also get a worker in one shared background job, which keeps
 * refilling their buffer while they play. A worker has to leave the job before its source is
 * stopped or destroyed. Source volumes are recomputed from the stored factors whenever a volume,
 * the mute or the sound switch changes.
 */
#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/Pool.h"
#include "Services/SoundServiceInterface.h"
#include "Kernel/Threads/ThreadJob.h"
#include "Kernel/Threads/ThreadServiceInterface.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Ostrel
{
namespace
{
// The sleep of the streaming job between two refill passes.
constexpr uint32_t StreamingPauseMs = 50;

// Positions closer than this are the same position.
constexpr float PositionEpsilon = 0.0001f;

// Volumes reach the sound system neither negative nor NaN.
float clampVolume(float volume)
{
    // Comparing NaN with zero is false, so NaN takes the zero branch just as -0.5 does. There is
    // no upper bound: 1.5 stays 1.5.
    return volume > 0.f ? volume : 0.f;
}

// Refills one streamed buffer in every pass of the streaming job, until the service removes it.
class ThreadWorkerSoundBufferUpdate final : public ThreadWorkerInterface
{
public:
    // Workers come from a pool and are reused, so both pointers are set anew before the worker is
    // handed to the job.
    void initialize(ServiceProviderInterface* provider, SoundBufferInterface* buffer)
    {
        m_serviceProvider = provider;
        m_soundBuffer = buffer;
    }

    // The job's thread: touches nothing but the buffer.
    bool onWork(uint32_t /*id*/) override
    {
        // The buffer is only borrowed. It has to outlive the worker's stay in the job, which is
        // why the engine removes the worker before it destroys the source.
        m_soundBuffer->update();
        // True whatever the refill did: the worker does not end by itself when a stream has run
        // dry, its removal is left to the engine.
        return true;
    }

    // The main thread: back to the worker factory.
    void onDone(uint32_t /*id*/) override { destroy(); }

private:
    ServiceProviderInterface* m_serviceProvider = nullptr;
    SoundBufferInterface* m_soundBuffer = nullptr;
};

// STOPPING and PAUSING are requests waiting for the next update, STOP and PAUSE are the settled
// states. NEED_RESTART is a play that arrived while a stop was still waiting.
enum ESoundSourceState
{
    ESS_STOP,
    ESS_PLAY,
    ESS_STOPPING,
    ESS_PAUSE,
    ESS_PAUSING,
    ESS_NEED_RESTART
};

// The engine's record of one source, taken from a pool when the source is created and given back
// when it is released. Its address may serve another source later, so anything kept over a
// callback should hold the id instead.
struct SoundSourceDesc
{
    SoundSourceInterface* source = nullptr;
    // Borrowed, may be null; compared again before each notice, so a replaced listener is not
    // called.
    SoundNodeListenerInterface* listener = nullptr;
    // Set only while the job refills this source's buffer. Null means no refilling, either because
    // the source is not streamed or because it is not running.
    ThreadWorkerSoundBufferUpdate* worker = nullptr;
    uint32_t workerId = 0;
    // Milliseconds until an unlooped sound counts as finished. It is set when playing starts or
    // the position is moved, and lowered by update.
    float timing = 0.f;
    // The source's own factor, kept apart from the category and common volumes so it survives
    // muting.
    float volume = 1.f;
    ESoundSourceState state = ESS_STOP;
    // Picks the category volume that is multiplied in, sound by default.
    int type = ESST_SOUND;
    // Decides whether playing needs a worker, and makes stopping and pausing take two updates.
    bool streamable = false;
    bool loop = false;
};

// The source table and its records have no lock, so the service's methods belong on one thread.
// The job's thread reaches no further than the buffer each worker was given.
class SoundEngine final : public ServiceBase<SoundServiceInterface>
{
public:
    SoundEngine() = default;
    ~SoundEngine();

    bool initialize(bool silent) override;
    void finalize() override;

    void update(float timing) override;

    void onTurnStream(bool turn) override;
    void onTurnSound(bool turn) override;

    uint32_t createSoundSource(bool headMode, SoundBufferInterface* buffer, int type,
                               bool streamable) override;
    SoundBufferInterface* createSoundBufferFromFile(const const_string& pak, const const_string& file,
                                                    const const_string& codecType, bool streamable) override;

    void setSoundVolume(float volume) override;
    float getSoundVolume() const override { return m_soundVolume; }
    void setCommonVolume(float volume) override;
    float getCommonVolume() const override { return m_commonVolume; }
    void setMusicVolume(float volume) override;
    float getMusicVolume() const override { return m_musicVolume; }
    void setVoiceVolume(float volume) override;
    float getVoiceVolume() const override { return m_voiceVolume; }

    bool setVolume(uint32_t id, float volume) override;
    float getVolume(uint32_t id) const override;

    void releaseSoundSource(uint32_t id) override;
    bool validSoundSource(uint32_t id) const override;
    void setSourceListener(uint32_t id, SoundNodeListenerInterface* listener) override;

    bool play(uint32_t id) override;
    bool pause(uint32_t id) override;
    bool stop(uint32_t id) override;

    void setLoop(uint32_t id, bool loop) override;
    bool getLoop(uint32_t id) const override;

    float getLengthMs(uint32_t id) const override;
    bool setPosMs(uint32_t id, float position) override;
    float getPosMs(uint32_t id) override;

    void mute(bool mute) override;
    bool isMute() const override { return m_mute; }
    bool isSilent() const override { return m_silent; }

private:
    using SourceEntry = std::pair<uint32_t, SoundSourceDesc*>;
    using SourceTable = std::vector<SourceEntry>;

    // A listener to tell, with the source it was collected for.
    struct Notice
    {
        // The id is looked up again before the call. A record pointer would not do, since it may
        // have gone back to the pool by then.
        uint32_t id;
        SoundNodeListenerInterface* listener;
    };

    // Both forms answer the end of the table for an unknown id.
    SourceTable::iterator findEntry_(uint32_t id);
    SourceTable::const_iterator findEntry_(uint32_t id) const;
    SoundSourceDesc* find_(uint32_t id) const;

    // Fetched from the service provider at each use; callers have to cope with null.
    SoundSystemInterface* soundSystem_() const;
    void applyVolume_(SoundSourceDesc* desc) const;
    void applyVolumes_() const;

    void startWorker_(SoundSourceDesc* desc);
    void stopWorker_(SoundSourceDesc* desc);

    SoundDecoderInterfacePtr createDecoder_(const const_string& codecType,
                                            const InputStreamInterfacePtr& stream);
    void playSounds_();
    void notify_(std::vector<Notice>& notices, void (SoundNodeListenerInterface::*call)());
    void destroyAll_();

    float m_commonVolume = 1.f;
    float m_soundVolume = 1.f;
    float m_musicVolume = 1.f;
    float m_voiceVolume = 1.f;

    // The last id handed out. It is raised before use, so the first source gets 1 and 0 stays free
    // to mean failure.
    uint32_t m_enumerate = 0;
    // Sorted by id, which the binary search in findEntry_ depends on.
    SourceTable m_sources;
    Tolvex::pool<SoundSourceDesc, 32> m_poolSoundSourceDesc;

    ThreadJob m_threadJob;
    // Workers return here through onDone, so the job has to be cancelled before this pool is
    // destroyed. The destructor's body sees to that, as members go only after it.
    FactoryPool<ThreadWorkerSoundBufferUpdate, 32> m_poolWorkerTaskSoundBufferUpdate;
    // Stays true through finalize, so a second initialize does not set the job up again.
    bool m_threadJobInitialized = false;
    // The job was handed to the thread service and runs until finalize.
    bool m_threadJobRunning = false;

    // Filled while update walks the table and emptied by notify_ at its end.
    std::vector<Notice> m_stopNotices;
    std::vector<Notice> m_pauseNotices;

    bool m_silent = false;
    bool m_mute = false;
    // Shared by onTurnStream and onTurnSound. It starts false, so sources are set to volume zero
    // until one of them turns it on.
    bool m_turn = false;
};

SoundEngine::~SoundEngine()
{
    // After a finalize this finds an empty table and a stopped job and does nothing more; without
    // one it does the whole clean-up.
    destroyAll_();
}

bool SoundEngine::initialize(bool silent)
{
    // Stored before the early return below, so a repeated call can still change it while the job
    // runs on.
    m_silent = silent;

    if (m_threadJobRunning)
    {
        return true;
    }

    ThreadServiceInterface* threadService = getService<ThreadServiceInterface>(m_serviceProvider);
    if (threadService == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine::initialize invalid get thread service");
        return false;
    }
    // The job makes its mutexes once, even when a first start was refused.
    if (!m_threadJobInitialized && !m_threadJob.initialize(m_serviceProvider, StreamingPauseMs))
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine::initialize invalid initialize streaming job");
        return false;
    }
    // Set before the job is handed over: if addTask refuses, the next attempt skips the set-up and
    // only tries to add the job again.
    m_threadJobInitialized = true;
    // Without its job streamed sounds would play only what their buffers held at the start.
    if (!threadService->addTask(&m_threadJob, 0))
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine::initialize invalid add streaming job");
        return false;
    }
    m_threadJobRunning = true;
    return true;
}

// Ends playback and drops every source without telling listeners. The running flag is cleared on
// the way, so a later initialize hands the job to the thread service again.
void SoundEngine::finalize()
{
    for (const SourceEntry& entry : m_sources)
    {
        SoundSourceDesc* desc = entry.second;
        if (desc->state == ESS_PLAY)
        {
            stopWorker_(desc);
            desc->source->stop();
        }
        else if (desc->state == ESS_STOPPING)
        {
            stopWorker_(desc);
        }
    }
    destroyAll_();
}

// Shared by finalize and the destructor, and harmless to repeat. Sources go first, each after its
// worker, and the job is cancelled last, when no record refers to a worker any more.
void SoundEngine::destroyAll_()
{
    for (const SourceEntry& entry : m_sources)
    {
        SoundSourceDesc* desc = entry.second;
        // Has to come before the source is destroyed, or the job's thread could still be refilling
        // a buffer that is going away.
        stopWorker_(desc);
        if (desc->source != nullptr)
        {
            desc->source->stop();
            desc->source->destroy();
        }
        m_poolSoundSourceDesc.destroy(desc);
    }
    m_sources.clear();
    // Notices name sources that no longer exist, so they are dropped undelivered.
    m_stopNotices.clear();
    m_pauseNotices.clear();

    if (m_threadJobRunning)
    {
        // Cleared first, so a second pass through here does not cancel the job twice.
        m_threadJobRunning = false;
        ThreadServiceInterface* threadService = getService<ThreadServiceInterface>(m_serviceProvider);
        if (threadService != nullptr)
        {
            // Waits for the job's thread; the workers it still held come back through their onDone.
            threadService->cancelTask(&m_threadJob);
        }
    }
}

SoundEngine::SourceTable::iterator SoundEngine::findEntry_(uint32_t id)
{
    // The search yields the first id not below the wanted one, which may be a different source.
    // With ids 1, 3 and 7, asking for 4 lands on 7, and the check below turns that into not found.
    auto found = std::lower_bound(m_sources.begin(), m_sources.end(), id,
                                  [](const SourceEntry& entry, uint32_t key) { return entry.first < key; });
    if (found == m_sources.end() || found->first != id)
    {
        return m_sources.end();
    }
    return found;
}

SoundEngine::SourceTable::const_iterator SoundEngine::findEntry_(uint32_t id) const
{
    auto found = std::lower_bound(m_sources.begin(), m_sources.end(), id,
                                  [](const SourceEntry& entry, uint32_t key) { return entry.first < key; });
    if (found == m_sources.end() || found->first != id)
    {
        return m_sources.end();
    }
    return found;
}

SoundSourceDesc* SoundEngine::find_(uint32_t id) const
{
    // Answers null for an unknown id, including 0, which is never given to a source.
    auto found = findEntry_(id);
    return found != m_sources.end() ? found->second : nullptr;
}

SoundSystemInterface* SoundEngine::soundSystem_() const
{
    return getService<SoundSystemInterface>(m_serviceProvider);
}

// Works out what a source should sound like now and passes it on. The stored factors are left
// alone, so the same call brings the volume back after a mute.
void SoundEngine::applyVolume_(SoundSourceDesc* desc) const
{
    if (m_mute || !m_turn)
    {
        desc->source->setVolume(0.f);
        return;
    }

    float category = 0.f;
    switch (desc->type)
    {
    case ESST_SOUND:
        category = m_soundVolume;
        break;
    case ESST_MUSIC:
        category = m_musicVolume;
        break;
    case ESST_VOICE:
        category = m_voiceVolume;
        break;
    default:
        // Sources of no category keep the volume the sound system gave them.
        return;
    }
    // The three factors multiply: common 0.5, music 0.8 and own 0.5 give 0.2. The product is
    // clamped again because an infinite factor times zero would be NaN.
    desc->source->setVolume(clampVolume(m_commonVolume * category * desc->volume));
}

void SoundEngine::applyVolumes_() const
{
    for (const SourceEntry& entry : m_sources)
    {
        applyVolume_(entry.second);
    }
}

// Callers first stop an old worker or check that there is none, because the fields here are simply
// overwritten and a worker still in the job could no longer be removed.
void SoundEngine::startWorker_(SoundSourceDesc* desc)
{
    SoundBufferInterface* buffer = desc->source->getSoundBuffer();
    // Without a running job or a buffer the source plays on with no worker; the record keeps null,
    // which stopWorker_ accepts.
    if (!m_threadJobRunning || buffer == nullptr)
    {
        return;
    }
    auto* worker =
        static_cast<ThreadWorkerSoundBufferUpdate*>(m_poolWorkerTaskSoundBufferUpdate.createObject());
    worker->initialize(m_serviceProvider, buffer);
    desc->worker = worker;
    // This id, not the pointer, is what takes the worker out of the job later.
    desc->workerId = m_threadJob.addWorker(worker);
}

// May be called for any source at any time; without a worker it does nothing.
void SoundEngine::stopWorker_(SoundSourceDesc* desc)
{
    if (desc->worker == nullptr)
    {
        return;
    }
    uint32_t workerId = desc->workerId;
    // The record forgets the worker before the removal, since onDone hands the worker back to the
    // pool and the pointer is then no longer this source's.
    desc->worker = nullptr;
    desc->workerId = 0;
    // Once this returns the job never runs the worker again; it comes back through onDone.
    m_threadJob.removeWorker(workerId);
}

// Takes the time step in milliseconds, as the lengths are. Listeners are not called during the
// walk: a release or a new source would change the table and break the iteration.
void SoundEngine::update(float timing)
{
    for (const SourceEntry& entry : m_sources)
    {
        const uint32_t id = entry.first;
        SoundSourceDesc* desc = entry.second;
        switch (desc->state)
        {
        case ESS_PLAY:
            // A looped sound has no end to wait for, so its time left stands still until the loop
            // is turned off.
            if (desc->loop)
            {
                break;
            }
            // With 20 ms left and steps of 16 ms, the first update leaves 4 and the sound goes on;
            // the second reaches -12 and ends it. Exactly 0 ends it too.
            desc->timing -= timing;
            if (desc->timing > 0.f)
            {
                break;
            }
            // Settled before the listener hears of it, so a play made from onSoundStop starts the
            // sound at once.
            desc->state = ESS_STOP;
            // A stream whose time ran out is stopped too, so that the next play starts it again.
            stopWorker_(desc);
            desc->source->stop();
            if (desc->listener != nullptr)
            {
                m_stopNotices.push_back(Notice{id, desc->listener});
            }
            break;
        case ESS_STOPPING:
            // A stream stops in two updates. The first only takes the worker away and leaves the
            // state at STOPPING; the next finds no worker and stops the source. Other sounds stop
            // in one.
            if (desc->streamable && desc->worker != nullptr)
            {
                stopWorker_(desc);
            }
            else
            {
                desc->state = ESS_STOP;
                desc->source->stop();
            }
            if (desc->listener != nullptr)
            {
                m_stopNotices.push_back(Notice{id, desc->listener});
            }
            break;
        case ESS_PAUSING:
            // The same two steps as for stopping. Between them a play can still call the pause
            // off, with the source never having been paused.
            if (desc->streamable && desc->worker != nullptr)
            {
                stopWorker_(desc);
            }
            else
            {
                desc->state = ESS_PAUSE;
                desc->source->pause();
            }
            if (desc->listener != nullptr)
            {
                m_pauseNotices.push_back(Notice{id, desc->listener});
            }
            break;
        case ESS_NEED_RESTART:
        {
            // The old worker goes before the source is rewound, and a new one is made only after
            // the source plays again.
            stopWorker_(desc);
            desc->state = ESS_PLAY;
            // For a 4000 ms sound that had reached 1500, stopping first makes the count below 4000
            // instead of 2500.
            desc->source->stop();
            // The stopped source starts again from its beginning, so the time left is counted from there,
            // not from where it stood before the stop.
            desc->timing = desc->source->getLengthMs() - desc->source->getPosMs();
            if (!desc->source->play())
            {
                LOGGER_ERROR(m_serviceProvider)("SoundEngine::update ESS_NEED_RESTART invalid play");
                break;
            }
            if (desc->streamable)
            {
                startWorker_(desc);
            }
            break;
        }
        case ESS_STOP:
        case ESS_PAUSE:
            break;
        }
    }

    // The walk is over: listeners may now release their sources or start others.
    notify_(m_stopNotices, &SoundNodeListenerInterface::onSoundStop);
    // Pause notices come second, so a source released by a stop listener is already gone from the
    // table and gets no pause call.
    notify_(m_pauseNotices, &SoundNodeListenerInterface::onSoundPause);
}

void SoundEngine::notify_(std::vector<Notice>& notices, void (SoundNodeListenerInterface::*call)())
{
    // Indexed: a listener's call does not touch the notice lists, but it may release sources. A source
    // released (or given another listener) by an earlier call is not told.
    for (size_t index = 0; index < notices.size(); ++index)
    {
        const Notice notice = notices[index];
        // Ids are not handed out again after a release, so an old notice does not find a newer
        // source by mistake.
        SoundSourceDesc* desc = find_(notice.id);
        if (desc == nullptr || desc->listener != notice.listener)
        {
            continue;
        }
        (notice.listener->*call)();
    }
    notices.clear();
}

// Suspends or resumes playback as a whole. Suspended sources keep the state PLAY, and that is how
// playSounds_ knows which ones to resume.
void SoundEngine::onTurnStream(bool turn)
{
    m_turn = turn;
    if (turn)
    {
        playSounds_();
        return;
    }
    for (const SourceEntry& entry : m_sources)
    {
        SoundSourceDesc* desc = entry.second;
        if (desc->state == ESS_PLAY)
        {
            stopWorker_(desc);
            desc->source->pause();
        }
        else if (desc->state == ESS_STOPPING)
        {
            // With the worker gone, the next update can finish the stop in a single step.
            stopWorker_(desc);
        }
    }
}

// A source that refuses to play is logged and skipped, so the others still resume.
void SoundEngine::playSounds_()
{
    for (const SourceEntry& entry : m_sources)
    {
        SoundSourceDesc* desc = entry.second;
        if (desc->state != ESS_PLAY)
        {
            continue;
        }
        if (!desc->source->play())
        {
            LOGGER_ERROR(m_serviceProvider)("SoundEngine::playSounds_ invalid play");
            continue;
        }
        // The worker was removed on suspension; the null check keeps a stream that never lost its
        // worker from getting a second one.
        if (desc->streamable && desc->worker == nullptr)
        {
            startWorker_(desc);
        }
    }
}

// Tells the sound system first and then recomputes every source's volume. Off means volume zero
// here: the sources keep their states and their time goes on being counted.
void SoundEngine::onTurnSound(bool turn)
{
    m_turn = turn;
    if (SoundSystemInterface* system = soundSystem_())
    {
        system->onTurnSound(turn);
    }
    applyVolumes_();
}

// Answers the new source's id, or 0 when there is no sound system or it makes no source. The
// source starts out stopped and needs a play. The streamable flag is the caller's word and is not
// checked against the buffer.
uint32_t SoundEngine::createSoundSource(bool headMode, SoundBufferInterface* buffer, int type,
                                        bool streamable)
{
    SoundSystemInterface* system = soundSystem_();
    SoundSourceInterface* source = system != nullptr ? system->createSoundSource(headMode, buffer) : nullptr;
    if (source == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine::createSoundSource: create SoundSource invalid");
        return 0;
    }

    SoundSourceDesc* desc = m_poolSoundSourceDesc.create();
    desc->source = source;
    desc->type = type;
    desc->streamable = streamable;

    const uint32_t id = ++m_enumerate;
    // Ids only grow, so the sorted place is the end.
    m_sources.emplace_back(id, desc);
    // Applied at once, so a source made while muted or turned off does not start out audible.
    applyVolume_(desc);
    return id;
}

// Goes from file to stream, decoder and buffer. Each step needs the one before it, and a failure
// at any of them is logged and answered with null.
SoundBufferInterface* SoundEngine::createSoundBufferFromFile(const const_string& pak,
                                                             const const_string& file,
                                                             const const_string& codecType, bool streamable)
{
    FileServiceInterface* fileService = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream =
        fileService != nullptr ? fileService->openInputFile(pak, file) : InputStreamInterfacePtr();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEngine::createSoundBufferFromFile: Can't open sound file %s:%s", pak.c_str(), file.c_str());
        return nullptr;
    }

    SoundDecoderInterfacePtr decoder = createDecoder_(codecType, stream);
    if (decoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEngine::createSoundBufferFromFile: Can't create sound decoder for file %s:%s", pak.c_str(),
         file.c_str());
        return nullptr;
    }

    SoundSystemInterface* system = soundSystem_();
    SoundBufferInterface* buffer =
        system != nullptr ? system->createSoundBuffer(decoder, streamable) : nullptr;
    if (buffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEngine::createSoundBufferFromFile: Can't create sound buffer for file %s:%s", pak.c_str(),
         file.c_str());
        return nullptr;
    }
    // The stream and the decoder go with this call's references; a streamed buffer keeps its own.
    return buffer;
}

SoundDecoderInterfacePtr SoundEngine::createDecoder_(const const_string& codecType,
                                                     const InputStreamInterfacePtr& stream)
{
    CodecServiceInterface* codecService = getService<CodecServiceInterface>(m_serviceProvider);
    if (codecService == nullptr)
    {
        return nullptr;
    }
    // A null decoder passes through the cast below as null, so the caller needs only one check for
    // an unknown codec and for one of the wrong kind.
    DecoderInterfacePtr decoder = codecService->createDecoder(codecType, stream);
    // A codec type of another kind (an image codec named for a sound) gives no sound decoder.
    return SoundDecoderInterfacePtr(dynamic_cast<SoundDecoderInterface*>(decoder.get()));
}

// The clamped value is what gets stored, so getSoundVolume answers 0 after a negative volume was
// set. The other three category and common setters work alike.
void SoundEngine::setSoundVolume(float volume)
{
    m_soundVolume = clampVolume(volume);
    applyVolumes_();
}

void SoundEngine::setCommonVolume(float volume)
{
    m_commonVolume = clampVolume(volume);
    applyVolumes_();
}

void SoundEngine::setMusicVolume(float volume)
{
    m_musicVolume = clampVolume(volume);
    applyVolumes_();
}

void SoundEngine::setVoiceVolume(float volume)
{
    m_voiceVolume = clampVolume(volume);
    applyVolumes_();
}

bool SoundEngine::setVolume(uint32_t id, float volume)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:setVolume not found emitter id %d", id);
        return false;
    }
    // Stored even while muted, when the source itself stays at zero; the value takes effect with
    // the next recomputation after unmuting.
    desc->volume = clampVolume(volume);
    applyVolume_(desc);
    return true;
}

float SoundEngine::getVolume(uint32_t id) const
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:getVolume not found emitter id %d", id);
        return 0.f;
    }
    // The source's own factor as set, not the product that reaches the sound system.
    return desc->volume;
}

// Takes effect immediately, without waiting for an update. The listener is not told, and a notice
// still waiting for this id is dropped by notify_.
void SoundEngine::releaseSoundSource(uint32_t id)
{
    auto found = findEntry_(id);
    if (found == m_sources.end())
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine::releaseSoundSource not found %d", id);
        return;
    }
    SoundSourceDesc* desc = found->second;
    // The record was copied out above because erasing invalidates the iterator.
    m_sources.erase(found);

    // Worker, source, record: each of these refers to the next thing destroyed or is needed to
    // reach it, so the order matters.
    stopWorker_(desc);
    desc->source->stop();
    desc->source->destroy();
    m_poolSoundSourceDesc.destroy(desc);
}

bool SoundEngine::validSoundSource(uint32_t id) const
{
    return find_(id) != nullptr;
}

void SoundEngine::setSourceListener(uint32_t id, SoundNodeListenerInterface* listener)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:setSourceListener not found emitter id %d", id);
        return;
    }
    // Null detaches the listener. A notice already collected for the old one is then skipped.
    desc->listener = listener;
}

// Starts a settled source right away, while requests still waiting for update are turned round
// instead. True means the id is known and no start failed, which includes a source that was
// playing already.
bool SoundEngine::play(uint32_t id)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:play not found emitter id %d", id);
        return false;
    }

    switch (desc->state)
    {
    case ESS_STOP:
    case ESS_PAUSE:
        stopWorker_(desc);
        // A paused stream goes on with the time it had left: its position is its decoder's, which runs
        // ahead of what was heard by the buffers still queued, so a time left counted from there would
        // stop it before its end.
        if (desc->state != ESS_PAUSE || desc->streamable == false)
        {
            // A sound of 5000 ms paused at 2000 gets 3000 ms; a stopped one starts from its
            // beginning and gets the full length.
            desc->timing = desc->source->getLengthMs() - desc->source->getPosMs();
        }
        if (!desc->source->play())
        {
            LOGGER_ERROR(m_serviceProvider)("SoundEngine::play invalid play");
            return false;
        }
        // Set only after the source really started, so a failed play leaves the source stopped or
        // paused and can be tried again.
        desc->state = ESS_PLAY;
        if (desc->streamable)
        {
            startWorker_(desc);
        }
        break;
    case ESS_STOPPING:
        // The stop is still carried out, by the next update, which then plays the sound from its
        // beginning.
        desc->state = ESS_NEED_RESTART;
        break;
    case ESS_PAUSING:
        // The pause had not been carried out yet. A stream whose worker went in the pause's first step
        // gets one again, or it would play out only what its buffers hold.
        desc->state = ESS_PLAY;
        if (desc->streamable && desc->worker == nullptr)
        {
            startWorker_(desc);
        }
        break;
    case ESS_PLAY:
    case ESS_NEED_RESTART:
        break;
    }
    return true;
}

// Only records the request; update does the pausing. A stopped or already paused source is left as
// it is, and the answer is still true.
bool SoundEngine::pause(uint32_t id)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:pause not found emitter id %d", id);
        return false;
    }
    if (desc->state == ESS_PLAY)
    {
        desc->state = ESS_PAUSING;
    }
    else if (desc->state == ESS_NEED_RESTART)
    {
        // The restart had not happened yet, so withdrawing it leaves just the stop that was asked
        // for before.
        desc->state = ESS_STOPPING;
    }
    return true;
}

bool SoundEngine::stop(uint32_t id)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:stop not found emitter id %d", id);
        return false;
    }
    switch (desc->state)
    {
    case ESS_PLAY:
    case ESS_PAUSE:
    case ESS_PAUSING:
    case ESS_NEED_RESTART:
        // A paused source goes this way too, so that update stops it and the next play starts from
        // the beginning instead of the paused position.
        desc->state = ESS_STOPPING;
        break;
    case ESS_STOP:
    case ESS_STOPPING:
        break;
    }
    return true;
}

void SoundEngine::setLoop(uint32_t id, bool loop)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:setLoop not found emitter id %d", id);
        return;
    }
    // Kept in two places: the record's flag halts the countdown in update, the source's makes the
    // sound repeat.
    desc->loop = loop;
    desc->source->setLoop(loop);
}

bool SoundEngine::getLoop(uint32_t id) const
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:getLoop not found emitter id %d", id);
        return false;
    }
    return desc->loop;
}

float SoundEngine::getLengthMs(uint32_t id) const
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:getLengthMs not found emitter id %d", id);
        return 0.f;
    }
    // The whole length, independent of the position and of the time left.
    return desc->source->getLengthMs();
}

// Moves a source and sets its time left to match. The accepted range is 0 to the length, both
// included; other positions are logged and refused before anything has changed.
bool SoundEngine::setPosMs(uint32_t id, float position)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:setPosMs not found emitter id %d", id);
        return false;
    }
    if (desc->source == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:setPosMs not setup source %d", id);
        return false;
    }
    // Written as a negation so that NaN is refused along with negative positions.
    if (!(position >= 0.f))
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine::setPosMs emitter %d invalid pos %f", id, position);
        return false;
    }

    SoundSourceInterface* source = desc->source;
    // Asking for the place where the source already stands leaves a running stream undisturbed.
    if (std::fabs(source->getPosMs() - position) < PositionEpsilon)
    {
        return true;
    }

    const float length = source->getLengthMs();
    if (position > length)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEngine::setPosMs emitter %d pos %f length %f", id, position, length);
        return false;
    }

    // In a sound of 8000 ms, position 6500 leaves 1500. A paused stream depends on this value,
    // because play does not count its time anew.
    desc->timing = length - position;
    // Has to be read before stopWorker_ clears the field.
    const bool hadWorker = desc->worker != nullptr;
    // Off during the move, so the job's thread does not refill the buffer while its position
    // changes.
    stopWorker_(desc);

    if (source->isPlaying())
    {
        source->pause();
        if (!source->setPosMs(position))
        {
            return false;
        }
        if (!source->play())
        {
            LOGGER_ERROR(m_serviceProvider)("SoundEngine::setPosMs invalid play");
            return false;
        }
    }
    else if (!source->setPosMs(position))
    {
        return false;
    }

    // A source that had no worker gets none here; play will start it when the source is started.
    if (hadWorker)
    {
        startWorker_(desc);
    }
    return true;
}

float SoundEngine::getPosMs(uint32_t id)
{
    SoundSourceDesc* desc = find_(id);
    if (desc == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundEngine:getPosMs not found emitter id %d", id);
        return 0.f;
    }
    if (desc->source == nullptr)
    {
        return 0.f;
    }
    // For a stream this is the decoder's position, which runs ahead of what is heard, so it is not
    // a measure of the time left.
    return desc->source->getPosMs();
}

void SoundEngine::mute(bool mute)
{
    // The stored volumes are untouched, so unmuting restores each category's sources from them.
    // Playback and the countdown go on while muted.
    m_mute = mute;
    applyVolumes_();
}
} // namespace

// Only builds the engine; the streaming job starts with initialize. A null out argument is refused
// before anything is allocated.
bool createSoundEngine(SoundServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new SoundEngine();
    return true;
}

void destroySoundEngine(SoundServiceInterface* service)
{
    // Deleted as the concrete class so that its destructor runs and frees the sources and the job,
    // even without a finalize before. Null is allowed, as delete ignores it.
    delete static_cast<SoundEngine*>(service);
}
} // namespace Ostrel
