/*
 * Plays music one track at a time and moves on from the sound service's stop callback. A request
 * picks a playlist through selectPlaylist_, which loads it once and caches it; prepareSound_ then
 * frees the previous sound and builds a new buffer and source, and playPrepared_ starts it. When
 * the source ends, onSoundStop advances the playlist and runs the last two steps again. A zero
 * m_sourceID means nothing is prepared, and m_play separates a track that ran out from a stop or
 * pause requested here.
 */
#include "Services/Music/AmplifierServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Services/SoundServiceInterface.h"
#include "Services/Music/Playlist.h"

#include <map>
#include <memory>

namespace Ostrel
{
namespace
{
class AmplifierService final : public ServiceBase<AmplifierServiceInterface>,
                               public SoundNodeListenerInterface
{
public:
    AmplifierService() = default;
    ~AmplifierService();

    bool playTrack(const const_string& playlist, uint32_t index, bool loop) override;
    void playPlaylist(const const_string& playlist) override;
    void resetPlayList() override;
    const const_string& getPlaying() const override { return m_currentPlaylistName; }
    uint32_t getNumTracks() const override;
    bool shuffle(const const_string& playlist) override;
    void playCurrentTrack() override;
    void stop() override;
    void pause() override;
    void resume() override;
    void setVolume(float volume) override;
    void setPosMs(float position) override;
    float getPosMs() const override;

    void onSoundPause() override {}
    void onSoundStop() override;

private:
    SoundServiceInterface* sound_() const { return getService<SoundServiceInterface>(m_serviceProvider); }
    bool selectPlaylist_(const const_string& name);
    void prepareSound_(const const_string& category, const PlaylistTrack& track);
    // Plays the prepared source, when one was made.
    void playPrepared_();

    std::map<const_string, std::unique_ptr<Playlist>> m_playlists;
    const_string m_currentPlaylistName;
    // Points into m_playlists, which owns the object. Entries are erased only in the destructor,
    // and adding to the map does not move them, so the pointer survives later loads.
    Playlist* m_currentPlaylist = nullptr;
    uint32_t m_sourceID = 0;
    // Can be set while m_sourceID is 0, when the buffer was made but the source was not; stop
    // destroys it in that case too.
    SoundBufferInterface* m_buffer = nullptr;
    // True from playPrepared_ or resume until stop or pause.
    bool m_play = false;
};

// The source holds this object as its listener, so it is stopped and released before the playlists
// go.
AmplifierService::~AmplifierService()
{
    stop();
    m_currentPlaylist = nullptr;
    m_playlists.clear();
}

// Makes the named playlist current, loading it on first use. On failure the previous playlist
// stays current and its music is not touched. A cached playlist comes back with the order and
// position it had, so an earlier shuffle still holds.
bool AmplifierService::selectPlaylist_(const const_string& name)
{
    auto found = m_playlists.find(name);
    if (found == m_playlists.end())
    {
        auto playlist = std::make_unique<Playlist>(m_serviceProvider);
        if (!playlist->setPlaylistResource(name))
        {
            LOGGER_ERROR(m_serviceProvider)("Amplifier: no found playlist with name '%s'", name.c_str());
            return false;
        }
        found = m_playlists.emplace(name, std::move(playlist)).first;
    }
    if (!(m_currentPlaylistName == name))
    {
        m_currentPlaylistName = name;
    }
    m_currentPlaylist = found->second.get();
    return true;
}

bool AmplifierService::playTrack(const const_string& playlist, uint32_t index, bool loop)
{
    if (!selectPlaylist_(playlist))
    {
        return false;
    }
    // The pointer refers to an element of the playlist's own vector; selectTrack below changes
    // only the position, so it remains valid.
    const PlaylistTrack* track = m_currentPlaylist->getTrackByIndex(index);
    if (track == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AmplifierService::playTrack playlist '%s' has no track %u of %u", playlist.c_str(), index,
         static_cast<uint32_t>(m_currentPlaylist->getNumTracks()));
        return false;
    }
    m_currentPlaylist->setTrackLoop(loop);
    m_currentPlaylist->selectTrack(index);
    prepareSound_(m_currentPlaylist->getCategory(), *track);
    // The result reports that the track exists, so a sound that could not be made is logged by
    // prepareSound_ and still gives true.
    if (m_sourceID == 0)
    {
        return true;
    }
    // The music category volume comes from the sound service's mix: the track's own volume is full.
    if (!sound_()->setVolume(m_sourceID, 1.f))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AmplifierService::playTrack invalid set volume for '%s'", track->file.c_str());
    }
    playPrepared_();
    return true;
}

void AmplifierService::playPlaylist(const const_string& playlist)
{
    if (!selectPlaylist_(playlist))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AmplifierService: no found playlist with name '%s'", playlist.c_str());
        return;
    }
    // The position moves to the start even while music plays; playCurrentTrack then returns
    // without starting anything.
    m_currentPlaylist->first();
    playCurrentTrack();
}

