#include "Movie/MovieKeyFrameManager.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/LoaderServiceInterface.h"
#include "Metadata/MetaKeyFramesPack.h"

#include <algorithm>
#include <new>

namespace Ostrel
{
namespace
{
using Pack = Quorbin::Meta_KeyFramesPack;

template <class Frame> uint32_t repeatCount(const Frame& frame)
{
    return frame.has_Count() ? frame.get_Count() : 1;
}

const std::vector<Pack::Meta_KeyFrames2D::Meta_KeyFrame2D>& framesList(const Pack::Meta_KeyFrames2D& list)
{
    return list.get_KeyFrame2D();
}

const std::vector<Pack::Meta_KeyFrames3D::Meta_KeyFrame3D>& framesList(const Pack::Meta_KeyFrames3D& list)
{
    return list.get_KeyFrame3D();
}

template <class List> bool isImmutable(const List& list)
{
    return list.has_Immutable() && list.get_Immutable();
}

// How many frames a key-frame list appends: none for an immutable layer (it keeps one frame), else the
// sum of its frames' repeat counts.
template <class List> uint64_t framesOf(const List& list)
{
    uint64_t total = 0;
    if (!isImmutable(list))
    {
        for (const auto& frame : framesList(list))
        {
            total += repeatCount(frame);
        }
    }
    return total;
}

// The running frame of a file: what a key frame leaves out it takes from the frame built before it.
struct RunningFrame
{
    MovieKeyFrame frame;
    // The 2D angle, kept apart from the frame's rotation, whose x holds it negated.
    float angle = 0.f;

    // Starts a 2D frame of the layer: from its last frame when it has one (the angle read back from the
    // rotation), else from the frame before with the volume at 1. `isLast` tells that the running frame
    // is the layer's last frame already, which the reload would only copy onto itself.
    void begin(const MovieFramePack& pack, uint32_t index, bool isLast,
               const Pack::Meta_KeyFrames2D::Meta_KeyFrame2D&)
    {
        if (isLast)
        {
            return;
        }
        if (pack.getLayerLastFrame(index, frame))
        {
            angle = -frame.rotation.x;
        }
        else
        {
            frame.volume = 1.f;
        }
    }

    void apply(const Pack::Meta_KeyFrames2D::Meta_KeyFrame2D& key)
    {
        if (key.has_AnchorPoint())
        {
            frame.anchorPoint.x = key.get_AnchorPoint().x;
            frame.anchorPoint.y = key.get_AnchorPoint().y;
        }
        if (key.has_Position())
        {
            frame.position.x = key.get_Position().x;
            frame.position.y = key.get_Position().y;
        }
        if (key.has_Scale())
        {
            frame.scale.x = key.get_Scale().x;
            frame.scale.y = key.get_Scale().y;
        }
        if (key.has_Rotation())
        {
            angle = key.get_Rotation();
        }
        if (key.has_Opacity())
        {
            frame.opacity = key.get_Opacity();
        }
        if (key.has_Volume())
        {
            frame.volume = key.get_Volume();
        }
        // A 2D frame lies in the plane: no depth, unit depth scale, a turn about one axis.
        frame.anchorPoint.z = 0.f;
        frame.position.z = 0.f;
        frame.scale.z = 1.f;
        frame.rotation = gx::vec3f(-angle, 0.f, 0.f);
    }

    // Starts a 3D frame of the layer: from its last frame when it has one, else from the frame before;
    // the volume always starts at 1.
    void begin(const MovieFramePack& pack, uint32_t index, bool isLast,
               const Pack::Meta_KeyFrames3D::Meta_KeyFrame3D&)
    {
        if (!isLast)
        {
            pack.getLayerLastFrame(index, frame);
        }
        frame.volume = 1.f;
    }

