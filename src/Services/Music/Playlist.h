#pragma once

#include "Kernel/Core/ConstString.h"
#include "Services/Music/PlaylistResourceInterface.h"

#include <cstddef>

namespace Ostrel
{
class ServiceProviderInterface;
class ResourceReference;

// The track order and the current track of one playlist resource, which it holds with one reference
// from setPlaylistResource until it is destroyed.
class Playlist
{
public:
    explicit Playlist(ServiceProviderInterface* provider);
    ~Playlist();
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;

    // Takes the resource through "ResourceService" and copies its tracks and flags; false, logged, when
    // there is no such resource or it is not a playlist.
    bool setPlaylistResource(const const_string& name);

    // The first track becomes current and single-track mode ends.
    void first();
    // The next track (from the first again when the playlist loops); in single-track mode the same one.
    void next();
    // The current track, or null at the end.
    const PlaylistTrack* getCurrentTrack() const;
    size_t getNumTracks() const { return m_tracks.size(); }
    // Null when the index is not below the number of tracks.
    const PlaylistTrack* getTrackByIndex(size_t index) const;
    // A valid index makes that track current in single-track mode; any other the first, in list mode.
    void selectTrack(size_t index);
    void setTrackLoop(bool loop) { m_trackLoop = loop; }
    // The track loop flag in single-track mode, the playlist's loop flag otherwise.
    bool getLoop() const;
    // At the end of a playlist that does not loop.
    bool isEnd() const;
    const const_string& getCategory() const { return m_category; }
    // Inside-out Fisher-Yates over the engine's shuffle generator; then the first track is current.
    void shuffle();

private:
    ServiceProviderInterface* m_serviceProvider;
    ResourceReference* m_resource = nullptr;
    PlaylistTracks m_tracks;
    // An index into the tracks; the number of tracks is the end.
    size_t m_current = 0;
    bool m_loop = true;
    bool m_oneTrack = false;
    bool m_trackLoop = false;
    const_string m_category;
};
} // namespace Ostrel
