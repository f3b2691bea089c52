#pragma once

#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceReference.h"

namespace Ostrel
{
using Tolvex::const_string;

class SoundBufferInterface;

// One sound file of the resource's pack with its codec, its default volume and whether it is streamed
// (decoded while it plays) or decoded whole into memory. It holds no buffer: each user makes its own.
class ResourceSound final : public ResourceReference
{
public:
    ResourceSound() = default;

    // A new buffer of the file from "SoundService", owned by the caller (Factorable::destroy); null,
    // with an error line, when the service cannot make one.
    SoundBufferInterface* createSoundBuffer() const;

    const const_string& getFilePath() const { return m_filePath; }
    const const_string& getCodecType() const { return m_codecType; }
    const const_string& getConverterType() const { return m_converterType; }
    bool isStreamable() const { return m_streamable; }
    float getDefaultVolume() const { return m_defaultVolume; }

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    // The file opens, decodes as sound and gives a buffer; a long sound that is not streamed is advised
    // to be, which does not make it invalid.
    bool _isValid() override;
    bool _convert() override;
    bool _compile() override { return true; }
    void _release() override {}

private:
    // Runs the record's converter on the file; on success the file path is the converted file's.
    bool convert_();

    const_string m_filePath;
    const_string m_codecType;
    const_string m_converterType;
    float m_defaultVolume = 1.f;
    bool m_streamable = false;
};
} // namespace Ostrel
