/*
 * Stores a movie's key frames and time-remap tables by layer index and answers lookups in them.
 * setLayerCount must come first, since it sizes both tables; initializeLayer then sets a layer's
 * mode before its frames are added. Lookups that fill an output argument leave it untouched when
 * they return false.
 */
#include "Movie/MovieFramePack.h"

namespace Ostrel
{
namespace
{
// What getLayer answers for an index the pack does not hold.
const MovieFramePackLayer EmptyLayer{};
} // namespace

const MovieFramePackLayer& MovieFramePack::getLayer(uint32_t index) const
{
    const MovieFramePackLayer* layer = layer_(index);
    return layer != nullptr ? *layer : EmptyLayer;
}

bool MovieFramePack::getLayerFrame(uint32_t index, uint32_t frameIndex, MovieKeyFrame& frame) const
{
    const MovieFramePackLayer* layer = layer_(index);
    if (layer == nullptr)
    {
        return false;
    }
    // Tested before the range check because an immutable layer's frame list is empty: its one
    // frame answers for whatever frameIndex is asked.
    if (layer->immutable)
    {
        frame = layer->immutableFrame;
        return true;
    }
    if (frameIndex >= layer->frames.size())
    {
        return false;
    }
    frame = layer->frames[frameIndex];
    return true;
}

bool MovieFramePack::getLayerTimeRemap(uint32_t index, uint32_t frameIndex, float& time) const
{
    if (!hasLayer(index))
    {
        return false;
    }
    // The check above keeps index 0 from wrapping in the subtraction. A layer given no table has
    // an empty one, so its lookups return false.
    const std::vector<float>& times = m_timeRemaps[index - 1];
    if (frameIndex >= times.size())
    {
        return false;
    }
    time = times[frameIndex];
    return true;
}

void MovieFramePack::setLayerCount(uint32_t count)
{
    // Without the clear, resize would keep the old records below the new count.
    m_layers.clear();
    m_layers.resize(count);
    m_timeRemaps.clear();
    m_timeRemaps.resize(count);
}

void MovieFramePack::initializeLayer(uint32_t index, uint32_t count, bool immutable)
{
    MovieFramePackLayer* layer = layer_(index);
    if (layer == nullptr)
    {
        return;
    }
    layer->immutable = immutable;
    if (immutable)
    {
        // An immutable layer answers its one frame; frames a list before it added are not kept.
        std::vector<MovieKeyFrame>().swap(layer->frames);
        return;
    }
    // With 10 frames held and a count of 5, this makes room for 15.
    layer->frames.reserve(layer->frames.size() + count);
}

void MovieFramePack::setLayerTimeRemap(uint32_t index, const std::vector<float>& times)
{
    if (hasLayer(index))
    {
        m_timeRemaps[index - 1] = times;
    }
}

void MovieFramePack::addLayerFrame(uint32_t index, const MovieKeyFrame& frame)
{
    addLayerFrames(index, frame, 1);
}

bool MovieFramePack::isLayerImmutable(uint32_t index) const
{
    const MovieFramePackLayer* layer = layer_(index);
    return layer != nullptr && layer->immutable;
}

bool MovieFramePack::isLayerEmpty(uint32_t index) const
{
    const MovieFramePackLayer* layer = layer_(index);
    // An index outside the pack also gives false, so false does not prove that the layer has
    // frames.
    return layer != nullptr && !layer->immutable && layer->frames.empty();
}

bool MovieFramePack::getLayerImmutableFrame(uint32_t index, MovieKeyFrame& frame) const
{
    const MovieFramePackLayer* layer = layer_(index);
    if (layer == nullptr || !layer->immutable)
    {
        return false;
    }
    frame = layer->immutableFrame;
    return true;
}

} // namespace Ostrel
