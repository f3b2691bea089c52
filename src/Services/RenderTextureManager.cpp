/*
 * Creates textures over power-of-two images, keeps a cache of them by file name, and moves
 * pictures between files and images through codecs. A load asks the cache first; on a miss it
 * opens the file, makes a decoder, creates the image, decodes into its locked memory and caches
 * the result last. The cache holds no references, so a texture lives as long as its users keep it;
 * when it dies it calls back here, which removes its entries and lowers the counters. The manager
 * therefore has to outlive its textures.
 */
#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Values/PixelFormat.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Services/RenderTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Ostrel
{
namespace
{
// The next power of two at or above the value; 0 when there is none in 32 bits.
uint32_t powerOfTwo(uint32_t value)
{
    // Above 0x80000000 the shift below would run out of bits, reach 0 and loop forever. Callers
    // treat the 0 as an invalid size.
    if (value == 0 || value > 0x80000000u)
    {
        return 0;
    }
    uint32_t result = 1;
    // For 100 the result doubles from 1 up to 128; an exact power such as 64 stays 64.
    while (result < value)
    {
        result <<= 1;
    }
    return result;
}

// Tests the numeric range of the enum, both ends included, so it depends on the numbering of
// PixelFormat. A compressed format changes how rows are counted on loading and makes imageQuality
// do nothing.
bool isCompressed(PixelFormat format)
{
    uint32_t code = static_cast<uint32_t>(format);
    return code >= 17 && code <= 21;
}

// Acts as the service and as the listener of its own textures: makeTexture_ hands each one `this`,
// and the texture calls onRenderTextureRelease through that raw pointer when it dies.
class RenderTextureManager final : public ServiceBase<RenderTextureServiceInterface>,
                                   public RenderTextureInterfaceListener
{
public:
    RenderTextureManager() = default;
    ~RenderTextureManager() = default;

    bool initialize() override;
    void finalize() override;

    RenderTexturePtr loadTexture(const const_string& category, const const_string& fileName,
                                 const const_string& codecType, uint32_t width, uint32_t height) override;
    RenderTexturePtr createTexture(uint32_t width, uint32_t height, uint32_t channels, PixelFormat format,
                                   uint32_t imageWidth, uint32_t imageHeight) override;
    RenderTexturePtr createDynamicTexture(uint32_t width, uint32_t height, uint32_t channels,
                                          PixelFormat format) override;
    RenderTexturePtr createRenderTargetTexture(uint32_t width, uint32_t height, uint32_t channels,
                                               PixelFormat format) override;
    RenderTexturePtr getTexture(const const_string& fileName) const override;
    bool hasTexture(const const_string& fileName, RenderTexturePtr* texture) const override;
    void imageQuality(const RenderTexturePtr& texture, void* buffer, int pitch) override;
    void cacheFileTexture(const const_string& fileName, const RenderTexturePtr& texture) override;
    bool saveImage(const RenderTexturePtr& texture, const const_string& fileGroup,
                   const const_string& codecType, const const_string& fileName) override;
    void visitTexture(VisitorRenderTextureInterface* visitor) const override;
    const RenderTextureDebugInfo& getDebugInfo() const override { return m_debugInfo; }

    void onRenderTextureRelease(const RenderTextureInterface* texture) override;

private:
    // The pointer is raw on purpose of lifetime: a counted one would keep every cached texture
    // alive. It stays valid because a dying texture has its entries erased in
    // onRenderTextureRelease.
    struct Entry
    {
        const_string name;
        RenderTextureInterface* texture;
    };
    using Entries = std::vector<Entry>;

    // Binary search by name. With `found` false the iterator is the place where the name has to be
    // inserted to keep the order, which may be the end.
    Entries::const_iterator find_(const const_string& name, bool& found) const;
    RenderSystemInterface* renderSystem_() const
    {
        return getService<RenderSystemInterface>(m_serviceProvider);
    }
    RenderTexturePtr makeTexture_(const RenderImagePtr& image, uint32_t width, uint32_t height,
                                  uint32_t channels);
    bool loadTextureImageData_(const RenderTexturePtr& texture, const ImageDecoderInterfacePtr& decoder,
                               const const_string& fileName);

    // Bytes of one level of the texture's picture in its hardware format (whole blocks for a compressed
    // one); width x height x channels for a format without a size in the table.
    static size_t levelSize_(const RenderTexturePtr& texture);

    // Sorted by name without duplicates; find_ relies on that order, so insert at the position it
    // returns and erase without reordering.
    Entries m_textures;
    FactoryPool<RenderTexture, 128> m_factoryRenderTexture;
    uint32_t m_textureEnumerator = 0;
    // Running totals: makeTexture_ adds to them and onRenderTextureRelease subtracts, so a texture
    // made by another route would unbalance them.
    RenderTextureDebugInfo m_debugInfo;
};

RenderTextureManager::Entries::const_iterator RenderTextureManager::find_(const const_string& name,
                                                                          bool& found) const
{
    auto it = std::lower_bound(m_textures.begin(), m_textures.end(), name,
                               [](const Entry& entry, const const_string& key) { return entry.name < key; });
    // lower_bound already ensures that the entry's name is not less than the key, so one more
    // comparison the other way round proves equality.
    found = it != m_textures.end() && !(name < it->name);
    return it;
}

bool RenderTextureManager::initialize()
{
    // The counters start afresh, but m_textureEnumerator runs on, so ids are not handed out again
    // after a second initialize.
    m_debugInfo = RenderTextureDebugInfo();
    return true;
}

void RenderTextureManager::finalize()
{
    // Drops the names and nothing else. Textures still held elsewhere live on and report their
    // release here later, when no entry is left to erase.
    m_textures.clear();
}

// The common last step of the three create methods. Width and height are the picture's size, which
// may be less than the image's; the memory is counted from the image's size.
RenderTexturePtr RenderTextureManager::makeTexture_(const RenderImagePtr& image, uint32_t width,
                                                    uint32_t height, uint32_t channels)
{
    auto* texture = static_cast<RenderTexture*>(m_factoryRenderTexture.createObject());
    // The id is incremented before use, so the first texture gets 1.
    texture->initialize(m_serviceProvider, image, width, height, channels, ++m_textureEnumerator, this);
    RenderTexturePtr result(texture);
    m_debugInfo.textureMemory += texture->getMemoryUse();
    ++m_debugInfo.textureCount;
    return result;
}

// The image gets the rounded size, the texture the picture's size: width 100, height 60 and a 90 x
// 50 picture give a 128 x 64 image whose texture reports 90 x 50.
RenderTexturePtr RenderTextureManager::createTexture(uint32_t width, uint32_t height, uint32_t channels,
                                                     PixelFormat format, uint32_t imageWidth,
                                                     uint32_t imageHeight)
{
    uint32_t hwWidth = powerOfTwo(width);
    uint32_t hwHeight = powerOfTwo(height);
    // The picture is compared with the rounded size, not the requested one: for width 100 a
    // picture 120 wide still fits the 128, while one 200 wide is refused.
    if (hwWidth == 0 || hwHeight == 0 || imageWidth == 0 || imageHeight == 0 || imageWidth > hwWidth ||
        imageHeight > hwHeight)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::createTexture_ invalid size %ux%u picture %ux%u", width, height, imageWidth,
         imageHeight);
        return nullptr;
    }
    RenderSystemInterface* render = renderSystem_();
    RenderImagePtr image;
    if (render != nullptr)
    {
        image = render->createImage(hwWidth, hwHeight, channels, format);
    }
    // A missing render system and a failed creation both leave the image null and end here, before
    // any counter has changed.
    if (image == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::createTexture_ couldn't create image %dx%d", static_cast<int>(hwWidth),
         static_cast<int>(hwHeight));
        return nullptr;
    }
    RenderTexturePtr texture = makeTexture_(image, imageWidth, imageHeight, channels);
    LOGGER_INFO(m_serviceProvider)
    ("RenderEngine::createTexture creating texture %dx%d %d memory %d:%d",
     static_cast<int>(texture->getHWWidth()), static_cast<int>(texture->getHWHeight()),
     static_cast<int>(texture->getHWPixelFormat()), static_cast<int>(texture->getMemoryUse()),
     static_cast<int>(m_debugInfo.textureMemory));
    return texture;
}

