#pragma once

#include "Codecs/CodecBase.h"
#include "Codecs/ImageCodecInterface.h"

namespace Ostrel
{
// Base of the image encoders: the caller's options (the pitch of the data to write).
class ImageEncoder : public CodecBase<ImageEncoderInterface, OutputStreamInterface>
{
public:
    // Copies the options when given; no checks.
    bool setOptions(const CodecOptions* options) override;

protected:
    ~ImageEncoder() = default;

    ImageCodecOptions m_options;
};
} // namespace Ostrel
