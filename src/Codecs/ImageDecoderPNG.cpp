/*
 * Decodes a PNG stream into a caller's buffer through libpng, in two steps. The header step checks
 * the signature, creates the read structure, picks the transformations and records the size and
 * channel count; the decode step checks the buffer against these and reads row by row, moving
 * whole rows or single alpha bytes. Both steps share one read structure, which keeps the place in
 * the stream and the transformations, so the header must be read first. A library error is logged
 * and jumps back to the setjmp of the step that is running, which then reports failure.
 */
#include "Codecs/ImageDecoderPNG.h"

#include "Kernel/Log/Logger.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Ostrel
{
namespace
{
// One row buffer for every PNG decoder of the process: it grows to the largest row asked for and is kept
// until exit.
std::vector<unsigned char>& sharedRowBuffer(size_t bytes)
{
    static std::vector<unsigned char> s_rows;
    if (s_rows.size() < bytes)
    {
        s_rows.resize(bytes, 0);
    }
    return s_rows;
}

void readFromStream(png_structp png, png_bytep data, png_size_t length)
{
    InputStreamInterface* stream = static_cast<InputStreamInterface*>(png_get_io_ptr(png));
    if (stream->read(data, length) != length)
    {
        // A file cut short is an error of the library's own kind: it ends the read through the jump point.
        png_error(png, "read past the end of the file");
    }
}
} // namespace

ImageDecoderPNG::~ImageDecoderPNG()
{
    destroyRead_();
}

void ImageDecoderPNG::destroyRead_()
{
    // The null test lets decode and the destructor both call this: the second call finds nothing
    // to free. m_info may be null by itself, as initializeRead_ frees it early.
    if (m_png != nullptr)
    {
        png_destroy_read_struct(&m_png, m_info != nullptr ? &m_info : nullptr, nullptr);
        m_png = nullptr;
        m_info = nullptr;
    }
}

void ImageDecoderPNG::s_handlerWarning(png_structp png, png_const_charp message)
{
    const ImageDecoderPNG* decoder = static_cast<const ImageDecoderPNG*>(png_get_error_ptr(png));
    LOGGER_INFO(decoder->getServiceProvider())("ImageDecoderPNG::s_handlerWarning '%s'", message);
}

// libpng requires that an error handler does not return. The jump lands in whichever of
// initializeRead_ or decodeRows_ last called setjmp, and the frame of that method must still be
// active.
void ImageDecoderPNG::s_handlerError(png_structp png, png_const_charp message)
{
    const ImageDecoderPNG* decoder = static_cast<const ImageDecoderPNG*>(png_get_error_ptr(png));
    LOGGER_ERROR(decoder->getServiceProvider())("ImageDecoderPNG::s_handlerError '%s'", message);
    png_longjmp(png, 1);
}

// The limit itself is allowed: 8388608 bytes go to malloc, 8388609 give null, which libpng handles
// as running out of memory. s_free has to stay the counterpart of the malloc used here.
png_voidp ImageDecoderPNG::s_malloc(png_structp png, png_alloc_size_t size)
{
    if (size > ChunkMallocMax)
    {
        const ImageDecoderPNG* decoder = static_cast<const ImageDecoderPNG*>(png_get_mem_ptr(png));
        LOGGER_ERROR(decoder->getServiceProvider())
        ("ImageDecoderPNG::s_malloc refused %zu bytes, more than the %zu one allocation may take",
         static_cast<size_t>(size), static_cast<size_t>(ChunkMallocMax));
        return nullptr;
    }
    return std::malloc(size);
}

void ImageDecoderPNG::s_free(png_structp, png_voidp memory)
{
    std::free(memory);
}

bool ImageDecoderPNG::_initialize()
{
    png_byte signature[8] = {};
    // The tests run in this order so that a null stream is not read and a short signature is not
    // compared. The eight bytes are consumed here, which initializeRead_ has to tell libpng.
    if (m_stream == nullptr || m_stream->read(signature, sizeof(signature)) != sizeof(signature) ||
        png_sig_cmp(signature, 0, sizeof(signature)) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderPNG::initialize Bad or not PNG file");
        return false;
    }

    m_png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, this, &s_handlerError, &s_handlerWarning, this,
                                     &s_malloc, &s_free);
    if (m_png == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderPNG::initialize Can't create read structure");
        return false;
    }
    // Both limits have to be in place before png_read_info, which meets the picture's sides and
    // its chunks.
    png_set_chunk_malloc_max(m_png, ChunkMallocMax);
    png_set_user_limits(m_png, MaxSide, MaxSide);
    m_info = png_create_info_struct(m_png);
    if (m_info == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderPNG::initialize Can't create info structure");
        destroyRead_();
        return false;
    }
    if (!initializeRead_())
    {
        destroyRead_();
        return false;
    }
    return true;
}

