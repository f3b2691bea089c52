/*
 * Plays a video stream as a textured quad in the scene. Compiling creates a decoder and a dynamic
 * texture of the frame's size; each update then adds elapsed milliseconds to m_timing, and sync_
 * reads one frame for each frame time that has built up. Reading does not touch the texture: it
 * raises m_needFill, and the next render copies the decoder's current frame over before submitting
 * the quad. Seeks pass through sync_ as well and raise m_forceFill. A decoder that passed
 * compileDecoder_ is required for all of this, since the read loop ends only if the frame time is
 * above 0.
 */
#include "Movie/Video.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Movie/ResourceVideo.h"
#include "Nodes/EventableCall.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Services/Consts.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"

#include <algorithm>
#include <cmath>

namespace Ostrel
{
namespace
{
// Gives log lines an empty string for a missing resource, so that %s is not handed a null pointer.
const char* nameOf(const ResourceVideo* resource)
{
    return resource != nullptr ? resource->getName().c_str() : "";
}

// A time that is no number or has no end is no position of a stream: it fails as a seek the decoder
// refused, without reaching the decoder.
bool seekable(float time)
{
    return std::isfinite(time);
}
} // namespace

void Video::setResourceVideo(ResourceVideo* resource)
{
    // Setting the held resource again returns early and so avoids rebuilding the decoder and
    // texture, which would lose the playback position.
    if (m_resourceVideo.get() == resource)
    {
        return;
    }
    m_resourceVideo.set(resource);
    recompile();
}

void Video::pause()
{
    clearPlay_();
}

void Video::setBlendAdd(bool blendAdd)
{
    if (m_blendAdd == blendAdd)
    {
        return;
    }
    m_blendAdd = blendAdd;
    updateMaterial_();
}

// The total colour is written into the vertices, so a colour change makes them stale.
void Video::_invalidateColor()
{
    Node::_invalidateColor();
    invalidateVertices();
}

// Vertex positions are computed in world space by _updateVertices, so moving the node makes them
// stale too.
void Video::_invalidateWorldMatrix()
{
    Node::_invalidateWorldMatrix();
    invalidateVertices();
}

void Video::_setEventListener(PyObject* listener)
{
    Node::_setEventListener(listener);
    registerEvent(EVENT_VIDEO_END, "onVideoEnd", listener);
}

// A missing service, group or material leaves m_material null and is only logged. Compilation goes
// on regardless, and _render then submits no quad until a later call finds a material.
void Video::updateMaterial_()
{
    auto* materials = getService<RenderMaterialServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    const RenderMaterialGroup* group = nullptr;
    if (materials != nullptr && consts != nullptr)
    {
        group = materials->getMaterialGroup(m_blendAdd ? consts->c_ParticleIntensive : consts->c_BlendSprite);
    }
    m_material = group != nullptr ? group->getMaterial(0) : nullptr;
    if (m_material == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Video::updateMaterial_ %s m_material is NULL", getName().c_str());
    }
}

bool Video::_compile()
{
    ResourceVideo* resource = m_resourceVideo.get();
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Video::_compile '%s' resource is null", getName().c_str());
        return false;
    }
    if (!m_resourceVideo.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_compile '%s' resource '%s' is not compile", getName().c_str(), resource->getName().c_str());
        return false;
    }
    updateMaterial_();
    if (!compileDecoder_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_compile %s can`t create video decoder '%s'", getName().c_str(),
         resource->getName().c_str());
        // From here on a failure goes through _release, which gives back the compiled resource
        // along with whatever decoder or texture exists. The earlier failures return before
        // anything of that kind was taken.
        _release();
        return false;
    }
    auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider);
    const auto width = static_cast<uint32_t>(m_frameSize.x + 0.5f);
    const auto height = static_cast<uint32_t>(m_frameSize.y + 0.5f);
    m_texture = textures != nullptr
                    ? textures->createDynamicTexture(width, height, resource->isAlpha() ? 4 : 3, PF_UNKNOWN)
                    : RenderTexturePtr();
    if (m_texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_compile %s can't create dynamic texture %ux%u", getName().c_str(), width, height);
        _release();
        return false;
    }
    m_texture->setFileName(resource->getName());
    // A render system without 24-bit textures gives three-channel textures 4-byte texels (B, G, R, X):
    // the decoder then fills 4-byte pixels, which it would otherwise write 3 bytes apart.
    if (!resource->isAlpha() && m_texture->getHWChannels() == 4)
    {
        VideoCodecOptions options;
        options.pixelFormat = PF_A8R8G8B8;
        // These options replace those set by createVideDecoder, so noSeek has to be filled in
        // again; otherwise the struct's default would be sent.
        options.noSeek = resource->isNoSeek();
        if (!m_videoDecoder->setOptions(&options))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Video::_compile %s decoder refuses 4-byte pixels for '%s'", getName().c_str(),
             resource->getName().c_str());
            _release();
            return false;
        }
    }
    // The texture must exist before its coordinates can be computed, and the vertices embed those
    // coordinates, so they are invalidated after this.
    updateUV_();
    invalidateVertices();
    invalidateBoundingBox();
    m_timing = 0.f;
    m_needFill = false;
    m_forceFill = false;
    return true;
}

bool Video::compileDecoder_()
{
    m_videoDecoder = m_resourceVideo.get()->createVideDecoder();
    if (m_videoDecoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_compileDecoder '%s' can't create video decoder", getName().c_str());
        return false;
    }
    // The frame's size makes the texture and its frame time paces every update: a size of 0 or beyond
    // what a texture takes, or a frame time that is not above 0, would make no texture or a frame loop
    // without end.
    const VideoCodecDataInfo* info = m_videoDecoder->getCodecDataInfo();
    if (info == nullptr || info->width == 0 || info->height == 0 || info->width > MaxFrameSize ||
        info->height > MaxFrameSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_compileDecoder '%s' invalid frame size %ux%u", getName().c_str(),
         info != nullptr ? info->width : 0, info != nullptr ? info->height : 0);
        m_videoDecoder = nullptr;
        return false;
    }
    m_frameSize = gx::vec2f(static_cast<float>(info->width), static_cast<float>(info->height));
    // m_videoDecoder must already be set here, because frameTiming_ falls back to the decoder's
    // own value when the resource has no frame rate.
    const float frameTiming = frameTiming_();
    // The negated comparison also catches a value that is not a number, which a plain test for 0
    // or less would let through. Infinity is tested apart because a minute frame rate can make
    // 1000 / rate overflow.
    if (!(frameTiming > 0.f) || std::isinf(frameTiming))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_compileDecoder '%s' invalid frame timing %f", getName().c_str(),
         static_cast<double>(frameTiming));
        m_videoDecoder = nullptr;
        return false;
    }
    return true;
}

// The hardware texture may be larger than the frame, so the coordinates cover just the used part.
// A 640x480 frame at the origin of a 1024x512 texture gives right 640 / 1024 = 0.625 and bottom
// 480 / 512 = 0.9375.
void Video::updateUV_()
{
    const Rect& rect = m_texture->getRect();
    const auto hwWidth = static_cast<float>(m_texture->getHWWidth());
    const auto hwHeight = static_cast<float>(m_texture->getHWHeight());
    m_uv = gx::vec4f(static_cast<float>(rect.left) / hwWidth, static_cast<float>(rect.top) / hwHeight,
                     static_cast<float>(rect.right) / hwWidth, static_cast<float>(rect.bottom) / hwHeight);
}

// Also cleans up after a failed _compile, so it has to cope with a texture or decoder that was
// never made. Once the decoder is null, _update and _render return early.
void Video::_release()
{
    m_texture = nullptr;
    m_videoDecoder = nullptr;
    m_needFill = false;
    m_forceFill = false;
    m_resourceVideo.release();
}

float Video::frameTiming_() const
{
    const ResourceVideo* resource = m_resourceVideo.get();
    if (resource != nullptr && resource->getFrameRate() > 0.f)
    {
        // A rate of 25 gives 40 ms per frame. As sync_ spends this amount per frame read and
        // ignores timestamps, the override changes playback speed: a stream made for 40 ms frames
        // runs twice as fast at a rate of 50.
        return 1000.f / resource->getFrameRate();
    }
    const VideoCodecDataInfo* info = m_videoDecoder != nullptr ? m_videoDecoder->getCodecDataInfo() : nullptr;
    return info != nullptr ? info->frameTiming : 0.f;
}

// Returns whether the texture needs a new fill. Time short of a whole frame stays in m_timing for
// the next call: with 40 ms frames, 10 ms kept and 75 ms added make 85, so two frames are read and
// 5 ms remain.
bool Video::sync_(float timing)
{
    m_timing += timing;
    const float frameTiming = frameTiming_();
    bool answer = false;
    uint32_t emptyReads = 0;
    uint32_t frames = 0;
    uint32_t rewinds = 0;
    while (m_timing >= frameTiming)
    {
        float timestamp = 0.f;
        const uint32_t state = m_videoDecoder->readNextFrame(timestamp);
        if (state == VDRS_SKIP)
        {
            // A skip spends no time, so the loop cannot finish on this false; a later frame sets
            // the answer again or one of the returns decides it. The counter bounds consecutive
            // skips, since nothing else would end them.
            answer = false;
            if (++emptyReads > MaxEmptyReads)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("Video::_sync: '%s' no frame after %u reads", getName().c_str(), MaxEmptyReads);
                return false;
            }
            continue;
        }
        if (state == VDRS_END_STREAM)
        {
            if (!getLoop())
            {
                // The counter holds the plays left, including the current one. With a play count
                // of 3 the first two ends lower it to 2 and then 1 and rewind; the third stops. A
                // count of 0 or 1 stops at the first end.
                if (m_playIterator <= 1)
                {
                    m_playIterator = 0;
                    // Stopping can run a script handler that changes or releases this node, so the
                    // method returns at once without touching the decoder again.
                    stop();
                    return true;
                }
                --m_playIterator;
            }
            // A stream that ends again before it gave a frame would be rewound for ever.
            if (++rewinds > MaxRewindsWithoutFrame)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("Video::_sync: '%s' stream ends again without a frame", getName().c_str());
                return false;
            }
            const float start = getStartInterval() + getIntervalBegin();
            // Seeks one frame time ahead of the start so that the next read lands on it: a start
            // of 1000 ms with 40 ms frames seeks to 960. A start no later than one frame time is
            // used unchanged, which keeps the target from going below 0. A refused seek is logged
            // and reading continues, with the rewind counter as the limit.
            const float seekTo = start > frameTiming ? start - frameTiming : start;
            if (!seekable(seekTo) || !m_videoDecoder->seek(seekTo))
            {
                LOGGER_ERROR(m_serviceProvider)
                ("Video::sync_ %s:%s invalid seek to %f", getName().c_str(), nameOf(m_resourceVideo.get()),
                 static_cast<double>(seekTo));
            }
            answer = true;
            continue;
        }
        if (state == VDRS_FAILURE)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Video::_sync: '%s' error reading frame timing %4.2f total timing %4.2f", getName().c_str(),
             static_cast<double>(timing), static_cast<double>(m_timing));
            // The unspent time stays in m_timing, so the next update tries to read again.
            return false;
        }
        m_timing -= frameTiming;
        answer = true;
        // The cap bounds the work of one update after a long stall. If a frame is still due when
        // it is reached, the whole backlog is discarded; otherwise the following updates would
        // each have to read a full burst to catch up.
        if (++frames == MaxFramesPerUpdate && m_timing >= frameTiming)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Video::_sync: '%s' read %u frames in one update, %4.2f ms dropped", getName().c_str(), frames,
             static_cast<double>(m_timing));
            m_timing = 0.f;
            return true;
        }
        emptyReads = 0;
        rewinds = 0;
    }
    return answer;
}

void Video::_update(float current, float timing)
{
    if (!isPlay() || m_videoDecoder == nullptr)
    {
        return;
    }
    // The part of the step that lies before the run started is not played.
    const float playTiming = getPlayTiming();
    // With current 100, a step of 50 and a run that starts at 130, the first 30 ms are cut and 20
    // are played. A start beyond the whole step gives 0 instead of a negative advance.
    const float step = playTiming > current ? std::max(0.f, timing - (playTiming - current)) : timing;
    // A step that is no finite time (a speed factor that is not a number or has no end, a product past the
    // float range) would leave the video's time without a number for good: it is not counted.
    const float advance = getSpeedFactor() * step;
    if (!std::isfinite(m_timing + advance))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_update '%s' step %f at speed factor %f is no finite time; not counted", getName().c_str(),
         static_cast<double>(timing), static_cast<double>(getSpeedFactor()));
        return;
    }
    m_needFill = sync_(advance);
}

void Video::_setTiming(float timing)
{
    if (!isCompile() || m_videoDecoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Video::_setTiming %s not compile", getName().c_str());
        return;
    }
    const float frameTiming = frameTiming_();
    // Aims one frame time early because sync_ below then reads one frame forward: 400 ms with 40
    // ms frames seeks to 360. Times under one frame are used as they are. A value that is not a
    // number fails the comparison, passes through unchanged and is refused by seekable.
    const float seekTo = timing >= frameTiming ? timing - frameTiming : timing;
    if (!seekable(seekTo) || !m_videoDecoder->seek(seekTo))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Video::_setTiming %s:%s invalid seek to %f", getName().c_str(), nameOf(m_resourceVideo.get()),
         static_cast<double>(seekTo));
    }
    m_timing = 0.f;
    // With m_timing cleared, exactly one frame time is due, so a successful call reads a single
    // frame. Reaching the stream's end here counts as in an update: it can use up a play or stop
    // the run.
    m_needFill = sync_(frameTiming);
    // Each counted update overwrites m_needFill, so a seek followed by an update that reads
    // nothing would lose its picture. This flag lasts until a render, stop or release clears it,
    // which also lets a node that is not playing show the frame.
    m_forceFill = true;
}

float Video::_getTiming() const
{
    // This is the decoder's own position, not m_timing, which holds just the time not yet spent on
    // frames.
    return m_videoDecoder != nullptr ? m_videoDecoder->getTiming() : 0.f;
}

void Video::_setFirstFrame()
{
    setTiming(0.f);
}

void Video::_setLastFrame()
{
    const VideoCodecDataInfo* info = m_videoDecoder != nullptr ? m_videoDecoder->getCodecDataInfo() : nullptr;
    if (info == nullptr)
    {
        return;
    }
    // The seek lands one frame time before the duration, so a 10000 ms stream with 40 ms frames
    // goes to 9960 and the read that follows aims at the closing frame.
    _setTiming(info->duration);
}

void Video::_render(const RenderCameraInterface* camera)
{
    if (m_texture == nullptr || m_videoDecoder == nullptr)
    {
        return;
    }
    if (m_needFill || m_forceFill)
    {
        int pitch = 0;
        const Rect rect(0, 0, static_cast<uint32_t>(m_frameSize.x), static_cast<uint32_t>(m_frameSize.y));
        void* buffer = m_texture->lock(&pitch, rect, false);
        const bool filled =
            buffer != nullptr && pitch > 0 && m_videoDecoder->fillFrame(buffer, static_cast<uint32_t>(pitch));
        // Unlocking depends on the lock alone, not on the fill: a buffer with an unusable pitch or
        // a failed fill must still be handed back.
        if (buffer != nullptr)
        {
            m_texture->unlock();
        }
        if (!filled)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Video::_render %s invalid fill video buffer (%s)", getName().c_str(),
             nameOf(m_resourceVideo.get()));
        }
        // Both flags are cleared even after a failed fill, so one bad frame is logged once and not
        // retried at every render.
        m_needFill = false;
        m_forceFill = false;
    }
    const TArrayRenderVertex2D& vertices = getVertices();
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr || m_material == nullptr)
    {
        return;
    }
    render->addRenderQuad(camera, m_material, &m_texture, 1, vertices.data(), 4);
}

// Builds the quad from the world matrix: elements 12 to 14 are the origin, 0 to 2 the x axis and 4
// to 6 the y axis, the axes scaled by the frame's size. Unrotated at (100, 50), a 640x480 frame
// has corners (100, 50), (740, 50), (740, 530) and (100, 530). The uvs array follows the same
// order round the quad, so changing one order means changing the other.
void Video::_updateVertices(TArrayRenderVertex2D& vertices, uint8_t)
{
    const gx::mat4f& world = getWorldMatrix();
    const float* m = world.m;
    const gx::vec3f origin(m[12], m[13], m[14]);
    const gx::vec3f across(m[0] * m_frameSize.x, m[1] * m_frameSize.x, m[2] * m_frameSize.x);
    const gx::vec3f down(m[4] * m_frameSize.y, m[5] * m_frameSize.y, m[6] * m_frameSize.y);
    const gx::vec3f corners[4] = {origin, origin + across, origin + across + down, origin + down};
    const gx::vec2f uvs[4] = {gx::vec2f(m_uv.x, m_uv.y), gx::vec2f(m_uv.z, m_uv.y), gx::vec2f(m_uv.z, m_uv.w),
                              gx::vec2f(m_uv.x, m_uv.w)};
    const uint32_t colour = calcTotalColor().getAsARGB();
    for (uint32_t corner = 0; corner != 4; ++corner)
    {
        RenderVertex2D& vertex = vertices[corner];
        vertex.pos = corners[corner];
        vertex.color = colour;
        vertex.uv = uvs[corner];
        vertex.uv2 = gx::vec2f(0.f, 0.f);
    }
}

// The box is taken from the same four world-space corners that are drawn, so rotation and scale
// are already in it.
void Video::_updateBoundingBox(gx::box2f& boundingBox)
{
    boundingBoxOfVertices(boundingBox, getVertices().data(), 4);
}

bool Video::_play(float)
{
    if (!isActivate())
    {
        LOGGER_ERROR(m_serviceProvider)("Video::_play: '%s' play not activate", getName().c_str());
        return false;
    }
    // Each play starts with the full count, and the time left from an earlier run is dropped so
    // that it cannot trigger an immediate read. The decoder is not rewound here.
    m_playIterator = getPlayCount();
    m_timing = 0.f;
    return true;
}

bool Video::_restart(float, uint32_t)
{
    return isActivate();
}

void Video::_stop(uint32_t playId)
{
    // Drops a frame that was read but not yet copied, whereas _end leaves the flags alone so that
    // a pending frame can still be drawn. When the stop comes from within sync_ during an update,
    // the true returned there raises m_needFill again.
    m_needFill = false;
    m_forceFill = false;
    raiseVideoEnd_(playId);
}

void Video::_end(uint32_t playId)
{
    raiseVideoEnd_(playId);
}

bool Video::_interrupt(uint32_t)
{
    return false;
}

// Shared by _stop and _end. The script receives the node, the play id of the run that finished and
// a flag; without a handler or a script object for the node nothing is called.
void Video::raiseVideoEnd_(uint32_t playId)
{
    PyObject* handler = getEvent(EVENT_VIDEO_END);
    if (handler == nullptr)
    {
        return;
    }
    PyObject* embed = getEmbed();
    if (embed != nullptr)
    {
        // False at every end, the natural one too: scripts of videos are written for that.
        EventableCall(m_serviceProvider, EVENT_VIDEO_END, handler)
            .call("(OiO)", embed, static_cast<int>(playId), Sapline::get_bool(false));
    }
}
} // namespace Ostrel