void AmplifierService::resetPlayList()
{
    stop();
    m_currentPlaylist = nullptr;
    m_currentPlaylistName = const_string::none();
}

uint32_t AmplifierService::getNumTracks() const
{
    return m_currentPlaylist != nullptr ? static_cast<uint32_t>(m_currentPlaylist->getNumTracks()) : 0;
}

bool AmplifierService::shuffle(const const_string& playlist)
{
    if (!selectPlaylist_(playlist))
    {
        return false;
    }
    m_currentPlaylist->shuffle();
    return true;
}

void AmplifierService::playCurrentTrack()
{
    // A paused track has m_play false, so this call passes the guard and prepares the track anew
    // from its beginning; resume is the call that continues it.
    if (m_play || m_currentPlaylist == nullptr)
    {
        return;
    }
    const PlaylistTrack* track = m_currentPlaylist->getCurrentTrack();
    if (track == nullptr)
    {
        return;
    }
    prepareSound_(m_currentPlaylist->getCategory(), *track);
    playPrepared_();
}

void AmplifierService::playPrepared_()
{
    if (m_sourceID == 0)
    {
        return;
    }
    sound_()->play(m_sourceID);
    // Set after play, and only with a source, so a failed preparation leaves the service in the
    // stopped state.
    m_play = true;
}

void AmplifierService::stop()
{
    // Cleared before the source is stopped: if that stop reports back through onSoundStop, the
    // callback sees false and does not start the next track.
    m_play = false;
    SoundServiceInterface* sound = sound_();
    if (m_sourceID != 0)
    {
        if (sound != nullptr)
        {
            sound->stop(m_sourceID);
            sound->releaseSoundSource(m_sourceID);
        }
        m_sourceID = 0;
    }
    // The buffer goes after the source that plays from it has been released.
    if (m_buffer != nullptr)
    {
        m_buffer->destroy();
        m_buffer = nullptr;
    }
}

void AmplifierService::pause()
{
    if (m_sourceID == 0)
    {
        return;
    }
    // With m_play false, a stop callback during the pause does not advance the playlist. The
    // source and buffer are kept for resume.
    m_play = false;
    sound_()->pause(m_sourceID);
}

void AmplifierService::resume()
{
    if (m_sourceID == 0)
    {
        return;
    }
    m_play = true;
    sound_()->play(m_sourceID);
}

void AmplifierService::setVolume(float volume)
{
    // Changes the volume of music as a whole rather than that of one source, so it also works with
    // nothing prepared and carries over to later tracks.
    if (SoundServiceInterface* sound = sound_())
    {
        sound->setMusicVolume(volume);
    }
}

void AmplifierService::setPosMs(float position)
{
    if (m_sourceID == 0)
    {
        return;
    }
    sound_()->setPosMs(m_sourceID, position);
}

float AmplifierService::getPosMs() const
{
    if (m_sourceID == 0)
    {
        return 0.f;
    }
    return sound_()->getPosMs(m_sourceID);
}

// Leaves m_sourceID at 0 on any failure, which callers test instead of a return value.
void AmplifierService::prepareSound_(const const_string& category, const PlaylistTrack& track)
{
    // Must come first: it releases the old source and buffer before their members are overwritten,
    // and clears m_play until playPrepared_ sets it again.
    stop();
    SoundServiceInterface* sound = sound_();
    if (sound == nullptr)
    {
        return;
    }
    m_buffer = sound->createSoundBufferFromFile(category, track.file, track.codec, true);
    if (m_buffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AmplifierService::prepareSound_: AmplifierService can't load sample '%s'", track.file.c_str());
        return;
    }
    uint32_t id = sound->createSoundSource(false, m_buffer, ESST_MUSIC, true);
    if (id == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AmplifierService::prepareSound_: AmplifierService can't create sound source '%s'",
         track.file.c_str());
        return;
    }
    m_sourceID = id;
    // Without the listener, the end of the track would go unnoticed and the playlist would not
    // advance.
    sound->setSourceListener(id, this);
}

// Follows a finished track with the playlist's next one. After playTrack the playlist is in
// single-track mode, so next keeps the position and the same track is prepared again. If
// preparation fails, m_play stays false and the music ends there instead of trying a further
// track.
void AmplifierService::onSoundStop()
{
    if (!m_play || m_currentPlaylist == nullptr)
    {
        return;
    }
    m_currentPlaylist->next();
    const PlaylistTrack* track = m_currentPlaylist->getCurrentTrack();
    if (track == nullptr)
    {
        // The end of a playlist that does not loop: the music stops there.
        stop();
        return;
    }
    prepareSound_(m_currentPlaylist->getCategory(), *track);
    playPrepared_();
}
} // namespace

bool createAmplifierService(AmplifierServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new AmplifierService();
    return true;
}

void destroyAmplifierService(AmplifierServiceInterface* service)
{
    // The interface's destructor is protected and not virtual, so the deletion has to go through
    // the concrete class.
    delete static_cast<AmplifierService*>(service);
}
} // namespace Ostrel