// The library's jump point lives in this frame only while the header is read; no object with a destructor
// lives between the setjmp and the calls that may jump back.
bool ImageDecoderPNG::initializeRead_()
{
    if (setjmp(png_jmpbuf(m_png)) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderPNG::initialize");
        return false;
    }

    png_set_read_fn(m_png, m_stream.get(), &readFromStream);
    // Without this libpng would look for the signature in the bytes that follow it and reject the
    // file.
    png_set_sig_bytes(m_png, 8);
    png_read_info(m_png, m_info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(m_png, m_info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    if (interlace != PNG_INTERLACE_NONE)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderPNG::initialize PNG is interlacing (Engine not support to read this png format)");
        return false;
    }

    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_strip_alpha(m_png);
        break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(m_png);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        // Palettes deliver their colours, with the transparency as alpha when the file has one.
        png_set_palette_to_rgb(m_png);
        if (png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0)
        {
            png_set_tRNS_to_alpha(m_png);
        }
        png_set_bgr(m_png);
        break;
    default:
        break;
    }

    // The update applies the transformations to the info, so the second png_get_IHDR and the row
    // size describe the rows as delivered. A 4-bit palette picture counts as 8 bits from here on,
    // while 4-bit grey stays at 4 and is refused below.
    png_read_update_info(m_png, m_info);
    png_get_IHDR(m_png, m_info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    m_rowBytes = png_get_rowbytes(m_png, m_info);
    const uint32_t channels = png_get_channels(m_png, m_info);

    // The product is taken in 64 bits because m_dataInfo.size holds 32: 100 x 50 pixels of four
    // channels give 400 * 50 = 20000, while 40000 x 40000 of them give 6400000000 and are refused.
    const uint64_t size = static_cast<uint64_t>(m_rowBytes) * height;
    if (size > UINT32_MAX)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderPNG::initialize image %ux%u too large", width, height);
        return false;
    }

    m_dataInfo.width = width;
    m_dataInfo.height = height;
    m_dataInfo.depth = 1;
    m_dataInfo.size = static_cast<uint32_t>(size);
    m_dataInfo.mipmaps = 0;
    m_dataInfo.reserved = 0;
    m_dataInfo.channels = channels;

    png_destroy_info_struct(m_png, &m_info);
    m_info = nullptr;

    if (bitDepth != 8)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderPNG::initialize Can't support non 8 bit depth - '%d'", bitDepth);
        return false;
    }
    return true;
}

// A call refused before decodeRows_ leaves the read structure in place. Once decodeRows_ has run,
// the structure is destroyed whatever the result, so a further call can get no further than the
// null test.
size_t ImageDecoderPNG::decode(void* buffer, size_t bufferSize)
{
    if (!beginDecode_("ImageDecoderPNG"))
    {
        return 0;
    }
    if (m_png == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderPNG::decode not initialized");
        return 0;
    }
    // In 32 bits a pitch of 65536 and a height of 65536 would wrap to 0 and match an empty buffer.
    const uint64_t expected = static_cast<uint64_t>(m_options.pitch) * m_dataInfo.height;
    if (bufferSize != expected)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderPNG::decode invalid bufferSize %zu != (%u * %u)", bufferSize, m_options.pitch,
         m_dataInfo.height);
        return 0;
    }
    if (!checkBufferLayout_("ImageDecoderPNG", bufferSize,
                            static_cast<size_t>(m_dataInfo.width) * m_options.channels))
    {
        return 0;
    }

    const size_t written = decodeRows_(static_cast<unsigned char*>(buffer), bufferSize);
    destroyRead_();
    return written;
}

