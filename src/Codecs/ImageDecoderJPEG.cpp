/*
 * Decodes JPEG files with libjpeg, which pulls its input from the engine's stream through the
 * callbacks below. _initialize creates the decompressor and reads the header into the data info,
 * decode picks the output layout and reads the rows, and the destructor finishes and frees. m_live
 * tells whether the decompressor exists and m_started whether decompression has begun, which
 * decides what finish_ must do. Fatal library errors come back by longjmp, so readHeader_,
 * readScanlines_ and finish_ each set the jump point in their own frame before they call the
 * library.
 */
#include "Codecs/ImageDecoderJPEG.h"

#include "Kernel/Log/Logger.h"

#include <cstring>

#include <jerror.h>

namespace Ostrel
{
namespace
{
constexpr size_t InputBufferSize = 4096;

// pub has to stay the first member: the library keeps a pointer to it, and the callbacks cast that
// pointer back to the whole record.
struct SourceManager
{
    jpeg_source_mgr pub;
    // Not counted again: the decoder holds the stream's reference.
    InputStreamInterface* stream;
    JOCTET* buffer;
    bool startOfFile;
};

void initSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<SourceManager*>(cinfo->src)->startOfFile = true;
}

// Returns TRUE in every case, so the library never suspends for lack of input. A short read is
// fine, as the count tells how much of the buffer is valid.
boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    SourceManager* source = reinterpret_cast<SourceManager*>(cinfo->src);
    size_t count = source->stream->read(source->buffer, InputBufferSize);
    if (count == 0)
    {
        // The file ends early: warn and supply an end-of-image marker, so what was read still decodes.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
    {
        return;
    }
    SourceManager* source = reinterpret_cast<SourceManager*>(cinfo->src);
    size_t rest = static_cast<size_t>(count);
    // Skipping 5000 bytes with 1000 buffered leaves 4000; a full refill brings 4096, and the
    // pointer then moves on by 4000. Past the end of the file each refill still brings the 2
    // marker bytes, so the loop ends.
    while (rest > source->pub.bytes_in_buffer)
    {
        rest -= source->pub.bytes_in_buffer;
        fillInputBuffer(cinfo);
    }
    source->pub.next_input_byte += rest;
    source->pub.bytes_in_buffer -= rest;
}

// Nothing to release: the buffer lies in the library's pool and the stream belongs to the decoder.
void termSource(j_decompress_ptr) {}

// Quality estimated from the first two entries of luminance table 0 against the standard table's 16
// and 11.
uint32_t estimateQuality(const jpeg_decompress_struct& cinfo)
{
    const JQUANT_TBL* table = cinfo.quant_tbl_ptrs[0];
    if (table == nullptr)
    {
        return 100;
    }
    const int q0 = table->quantval[0];
    const int q1 = table->quantval[1];
    // Inverts the library's scaling of the standard table. Entries 8 and 6, as quality 75 writes
    // them, give s0 = 750 / 16 = 46 and s1 = 550 / 11 = 50, hence 77 and 75, and the mean 76.
    // Above 100 the scale follows 5000 / s, the rule for qualities below 50.
    const uint16_t s0 = static_cast<uint16_t>((q0 * 100 - 50) / 16);
    const uint16_t s1 = static_cast<uint16_t>((q1 * 100 - 50) / 11);
    auto scale = [](uint32_t s) -> uint32_t { return s <= 100 ? (200 - s) / 2 : 5000 / s; };
    return (scale(s0) + scale(s1)) / 2;
}
} // namespace

void ImageDecoderJPEG::OutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    const ImageDecoderJPEG* decoder = static_cast<const ImageDecoderJPEG*>(cinfo->client_data);
    LOGGER_ERROR(decoder->getServiceProvider())("ImageDecoderJPEG::OutputMessage %s", text);
}

// Must not return, because the library cannot go on after a fatal error. Clearing m_live before
// the jump keeps the destructor from destroying the decompressor a second time.
void ImageDecoderJPEG::s_errorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    ImageDecoderJPEG* decoder = static_cast<ImageDecoderJPEG*>(cinfo->client_data);
    jpeg_destroy(cinfo);
    decoder->m_live = false;
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

