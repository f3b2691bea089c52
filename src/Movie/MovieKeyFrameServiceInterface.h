#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Math.h"

#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// The pose of one movie layer at one frame: where its node stands, turns and scales, how opaque it is and
// how loud (sound layers).
struct MovieKeyFrame
{
    gx::vec3f anchorPoint;
    gx::vec3f position;
    gx::vec3f rotation;
    gx::vec3f scale;
    float opacity = 0.f;
    float volume = 0.f;
};

// The key frames of one layer: one per movie frame of the layer's life, or one for every frame index
// (`immutable`, and then `frames` stays empty).
struct MovieFramePackLayer
{
    std::vector<MovieKeyFrame> frames;
    MovieKeyFrame immutableFrame;
    bool immutable = false;
};

// The key frames of one movie, by layer index (1 to the layer count). A pack is owned by whoever asked for
// it and goes back to the key-frame service with Factorable::destroy.
class MovieFramePackInterface : public Factorable
{
public:
    // Whether 1 <= index <= the layer count.
    virtual bool hasLayer(uint32_t index) const = 0;
    // The record of a layer index for which hasLayer holds (an empty record for any other index).
    virtual const MovieFramePackLayer& getLayer(uint32_t index) const = 0;
    // The layer's frame at a frame index: its one frame when immutable; false for an unknown layer or a
    // frame index past its frames.
    virtual bool getLayerFrame(uint32_t index, uint32_t frameIndex, MovieKeyFrame& frame) const = 0;
    // The layer node's own time at a frame index; false for an unknown layer or an index past its table.
    virtual bool getLayerTimeRemap(uint32_t index, uint32_t frameIndex, float& time) const = 0;

protected:
    ~MovieFramePackInterface() = default;
};

// Reads a movie's key-frame file into a new frame pack at every request (there is no cache), registered as
// "MovieKeyFrameService".
class MovieKeyFrameServiceInterface : public ServiceInterface
{
public:
    // The key frames of the file `path` of the pack (file group) `pak`, or null after the log lines of
    // the failure. The caller owns the pack.
    virtual MovieFramePackInterface* getMovieFramePak(const const_string& pak, const const_string& path) = 0;

protected:
    ~MovieKeyFrameServiceInterface() = default;
};

OSTREL_SERVICE_KEY(MovieKeyFrameServiceInterface, "MovieKeyFrameService");
} // namespace Ostrel
