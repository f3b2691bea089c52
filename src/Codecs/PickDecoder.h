#pragma once

#include "Codecs/CodecBase.h"
#include "Codecs/PickCodecInterface.h"

namespace Ostrel
{
// Base of the hit-mask decoders.
class PickDecoder : public CodecBase<PickDecoderInterface, InputStreamInterface>
{
public:
    // Copies the flags when given.
    bool setOptions(const CodecOptions* options) override;
    const PickCodecDataInfo* getCodecDataInfo() const override { return &m_dataInfo; }

protected:
    ~PickDecoder() = default;

    PickCodecOptions m_options{};
    PickCodecDataInfo m_dataInfo;
};

// Base of the hit-mask encoders.
class PickEncoder : public CodecBase<PickEncoderInterface, OutputStreamInterface>
{
public:
    bool setOptions(const CodecOptions* options) override;

protected:
    ~PickEncoder() = default;

    PickCodecOptions m_options{};
};
} // namespace Ostrel