// There is no separate picture size here: the requested size becomes the picture's. A request for
// 130 x 60 makes a 256 x 64 image and a texture of 130 x 60.
RenderTexturePtr RenderTextureManager::createDynamicTexture(uint32_t width, uint32_t height,
                                                            uint32_t channels, PixelFormat format)
{
    uint32_t hwWidth = powerOfTwo(width);
    uint32_t hwHeight = powerOfTwo(height);
    if (hwWidth == 0 || hwHeight == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::createDynamicTexture invalid size %ux%u", width, height);
        return nullptr;
    }
    RenderSystemInterface* render = renderSystem_();
    RenderImagePtr image;
    if (render != nullptr)
    {
        image = render->createDynamicImage(hwWidth, hwHeight, channels, format);
    }
    if (image == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::createDynamicTexture couldn't create image %dx%d channels %d",
         static_cast<int>(hwWidth), static_cast<int>(hwHeight), static_cast<int>(channels));
        return nullptr;
    }
    RenderTexturePtr texture = makeTexture_(image, width, height, channels);
    LOGGER_INFO(m_serviceProvider)
    ("RenderEngine::createDynamicTexture creating dynamic texture %dx%d channels %d use memory %d:%d",
     static_cast<int>(hwWidth), static_cast<int>(hwHeight), static_cast<int>(channels),
     static_cast<int>(texture->getMemoryUse()), static_cast<int>(m_debugInfo.textureMemory));
    return texture;
}

