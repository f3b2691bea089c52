#pragma once

#include "Codecs/CodecBase.h"
#include "Codecs/SoundDecoderInterface.h"

namespace Ostrel
{
// Base of the sound decoders: what the decoder found in its stream; no options.
class SoundDecoder : public CodecBase<SoundDecoderInterface, InputStreamInterface>
{
public:
    // The argument is ignored.
    bool setOptions(const CodecOptions*) override { return this->_checkOptions(); }
    const SoundCodecDataInfo* getCodecDataInfo() const override { return &m_dataInfo; }

protected:
    ~SoundDecoder() = default;

    SoundCodecDataInfo m_dataInfo;
};
} // namespace Ostrel
