#pragma once

#include "Codecs/VideoDecoderInterface.h"
#include "Kernel/Values/Math.h"
#include "Nodes/Animatable.h"
#include "Nodes/FixedVertices.h"
#include "Nodes/Node.h"
#include "Nodes/ResourceHolder.h"
#include "Services/RenderTextureInterface.h"

#include <cstdint>

namespace Ostrel
{
class ResourceVideo;
struct RenderMaterial;

// The node that shows a video resource: a quad of the frame's size whose dynamic texture is refilled from
// the resource's decoder after a frame was decoded. It plays in step with the node update, one decoder
// read per frame time, and tells "onVideoEnd" (node, play id, False) when a run stops or ends.
class Video final : public Node, public FixedVertices<4>, public Animatable
{
public:
    // Frame edges above this are refused at compile.
    static constexpr uint32_t MaxFrameSize = 8192;
    // Reads that give no frame, and rewinds of the stream without a frame between them, one update
    // accepts before it gives up on the decoder for that update.
    static constexpr uint32_t MaxEmptyReads = 64;
    static constexpr uint32_t MaxRewindsWithoutFrame = 1;
    // Frames one update reads at the most: a frame time far below a millisecond would otherwise read
    // frames without end; the time left over is dropped.
    static constexpr uint32_t MaxFramesPerUpdate = 1024;

    Video() = default;

    // A different resource is held (the old reference given back) and the node compiled again; the same
    // one does nothing.
    void setResourceVideo(ResourceVideo* resource);
    ResourceVideo* getResourceVideo() const { return m_resourceVideo.get(); }

    // Stops playing where the video is, with no hook and no event.
    virtual void pause();

    // Additive blending; a change chooses the material again.
    void setBlendAdd(bool blendAdd);
    bool isBlendAdd() const { return m_blendAdd; }

    const RenderTexturePtr& getTexture() const { return m_texture; }
    const RenderMaterial* getMaterial() const { return m_material; }
    const gx::vec2f& getFrameSize() const { return m_frameSize; }
    // Left U, top V, right U, bottom V of the frame in the texture.
    const gx::vec4f& getUV() const { return m_uv; }

protected:
    void _invalidateColor() override;
    void _invalidateWorldMatrix() override;
    void _update(float current, float timing) override;
    void _setEventListener(PyObject* listener) override;
    void _updateBoundingBox(gx::box2f& boundingBox) override;

    // Seeks to the time (less one frame time) and reads one frame, uploaded at the next render.
    void _setTiming(float timing) override;
    float _getTiming() const override;
    void _setFirstFrame() override;
    void _setLastFrame() override;
    // Uploads a decoded frame (or the frame a seek read), then draws the quad.
    void _render(const RenderCameraInterface* camera) override;
    // Resource, material, decoder and texture; the frame size and texture coordinates from them.
    bool _compile() override;
    // Texture and decoder go, then the resource's reference.
    void _release() override;
    bool _play(float time) override;
    bool _restart(float time, uint32_t playId) override;
    void _stop(uint32_t playId) override;
    void _end(uint32_t playId) override;
    bool _interrupt(uint32_t playId) override;
    void _updateVertices(TArrayRenderVertex2D& vertices, uint8_t invalidate) override;

private:
    void updateMaterial_();
    bool compileDecoder_();
    void updateUV_();
    // Adds the time and reads the frames it covers; whether a frame must be uploaded.
    bool sync_(float timing);
    // The milliseconds per frame: the resource's frame rate when set, else the decoder's.
    float frameTiming_() const;
    void raiseVideoEnd_(uint32_t playId);

    ResourceHolder<ResourceVideo> m_resourceVideo;
    RenderTexturePtr m_texture;
    const RenderMaterial* m_material = nullptr;
    VideoDecoderInterfacePtr m_videoDecoder;
    gx::vec2f m_frameSize;
    gx::vec4f m_uv{0.f, 0.f, 1.f, 1.f};
    float m_timing = 0.f;
    uint32_t m_playIterator = 0;
    bool m_blendAdd = false;
    bool m_needFill = false;
    bool m_forceFill = false;
};
} // namespace Ostrel