// Sizes follow the same rule as for a dynamic texture, so the drawn area may be smaller than the
// image; getHWWidth and getHWHeight give the full size.
RenderTexturePtr RenderTextureManager::createRenderTargetTexture(uint32_t width, uint32_t height,
                                                                 uint32_t channels, PixelFormat format)
{
    uint32_t hwWidth = powerOfTwo(width);
    uint32_t hwHeight = powerOfTwo(height);
    if (hwWidth == 0 || hwHeight == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::createRenderTargetTexture invalid size %ux%u", width, height);
        return nullptr;
    }
    RenderSystemInterface* render = renderSystem_();
    RenderImagePtr image;
    if (render != nullptr)
    {
        image = render->createRenderTargetImage(hwWidth, hwHeight, channels, format);
    }
    if (image == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: (RenderEngine::createRenderTargetImage) RenderSystem couldn't create RenderTargetTexture "
         "%dx%d %d",
         static_cast<int>(hwWidth), static_cast<int>(hwHeight), static_cast<int>(channels));
        return nullptr;
    }
    RenderTexturePtr texture = makeTexture_(image, width, height, channels);
    LOGGER_INFO(m_serviceProvider)
    ("RenderEngine::createRenderTargetTexture creating render target texture %dx%d %d memory %d:%d",
     static_cast<int>(hwWidth), static_cast<int>(hwHeight), static_cast<int>(channels),
     static_cast<int>(texture->getMemoryUse()), static_cast<int>(m_debugInfo.textureMemory));
    return texture;
}

RenderTexturePtr RenderTextureManager::getTexture(const const_string& fileName) const
{
    bool found = false;
    auto it = find_(fileName, found);
    if (!found)
    {
        return nullptr;
    }
    // Wrapping the raw pointer takes a new reference. The count lies in the object itself, so this
    // joins the owners that already exist.
    return RenderTexturePtr(it->texture);
}