    void apply(const Pack::Meta_KeyFrames3D::Meta_KeyFrame3D& key)
    {
        if (key.has_AnchorPoint())
        {
            frame.anchorPoint = key.get_AnchorPoint();
        }
        if (key.has_Position())
        {
            frame.position = key.get_Position();
        }
        if (key.has_Scale())
        {
            frame.scale = key.get_Scale();
        }
        if (key.has_Rotation())
        {
            frame.rotation = key.get_Rotation();
        }
        if (key.has_Opacity())
        {
            frame.opacity = key.get_Opacity();
        }
        if (key.has_Volume())
        {
            frame.volume = key.get_Volume();
        }
    }
};

// Prepares the layer of one key-frame list and adds its frames, each its repeat count of times, or for
// an immutable layer keeps the last as its one frame. `frames` counts the frames of the pack so far; a
// frame that would take it past the bound ends the list with false.
//
// The reserve count is taken as it stands when the list has at least that many key frames (room the
// loaded records already stand for); a larger one is cut to the frames the list makes. Neither passes
// the frames the pack has left.
template <class List>
bool addList(MovieFramePack& pack, RunningFrame& running, const List& list, uint64_t& frames)
{
    const uint32_t index = list.get_LayerIndex();
    const bool immutable = isImmutable(list);
    const auto& keys = framesList(list);
    uint64_t reserve = list.has_Count() ? list.get_Count() : 0;
    if (reserve > keys.size())
    {
        reserve = std::min(reserve, framesOf(list));
    }
    reserve = std::min(reserve, MovieKeyFrameManager::MaxPackFrames - frames);
    pack.initializeLayer(index, static_cast<uint32_t>(reserve), immutable);
    // Whether the running frame is the layer's last frame; an immutable layer has none.
    bool isLast = false;
    for (const auto& key : keys)
    {
        running.begin(pack, index, isLast, key);
        running.apply(key);
        if (immutable)
        {
            pack.setLayerImmutableFrame(index, running.frame);
            continue;
        }
        const uint32_t count = repeatCount(key);
        if (count > MovieKeyFrameManager::MaxPackFrames - frames)
        {
            return false;
        }
        frames += count;
        pack.addLayerFrames(index, running.frame, count);
        isLast = count != 0;
    }
    return true;
}
} // namespace

MovieFramePackInterface* MovieKeyFrameManager::getMovieFramePak(const const_string& pak,
                                                                const const_string& path)
{
    MovieFramePack* pack = loadFramePack_(pak, path);
    if (pack == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieKeyFrameManager: can`t load file category '%s' path '%s'", pak.c_str(), path.c_str());
        return nullptr;
    }
    return pack;
}

MovieFramePack* MovieKeyFrameManager::loadFramePack_(const const_string& pak, const const_string& path)
{
    LoaderServiceInterface* loader = getService<LoaderServiceInterface>(m_serviceProvider);
    if (loader == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieKeyFrameManager::loadFramePack_ no LoaderService for '%s'", path.c_str());
        return nullptr;
    }
    Pack record;
    bool exists = true;
    if (!loader->load(pak, path, &record, exists))
    {
        if (exists)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("MovieKeyFrameManager: KeyFramesFile invalid parse '%s' ", path.c_str());
        }
        else
        {
            LOGGER_ERROR(m_serviceProvider)
            ("MovieKeyFrameManager: KeyFramesFile '%s' not found", path.c_str());
        }
        return nullptr;
    }
    if (!checkBounds_(record, path))
    {
        return nullptr;
    }

    MovieFramePack* pack = nullptr;
    try
    {
        pack = static_cast<MovieFramePack*>(m_factoryFramePack.createObject());
        if (!fillFramePack_(*pack, record, path))
        {
            pack->destroy();
            return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieKeyFrameManager::loadFramePack_ '%s' out of memory", path.c_str());
        if (pack != nullptr)
        {
            pack->destroy();
        }
        return nullptr;
    }
    return pack;
}

bool MovieKeyFrameManager::checkBounds_(const Pack& record, const const_string& path) const
{
    const uint32_t layers = record.get_MaxIndex();
    if (layers > MaxLayerIndex)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieKeyFrameManager: KeyFramesFile '%s' MaxIndex %u is above %u", path.c_str(), layers,
         MaxLayerIndex);
        return false;
    }
    const auto indexValid = [&](const char* what, uint32_t index)
    {
        if (index >= 1 && index <= layers)
        {
            return true;
        }
        LOGGER_ERROR(m_serviceProvider)
        ("MovieKeyFrameManager: KeyFramesFile '%s' %s of invalid layer %u (MaxIndex %u)", path.c_str(), what,
         index, layers);
        return false;
    };
    for (const auto& remap : record.get_TimeRemap())
    {
        if (!indexValid("time remap", remap.get_LayerIndex()))
        {
            return false;
        }
    }
    const auto listsValid = [&](const auto& lists)
    {
        for (const auto& list : lists)
        {
            if (!indexValid("key frames", list.get_LayerIndex()))
            {
                return false;
            }
        }
        return true;
    };
    return listsValid(record.get_KeyFrames2D()) && listsValid(record.get_KeyFrames3D());
}

bool MovieKeyFrameManager::fillFramePack_(MovieFramePack& pack, const Pack& record,
                                          const const_string& path) const
{
    pack.setLayerCount(record.get_MaxIndex());
    for (const auto& remap : record.get_TimeRemap())
    {
        pack.setLayerTimeRemap(remap.get_LayerIndex(), remap.get_Times());
    }
    // One running frame for the whole file, all zero at its start.
    RunningFrame running;
    uint64_t frames = 0;
    bool filled = true;
    for (const auto& list : record.get_KeyFrames2D())
    {
        filled = filled && addList(pack, running, list, frames);
    }
    for (const auto& list : record.get_KeyFrames3D())
    {
        filled = filled && addList(pack, running, list, frames);
    }
    if (!filled)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieKeyFrameManager: KeyFramesFile '%s' has more than %llu frames", path.c_str(),
         static_cast<unsigned long long>(MaxPackFrames));
    }
    return filled;
}

bool createMovieKeyFrameManager(MovieKeyFrameServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new MovieKeyFrameManager();
    return true;
}

void destroyMovieKeyFrameManager(MovieKeyFrameServiceInterface* service)
{
    delete static_cast<MovieKeyFrameManager*>(service);
}
} // namespace Ostrel
