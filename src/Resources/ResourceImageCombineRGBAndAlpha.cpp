/*
 * Builds one four-channel texture out of a colour file and a separate alpha file. The loader sets
 * defaults and then the record's values; compiling fills in missing codecs, obtains the combined
 * texture and hands it to the base class, which derives sizes and rectangles. The texture comes
 * from the texture service's cache when the pair was combined before; otherwise both files are
 * decoded into the same locked memory, colour first and alpha second. A failure on the way yields
 * a null texture and makes the compile fail.
 */
#include "Resources/ResourceImageCombineRGBAndAlpha.h"

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Text/StringizeService.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

#include <string>

namespace Ostrel
{
bool ResourceImageCombineRGBAndAlpha::_isValid()
{
    return existPackFile_(m_fileRGBPath) && existPackFile_(m_fileAlphaPath);
}

bool ResourceImageCombineRGBAndAlpha::_loader(const Varnex::Metadata* meta)
{
    const auto* record =
        checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageCombineRGBAndAlpha>(meta);
    if (record == nullptr)
    {
        return false;
    }
    // The defaults come before the optional fields, so loading again does not keep a rectangle or
    // flag from an earlier record. The rectangle 0, 0, 1, 1 covers the whole picture.
    m_uvImage = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_textureSize = gx::vec2f();
    // No maximum size is read from the record; prepareImageFrame_ replaces a loaded size below 1
    // with the picture's own.
    setLoadedMaxSize_(gx::vec2f());
    m_size = gx::vec2f();
    m_isAlpha = true;
    m_wrapU = false;
    m_wrapV = false;

    // Paths and codecs get no default above, so a missing field leaves the member as it was. An
    // empty path makes _isValid false, and an empty codec is looked up in _compile.
    if (record->has_AlphaFilePath())
    {
        m_fileAlphaPath = record->get_AlphaFilePath();
    }
    if (record->has_AlphaCodecType())
    {
        m_codecAlphaType = record->get_AlphaCodecType();
    }
    if (record->has_RGBFilePath())
    {
        m_fileRGBPath = record->get_RGBFilePath();
    }
    if (record->has_RGBCodecType())
    {
        m_codecRGBType = record->get_RGBCodecType();
    }
    if (record->has_Alpha())
    {
        m_isAlpha = record->get_Alpha();
    }
    if (record->has_UV())
    {
        m_uvImage = record->get_UV();
    }
    if (record->has_WrapU())
    {
        m_wrapU = record->get_WrapU();
    }
    if (record->has_WrapV())
    {
        m_wrapV = record->get_WrapV();
    }
    return true;
}

void ResourceImageCombineRGBAndAlpha::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceImageCombineRGBAndAlpha::_compile()
{
    // The codec found is kept in the member, so a later compile does not look it up again.
    if (m_codecAlphaType.empty())
    {
        m_codecAlphaType = codecTypeOf_(m_fileAlphaPath);
    }
    if (m_codecRGBType.empty())
    {
        m_codecRGBType = codecTypeOf_(m_fileRGBPath);
    }
    RenderTexturePtr texture = createTextureRGBAndAlpha_(getCategory(), m_fileRGBPath, m_fileAlphaPath,
                                                         m_codecRGBType, m_codecAlphaType);
    // The failure has already been logged with its cause, so nothing is added here.
    if (texture == nullptr)
    {
        return false;
    }
    prepareImageFrame_(texture);
    // Must follow prepareImageFrame_, which sets the flag from the channel count the texture
    // reports and also overwrites the record's value.
    m_isAlpha = true;
    return true;
}

// Checks come in order of cost: first the cache, then both files and decoders, then the sizes, and
// only then a texture is created and locked. Up to the lock a failure can simply return; after it,
// every exit has to unlock.
RenderTexturePtr ResourceImageCombineRGBAndAlpha::createTextureRGBAndAlpha_(const const_string& category,
                                                                            const const_string& fileRGB,
                                                                            const const_string& fileAlpha,
                                                                            const const_string& codecRGB,
                                                                            const const_string& codecAlpha)
{
    static constexpr const char* Prefix = "ResourceImageCombineRGBAndAlpha::createTextureRGBAndAlpha_: ";
    const char* name = getName().c_str();
    auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider);
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    if (textures == nullptr || files == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("%s'%s' no texture or file service", Prefix, name);
        return nullptr;
    }

    // The texture is cached under both paths: combined images that share one alpha file over different
    // colour files each get their own picture, and a plain image of the alpha file keeps its own. A '|'
    // cannot be part of a pack's file name.
    const std::string key = std::string(fileRGB.c_str()) + "|" + fileAlpha.c_str();
    // Files "a" and "b" give the key "a|b". The lookup here and the store at the end must use the
    // same name, or the pair would be decoded again at each compile.
    const const_string cacheName = Helper::stringizeString(m_serviceProvider, key);
    RenderTexturePtr cached;
    // An entry that yields no texture counts as a miss, and the files are decoded.
    if (textures->hasTexture(cacheName, &cached) && cached != nullptr)
    {
        return cached;
    }