bool RenderTextureManager::hasTexture(const const_string& fileName, RenderTexturePtr* texture) const
{
    bool found = false;
    auto it = find_(fileName, found);
    // The output is optional, and it is left untouched when the name is absent.
    if (found && texture != nullptr)
    {
        *texture = it->texture;
    }
    return found;
}

// Repeats the picture's last column and last row one pixel further out, so that filtering at the
// edge meets the same colour instead of undefined padding. The buffer must be the locked start of
// the whole image, because the writes go beyond the picture.
void RenderTextureManager::imageQuality(const RenderTexturePtr& texture, void* buffer, int pitch)
{
    if (texture == nullptr || buffer == nullptr || pitch <= 0)
    {
        return;
    }
    // Inside a compressed block there is no pixel to copy.
    if (isCompressed(texture->getHWPixelFormat()))
    {
        return;
    }
    uint32_t width = texture->getWidth();
    uint32_t height = texture->getHeight();
    uint32_t hwWidth = texture->getHWWidth();
    uint32_t hwHeight = texture->getHWHeight();
    // A zero size would make `width - 1` or `height - 1` wrap around, and a zero hardware width
    // would divide by zero in the fallback below.
    if (width == 0 || height == 0 || hwWidth == 0)
    {
        return;
    }
    auto* bits = static_cast<uint8_t*>(buffer);
    size_t rowBytes = static_cast<size_t>(pitch);
    if (width < hwWidth)
    {
        LOGGER_INFO(m_serviceProvider)
        ("imageQuality_ width %d - %d", static_cast<int>(width), static_cast<int>(hwWidth));
        // The pitch may be wider than the row's pixels, so the pixel size comes from the format; only a
        // format without a size in the table falls back to pitch / hardware width.
        size_t bytesPerPixel = 0;
        if (auto* render = getService<RenderServiceInterface>(m_serviceProvider); render != nullptr)
        {
            bytesPerPixel = render->getMemorySize(1, 1, 1, texture->getHWPixelFormat());
        }
        if (bytesPerPixel == 0)
        {
            bytesPerPixel = rowBytes / hwWidth;
        }
        // The extra pixel has to lie within the row: width 100 at 4 bytes needs 101 * 4 = 404
        // bytes, which fits a pitch of 512. Otherwise the column is skipped.
        bool fits = bytesPerPixel != 0 && static_cast<size_t>(width + 1) * bytesPerPixel <= rowBytes;
        for (uint32_t row = 0; fits && row != height; ++row)
        {
            uint8_t* line = bits + row * rowBytes;
            // With width 100 and 4 bytes per pixel, bytes 396 to 399 of the row are copied to 400
            // to 403.
            std::memcpy(line + width * bytesPerPixel, line + (width - 1) * bytesPerPixel, bytesPerPixel);
        }
    }
    if (height < hwHeight)
    {
        LOGGER_INFO(m_serviceProvider)
        ("imageQuality_ height %d - %d", static_cast<int>(height), static_cast<int>(hwHeight));
        // Runs after the column step, so the copied row already carries its extra pixel and the
        // corner beyond the picture is filled too. For height 60, row 59 is copied to row 60 over
        // the full pitch.
        std::memcpy(bits + height * rowBytes, bits + (height - 1) * rowBytes, rowBytes);
    }
}

// The first texture under a name keeps the entry. A later one takes the file name but is not
// entered, so lookups go on returning the first.
void RenderTextureManager::cacheFileTexture(const const_string& fileName, const RenderTexturePtr& texture)
{
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::cacheFileTexture texture is null for '%s'", fileName.c_str());
        return;
    }
    texture->setFileName(fileName);
    bool found = false;
    auto it = find_(fileName, found);
    if (!found)
    {
        // find_ gives a const iterator; its distance from the start is turned into a mutable one.
        // Inserting exactly there keeps the entries sorted.
        m_textures.insert(m_textures.begin() + (it - m_textures.cbegin()), Entry{fileName, texture.get()});
    }
    LOGGER_INFO(m_serviceProvider)
    ("RenderEngine::cacheFileTexture cache texture %s %d:%d", fileName.c_str(),
     static_cast<int>(texture->getHWWidth()), static_cast<int>(texture->getHWHeight()));
}

