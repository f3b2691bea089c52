/*
 * Keeps a private copy of a playlist resource's tracks and a position in it. setPlaylistResource
 * fills the copy, first or selectTrack chooses where to start and in which mode, and next moves
 * on. A position equal to the track count means the end, which is also how an unshuffled list
 * starts out.
 */
#include "Services/Music/Playlist.h"

#include "Kernel/Log/Logger.h"
#include "Resources/ResourceServiceInterface.h"
#include "Kernel/Core/ShuffleRandom.h"
#include "Resources/ResourceReference.h"

#include <utility>

namespace Ostrel
{
Playlist::Playlist(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

Playlist::~Playlist()
{
    if (m_resource != nullptr)
    {
        m_resource->decrementReference();
        m_resource = nullptr;
    }
}

bool Playlist::setPlaylistResource(const const_string& name)
{
    ResourceServiceInterface* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    ResourceReference* resource = resources != nullptr ? resources->getResource(name) : nullptr;
    // A resource that is not a playlist counts as a missing one.
    const PlaylistResourceInterface* playlist = dynamic_cast<const PlaylistResourceInterface*>(resource);
    if (playlist == nullptr)
    {
        // The lookup handed over a reference even though the type is wrong, so it is given back
        // here.
        if (resource != nullptr)
        {
            resource->decrementReference();
        }
        LOGGER_ERROR(m_serviceProvider)
        ("Playlist::setPlaylistResource no found playlist with name '%s'", name.c_str());
        return false;
    }

    m_resource = resource;
    m_category = resource->getCategory();
    m_tracks = playlist->getTracks();
    // Nothing is current until first, selectTrack or a shuffle sets a position.
    m_current = m_tracks.size();
    m_loop = playlist->getLoop();
    if (playlist->getShuffle())
    {
        shuffle();
    }
    return true;
}

void Playlist::first()
{
    m_current = 0;
    m_oneTrack = false;
}

void Playlist::next()
{
    if (m_oneTrack || m_current == m_tracks.size())
    {
        return;
    }
    // With three tracks and position 2, this gives 3: a looping list wraps to 0, another stays at
    // 3 and getCurrentTrack returns null.
    ++m_current;
    if (m_current == m_tracks.size() && m_loop)
    {
        m_current = 0;
    }
}

const PlaylistTrack* Playlist::getCurrentTrack() const
{
    return m_current < m_tracks.size() ? &m_tracks[m_current] : nullptr;
}

const PlaylistTrack* Playlist::getTrackByIndex(size_t index) const
{
    return index < m_tracks.size() ? &m_tracks[index] : nullptr;
}

void Playlist::selectTrack(size_t index)
{
    if (index < m_tracks.size())
    {
        m_current = index;
        m_oneTrack = true;
        return;
    }
    m_current = 0;
    m_oneTrack = false;
}

bool Playlist::getLoop() const
{
    return m_oneTrack ? m_trackLoop : m_loop;
}

bool Playlist::isEnd() const
{
    // A looping list is not at its end even when the position equals the track count, as right
    // after loading.
    return m_current == m_tracks.size() ? !m_loop : false;
}

void Playlist::shuffle()
{
    for (size_t index = 1; index < m_tracks.size(); ++index)
    {
        // The pick lies in 0..index. For A B C, a random 4 at index 1 gives 0 and B A C; a 5 at
        // index 2 gives 2, so nothing moves. Tracks are swapped in place, so a track pointer
        // obtained earlier may then show another track.
        const size_t other = shuffleRandom() % (index + 1);
        if (other != index)
        {
            std::swap(m_tracks[index], m_tracks[other]);
        }
    }
    m_oneTrack = false;
    m_current = 0;
}
} // namespace Ostrel
