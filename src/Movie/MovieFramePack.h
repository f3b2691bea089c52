#pragma once

#include "Movie/MovieKeyFrameServiceInterface.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
// The frame pack the key-frame service builds: layer records and time-remap tables, element i for layer
// index i + 1. The building operations are used only while the service reads the file; indexes outside
// 1..the layer count are ignored by them (the service checks every index of a file before it builds).
class MovieFramePack final : public MovieFramePackInterface
{
public:
    MovieFramePack() = default;

    bool hasLayer(uint32_t index) const override;
    const MovieFramePackLayer& getLayer(uint32_t index) const override;
    bool getLayerFrame(uint32_t index, uint32_t frameIndex, MovieKeyFrame& frame) const override;
    bool getLayerTimeRemap(uint32_t index, uint32_t frameIndex, float& time) const override;

    uint32_t getLayerCount() const { return static_cast<uint32_t>(m_layers.size()); }

    // Sizes the layer records and time-remap tables to `count` empty entries.
    void setLayerCount(uint32_t count);
    // Marks the layer immutable or not; a layer that is not gets room for `count` more frames.
    void initializeLayer(uint32_t index, uint32_t count, bool immutable);
    void setLayerTimeRemap(uint32_t index, const std::vector<float>& times);
    void addLayerFrame(uint32_t index, const MovieKeyFrame& frame);
    // Appends `count` copies of the frame.
    void addLayerFrames(uint32_t index, const MovieKeyFrame& frame, uint32_t count);
    void setLayerImmutableFrame(uint32_t index, const MovieKeyFrame& frame);
    bool isLayerImmutable(uint32_t index) const;
    // False for immutable layers, else whether the layer has no frame yet.
    bool isLayerEmpty(uint32_t index) const;
    // The immutable frame; false unless the layer is immutable.
    bool getLayerImmutableFrame(uint32_t index, MovieKeyFrame& frame) const;
    // The last frame added; false for immutable and empty layers.
    bool getLayerLastFrame(uint32_t index, MovieKeyFrame& frame) const;

private:
    MovieFramePackLayer* layer_(uint32_t index);
    const MovieFramePackLayer* layer_(uint32_t index) const;

    std::vector<MovieFramePackLayer> m_layers;
    std::vector<std::vector<float>> m_timeRemaps;
};

// The operations of the loading loop, once per frame.

// Copies a frame member by member. The loading loop writes its frame one member at a time just before it
// stores it, and a copy in wider pieces would have to wait for those writes to land.
inline void copyKeyFrame(const MovieKeyFrame& from, MovieKeyFrame& to)
{
    to.anchorPoint.x = from.anchorPoint.x;
    to.anchorPoint.y = from.anchorPoint.y;
    to.anchorPoint.z = from.anchorPoint.z;
    to.position.x = from.position.x;
    to.position.y = from.position.y;
    to.position.z = from.position.z;
    to.rotation.x = from.rotation.x;
    to.rotation.y = from.rotation.y;
    to.rotation.z = from.rotation.z;
    to.scale.x = from.scale.x;
    to.scale.y = from.scale.y;
    to.scale.z = from.scale.z;
    to.opacity = from.opacity;
    to.volume = from.volume;
}

inline bool MovieFramePack::hasLayer(uint32_t index) const
{
    return index >= 1 && index <= m_layers.size();
}

inline MovieFramePackLayer* MovieFramePack::layer_(uint32_t index)
{
    return hasLayer(index) ? &m_layers[index - 1] : nullptr;
}

inline const MovieFramePackLayer* MovieFramePack::layer_(uint32_t index) const
{
    return hasLayer(index) ? &m_layers[index - 1] : nullptr;
}

inline void MovieFramePack::addLayerFrames(uint32_t index, const MovieKeyFrame& frame, uint32_t count)
{
    MovieFramePackLayer* layer = layer_(index);
    if (layer == nullptr || layer->immutable)
    {
        return;
    }
    if (count == 1)
    {
        copyKeyFrame(frame, layer->frames.emplace_back());
        return;
    }
    layer->frames.insert(layer->frames.end(), count, frame);
}

inline void MovieFramePack::setLayerImmutableFrame(uint32_t index, const MovieKeyFrame& frame)
{
    MovieFramePackLayer* layer = layer_(index);
    if (layer != nullptr)
    {
        copyKeyFrame(frame, layer->immutableFrame);
    }
}

inline bool MovieFramePack::getLayerLastFrame(uint32_t index, MovieKeyFrame& frame) const
{
    const MovieFramePackLayer* layer = layer_(index);
    if (layer == nullptr || layer->immutable || layer->frames.empty())
    {
        return false;
    }
    frame = layer->frames.back();
    return true;
}
} // namespace Ostrel
