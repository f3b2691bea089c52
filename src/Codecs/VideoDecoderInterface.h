#pragma once

#include "Codecs/DecoderInterface.h"
#include "Kernel/Values/PixelFormat.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// What a video decoder is asked for: the pixel format of the frames it fills (PF_R8G8B8, bytes B, G, R;
// or PF_A8R8G8B8, bytes B, G, R, A) and whether seeking is left unchecked.
struct VideoCodecOptions : public CodecOptions
{
    uint32_t pixelFormat = PF_R8G8B8;
    bool noSeek = false;
};

// What a video decoder found: the frame size in pixels, the milliseconds per frame, the frames per
// second (not read by the engine) and the length of the video in milliseconds.
struct VideoCodecDataInfo : public CodecDataInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    float frameTiming = 0.f;
    float fps = 0.f;
    float duration = 0.f;
};

// The answers of `readNextFrame`.
enum EVideoDecoderReadState : uint32_t
{
    VDRS_FAILURE = 0,
    // A frame is ready for `fillFrame`; the timestamp is set.
    VDRS_SUCCESS = 1,
    // This read gave no frame; the caller reads again.
    VDRS_SKIP = 2,
    VDRS_END_STREAM = 3,
};

// A decoder of video frames, made by a plug-in's factory under a codec type. The engine never calls
// `getStream` or `decode` of a video decoder; `getCodecDataInfo` is valid from `setOptions` on.
class VideoDecoderInterface : public DecoderInterface
{
public:
    const VideoCodecDataInfo* getCodecDataInfo() const override = 0;

    // The next frame read is the one at or after the time in milliseconds; false on failure.
    virtual bool seek(float timing) = 0;
    // Whether the stream has no frame left; the engine does not call it.
    virtual bool eof() = 0;
    // The decoding position in milliseconds.
    virtual float getTiming() const = 0;
    // Decodes the next frame; an EVideoDecoderReadState, with the frame's time in milliseconds on success.
    virtual uint32_t readNextFrame(float& timestamp) = 0;
    // Writes the last frame read, rows of width pixels `pitch` bytes apart, in the options' format; a
    // pitch below width x bytes per pixel is refused.
    virtual bool fillFrame(void* buffer, uint32_t pitch) = 0;

protected:
    ~VideoDecoderInterface() = default;
};

using VideoDecoderInterfacePtr = intrusive_ptr<VideoDecoderInterface>;

// Bytes per pixel of a frame format a video decoder fills; 0 for any other format.
inline uint32_t videoPixelBytes(uint32_t pixelFormat)
{
    return pixelFormat == PF_R8G8B8 ? 3u : pixelFormat == PF_A8R8G8B8 ? 4u : 0u;
}
} // namespace Ostrel
