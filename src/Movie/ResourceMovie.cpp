#include "Movie/ResourceMovie.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"
#include "Services/Consts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceMovie)

namespace
{
using Movie = Quorbin::Meta_DataBlock::Meta_ResourceMovie;

constexpr uint32_t NoParent = 0;
constexpr uint32_t SceneEffectParent = 0xFFFFFFFFu;

// The layer types in the order they are tested, with the state bits each gives.
struct LayerType
{
    const_string Consts::*name;
    uint32_t state;
};

constexpr LayerType LayerTypes[] = {
    {&Consts::c_MovieSlot, MOVIE_LAYER_NODE},
    {&Consts::c_MovieSceneEffect, MOVIE_LAYER_NODE},
    {&Consts::c_MovieText, MOVIE_LAYER_NODE},
    {&Consts::c_MovieNullObject, MOVIE_LAYER_NODE},
    {&Consts::c_Image, MOVIE_LAYER_NODE},
    {&Consts::c_SolidSprite, MOVIE_LAYER_NODE},
    {&Consts::c_MovieSocketImage, MOVIE_LAYER_NODE},
    {&Consts::c_MovieSocketShape, MOVIE_LAYER_NODE},
    {&Consts::c_Animation, MOVIE_LAYER_NODE | MOVIE_LAYER_ANIMATABLE},
    {&Consts::c_Video, MOVIE_LAYER_NODE | MOVIE_LAYER_ANIMATABLE},
    {&Consts::c_Sound, MOVIE_LAYER_NODE | MOVIE_LAYER_ANIMATABLE | MOVIE_LAYER_AUDIO},
    {&Consts::c_ParticleEmitter, MOVIE_LAYER_NODE | MOVIE_LAYER_ANIMATABLE},
    {&Consts::c_Movie, MOVIE_LAYER_NODE | MOVIE_LAYER_ANIMATABLE | MOVIE_LAYER_MOVIE},
    {&Consts::c_SubMovie,
     MOVIE_LAYER_NODE | MOVIE_LAYER_ANIMATABLE | MOVIE_LAYER_MOVIE | MOVIE_LAYER_SUB_MOVIE},
    {&Consts::c_MovieInternalObject, MOVIE_LAYER_NODE},
    {&Consts::c_MovieEvent, MOVIE_LAYER_EVENT},
};

// The index of the last frame: the nearest whole number of frames, minus one. Only a frame duration the
// movie plays with and a positive duration give frames; the count stops at the largest unsigned value.
uint32_t lastFrameIndex(float duration, float frameDuration)
{
    if (!(frameDuration >= ResourceMovie::MinFrameDuration) || !(duration > 0.f))
    {
        return 0;
    }
    const float frames = duration / frameDuration + 0.5f;
    if (!(frames < 4294967296.f))
    {
        return 0xFFFFFFFFu;
    }
    const uint64_t whole = static_cast<uint64_t>(frames);
    return whole == 0 ? 0 : static_cast<uint32_t>(whole - 1);
}

// Appends one layer record, its times normalised against the movie's duration.
template <class Record>
void appendLayer(std::vector<MovieLayer>& layers, const Record& record, uint32_t state, float duration)
{
    MovieLayer layer;
    layer.name = record.get_Name();
    layer.parent = record.get_Parent();
    layer.source = record.get_Source();
    layer.type = record.get_Type();
    layer.index = record.get_Index();
    layer.in = record.get_In();
    layer.out = record.get_Out();
    layer.startInterval = record.get_StartInterval();
    layer.blendingMode = record.get_BlendingMode();
    if (record.has_TimeRemap())
    {
        layer.timeRemap = record.get_TimeRemap();
    }
    if (record.has_Polygon())
    {
        layer.polygon = record.get_Polygon();
    }
    if (record.has_PlayCount())
    {
        layer.playCount = record.get_PlayCount();
    }
    if (record.has_Stretch())
    {
        layer.stretch = record.get_Stretch();
    }
    layer.state = state;
    // A layer that starts before the movie starts in it, that far into its own time.
    if (layer.in < 0.f)
    {
        layer.startInterval -= layer.in;
        layer.in = 0.f;
    }
    if (layer.out > duration)
    {
        layer.out = duration;
    }
    layers.push_back(std::move(layer));
}
} // namespace

ResourceMovie::~ResourceMovie()
{
    if (m_framePack != nullptr)
    {
        m_framePack->destroy();
        m_framePack = nullptr;
    }
}

