#pragma once

#include "Codecs/SoundDecoder.h"

#include <vorbis/vorbisfile.h>

namespace Ostrel
{
// Ogg Vorbis sound through vorbisfile, read from the decoder's input stream: stereo only, delivered as
// 16-bit signed little-endian samples, left and right interleaved.
class SoundDecoderOGGVorbis final : public SoundDecoder
{
public:
    SoundDecoderOGGVorbis() = default;
    ~SoundDecoderOGGVorbis();

    size_t decode(void* buffer, size_t bufferSize) override;
    bool seek(float timing) override;
    float tell() const override;

protected:
    bool _initialize() override;

private:
    void clear_();

    OggVorbis_File m_oggVorbisFile{};
    // vorbisfile's state is open and must be cleared.
    bool m_open = false;
};
} // namespace Ostrel