void RenderTextureManager::visitTexture(VisitorRenderTextureInterface* visitor) const
{
    if (visitor == nullptr)
    {
        return;
    }
    // A copy: a visitor may release the last other reference, and the texture then leaves the cache.
    Entries entries = m_textures;
    for (const Entry& entry : entries)
    {
        RenderTexturePtr texture(entry.texture);
        visitor->visit(texture);
    }
}

// Called from the texture's _destroy while it still holds its image, which the size and format
// queries below need. The pointer must not be stored or wrapped in a counted one here.
void RenderTextureManager::onRenderTextureRelease(const RenderTextureInterface* texture)
{
    // Every entry of the texture goes, in order (one cached under a second name has two), and no other:
    // a second texture cached under a taken name has none.
    m_textures.erase(std::remove_if(m_textures.begin(), m_textures.end(),
                                    [texture](const Entry& entry) { return entry.texture == texture; }),
                     m_textures.end());
    size_t memory = texture->getMemoryUse();
    // The total is unsigned, so the subtraction is capped at what is left: taking 400 from 300
    // gives 0 instead of wrapping to a huge number.
    m_debugInfo.textureMemory -= std::min(memory, m_debugInfo.textureMemory);
    if (m_debugInfo.textureCount > 0)
    {
        --m_debugInfo.textureCount;
    }
    LOGGER_INFO(m_serviceProvider)
    ("RenderEngine::destroyTexture_ destroy texture %dx%d %d memory %d:%d",
     static_cast<int>(texture->getHWWidth()), static_cast<int>(texture->getHWHeight()),
     static_cast<int>(texture->getHWPixelFormat()), static_cast<int>(memory),
     static_cast<int>(m_debugInfo.textureMemory));
}

// The file name alone is the cache key. A second call with another category, codec type or size
// returns the texture that the first call made.
RenderTexturePtr RenderTextureManager::loadTexture(const const_string& category, const const_string& fileName,
                                                   const const_string& codecType, uint32_t width,
                                                   uint32_t height)
{
    RenderTexturePtr cached = getTexture(fileName);
    if (cached != nullptr)
    {
        return cached;
    }

    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream;
    if (files != nullptr)
    {
        stream = files->openInputFile(category, fileName);
    }
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::loadTexture: Image file '%s' was not found", fileName.c_str());
        return nullptr;
    }

    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    DecoderInterfacePtr decoder;
    if (codecs != nullptr)
    {
        decoder = codecs->createDecoder(codecType, stream);
    }
    // A codec type of another kind (sound, hit mask) makes no image decoder.
    ImageDecoderInterfacePtr imageDecoder(dynamic_cast<ImageDecoderInterface*>(decoder.get()));
    // One test covers a missing codec service, a codec type without a decoder and a decoder of the
    // wrong kind, since the cast of a null pointer is null as well.
    if (imageDecoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::loadTexture: Image decoder for file '%s' was not found", fileName.c_str());
        return nullptr;
    }

    const ImageCodecDataInfo* info = imageDecoder->getCodecDataInfo();
    // The requested size can enlarge the image but not shrink it below the picture: 0 asks for the
    // picture's own size, and 256 for a picture 100 wide gives an image 256 wide with the picture
    // still 100.
    uint32_t textureWidth = std::max(width, info->width);
    uint32_t textureHeight = std::max(height, info->height);
    auto format = static_cast<PixelFormat>(info->format);
    RenderTexturePtr texture =
        createTexture(textureWidth, textureHeight, info->channels, format, info->width, info->height);
    LOGGER_LEVEL(m_serviceProvider, LM_ERROR, LF_PROFILER)("(%.4f)", 0.0);
    LOGGER_LEVEL(m_serviceProvider, LM_ERROR, LF_PROFILER)("texture create %s", fileName.c_str());
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::loadTexture: invalid create texture %d:%d channels %d format %d for file '%s'",
         static_cast<int>(textureWidth), static_cast<int>(textureHeight), static_cast<int>(info->channels),
         static_cast<int>(info->format), fileName.c_str());
        return nullptr;
    }

    // On failure the local pointer is the last reference, so returning destroys the texture and
    // takes it out of the counters again.
    if (!loadTextureImageData_(texture, imageDecoder, fileName))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::loadTexture: decode texture for file '%s:%s' error", category.c_str(),
         fileName.c_str());
        return nullptr;
    }
    // Comes after the decode, so a failed load leaves no entry and the next call tries the file
    // again.
    cacheFileTexture(fileName, texture);
    return texture;
}

