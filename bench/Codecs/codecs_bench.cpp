// Decoding 2048 x 2048 pictures through the codec service into the locked memory of a 2048 x 2048 image
// of the render system (headless), against the same library's plain decode of the same bytes into a
// malloc'd buffer of that layout: PNG (RGBA) with png_image_finish_read, JPEG with libjpeg-turbo scan
// lines, WebP with WebPDecodeBGRAInto, and DDZ (DXT5) against zlib's uncompress of the same stream.
// Fixtures are made once at start by ImageMagick, cjpeg, cwebp and tools/dds_to_ddz.py.
// SDL's headless "offscreen" video driver is set unless SDL_VIDEODRIVER names another.

#include "Codecs/CodecEngine.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Kernel/Files/ArchiveService.h"
#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Support/BenchTempDir.h"
#include "Support/LayerWindow.h"
#include "Support/MemoryInput.h"

#include <benchmark/benchmark.h>

#include <png.h>
#include <webp/decode.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace Ostrel;

namespace
{
// Headless: SDL's offscreen video driver (Mesa's llvmpipe) unless the caller chose a driver.
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

// The side goes into the ImageMagick size as well as the image sizes, so fixtures and targets stay
// equal. At 4 bytes a pixel a colour picture holds 2048 * 2048 * 4 = 16 777 216 bytes.
constexpr uint32_t Side = 2048;

using MemoryInput = BenchStreams::MemoryInput<BenchStreams::SeekPastEnd::Clamp>;

// A file that can't be opened gives an empty string and no error, so the constructor of Setup
// tests each picture for emptiness before it sets ok.
std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Everything the codec benchmarks share, built once by setup(). The constructor returns early at
// the first failure, which leaves ok false and the later members null.
struct Setup
{
    std::string png, jpeg, webp, ddz;
    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    ArchiveServiceInterface* archive = nullptr;
    CodecServiceInterface* codecs = nullptr;
    PluginInterface* plugin = nullptr;
    FactoryDefault<MemoryInput> streams;
    RenderSystemInterface* render = nullptr;
    RenderImagePtr colourImage;
    RenderImagePtr dxtImage;
    unsigned char* colourBits = nullptr;
    // Bytes from the start of one row to the next, as lock reports them. A pitch may exceed the
    // 2048 * 4 = 8192 bytes of the pixels, so buffers are sized from it and not from the width.
    int colourPitch = 0;
    unsigned char* dxtBits = nullptr;
    int dxtPitch = 0;
    bool ok = false;

    Setup()
    {
        // The files are made in a temporary folder, read into memory and removed with it.
        Bench::BenchTempDir folder;
        const std::string dir = folder.path.string();
        const std::string size = std::to_string(Side) + "x" + std::to_string(Side);
        // A picture with smooth areas, edges and noise, and a soft alpha.
        const std::string make =
            "cd '" + dir + "' && convert -size " + size + " plasma:fractal -blur 0x1 \\( -size " + size +
            " radial-gradient: \\) -alpha off -compose copy_opacity "
            "-composite -depth 8 -define png:color-type=6 p.png && convert p.png -alpha off ppm:p.ppm && "
            "cjpeg -quality 90 p.ppm > p.jpg && cwebp -quiet -q 90 p.png -o p.webp && "
            "convert p.png -define dds:compression=dxt5 -define dds:mipmaps=0 p.dds && "
            "/usr/bin/python3 " ENGINEHOST_TOOLS "/dds_to_ddz.py p.dds p.ddz";
        // The commands are joined with &&, so the first tool that fails ends the chain with a
        // non-zero status and no later step works on a missing picture.
        if (std::system(make.c_str()) != 0)
        {
            return;
        }
        png = readAll(dir + "/p.png");
        jpeg = readAll(dir + "/p.jpg");
        webp = readAll(dir + "/p.webp");
        ddz = readAll(dir + "/p.ddz");

        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        createArchiveService(&archive);
        provider->registerService("ArchiveService", archive);
        createCodecEngine(&codecs);
        provider->registerService("CodecService", codecs);
        createImageCodecPlugin(&plugin);
        // The plugin gets the provider last, when the string, archive and codec services are
        // already registered there.
        plugin->initialize(provider);

        HWND window = BenchRender::createLayerWindow(L"OstrelCodecBench", 64, 64);
        // The order of the tests matters: each step runs only if the one before it succeeded, so
        // render is not used before it has been created.
        if (window == nullptr || !createDX9RenderSystem(&render) || !render->initialize() ||
            !render->createRenderWindow(Resolution(64, 64), 32, false, window, false, 0, 0))
        {
            return;
        }
        // A8R8G8B8 lies in memory as blue, green, red, alpha on a little-endian machine, which is
        // why the library baselines ask for BGRA output.
        colourImage = render->createImage(Side, Side, 4, PF_A8R8G8B8);
        dxtImage = render->createImage(Side, Side, 4, PF_DXT5);
        if (colourImage == nullptr || dxtImage == nullptr)
        {
            return;
        }
        // Both images stay locked after the constructor, because the benchmarks write through
        // these pointers again and again without another lock.
        colourBits =
            static_cast<unsigned char*>(colourImage->lock(&colourPitch, Rect(0, 0, Side, Side), false));
        dxtBits = static_cast<unsigned char*>(dxtImage->lock(&dxtPitch, Rect(0, 0, Side, Side), false));
        ok = colourBits != nullptr && dxtBits != nullptr && !png.empty() && !jpeg.empty() && !webp.empty() &&
             !ddz.empty();
    }