    InputStreamInterfacePtr rgbStream = files->openInputFile(category, fileRGB);
    if (rgbStream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s'%s' Image file with RGB data '%s' was not found", Prefix, name, fileRGB.c_str());
        return nullptr;
    }
    ImageDecoderInterfacePtr rgbDecoder = createImageDecoder_(rgbStream, codecRGB);
    if (rgbDecoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s'%s' Image decoder for file '%s' was not found", Prefix, name, fileRGB.c_str());
        return nullptr;
    }
    InputStreamInterfacePtr alphaStream = files->openInputFile(category, fileAlpha);
    if (alphaStream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s'%s' Image file with alpha channel data '%s' was not found", Prefix, name, fileAlpha.c_str());
        return nullptr;
    }
    ImageDecoderInterfacePtr alphaDecoder = createImageDecoder_(alphaStream, codecAlpha);
    if (alphaDecoder == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%sImage decoder for file '%s' was not found", Prefix, fileAlpha.c_str());
        return nullptr;
    }

    // The sizes are known before any pixel is decoded, so they can be compared and used to create
    // the texture.
    const ImageCodecDataInfo* rgbInfo = rgbDecoder->getCodecDataInfo();
    const ImageCodecDataInfo* alphaInfo = alphaDecoder->getCodecDataInfo();
    const uint32_t width = rgbInfo->width;
    const uint32_t height = rgbInfo->height;
    // The alpha pass writes into the rows laid out for the colour picture: another size would write
    // outside the lock or leave rows unwritten.
    if (alphaInfo->width != width || alphaInfo->height != height)
    {
        LOGGER_ERROR(m_serviceProvider)("%s'%s' can`t load alpha data '%s'", Prefix, name, fileAlpha.c_str());
        return nullptr;
    }

    // Four channels whatever the colour file holds, because the second pass needs a place for its
    // alpha.
    RenderTexturePtr texture = textures->createTexture(width, height, 4, PF_DEFAULT, width, height);
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s'%s' can`t create texture %s width %i height %i ", Prefix, name, fileAlpha.c_str(),
         static_cast<int>(width), static_cast<int>(height));
        return nullptr;
    }

    int pitch = 0;
    void* buffer = texture->lock(&pitch, Rect(0, 0, width, height), false);
    // A pitch of 0 or less cannot be used: a negative one would turn into a huge size below. If
    // the lock itself succeeded it still has to be undone before returning.
    if (buffer == nullptr || pitch <= 0)
    {
        if (buffer != nullptr)
        {
            texture->unlock();
        }
        LOGGER_ERROR(m_serviceProvider)("%s'%s' can`t lock buffer '%s'", Prefix, name, fileAlpha.c_str());
        return nullptr;
    }
    // Counts whole rows by pitch, which may be wider than the pixels: a pitch of 1024 with 100
    // rows gives 102400 bytes, even if a row of 200 pixels fills only 800. The pitch is widened
    // first so that the product is not taken in int.
    const size_t bufferSize = static_cast<size_t>(pitch) * height;

    ImageCodecOptions rgbOptions;
    rgbOptions.flags = DF_COLOR_PASS | DF_KEEP_ALPHA;
    rgbOptions.pitch = static_cast<uint32_t>(pitch);
    rgbOptions.channels = 4;
    // Decoding starts only if the options were accepted, and anything but the full byte count is a
    // failure. The texture is then unlocked and dropped without being cached.
    if (!rgbDecoder->setOptions(&rgbOptions) || rgbDecoder->decode(buffer, bufferSize) != bufferSize)
    {
        LOGGER_ERROR(m_serviceProvider)("%s'%s' can`t load rgb data '%s'", Prefix, name, fileAlpha.c_str());
        texture->unlock();
        return nullptr;
    }

    // Pitch and channel count repeat those of the colour pass, so that both passes find a given
    // pixel at the same address.
    ImageCodecOptions alphaOptions;
    alphaOptions.flags = DF_WRITE_ALPHA_ONLY;
    alphaOptions.pitch = static_cast<uint32_t>(pitch);
    alphaOptions.channels = 4;
    // Equal to bufferSize, since the two heights were compared above.
    const size_t alphaSize = static_cast<size_t>(pitch) * alphaInfo->height;
    if (!alphaDecoder->setOptions(&alphaOptions) || alphaDecoder->decode(buffer, alphaSize) != alphaSize)
    {
        LOGGER_ERROR(m_serviceProvider)("%s'%s' can`t load alpha data '%s'", Prefix, name, fileAlpha.c_str());
        texture->unlock();
        return nullptr;
    }

    // Works on the locked memory, so it must run after both passes and before the unlock.
    textures->imageQuality(texture, buffer, pitch);
    texture->unlock();
    // Stored only once both passes have succeeded and the lock is gone, so a later compile never
    // finds a half-written picture under this name.
    textures->cacheFileTexture(cacheName, texture);
    return texture;
}
} // namespace Ostrel
