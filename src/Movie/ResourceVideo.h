#pragma once

#include "Codecs/VideoDecoderInterface.h"
#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceReference.h"

namespace Ostrel
{
using Tolvex::const_string;

// One video file of the resource's pack with the codec type of its decoder, an optional converter, an
// optional frame rate that overrides the decoder's frame timing, whether it has an alpha channel and
// whether seeking is left unchecked. It holds no decoder: each user makes its own.
class ResourceVideo final : public ResourceReference
{
public:
    ResourceVideo() = default;

    // A new decoder of the file, its options set (pixel format PF_A8R8G8B8 with alpha, else PF_R8G8B8);
    // null, with an error line, when the file does not open or no video decoder of the codec type takes
    // it, and null when the decoder refuses the options.
    VideoDecoderInterfacePtr createVideDecoder() const;

    float getFrameRate() const { return m_frameRate; }
    bool isAlpha() const { return m_alpha; }
    bool isNoSeek() const { return m_noSeek; }
    const const_string& getFilePath() const { return m_filePath; }
    const const_string& getCodecType() const { return m_codecType; }
    const const_string& getConverterType() const { return m_converterType; }

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    // A decoder can be made and, unless seeking is left unchecked, a seek to the second frame lands near
    // it.
    bool _isValid() override;
    // The converter, then the codec type from the file's extension when the record names none.
    bool _convert() override;
    bool _compile() override { return true; }
    void _release() override {}

private:
    const_string m_filePath;
    const_string m_converterType;
    const_string m_codecType;
    float m_frameRate = 0.f;
    bool m_alpha = false;
    bool m_noSeek = false;
};
} // namespace Ostrel
