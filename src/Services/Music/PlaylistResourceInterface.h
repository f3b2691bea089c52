#pragma once

#include "Kernel/Core/ConstString.h"

#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// One track of a playlist: a file of the playlist's pack, the codec type that decodes it and its volume.
struct PlaylistTrack
{
    const_string file;
    const_string codec;
    float volume = 1.f;
};

using PlaylistTracks = std::vector<PlaylistTrack>;

// What a playlist resource offers the music amplifier. The playlist resource derives from
// `ResourceReference` and from this interface; its category (the name of the pack that holds it) is the
// resource's own. The amplifier reaches this interface from the resource by `dynamic_cast`.
class PlaylistResourceInterface
{
public:
    // The tracks in playing order.
    virtual const PlaylistTracks& getTracks() const = 0;
    // True unless the record sets it.
    virtual bool getLoop() const = 0;
    // False unless the record sets it.
    virtual bool getShuffle() const = 0;

protected:
    ~PlaylistResourceInterface() = default;
};
} // namespace Ostrel
