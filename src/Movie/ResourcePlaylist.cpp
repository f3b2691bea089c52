/*
 * Fills a playlist from its metadata record and hands out its tracks by index. Loading flattens
 * the record's track groups into one list and passes each entry to loaderTrack_, which keeps it
 * only if its file exists. An index therefore counts kept tracks and may differ from the place in
 * the record.
 */
#include "Movie/ResourcePlaylist.h"

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourcePlaylist)

void ResourcePlaylist::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

// The pointer aims into m_tracks, so a later _loader call invalidates it. With three tracks, index
// 2 gives the last one and 3 gives null.
const PlaylistTrack* ResourcePlaylist::getTrack(uint32_t index) const
{
    return index < m_tracks.size() ? &m_tracks[index] : nullptr;
}

bool ResourcePlaylist::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourcePlaylist>(meta);
    if (record == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourcePlaylist::_loader: '%s' record is not a playlist", getName().c_str());
        return false;
    }
    if (record->has_Loop())
    {
        m_loop = record->get_Loop();
    }
    if (record->has_Shuffle())
    {
        m_shuffle = record->get_Shuffle();
    }
    m_tracks.clear();
    for (const auto& tracks : record->get_Tracks())
    {
        for (const auto& track : tracks.get_Track())
        {
            loaderTrack_(track.get_FilePath(), track.has_CodecType() ? &track.get_CodecType() : nullptr);
        }
    }
    // Skipped tracks don't fail the load, so the list may end up empty.
    return true;
}

void ResourcePlaylist::loaderTrack_(const const_string& file, const const_string* codec)
{
    const auto* files = getService<FileServiceInterface>(m_serviceProvider);
    // Without a file service no file can be confirmed, so the track is skipped as missing.
    if (files == nullptr || !files->existFile(getCategory(), file, nullptr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourcePlaylist::loaderTrack_: '%s' sound '%s' not exist", getName().c_str(), file.c_str());
        return;
    }
    PlaylistTrack track;
    track.file = file;
    track.volume = 1.f;
    if (codec != nullptr)
    {
        track.codec = *codec;
    }
    else if (const auto* codecs = getService<CodecServiceInterface>(m_serviceProvider); codecs != nullptr)
    {
        track.codec = codecs->findCodecType(file);
    }
    // A track whose codec could not be looked up is still appended.
    m_tracks.push_back(track);
}
} // namespace Ostrel
