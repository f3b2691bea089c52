#pragma once

#include "Codecs/CodecBase.h"
#include "Codecs/ImageCodecInterface.h"

namespace Ostrel
{
// Base of the image decoders: the caller's options and what the decoder found in its file.
class ImageDecoder : public CodecBase<ImageDecoderInterface, InputStreamInterface>
{
public:
    // Copies the options when given, then refuses a pitch or a channel count of 0 (the options stay
    // stored all the same).
    bool setOptions(const CodecOptions* options) override;
    const ImageCodecDataInfo* getCodecDataInfo() const override { return &m_dataInfo; }

protected:
    ~ImageDecoder() = default;

    // Whether the caller's buffer takes the whole picture: a pitch of at least minimumRowBytes and
    // bufferSize at least pitch x height. Logs the refusal under the decoder's name.
    bool checkBufferLayout_(const char* decoder, size_t bufferSize, size_t minimumRowBytes) const;
    // A second decode of the same decoder is refused with a line under the decoder's name.
    bool beginDecode_(const char* decoder);

    ImageCodecOptions m_options;
    ImageCodecDataInfo m_dataInfo;
    bool m_decoded = false;
};

// In-place conversions over `height` rows of `pitch` bytes, walked from the last byte backwards so that no
// byte is overwritten before it has moved. Both need pitch >= 4 x width.
namespace ImageConvert
{
// Byte x of each row becomes the fourth byte of pixel x; the first three bytes keep what the row held.
void spreadAlpha(unsigned char* buffer, uint32_t width, uint32_t height, uint32_t pitch);
// Three-byte pixels become four-byte pixels whose fourth byte is 255.
void widenColour(unsigned char* buffer, uint32_t width, uint32_t height, uint32_t pitch);
} // namespace ImageConvert
} // namespace Ostrel
