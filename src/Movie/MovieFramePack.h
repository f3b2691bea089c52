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
    // Appends a frame for the caller to fill in place; null for an unknown or immutable layer.
    MovieKeyFrame* appendLayerFrame(uint32_t index);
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
        layer->frames.push_back(frame);
        return;
    }
    layer->frames.insert(layer->frames.end(), count, frame);
}

inline MovieKeyFrame* MovieFramePack::appendLayerFrame(uint32_t index)
{
    MovieFramePackLayer* layer = layer_(index);
    if (layer == nullptr || layer->immutable)
    {
        return nullptr;
    }
    return &layer->frames.emplace_back();
}

inline void MovieFramePack::setLayerImmutableFrame(uint32_t index, const MovieKeyFrame& frame)
{
    MovieFramePackLayer* layer = layer_(index);
    if (layer != nullptr)
    {
        layer->immutableFrame = frame;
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
