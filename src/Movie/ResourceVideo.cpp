/*
 * Loads a video record, settles which converter and codec its file needs, and turns the file into
 * configured decoders on demand. The fields filled by _loader feed _convert, which may run a
 * converter and look up a missing codec type; createVideDecoder then depends on the resulting path
 * and codec type. Validation makes a throwaway decoder through that same method, so it exercises
 * the path that playback takes. Services are looked up at each use, and a missing one leads to the
 * same failure as a refused request.
 */
#include "Movie/ResourceVideo.h"

#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ConverterInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

#include <cmath>

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceVideo)

namespace
{
const char* const Separator = "=============================================================";
} // namespace

void ResourceVideo::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

// Optional fields are copied only when the record has them, so an absent one leaves the member as
// it was: no alpha, seeking checked, frame rate 0 and empty type names on a fresh object.
bool ResourceVideo::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceVideo>(meta);
    if (record == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceVideo::_loader: '%s' record is not a video", getName().c_str());
        return false;
    }
    m_filePath = record->get_FilePath();
    if (record->has_Alpha())
    {
        m_alpha = record->get_Alpha();
    }
    if (record->has_CodecType())
    {
        m_codecType = record->get_CodecType();
    }
    if (record->has_ConverterType())
    {
        m_converterType = record->get_ConverterType();
    }
    if (record->has_NoSeek())
    {
        m_noSeek = record->get_NoSeek();
    }
    if (record->has_FrameRate())
    {
        m_frameRate = record->get_FrameRate();
    }
    return true;
}

bool ResourceVideo::_convert()
{
    if (m_filePath.empty())
    {
        return false;
    }
    if (!m_converterType.empty())
    {
        auto* converters = getService<ConverterServiceInterface>(m_serviceProvider);
        // The file path is passed twice, and the codec lookup below and later opens read
        // m_filePath after this call. Conversion therefore has to come before the codec is
        // determined.
        if (converters == nullptr ||
            !converters->convert(m_converterType, getCategory(), m_filePath, m_filePath))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceVideo::convert: '%s' can't convert '%s':'%s'", getName().c_str(), m_filePath.c_str(),
             m_converterType.c_str());
            return false;
        }
    }
    // A codec type named by the record wins and skips the lookup, even when a converter has just
    // run.
    if (!m_codecType.empty())
    {
        return true;
    }
    const auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    if (codecs != nullptr)
    {
        m_codecType = codecs->findCodecType(m_filePath);
    }
    if (m_codecType.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceVideo::_convert %s you must determine codec for file '%s'", getName().c_str(),
         m_filePath.c_str());
        return false;
    }
    return true;
}

VideoDecoderInterfacePtr ResourceVideo::createVideDecoder() const
{
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream =
        files != nullptr ? files->openInputFile(getCategory(), m_filePath) : InputStreamInterfacePtr();
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceVideo::createVideDecoder '%s' can't open video file '%s'", getName().c_str(),
         m_filePath.c_str());
        return nullptr;
    }
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    DecoderInterfacePtr decoder = codecs != nullptr ? codecs->createDecoder(m_codecType, stream) : nullptr;
    // A decoder of another kind under the codec type (an image decoder) decodes no video.
    VideoDecoderInterfacePtr video(dynamic_cast<VideoDecoderInterface*>(decoder.get()));
    // The cast result must be taken into video before this reference is dropped, because the cast
    // reads the object that decoder holds.
    decoder = nullptr;
    if (video == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceVideo::createVideDecoder '%s' can't create video decoder for file '%s'", getName().c_str(),
         m_filePath.c_str());
        return nullptr;
    }
    VideoCodecOptions options;
    options.pixelFormat = m_alpha ? PF_A8R8G8B8 : PF_R8G8B8;
    options.noSeek = m_noSeek;
    // A refusal logs nothing here; _isValid and Video::compileDecoder_ each report the null they
    // receive.
    if (!video->setOptions(&options))
    {
        return nullptr;
    }
    return video;
}

bool ResourceVideo::_isValid()
{
    VideoDecoderInterfacePtr decoder = createVideDecoder();
    if (decoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceVideo::isValid '%s' can't create decoder '%s'", getName().c_str(), m_filePath.c_str());
        return false;
    }
    // The trial decoder alone settles validity when seeking is left unchecked; the seek below is
    // not attempted.
    if (m_noSeek)
    {
        return true;
    }
    const VideoCodecDataInfo* info = decoder->getCodecDataInfo();
    const float timing = info != nullptr ? info->frameTiming : 0.f;
    float timestamp = 0.f;
    decoder->seek(timing);
    const uint32_t state = decoder->readNextFrame(timestamp);
    if (state != VDRS_SUCCESS)
    {
        LOGGER_ERROR(m_serviceProvider)("%s", Separator);
        LOGGER_ERROR(m_serviceProvider)
        ("VideoDecoderFFMPEG:: invalid read next frame %f:%f (state %d)", static_cast<double>(timing),
         static_cast<double>(timestamp), static_cast<int>(state));
    }
    // The tolerance is one whole frame time either way. At 40 ms per frame the seek goes to 40, so
    // timestamps from 0 to 80 pass and 95 fails. Without codec info the timing is 0 and any
    // timestamp other than 0 fails.
    if (std::fabs(timestamp - timing) > timing)
    {
        LOGGER_ERROR(m_serviceProvider)("%s", Separator);
        LOGGER_ERROR(m_serviceProvider)
        ("VideoDecoderFFMPEG:: invalid Key Frame %f:%f (need one)", static_cast<double>(timing),
         static_cast<double>(timestamp));
        return false;
    }
    decoder->seek(0.f);
    return true;
}
} // namespace Ostrel