size_t RenderTextureManager::levelSize_(const RenderTexturePtr& texture)
{
    const uint32_t width = texture->getWidth();
    const uint32_t height = texture->getHeight();
    // Counts the picture, not the padded image: 100 x 60 at 4 bytes is 24000 bytes even when the
    // image is 128 x 64.
    const size_t bytes = getMemorySize(width, height, 1, texture->getHWPixelFormat());
    if (bytes != 0)
    {
        return bytes;
    }
    // The cast comes first so that the whole product is computed in size_t rather than in 32 bits.
    return static_cast<size_t>(width) * height * texture->getHWChannels();
}

// Fills the image from the decoder under a single lock. Each exit after a successful lock has to
// unlock, and the decoded pixels must be in place before imageQuality copies the edges.
bool RenderTextureManager::loadTextureImageData_(const RenderTexturePtr& texture,
                                                 const ImageDecoderInterfacePtr& decoder,
                                                 const const_string& fileName)
{
    int pitch = 0;
    // The whole image is locked, not just the picture, because imageQuality writes one column and
    // one row past it.
    void* bits = texture->lock(&pitch, texture->getHWRect(), false);
    if (bits == nullptr || pitch <= 0)
    {
        // A lock that returned memory but no usable pitch is still held and has to be given back.
        if (bits != nullptr)
        {
            texture->unlock();
        }
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::loadTextureImageData Invalid lock");
        return false;
    }

    ImageCodecOptions options;
    options.flags = 0;
    options.pitch = static_cast<uint32_t>(pitch);
    options.channels = texture->getHWChannels();
    if (!decoder->setOptions(&options))
    {
        texture->unlock();
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::loadTextureImageData Invalid options");
        return false;
    }

    // Compressed images are locked as rows of 4 x 4 blocks: the buffer holds one pitch per block row.
    uint32_t rows = texture->getHeight();
    if (isCompressed(texture->getHWPixelFormat()))
    {
        // Rounds up to whole blocks: 60 pixel rows make 15 block rows, 62 make 16.
        rows = (rows + 3) / 4;
    }
    // The decoder is offered the picture's rows and not the padding below: a pitch of 512 and 60
    // rows give 30720 bytes, against 24000 expected for 100 pixels of 4 bytes.
    size_t bufferSize = static_cast<size_t>(pitch) * rows;
    // Fewer bytes than the picture's level leave the rest of the texture as the locked memory held it:
    // a short decode is no picture, whatever the codec.
    const size_t expected = levelSize_(texture);
    const size_t decoded = decoder->decode(bits, bufferSize);
    if (decoded == 0 || decoded < expected)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::loadTextureImageData Invalid decode of '%s': %zu bytes expected, %zu decoded",
         fileName.c_str(), expected, decoded);
        texture->unlock();
        return false;
    }
    LOGGER_LEVEL(m_serviceProvider, LM_ERROR, LF_PROFILER)("(%.4f)", 0.0);
    LOGGER_LEVEL(m_serviceProvider, LM_ERROR, LF_PROFILER)
    ("texture decode %s", texture->getFileName().c_str());
    imageQuality(texture, bits, pitch);
    texture->unlock();
    LOGGER_LEVEL(m_serviceProvider, LM_ERROR, LF_PROFILER)("(%.4f)", 0.0);
    LOGGER_LEVEL(m_serviceProvider, LM_ERROR, LF_PROFILER)
    ("texture unlock %.4f %s", 0.0, texture->getFileName().c_str());
    return true;
}