ImageDecoderJPEG::~ImageDecoderJPEG()
{
    if (m_live)
    {
        finish_();
    }
}

void ImageDecoderJPEG::finish_()
{
    // A fatal error while the rest of the file is read ends here; the error exit destroyed the decompressor.
    if (setjmp(m_error.jump) != 0)
    {
        return;
    }
    // Finishing is valid only after a successful start; with just the header read, destroying is
    // enough.
    if (m_started)
    {
        // The library accepts a read that stopped before the last line.
        m_cinfo.output_scanline = m_cinfo.output_height;
        jpeg_finish_decompress(&m_cinfo);
    }
    jpeg_destroy_decompress(&m_cinfo);
    m_live = false;
}

bool ImageDecoderJPEG::_initialize()
{
    if (m_stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderJPEG::_initialize no stream");
        return false;
    }
    // The error handler and client_data are set before the decompressor is created, because
    // creation can already fail; jpeg_create_decompress keeps both while it clears the rest of the
    // structure.
    m_cinfo.err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = &s_errorExit;
    m_error.pub.output_message = &OutputMessage;
    m_cinfo.client_data = this;
    if (!readHeader_())
    {
        // Still live when the header was read but the picture was refused; after a library error
        // s_errorExit has already destroyed it.
        if (m_live)
        {
            jpeg_destroy_decompress(&m_cinfo);
            m_live = false;
        }
        return false;
    }
    return true;
}

bool ImageDecoderJPEG::readHeader_()
{
    if (setjmp(m_error.jump) != 0)
    {
        return false;
    }
    jpeg_create_decompress(&m_cinfo);
    m_live = true;

    SourceManager* source = reinterpret_cast<SourceManager*>(m_cinfo.src);
    if (source == nullptr)
    {
        // Taken from the permanent pool, so destroying the decompressor frees the record and its
        // buffer.
        source = static_cast<SourceManager*>((*m_cinfo.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&m_cinfo), JPOOL_PERMANENT, sizeof(SourceManager)));
        source->buffer = static_cast<JOCTET*>((*m_cinfo.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&m_cinfo), JPOOL_PERMANENT, InputBufferSize));
        m_cinfo.src = &source->pub;
    }
    source->pub.init_source = &initSource;
    source->pub.fill_input_buffer = &fillInputBuffer;
    source->pub.skip_input_data = &skipInputData;
    source->pub.resync_to_restart = &jpeg_resync_to_restart;
    source->pub.term_source = &termSource;
    // An empty buffer makes the library call fillInputBuffer for its first byte.
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    source->stream = m_stream.get();
    source->startOfFile = true;

    // TRUE turns a file that holds only tables into a fatal error, so the result needs no test
    // here.
    jpeg_read_header(&m_cinfo, TRUE);

    // The library has no conversion from these to the B, G, R output that decode asks for.
    if (m_cinfo.jpeg_color_space == JCS_CMYK || m_cinfo.jpeg_color_space == JCS_YCCK)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderJPEG::_initialize CMYK and YCCK files are not supported (colour space %d)",
         static_cast<int>(m_cinfo.jpeg_color_space));
        return false;
    }

    // Grey files are delivered as B, G, R like colour files.
    const uint64_t size = static_cast<uint64_t>(m_cinfo.image_width) * m_cinfo.image_height * 3;
    // The data info holds the size in 32 bits: 40000 x 40000 pixels would need 4800000000 bytes,
    // above the limit of 4294967295.
    if (size > UINT32_MAX)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderJPEG::_initialize image %ux%u too large", m_cinfo.image_width, m_cinfo.image_height);
        return false;
    }
    m_dataInfo.width = m_cinfo.image_width;
    m_dataInfo.height = m_cinfo.image_height;
    m_dataInfo.depth = 1;
    m_dataInfo.mipmaps = 0;
    m_dataInfo.channels = 3;
    m_dataInfo.quality = estimateQuality(m_cinfo);
    m_dataInfo.size = static_cast<uint32_t>(size);
    return true;
}

