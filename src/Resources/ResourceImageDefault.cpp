/*
 * Turns a metadata record or a path set by hand into an image backed by one file. _loader and
 * setImagePath only store the path, codec and flags; pixels are requested later, when _compile
 * hands path and codec to loadImageFrame_. _isValid is a separate check that opens the file and
 * leaves the resource's fields unchanged.
 */
#include "Resources/ResourceImageDefault.h"

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceImageDefault)

void ResourceImageDefault::setImagePath(const const_string& path)
{
    m_filePath = path;
    m_codecType = codecTypeOf_(path);
    m_texture = nullptr;
    m_uvImage = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_isAlpha = true;
    m_isUVRotate = false;
    m_wrapU = false;
    m_wrapV = false;
}

bool ResourceImageDefault::_isValid()
{
    // The cheap existence test comes first, so a missing file is reported before a stream is
    // opened. The decoder made at the end serves only as a test and is not kept.
    if (!existPackFile_(m_filePath))
    {
        return false;
    }
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream = files->openInputFile(getCategory(), m_filePath);
    if (stream == nullptr)
    {
        return false;
    }
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    return codecs != nullptr && codecs->createDecoder(m_codecType, stream) != nullptr;
}

bool ResourceImageDefault::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageDefault>(meta);
    if (record == nullptr)
    {
        return false;
    }
    // Every optional field goes back to its default first, so a record that omits one cannot
    // inherit the value of an earlier load.
    m_uvImage = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_textureSize = gx::vec2f();
    setLoadedMaxSize_(gx::vec2f());
    m_size = gx::vec2f();
    m_isAlpha = true;
    m_isUVRotate = false;
    m_wrapU = false;
    m_wrapV = false;

    m_filePath = record->get_FilePath();
    m_codecType = record->has_CodecType() ? record->get_CodecType() : const_string::none();
    if (record->has_UV())
    {
        m_uvImage = record->get_UV();
    }
    if (record->has_Alpha())
    {
        m_isAlpha = record->get_Alpha();
    }
    if (record->has_UVRotate())
    {
        m_isUVRotate = record->get_UVRotate();
    }
    if (record->has_WrapU())
    {
        m_wrapU = record->get_WrapU();
    }
    if (record->has_WrapV())
    {
        m_wrapV = record->get_WrapV();
    }
    if (record->has_MaxSize())
    {
        setLoadedMaxSize_(record->get_MaxSize());
    }
    if (record->has_TextureSize())
    {
        m_textureSize = record->get_TextureSize();
    }
    // This covers both a record without a codec and one that names an empty codec.
    if (m_codecType.empty())
    {
        m_codecType = codecTypeOf_(m_filePath);
    }
    return true;
}

void ResourceImageDefault::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceImageDefault::_compile()
{
    // Normally _loader or setImagePath has filled the codec already; this fallback matters when it
    // is still empty.
    if (m_codecType.empty())
    {
        m_codecType = codecTypeOf_(m_filePath);
    }
    return loadImageFrame_(getCategory(), m_filePath, m_codecType);
}
} // namespace Ostrel