// Writes the picture without the image's padding. The texture and its format are checked before
// the output file is opened, so an unsuitable texture does not touch the file.
bool RenderTextureManager::saveImage(const RenderTexturePtr& texture, const const_string& fileGroup,
                                     const const_string& codecType, const const_string& fileName)
{
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::saveImage : texture is null for '%s'", fileName.c_str());
        return false;
    }
    // Only images of 3- or 4-byte pixels can be handed to an image encoder as they are.
    uint32_t bytesPerPixel = getMemorySize(1, 1, 1, texture->getHWPixelFormat());
    // The pixel size must also equal the channel count, since both are passed to the encoder as
    // one number; a 4-byte format with 3 channels is refused.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerPixel != texture->getHWChannels())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::saveImage : can't save format %d channels %d to '%s'",
         static_cast<int>(texture->getHWPixelFormat()), static_cast<int>(texture->getHWChannels()),
         fileName.c_str());
        return false;
    }

    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    OutputStreamInterfacePtr stream;
    if (files != nullptr)
    {
        stream = files->openOutputFile(fileGroup, fileName);
    }
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::saveImage : can't create file '%s' '%s'", fileGroup.c_str(), fileName.c_str());
        return false;
    }

    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    EncoderInterfacePtr encoder;
    if (codecs != nullptr)
    {
        encoder = codecs->createEncoder(codecType, stream);
    }
    ImageEncoderInterfacePtr imageEncoder(dynamic_cast<ImageEncoderInterface*>(encoder.get()));
    if (imageEncoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::saveImage : can't create encoder for filename '%s'", fileName.c_str());
        return false;
    }

    int pitch = 0;
    // The lock is read-only and covers the picture's rectangle. Rows may still lie further apart
    // than the picture is wide, so the pitch goes to the encoder too.
    void* bits = texture->lock(&pitch, Rect(0, 0, texture->getWidth(), texture->getHeight()), true);
    if (bits == nullptr || pitch <= 0)
    {
        if (bits != nullptr)
        {
            texture->unlock();
        }
        LOGGER_ERROR(m_serviceProvider)
        ("RenderEngine::saveImage : can't lock texture for '%s'", fileName.c_str());
        return false;
    }

    ImageCodecOptions options;
    options.flags = 0;
    options.pitch = static_cast<uint32_t>(pitch);
    options.channels = bytesPerPixel;
    imageEncoder->setOptions(&options);

    ImageCodecDataInfo dataInfo;
    dataInfo.size = 0;
    dataInfo.width = texture->getWidth();
    dataInfo.height = texture->getHeight();
    dataInfo.depth = 1;
    dataInfo.mipmaps = 0;
    dataInfo.reserved = 0;
    dataInfo.quality = 100;
    dataInfo.channels = bytesPerPixel;
    dataInfo.format = 0;

    size_t written = imageEncoder->encode(bits, &dataInfo);
    // Unlocks before the result is tested, so success and failure both release the image.
    texture->unlock();
    if (written == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("RenderEngine::saveImage : Error while encoding image data");
        return false;
    }
    return true;
}
} // namespace

// The caller owns the new manager, has to call initialize itself and gives it back through
// destroyRenderTextureManager.
bool createRenderTextureManager(RenderTextureServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new RenderTextureManager();
    return true;
}

void destroyRenderTextureManager(RenderTextureServiceInterface* service)
{
    // The cast to the concrete class makes the delete run the right destructor, so the pointer
    // must come from createRenderTextureManager. Null is accepted and does nothing.
    delete static_cast<RenderTextureManager*>(service);
}
} // namespace Ostrel