size_t ImageDecoderJPEG::decode(void* buffer, size_t bufferSize)
{
    if (!beginDecode_("ImageDecoderJPEG"))
    {
        return 0;
    }
    if (!m_live)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderJPEG::decode no decompressor");
        return 0;
    }
    const uint32_t pitch = m_options.pitch;
    const uint32_t height = m_dataInfo.height;
    // Must match exactly; a larger buffer is refused too.
    if (bufferSize != static_cast<uint64_t>(height) * pitch)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderJPEG::decode error, invalid buffer relation pitch to size bufferSize %zu - pitch %u "
         "height %u",
         bufferSize, pitch, height);
        return 0;
    }
    const uint32_t channels = m_options.channels;
    const uint32_t flags = m_options.flags;
    if ((flags & DF_READ_ALPHA_ONLY) != 0)
    {
        if (channels != 1)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ImageDecoderJPEG::decode DF_READ_ALPHA_ONLY m_options.channels %u != 1", channels);
            return 0;
        }
        // A JPEG is opaque.
        std::memset(buffer, 255, bufferSize);
        return bufferSize;
    }
    if ((flags & DF_WRITE_ALPHA_ONLY) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderJPEG::decode DF_WRITE_ALPHA_ONLY not supported (a JPEG has no alpha)");
        return 0;
    }
    if (channels != 3 && channels != 4)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ImageDecoderJPEG::decode DEFAULT m_options.channels %u != 4", channels);
        return 0;
    }
    // The size already equals pitch x height here, so what this still tests is whether the pitch
    // holds a row.
    if (!checkBufferLayout_("ImageDecoderJPEG", bufferSize, static_cast<size_t>(m_dataInfo.width) * channels))
    {
        return 0;
    }

    // The library's four-byte output sets every fourth byte to 255, so keeping the caller's alpha
    // takes a detour through three-byte rows.
    const bool throughScratch = channels == 4 && (flags & DF_KEEP_ALPHA) != 0;
    // Has to be set after the header read, which puts in a default, and before the start, which
    // fixes the conversion.
    m_cinfo.out_color_space = channels == 4 && !throughScratch ? JCS_EXT_BGRA : JCS_EXT_BGR;
    if (throughScratch)
    {
        m_scratch.resize(static_cast<size_t>(m_dataInfo.width) * 3);
    }
    return readScanlines_(static_cast<unsigned char*>(buffer), throughScratch);
}

size_t ImageDecoderJPEG::readScanlines_(unsigned char* buffer, bool throughScratch)
{
    // A fatal error lands here with the decompressor already destroyed; rows written before it
    // stay in the buffer.
    if (setjmp(m_error.jump) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ImageDecoderJPEG::decode");
        return 0;
    }
    jpeg_start_decompress(&m_cinfo);
    // Set only once the start has succeeded, as finish_ relies on it.
    m_started = true;

    const uint32_t pitch = m_options.pitch;
    const uint32_t width = m_cinfo.output_width;
    // The library advances output_scanline with each row it delivers, which also moves the target
    // line.
    while (m_cinfo.output_scanline < m_cinfo.output_height)
    {
        unsigned char* line = buffer + static_cast<size_t>(m_cinfo.output_scanline) * pitch;
        JSAMPROW row = throughScratch ? m_scratch.data() : line;
        if (jpeg_read_scanlines(&m_cinfo, &row, 1) != 1)
        {
            break;
        }
        if (throughScratch)
        {
            const unsigned char* from = m_scratch.data();
            for (uint32_t x = 0; x != width; ++x)
            {
                // Pixel 2 moves from bytes 6-8 to bytes 8-10, and byte 11, its alpha, is not
                // written.
                line[4 * static_cast<size_t>(x)] = from[3 * static_cast<size_t>(x)];
                line[4 * static_cast<size_t>(x) + 1] = from[3 * static_cast<size_t>(x) + 1];
                line[4 * static_cast<size_t>(x) + 2] = from[3 * static_cast<size_t>(x) + 2];
            }
        }
    }
    // Counts whole rows with their padding, also for a file that ended early and was closed by the
    // supplied marker.
    return static_cast<size_t>(pitch) * m_dataInfo.height;
}
} // namespace Ostrel