bool ResourceMovie::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Movie>(meta);
    if (record == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::_loader: '%s' record is not a movie", getName().c_str());
        return false;
    }
    if (record->has_FrameDuration())
    {
        m_frameDuration = record->get_FrameDuration();
    }
    if (record->has_Duration())
    {
        m_duration = record->get_Duration();
    }
    if (record->has_Width())
    {
        m_size.x = record->get_Width();
    }
    if (record->has_Height())
    {
        m_size.y = record->get_Height();
    }
    if (record->has_KeyFramesPackPath())
    {
        m_keyFramesPackPath = record->get_KeyFramesPackPath();
    }
    if (record->has_LoopSegment())
    {
        m_loopSegment = record->get_LoopSegment();
    }

    m_layers.clear();
    m_maxLayerIndex = 0;
    m_layers.reserve(record->get_MovieLayer2D().size() + record->get_MovieLayer3D().size());
    for (const auto& layer : record->get_MovieLayer2D())
    {
        appendLayer(m_layers, layer, 0, m_duration);
    }
    for (const auto& layer : record->get_MovieLayer3D())
    {
        appendLayer(m_layers, layer, MOVIE_LAYER_THREED, m_duration);
    }

    for (const auto& camera : record->get_MovieCamera3D())
    {
        m_camera3D.cameraPosition = camera.get_CameraPosition();
        m_camera3D.cameraInterest = camera.get_CameraInterest();
        m_camera3D.cameraFOV = camera.get_CameraFOV();
        m_camera3D.cameraAspect = camera.get_CameraAspect();
        m_camera3D.width = camera.get_Width();
        m_camera3D.height = camera.get_Height();
        m_hasCamera3D = true;
    }

    if (!setupLayers_())
    {
        return false;
    }
    m_frameCount = lastFrameIndex(m_duration, m_frameDuration);
    return true;
}

bool ResourceMovie::setupLayers_()
{
    const Consts* consts = getService<Consts>(m_serviceProvider);
    if (consts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ResourceMovie::_loader: '%s' no Consts", getName().c_str());
        return false;
    }
    for (MovieLayer& layer : m_layers)
    {
        // Entry 0 of a movie's layer table is never a layer, and indexes size the movie's tables.
        if (layer.index == 0 || layer.index > MaxLayerIndex)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceMovie: '%s' layer '%s' invalid index %u (1 to %u)", getName().c_str(),
             layer.name.c_str(), layer.index, MaxLayerIndex);
            return false;
        }
        m_maxLayerIndex = std::max(m_maxLayerIndex, layer.index);
        const LayerType* found = nullptr;
        for (const LayerType& type : LayerTypes)
        {
            if (layer.type == consts->*type.name)
            {
                found = &type;
                break;
            }
        }
        if (found == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceMovie: '%s' can't setup layer2d '%s' type '%s'", getName().c_str(),
             layer.source.c_str(), layer.type.c_str());
            return false;
        }
        layer.state |= found->state;
        if (found->name == &Consts::c_MovieSceneEffect)
        {
            layer.parent = SceneEffectParent;
        }
    }
    return true;
}

void ResourceMovie::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

MovieFramePackInterface* ResourceMovie::readFramePack_() const
{
    auto* keyFrames = getService<MovieKeyFrameServiceInterface>(m_serviceProvider);
    return keyFrames != nullptr ? keyFrames->getMovieFramePak(getCategory(), m_keyFramesPackPath) : nullptr;
}

bool ResourceMovie::_compile()
{
    // Below the smallest frame duration (zero and negative ones among them) playback would never leave
    // its first frame's loop.
    if (!(m_frameDuration >= MinFrameDuration))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::_compile: '%s'm_frameDuration == 0.f", getName().c_str());
        return false;
    }
    // A duration that is no number or has no end brings no time onto the movie: a seek would land on
    // the largest frame index, which the frame walks then pass one frame at a time.
    if (!std::isfinite(m_duration))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::_compile: '%s' invalid duration %f", getName().c_str(), static_cast<double>(m_duration));
        return false;
    }
    if (m_keyFramesPackPath.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::_compile: '%s' don`t have Key Frames Pack Path", getName().c_str());
        return false;
    }
    MovieFramePackInterface* pack = readFramePack_();
    if (pack == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::_compile: '%s' can` t get frame pack '%s'", getName().c_str(),
         m_keyFramesPackPath.c_str());
        return false;
    }
    m_framePack = pack;
    return true;
}

void ResourceMovie::_release()
{
    if (m_framePack != nullptr)
    {
        MovieFramePackInterface* pack = m_framePack;
        m_framePack = nullptr;
        pack->destroy();
    }
}

bool ResourceMovie::getFrame(const MovieLayer& layer, uint32_t frameIndex, MovieKeyFrame& frame) const
{
    if (m_framePack != nullptr && m_framePack->getLayerFrame(layer.index, frameIndex, frame))
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("ResourceMovie::getFrame %s invalid frame '%s' %u:%u", getName().c_str(), layer.name.c_str(),
     layer.index, frameIndex);
    return false;
}

