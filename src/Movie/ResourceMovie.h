#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Polygon.h"
#include "Movie/MovieKeyFrameServiceInterface.h"
#include "Resources/ResourceReference.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
// State bits of a movie layer: what the movie node does with the layer's node.
enum MovieLayerState : uint32_t
{
    // Moved, shown and hidden by the key frames.
    MOVIE_LAYER_NODE = 1,
    // Played, stopped and timed with the movie.
    MOVIE_LAYER_ANIMATABLE = 2,
    // A movie itself: its opacity goes to its local alpha and name look-ups descend into it.
    MOVIE_LAYER_MOVIE = 4,
    // From a 3D layer record: drawn through the movie's 3D camera.
    MOVIE_LAYER_THREED = 8,
    // Its node plays sound: key-frame volume applies.
    MOVIE_LAYER_AUDIO = 16,
    MOVIE_LAYER_EVENT = 64,
    // Left alone by the key-frame passes and the name look-ups.
    MOVIE_LAYER_SUB_MOVIE = 128,
};

// One layer of a movie: what it shows, where it hangs and when it lives (times in milliseconds).
struct MovieLayer
{
    const_string name;
    // From 1; 0xFFFFFFFF until set.
    uint32_t index = 0xFFFFFFFFu;
    // The parent layer's index; 0 for none, 0xFFFFFFFF for a scene-effect layer.
    uint32_t parent = 0;
    bool timeRemap = false;
    Polygon polygon;
    uint32_t playCount = 1;
    float stretch = 1.f;
    float in = 0.f;
    float out = 0.f;
    float startInterval = 0.f;
    uint32_t state = 0;
    const_string blendingMode;
    const_string source;
    const_string type;
};

// The movie's 3D camera: a viewport from (0, 0) to (width, height) and a perspective view.
struct MovieLayerCamera3D
{
    float width = 0.f;
    float height = 0.f;
    gx::vec3f cameraPosition;
    gx::vec3f cameraInterest;
    float cameraFOV = 0.f;
    float cameraAspect = 0.f;
};

// Walks a compiled movie's layers, each with its key frames.
class VisitorResourceMovie
{
public:
    virtual void visit(const MovieLayer& layer, const MovieFramePackLayer& frames) = 0;

protected:
    ~VisitorResourceMovie() = default;
};

// A layered key-frame movie: timing, canvas, layers, an optional 3D camera and the path of its key-frame
// file. The key frames are read at every compile from "MovieKeyFrameService" and given back at release.
class ResourceMovie final : public ResourceReference
{
public:
    // The largest layer index a movie may have.
    static constexpr uint32_t MaxLayerIndex = 65535;
    // The smallest frame duration a movie plays with, in milliseconds.
    static constexpr float MinFrameDuration = 0.0001f;

    ResourceMovie() = default;
    // Gives back a pack still held (a resource destroyed while compiled); the key-frame service outlives
    // the resources.
    ~ResourceMovie();

    float getFrameDuration() const { return m_frameDuration; }
    float getDuration() const { return m_duration; }
    // The index of the last frame.
    uint32_t getFrameCount() const { return m_frameCount; }
    uint32_t getMaxLayerIndex() const { return m_maxLayerIndex; }
    const gx::vec2f& getSize() const { return m_size; }
    const gx::vec2f& getLoopSegment() const { return m_loopSegment; }
    const const_string& getKeyFramesPackPath() const { return m_keyFramesPackPath; }
    const std::vector<MovieLayer>& getLayers() const { return m_layers; }
    bool hasCamera3D() const { return m_hasCamera3D; }
    const MovieLayerCamera3D& getCamera3D() const { return m_camera3D; }
    // The key frames while compiled, else null.
    const MovieFramePackInterface* getFramePack() const { return m_framePack; }

    // The layer's key frame at a frame index; false, with an error line, when there is none.
    bool getFrame(const MovieLayer& layer, uint32_t frameIndex, MovieKeyFrame& frame) const;
    // The layer's time-remap value at a frame index; false, with an error line, when there is none.
    bool getTimeRemap(const MovieLayer& layer, uint32_t frameIndex, float& time) const;
    // Every layer in list order with its key frames; nothing (an error line) when not compiled, and no
    // further layer (an error line) once the visitor has released the movie.
    void visitResourceMovie(VisitorResourceMovie* visitor) const;

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _isValid() override;
    bool _compile() override;
    void _release() override;

private:
    bool setupLayers_();
    // A new pack of the movie's key frames from "MovieKeyFrameService", or null (the service said why).
    MovieFramePackInterface* readFramePack_() const;
    // Whether every layer's parent is none, a scene effect's mark or another layer of the movie, with no
    // chain of parents that comes back to a layer; logs the first layer that fails.
    bool checkParents_() const;

    float m_frameDuration = 0.f;
    float m_duration = 0.f;
    gx::vec2f m_loopSegment;
    const_string m_keyFramesPackPath;
    MovieFramePackInterface* m_framePack = nullptr;
    uint32_t m_frameCount = 0;
    gx::vec2f m_size;
    std::vector<MovieLayer> m_layers;
    bool m_hasCamera3D = false;
    MovieLayerCamera3D m_camera3D;
    uint32_t m_maxLayerIndex = 0;
};
} // namespace Ostrel