size_t ImageDecoderPNG::decodeRows_(unsigned char* buffer, size_t bufferSize)
{
    const uint32_t width = m_dataInfo.width;
    const uint32_t height = m_dataInfo.height;
    const uint32_t pitch = m_options.pitch;
    const uint32_t image = m_dataInfo.channels;
    const uint32_t channels = m_options.channels;
    const uint32_t flags = m_options.flags;

    enum class Rows
    {
        Straight,
        AlphaFromAlpha, // buffer byte x = row byte 4x + 3
        AlphaIntoAlpha, // buffer byte 4x + 3 = row byte 4x + 3
        GreyIntoAlpha,  // buffer byte 4x + 3 = row byte x
        Widen           // straight, then three-byte pixels widened to four
    };
    // The flags decide first, then the channel pair. A pair without a row scheme, such as four
    // channels into three, is refused before a row is read.
    Rows rows;
    if ((flags & DF_READ_ALPHA_ONLY) != 0)
    {
        if (image == 1 && channels == 1)
        {
            rows = Rows::Straight;
        }
        else if (image == 4 && channels == 1)
        {
            rows = Rows::AlphaFromAlpha;
        }
        else
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ImageDecoderPNG::decode DF_READ_ALPHA_ONLY not support chanells %u - %u", image, channels);
            return 0;
        }
    }
    else if ((flags & DF_WRITE_ALPHA_ONLY) != 0)
    {
        if (image == 1 && channels == 4)
        {
            rows = Rows::GreyIntoAlpha;
        }
        else if (image == 4 && channels == 4)
        {
            rows = Rows::AlphaIntoAlpha;
        }
        else
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ImageDecoderPNG::decode DF_WRITE_ALPHA_ONLY not support chanells %u - %u", image, channels);
            return 0;
        }
    }
    else if (image == 1 && channels == 4)
    {
        // Without flags, grey into four channels fills the alpha byte alone: the other three bytes
        // of each pixel keep what the buffer held.
        rows = Rows::GreyIntoAlpha;
    }
    else if (image == 3 && channels == 4)
    {
        rows = Rows::Widen;
    }
    else if (image == channels)
    {
        rows = Rows::Straight;
    }
    else
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderPNG::decode DEFAULT not support chanells %u - %u", image, channels);
        return 0;
    }

    unsigned char* rowBuffer = nullptr;
    // Straight and Widen let libpng write into the caller's line. The other schemes need a scratch
    // row, fetched before setjmp so that the vector does not grow while a jump may occur.
    if (rows != Rows::Straight && rows != Rows::Widen)
    {
        rowBuffer = sharedRowBuffer(m_rowBytes).data();
    }
    (void)bufferSize;

    // The jump point set by initializeRead_ ended with that method's frame, so it is set again
    // here before the first row is read. Rows written before an error stay in the buffer although
    // the result is 0.
    if (setjmp(png_jmpbuf(m_png)) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderPNG::decode");
        return 0;
    }

    for (uint32_t y = 0; y != height; ++y)
    {
        unsigned char* line = buffer + static_cast<size_t>(y) * pitch;
        switch (rows)
        {
        case Rows::Straight:
        case Rows::Widen:
            png_read_row(m_png, line, nullptr);
            break;
        case Rows::AlphaFromAlpha:
            png_read_row(m_png, rowBuffer, nullptr);
            for (uint32_t x = 0; x != width; ++x)
            {
                line[x] = rowBuffer[4 * static_cast<size_t>(x) + 3];
            }
            break;
        case Rows::AlphaIntoAlpha:
            png_read_row(m_png, rowBuffer, nullptr);
            for (uint32_t x = 0; x != width; ++x)
            {
                line[4 * static_cast<size_t>(x) + 3] = rowBuffer[4 * static_cast<size_t>(x) + 3];
            }
            break;
        case Rows::GreyIntoAlpha:
            png_read_row(m_png, rowBuffer, nullptr);
            for (uint32_t x = 0; x != width; ++x)
            {
                line[4 * static_cast<size_t>(x) + 3] = rowBuffer[x];
            }
            break;
        }
    }
    if (rows == Rows::Widen)
    {
        ImageConvert::widenColour(buffer, width, height, pitch);
    }

    png_read_end(m_png, nullptr);
    return static_cast<size_t>(pitch) * height;
}
} // namespace Ostrel
