/*
 * Takes in the options of image and pick codecs and holds the checks and pixel moves meant for
 * image decoders. Each setOptions copies the record when one is given, then leaves the verdict to
 * the codec's own _checkOptions; a null keeps the options stored before. beginDecode_ opens a
 * decode, and checkBufferLayout_ tests the stored pitch and data info against the caller's buffer
 * before rows are written.
 */
#include "Codecs/ImageDecoder.h"

#include "Codecs/ImageEncoder.h"
#include "Codecs/PickDecoder.h"
#include "Kernel/Log/Logger.h"

namespace Ostrel
{
bool ImageDecoder::setOptions(const CodecOptions* options)
{
    if (options != nullptr)
    {
        // The cast is unchecked: the caller must pass the record of this codec's kind.
        m_options = *static_cast<const ImageCodecOptions*>(options);
    }
    if (m_options.pitch == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoder::setOptions pitch == 0");
        return false;
    }
    if (m_options.channels == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoder::setOptions channels == 0");
        return false;
    }
    return this->_checkOptions();
}

bool ImageDecoder::checkBufferLayout_(const char* decoder, size_t bufferSize, size_t minimumRowBytes) const
{
    if (m_options.pitch < minimumRowBytes)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s::decode pitch %u below row bytes %zu (width %u channels %u)", decoder, m_options.pitch,
         minimumRowBytes, m_dataInfo.width, m_options.channels);
        return false;
    }
    // Widened to 64 bits before multiplying: pitch 65536 x height 65536 would wrap to 0 in 32 bits
    // and pass.
    if (static_cast<uint64_t>(m_options.pitch) * m_dataInfo.height > bufferSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s::decode buffer %zu below pitch %u x height %u", decoder, bufferSize, m_options.pitch,
         m_dataInfo.height);
        return false;
    }
    return true;
}

bool ImageDecoder::beginDecode_(const char* decoder)
{
    if (m_decoded)
    {
        LOGGER_ERROR(m_serviceProvider)("%s::decode already decoded (a decoder decodes once)", decoder);
        return false;
    }
    // Set before the work starts, so a decode that fails later also uses up the decoder.
    m_decoded = true;
    return true;
}

bool ImageEncoder::setOptions(const CodecOptions* options)
{
    if (options != nullptr)
    {
        m_options = *static_cast<const ImageCodecOptions*>(options);
    }
    return this->_checkOptions();
}

bool PickDecoder::setOptions(const CodecOptions* options)
{
    if (options != nullptr)
    {
        m_options = *static_cast<const PickCodecOptions*>(options);
    }
    return this->_checkOptions();
}

bool PickEncoder::setOptions(const CodecOptions* options)
{
    if (options != nullptr)
    {
        m_options = *static_cast<const PickCodecOptions*>(options);
    }
    return this->_checkOptions();
}

namespace ImageConvert
{
void spreadAlpha(unsigned char* buffer, uint32_t width, uint32_t height, uint32_t pitch)
{
    for (uint32_t y = height; y-- != 0;)
    {
        unsigned char* row = buffer + static_cast<size_t>(y) * pitch;
        for (uint32_t x = width; x-- != 0;)
        {
            // With width 4, byte 3 goes to 15, then 2 to 11, 1 to 7 and 0 to 3; forwards, byte 0
            // would land on byte 3 before that one was read.
            row[4 * static_cast<size_t>(x) + 3] = row[x];
        }
    }
}

void widenColour(unsigned char* buffer, uint32_t width, uint32_t height, uint32_t pitch)
{
    for (uint32_t y = height; y-- != 0;)
    {
        unsigned char* row = buffer + static_cast<size_t>(y) * pitch;
        for (uint32_t x = width; x-- != 0;)
        {
            const size_t from = 3 * static_cast<size_t>(x);
            const size_t to = 4 * static_cast<size_t>(x);
            // All three are read before the first write, since source and target overlap: pixel 1
            // moves from bytes 3-5 to bytes 4-7.
            const unsigned char b = row[from];
            const unsigned char g = row[from + 1];
            const unsigned char r = row[from + 2];
            row[to] = b;
            row[to + 1] = g;
            row[to + 2] = r;
            row[to + 3] = 255;
        }
    }
}
} // namespace ImageConvert
} // namespace Ostrel
