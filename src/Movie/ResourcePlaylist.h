#pragma once

#include "Resources/ResourceReference.h"
#include "Services/Music/PlaylistResourceInterface.h"

#include <cstdint>

namespace Ostrel
{
// A list of music tracks of the resource's pack, in the order of its record, with loop and shuffle flags;
// the music amplifier plays it. Tracks whose file is not in the pack are left out when it loads.
class ResourcePlaylist final : public ResourceReference, public PlaylistResourceInterface
{
public:
    ResourcePlaylist() = default;

    const PlaylistTracks& getTracks() const override { return m_tracks; }
    // The track at the index, or null when the index is not below the track count.
    const PlaylistTrack* getTrack(uint32_t index) const;
    bool getLoop() const override { return m_loop; }
    bool getShuffle() const override { return m_shuffle; }

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

private:
    // Appends one track of the record when its file exists in the pack; logs and skips it otherwise.
    void loaderTrack_(const const_string& file, const const_string* codec);

    bool m_loop = true;
    bool m_shuffle = false;
    PlaylistTracks m_tracks;
};
} // namespace Ostrel
