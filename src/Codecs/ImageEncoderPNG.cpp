/*
 * Compresses one picture from memory into a PNG stream through libpng. The write structure is
 * created at initialisation and bound to the stream; encode checks the format and the pitch, then
 * writeImage_ sends header, rows and end while libpng calls back to write the bytes. A failed
 * write or other library error raised there is logged and jumps back into writeImage_, which
 * returns false so that encode can free the info and answer 0.
 */
#include "Codecs/ImageEncoderPNG.h"

#include "Kernel/Log/Logger.h"

#include <csetjmp>

namespace Ostrel
{
namespace
{
void writeToStream(png_structp png, png_bytep data, png_size_t length)
{
    OutputStreamInterface* stream = static_cast<OutputStreamInterface*>(png_get_io_ptr(png));
    if (!stream->write(data, length))
    {
        // A file that cannot take the bytes ends the image as a library error.
        png_error(png, "write to the stream failed");
    }
}

// libpng has to be given a flush function along with the write function: with null it falls back
// on its own, which takes the io pointer for a C FILE.
void flushStream(png_structp png)
{
    OutputStreamInterface* stream = static_cast<OutputStreamInterface*>(png_get_io_ptr(png));
    stream->flush();
}
} // namespace

ImageEncoderPNG::~ImageEncoderPNG()
{
    if (m_png != nullptr)
    {
        png_destroy_write_struct(&m_png, nullptr);
    }
}

void ImageEncoderPNG::s_handlerWarning(png_structp png, png_const_charp message)
{
    const ImageEncoderPNG* encoder = static_cast<const ImageEncoderPNG*>(png_get_error_ptr(png));
    LOGGER_WARNING(encoder->getServiceProvider())("ImageEncoderPNG::s_handlerWarning %s", message);
}

void ImageEncoderPNG::s_handlerError(png_structp png, png_const_charp message)
{
    const ImageEncoderPNG* encoder = static_cast<const ImageEncoderPNG*>(png_get_error_ptr(png));
    LOGGER_ERROR(encoder->getServiceProvider())("ImageEncoderPNG::s_handlerError %s", message);
    png_longjmp(png, 1);
}

bool ImageEncoderPNG::_initialize()
{
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &s_handlerError, &s_handlerWarning);
    if (m_png == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("PNG encoder error: Can't create write structure");
        return false;
    }
    png_set_write_fn(m_png, m_stream.get(), &writeToStream, &flushStream);
    return true;
}

size_t ImageEncoderPNG::encode(const void* data, const CodecDataInfo* dataInfo)
{
    if (m_png == nullptr || data == nullptr || dataInfo == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageEncoderPNG::encode no image to write");
        return 0;
    }
    if (m_encoded)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageEncoderPNG::encode already encoded (an encoder writes one image)");
        return 0;
    }
    // Set before the format checks, so a picture refused for its channels or pitch also uses up
    // the encoder; a null argument, tested earlier, does not.
    m_encoded = true;
    const ImageCodecDataInfo* info = static_cast<const ImageCodecDataInfo*>(dataInfo);
    const uint32_t width = info->width;
    const uint32_t height = info->height;
    const uint32_t channels = info->channels;

    png_infop pngInfo = png_create_info_struct(m_png);
    if (pngInfo == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("PNG encoder error: Can't create info structure");
        return 0;
    }

    int colorType = 0;
    if (channels == 3)
    {
        colorType = PNG_COLOR_TYPE_RGB;
    }
    else if (channels == 4)
    {
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    else
    {
        LOGGER_ERROR(m_serviceProvider)("PNG codec error: unsupported image format channels %u", channels);
        png_destroy_info_struct(m_png, &pngInfo);
        return 0;
    }
    // libpng reads width * channels bytes from each line: 100 pixels of three channels need 300,
    // so a pitch of 299 is refused and one of 320 skips 20 bytes per row.
    if (static_cast<uint64_t>(m_options.pitch) < static_cast<uint64_t>(width) * channels)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageEncoderPNG::encode pitch %u below row bytes of width %u channels %u", m_options.pitch, width,
         channels);
        png_destroy_info_struct(m_png, &pngInfo);
        return 0;
    }

    const bool written =
        writeImage_(pngInfo, static_cast<const unsigned char*>(data), width, height, colorType);
    png_destroy_info_struct(m_png, &pngInfo);
    if (!written)
    {
        return 0;
    }
    // The answer counts the source bytes, padding included, not the size of the file: pitch 320
    // and height 50 give 16000.
    return static_cast<size_t>(m_options.pitch) * height;
}

// The info belongs to encode, which frees it on either result, so this method has nothing to
// release after a jump. A width or height of 0 makes png_set_IHDR raise an error and so gives
// false.
bool ImageEncoderPNG::writeImage_(png_infop info, const unsigned char* data, uint32_t width, uint32_t height,
                                  int colorType)
{
    if (setjmp(png_jmpbuf(m_png)) != 0)
    {
        return false;
    }
    png_set_IHDR(m_png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(m_png);
    png_write_info(m_png, info);
    for (uint32_t y = 0; y != height; ++y)
    {
        png_write_row(m_png, data + static_cast<size_t>(y) * m_options.pitch);
    }
    png_write_end(m_png, info);
    return true;
}
} // namespace Ostrel
