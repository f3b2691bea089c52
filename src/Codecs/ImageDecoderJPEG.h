#pragma once

#include "Codecs/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace Ostrel
{
// JPEG files, colour or grey, delivered as B, G, R or B, G, R, A (alpha 255, or kept as the buffer holds
// it with DF_KEEP_ALPHA). The decompressor lives from a successful header read until destruction.
class ImageDecoderJPEG final : public ImageDecoder
{
public:
    ImageDecoderJPEG() = default;
    ~ImageDecoderJPEG();

    size_t decode(void* buffer, size_t bufferSize) override;

    // The library's error exit: logs the message, destroys the decompressor and jumps back to the jump
    // point of the step that runs (header read, decode or destruction).
    static void s_errorExit(j_common_ptr cinfo);
    static void OutputMessage(j_common_ptr cinfo);

    struct ErrorManager
    {
        jpeg_error_mgr pub;
        jmp_buf jump;
    };

protected:
    bool _initialize() override;

private:
    bool readHeader_();
    size_t readScanlines_(unsigned char* buffer, bool throughScratch);
    void finish_();

    jpeg_decompress_struct m_cinfo{};
    ErrorManager m_error{};
    // Colour rows when the buffer's fourth bytes must stay as they are.
    std::vector<unsigned char> m_scratch;
    bool m_live = false;
    bool m_started = false;
};
} // namespace Ostrel
