/*
 * Decodes a WebP file in two steps around a copy of its bytes: the header step loads the whole
 * file and reads the sides and the alpha flag from it, and decode hands the same bytes to libwebp,
 * which writes into the caller's buffer. Once decode has found bytes to work on, each way out
 * releases them, so a second decode needs a new header read.
 */
#include "Codecs/ImageDecoderWEBP.h"

#include "Kernel/Log/Logger.h"

#include <webp/decode.h>

namespace Ostrel
{
bool ImageDecoderWEBP::_initialize()
{
    if (m_stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderWEBP::_initialize no stream");
        return false;
    }
    const size_t size = m_stream->size();
    m_bytes.resize(size);
    // The size is tested first so that an empty file is not read. Clearing the bytes on failure
    // makes a later decode stop at its empty test.
    if (size == 0 || m_stream->read(m_bytes.data(), size) != size)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderWEBP::_initialize can't read the file (%zu bytes)", size);
        m_bytes.clear();
        return false;
    }

    WebPBitstreamFeatures features;
    if (WebPGetFeatures(m_bytes.data(), m_bytes.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
        features.height <= 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderWEBP::_initialize not a WebP file");
        m_bytes.clear();
        return false;
    }
    m_hasAlpha = features.has_alpha != 0;

    const uint32_t channels = m_hasAlpha ? 4 : 3;
    m_dataInfo.width = static_cast<uint32_t>(features.width);
    m_dataInfo.height = static_cast<uint32_t>(features.height);
    m_dataInfo.depth = 1;
    m_dataInfo.mipmaps = 0;
    m_dataInfo.reserved = 0;
    m_dataInfo.channels = channels;
    m_dataInfo.size = static_cast<uint32_t>(size);
    // Rows start out tightly packed: 100 pixels with alpha give a pitch of 400.
    m_options.pitch = channels * m_dataInfo.width;
    return true;
}

size_t ImageDecoderWEBP::decode(void* buffer, size_t bufferSize)
{
    if (!beginDecode_("ImageDecoderWEBP"))
    {
        return 0;
    }
    if (m_bytes.empty())
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderWEBP::decode no file bytes");
        return 0;
    }
    const uint32_t channels = m_options.channels;
    if ((m_options.flags & DF_WRITE_ALPHA_ONLY) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderWEBP::decode DF_WRITE_ALPHA_ONLY not supported");
        // Assigning a new vector gives the memory back, where clear would keep the capacity.
        m_bytes = std::vector<uint8_t>();
        return 0;
    }
    const uint32_t image = m_hasAlpha ? 4 : 3;
    // Three channels may be widened to four, but alpha is not dropped: a picture with alpha into
    // three channels is refused.
    if (!((image == 4 && channels == 4) || (image == 3 && (channels == 3 || channels == 4))))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderWEBP::decode not support chanells %u - %u", image, channels);
        m_bytes = std::vector<uint8_t>();
        return 0;
    }
    if (!checkBufferLayout_("ImageDecoderWEBP", bufferSize, static_cast<size_t>(m_dataInfo.width) * channels))
    {
        m_bytes = std::vector<uint8_t>();
        return 0;
    }

    uint8_t* out = static_cast<uint8_t*>(buffer);
    const int stride = static_cast<int>(m_options.pitch);
    uint8_t* result = nullptr;
    if (image == 4)
    {
        result = WebPDecodeBGRAInto(m_bytes.data(), m_bytes.size(), out, bufferSize, stride);
    }
    else
    {
        result = WebPDecodeBGRInto(m_bytes.data(), m_bytes.size(), out, bufferSize, stride);
        // The widening works in place on decoded rows, so it is skipped when libwebp returned
        // null.
        if (result != nullptr && channels == 4)
        {
            ImageConvert::widenColour(out, m_dataInfo.width, m_dataInfo.height, m_options.pitch);
        }
    }
    m_bytes = std::vector<uint8_t>();
    if (result == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderWEBP::decode library decode failed");
        return 0;
    }
    return bufferSize;
}
} // namespace Ostrel
