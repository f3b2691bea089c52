/*
 * Loads a sound's record, settles its file and codec, and tests or opens the file through
 * services. _loader copies the fields; _convert may replace the path with a converted file's and
 * looks up a codec if none is set. _isValid and createSoundBuffer use the path and codec as they
 * then stand, so _convert has to run first when the record names a converter or leaves out the
 * codec.
 */
#include "Movie/ResourceSound.h"

#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ConverterInterface.h"
#include "Codecs/SoundDecoderInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"
#include "Services/SoundServiceInterface.h"

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceSound)

namespace
{
// A sound longer than this is better streamed than decoded whole, in milliseconds.
constexpr float StreamAdviceMs = 500.f;
} // namespace

void ResourceSound::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceSound::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceSound>(meta);
    if (record == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceSound::_loader: '%s' record is not a sound", getName().c_str());
        return false;
    }
    // The path is read without a has_ check; the fields below keep their present values when the
    // record lacks them.
    m_filePath = record->get_FilePath();
    if (record->has_CodecType())
    {
        m_codecType = record->get_CodecType();
    }
    if (record->has_ConverterType())
    {
        m_converterType = record->get_ConverterType();
    }
    if (record->has_DefaultVolume())
    {
        m_defaultVolume = record->get_DefaultVolume();
    }
    if (record->has_IsStreamable())
    {
        m_streamable = record->get_IsStreamable();
    }
    return true;
}

bool ResourceSound::_convert()
{
    if (m_filePath.empty())
    {
        return false;
    }
    // Conversion comes first because it can change m_filePath, and the codec lookup below goes by
    // that path.
    if (!m_converterType.empty() && !convert_())
    {
        return false;
    }
    // A codec named by the record wins over the lookup, also for a converted file.
    if (!m_codecType.empty())
    {
        return true;
    }
    const auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    if (codecs != nullptr)
    {
        m_codecType = codecs->findCodecType(m_filePath);
    }
    // Catches both a missing codec service and a lookup that found nothing.
    if (m_codecType.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceSound: '%s' you must determine codec for file '%s'", getName().c_str(), m_filePath.c_str());
        return false;
    }
    return true;
}

bool ResourceSound::convert_()
{
    auto* converters = getService<ConverterServiceInterface>(m_serviceProvider);
    // m_filePath is passed as source and as result, so the source path is not kept after a
    // success.
    if (converters == nullptr || !converters->convert(m_converterType, getCategory(), m_filePath, m_filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceSound::convert: '%s' can't convert '%s':'%s'", getName().c_str(), m_filePath.c_str(),
         m_converterType.c_str());
        return false;
    }
    return true;
}

// Tests the file in two stages: first it opens and decodes it directly, then it builds a buffer
// through createSoundBuffer, the same way users of the sound do.
bool ResourceSound::_isValid()
{
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream =
        files != nullptr ? files->openInputFile(getCategory(), m_filePath) : InputStreamInterfacePtr();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceSound::_isValid: %s can't open sound file %s:%s", getName().c_str(), getCategory().c_str(),
         m_filePath.c_str());
        return false;
    }
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    DecoderInterfacePtr decoder = codecs != nullptr ? codecs->createDecoder(m_codecType, stream) : nullptr;
    // A codec type of another kind (an image decoder) decodes no sound.
    const auto* sound = dynamic_cast<const SoundDecoderInterface*>(decoder.get());
    // Null here covers a missing codec service, a decoder that wasn't created and one of another
    // kind, since dynamic_cast passes null through.
    if (sound == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEngine::_isValid: %s can't create sound decoder for file %s:%s", getName().c_str(),
         getCategory().c_str(), m_filePath.c_str());
        return false;
    }
    const float length = sound->getCodecDataInfo()->length;
    // The limit is exclusive: an unstreamed sound of 500 ms gives no warning, one of 501 ms does.
    if (length > StreamAdviceMs && !m_streamable)
    {
        LOGGER_WARNING(m_serviceProvider)
        ("SoundEngine::_isValid: %s setup to stream (time %.4f > 500.0 ms)\nfile - %s:%s", getName().c_str(),
         static_cast<double>(length), getCategory().c_str(), m_filePath.c_str());
    }
    // The sound pointer refers to the decoder and must not be used after this; length was copied
    // out beforehand. The decoder goes before the stream it reads from, and both are given up
    // before the sound service is asked to load the same file.
    decoder = nullptr;
    stream = nullptr;

    SoundBufferInterface* buffer = createSoundBuffer();
    if (buffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundEngine::isValid '%s' can't create buffer '%s'", getName().c_str(), m_filePath.c_str());
        return false;
    }
    // The buffer was made only as a test and belongs to this function, so without destroy each
    // validation would leak one.
    buffer->destroy();
    return true;
}

SoundBufferInterface* ResourceSound::createSoundBuffer() const
{
    auto* sound = getService<SoundServiceInterface>(m_serviceProvider);
    SoundBufferInterface* buffer =
        sound != nullptr
            ? sound->createSoundBufferFromFile(getCategory(), m_filePath, m_codecType, m_streamable)
            : nullptr;
    // A missing sound service and a failed load both end here as null, and callers must check for
    // it.
    if (buffer == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceSound::createSoundBuffer: '%s' can't load sound '%s'", getName().c_str(),
         m_filePath.c_str());
    }
    return buffer;
}
} // namespace Ostrel