    // One decode through the service into the locked image memory.
    bool engineDecode(const char* type, const std::string& bytes, unsigned char* bits, int pitch,
                      size_t bufferSize)
    {
        // Each call makes its own stream and decoder, so decoding starts at the first byte every
        // time. Their creation and release therefore count in the measured time.
        intrusive_ptr<MemoryInput> stream(static_cast<MemoryInput*>(streams.createObject()));
        stream->assign(&bytes);
        DecoderInterfacePtr decoder = codecs->createDecoder(Helper::stringizeString(provider, type), stream);
        if (decoder == nullptr)
        {
            return false;
        }
        ImageCodecOptions options;
        // The decoder must step by the pitch of the locked image, or its rows would land in the
        // wrong places when rows are padded.
        options.pitch = static_cast<uint32_t>(pitch);
        options.channels = 4;
        decoder->setOptions(&options);
        return decoder->decode(bits, bufferSize) != 0;
    }
};

// The library may call a benchmark function several times to settle the iteration count, and the
// static pointer keeps the costly setup to one run. The object is never deleted, so nothing is
// torn down at exit.
Setup& setup()
{
    static Setup* s = new Setup();
    return *s;
}

// Counts 4 194 304 pixels per iteration, so the items per second of all formats can be compared.
void pixels(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Side * Side);
}

// Decodes of one picture through the codec service, timed: colour pictures into the locked colour image,
// DDZ into the locked DXT5 image.
enum class Target
{
    Colour,
    Dxt
};

// The picture is passed as a pointer to a member, so callers can name a fixture without touching
// setup(), whose result is checked here first.
void timeEngineDecode(benchmark::State& state, const char* type, const std::string Setup::*picture,
                      Target target)
{
    Setup& s = setup();
    if (!s.ok)
    {
        state.SkipWithError("setup failed");
        return;
    }
    const bool dxt = target == Target::Dxt;
    unsigned char* bits = dxt ? s.dxtBits : s.colourBits;
    const int pitch = dxt ? s.dxtPitch : s.colourPitch;
    // DXT5 keeps each 4 x 4 block in 16 bytes, so 512 * 512 blocks take 4 194 304 bytes, while the
    // colour size follows from the pitch.
    const size_t bytes = dxt ? getMemorySize(Side, Side, 1, PF_DXT5) : size_t(s.colourPitch) * Side;
    for (auto _ : state)
    {
        if (!s.engineDecode(type, s.*picture, bits, pitch, bytes))
        {
            state.SkipWithError("decode failed");
            return;
        }
    }
    pixels(state);
}

void BM_Png_Engine(benchmark::State& state)
{
    timeEngineDecode(state, "pngImage", &Setup::png, Target::Colour);
}

void BM_Png_Library(benchmark::State& state)
{
    Setup& s = setup();
    // Allocated before the loop, so the baseline times decoding alone.
    std::vector<unsigned char> buffer(size_t(s.colourPitch) * Side);
    for (auto _ : state)
    {
        png_image image;
        // libpng wants the structure zeroed and its version set before the first call. It is
        // prepared anew each time because finishing a read releases the internal state.
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, s.png.data(), s.png.size()))
        {
            state.SkipWithError("png_image failed");
            return;
        }
        // Must come between the two calls: beginning the read stores the file's own format here,
        // and finishing it converts to whatever is set.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, buffer.data(), s.colourPitch, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
    pixels(state);
}

void BM_Jpeg_Engine(benchmark::State& state)
{
    timeEngineDecode(state, "jpegImage", &Setup::jpeg, Target::Colour);
}

void BM_Jpeg_Library(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<unsigned char> buffer(size_t(s.colourPitch) * Side);
    for (auto _ : state)
    {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        // The error handler has to be in place before the decompressor is created, since creation
        // can already report errors.
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(s.jpeg.data()), s.jpeg.size());
        jpeg_read_header(&cinfo, TRUE);
        // Reading the header picks a default colour space, so the override comes after it and
        // before decompression starts.
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height)
        {
            JSAMPROW row = buffer.data() + size_t(cinfo.output_scanline) * s.colourPitch;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(buffer.data());
    }
    pixels(state);
}

void BM_Webp_Engine(benchmark::State& state)
{
    timeEngineDecode(state, "webpImage", &Setup::webp, Target::Colour);
}

void BM_Webp_Library(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<unsigned char> buffer(size_t(s.colourPitch) * Side);
    for (auto _ : state)
    {
        // Null means broken data or a buffer too small for the stride and height.
        if (WebPDecodeBGRAInto(reinterpret_cast<const uint8_t*>(s.webp.data()), s.webp.size(), buffer.data(),
                               buffer.size(), s.colourPitch) == nullptr)
        {
            state.SkipWithError("WebP failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    pixels(state);
}

void BM_Ddz_Engine(benchmark::State& state)
{
    timeEngineDecode(state, "ddzImage", &Setup::ddz, Target::Dxt);
}

void BM_Ddz_Zlib(benchmark::State& state)
{
    Setup& s = setup();
    const size_t bytes = getMemorySize(Side, Side, 1, PF_DXT5);
    std::vector<unsigned char> buffer(bytes);
    for (auto _ : state)
    {
        // Holds the capacity on entry and the produced size on return, so it is set again for each
        // call.
        uLongf produced = static_cast<uLongf>(buffer.size());
        // The zlib stream starts 136 bytes into the picture, so the pointer moves forward and the
        // length shrinks by the same amount.
        if (::uncompress(buffer.data(), &produced, reinterpret_cast<const Bytef*>(s.ddz.data()) + 136,
                         static_cast<uLong>(s.ddz.size() - 136)) != Z_OK)
        {
            state.SkipWithError("uncompress failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    pixels(state);
}
} // namespace

BENCHMARK(BM_Png_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Webp_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Webp_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ddz_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ddz_Zlib)->Unit(benchmark::kMillisecond);