bool ResourceMovie::getTimeRemap(const MovieLayer& layer, uint32_t frameIndex, float& time) const
{
    if (m_framePack != nullptr && m_framePack->getLayerTimeRemap(layer.index, frameIndex, time))
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("ResourceMovie::getFrame %s invalid frame '%s' %u:%u", getName().c_str(), layer.name.c_str(),
     layer.index, frameIndex);
    return false;
}

void ResourceMovie::visitResourceMovie(VisitorResourceMovie* visitor) const
{
    if (m_framePack == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ResourceMovie::visitResourceMovie not compile");
        return;
    }
    if (visitor == nullptr)
    {
        return;
    }
    for (const MovieLayer& layer : m_layers)
    {
        // A visitor may give back the last reference to the movie: its frames are gone with the release.
        if (m_framePack == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceMovie::visitResourceMovie %s released while visited", getName().c_str());
            return;
        }
        if (!m_framePack->hasLayer(layer.index))
        {
            // A key-frame file without this layer: only validation refuses it.
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceMovie::visitResourceMovie %s layer '%s' %u has no frames", getName().c_str(),
             layer.name.c_str(), layer.index);
            continue;
        }
        visitor->visit(layer, m_framePack->getLayer(layer.index));
    }
}

bool ResourceMovie::checkParents_() const
{
    // The first two layers of every index: a layer's parent is the first layer of the parent's index
    // that is not the layer itself.
    constexpr size_t None = SIZE_MAX;
    std::unordered_map<uint32_t, std::pair<size_t, size_t>> byIndex;
    byIndex.reserve(m_layers.size());
    for (size_t position = 0; position != m_layers.size(); ++position)
    {
        auto [entry, added] = byIndex.emplace(m_layers[position].index, std::make_pair(position, None));
        if (!added && entry->second.second == None)
        {
            entry->second.second = position;
        }
    }
    const auto reject = [this](const MovieLayer& layer)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::isValid %s layer %s:%u invalid parent %u", getName().c_str(), layer.name.c_str(),
         layer.index, layer.parent);
        return false;
    };
    const auto isNone = [](uint32_t parent) { return parent == NoParent || parent == SceneEffectParent; };
    // The parent of a layer that follows one is another layer of the movie.
    std::vector<size_t> parentOf(m_layers.size(), None);
    for (size_t position = 0; position != m_layers.size(); ++position)
    {
        const MovieLayer& layer = m_layers[position];
        if (isNone(layer.parent))
        {
            continue;
        }
        size_t parent = None;
        const auto found = byIndex.find(layer.parent);
        if (found != byIndex.end())
        {
            parent = found->second.first != position ? found->second.first : found->second.second;
        }
        if (parent == None)
        {
            return reject(layer);
        }
        parentOf[position] = parent;
    }
    // No chain of parents comes back to a layer: each walk marks its layers until it reaches a layer that
    // an earlier walk cleared or one without a parent; meeting a layer of its own walk closes a ring.
    enum : uint8_t
    {
        Unseen,
        OnWalk,
        Cleared
    };
    std::vector<uint8_t> mark(m_layers.size(), Unseen);
    std::vector<size_t> walk;
    for (size_t start = 0; start != m_layers.size(); ++start)
    {
        size_t at = start;
        while (at != None && mark[at] == Unseen)
        {
            mark[at] = OnWalk;
            walk.push_back(at);
            at = parentOf[at];
        }
        if (at != None && mark[at] == OnWalk)
        {
            return reject(m_layers[at]);
        }
        for (size_t layer : walk)
        {
            mark[layer] = Cleared;
        }
        walk.clear();
    }
    return true;
}

bool ResourceMovie::_isValid()
{
    if (!checkParents_())
    {
        return false;
    }
    if (m_keyFramesPackPath.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::isValid: '%s' don`t have Key Frames Pack Path", getName().c_str());
        return false;
    }
    MovieFramePackInterface* pack = readFramePack_();
    if (pack == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceMovie::isValid: '%s' invalid get Key Frames Pack '%s'", getName().c_str(),
         m_keyFramesPackPath.c_str());
        return false;
    }
    bool valid = true;
    for (const MovieLayer& layer : m_layers)
    {
        if (!pack->hasLayer(layer.index))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceMovie::isValid: '%s' invalid layer %u '%s'", getName().c_str(), layer.index,
             layer.name.c_str());
            valid = false;
            break;
        }
    }
    pack->destroy();
    return valid;
}
} // namespace Ostrel
