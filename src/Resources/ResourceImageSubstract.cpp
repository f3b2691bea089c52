#include "Resources/ResourceImageSubstract.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceVisitor.h"

#include <utility>

namespace Ostrel
{
namespace
{
// Cut-outs compiling at once along one chain of sources, this one counted: the same figure as the
// resource manager's limit of nested includes.
constexpr uint32_t MaxSourceChain = 128;
} // namespace

bool ResourceImageSubstract::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageSubstract>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_uvImage = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    m_textureSize = gx::vec2f();
    m_maxSize = gx::vec2f();
    m_size = gx::vec2f();
    m_isAlpha = true;
    m_isUVRotate = false;
    m_wrapU = false;
    m_wrapV = false;

    m_resourceImageName = record->get_ImageResource();
    m_uvImage = record->get_UV();
    if (record->has_UVRotate())
    {
        m_isUVRotate = record->get_UVRotate();
    }
    if (record->has_Alpha())
    {
        m_isAlpha = record->get_Alpha();
    }
    return true;
}

void ResourceImageSubstract::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

void ResourceImageSubstract::_release()
{
    ResourceImage::_release();
    if (m_resourceImage != nullptr)
    {
        ResourceImage* source = m_resourceImage;
        m_resourceImage = nullptr;
        source->decrementReference();
    }
}

bool ResourceImageSubstract::sourceChainFits_(ResourceServiceInterface* resources) const
{
    // Compiling the source compiles its own source first when it is a cut-out too, and so on down the
    // chain: the chain is walked by name first, without a reference or a compile, so that one too deep
    // (or a cycle) is refused here before anything is taken.
    const const_string* source = &m_resourceImageName;
    for (uint32_t depth = 1; depth <= MaxSourceChain; ++depth)
    {
        ResourceReference* next = nullptr;
        if (!resources->hasResource(*source, &next))
        {
            return true;
        }
        const auto* cut = dynamic_cast<const ResourceImageSubstract*>(next);
        if (cut == nullptr)
        {
            return true;
        }
        source = &cut->m_resourceImageName;
    }
    return false;
}

bool ResourceImageSubstract::_compile()
{
    if (m_resourceImageName.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceImageSubstract::_compile '%s' not setup image resource", getName().c_str());
        return false;
    }
    auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    if (resources != nullptr && !sourceChainFits_(resources))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceImageSubstract::_compile '%s' source chain deeper than %u cut-outs", getName().c_str(),
         MaxSourceChain);
        return false;
    }
    ResourceReference* resource =
        resources != nullptr ? resources->getResource(m_resourceImageName) : nullptr;
    // Only an image resource can be cut; the reference just taken on anything else goes back.
    auto* source = ResourceImage::cast(resource);
    if (source == nullptr)
    {
        if (resource != nullptr)
        {
            resource->decrementReference();
        }
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceImageSubstract::_compile '%s' invalid get image resource '%s'", getName().c_str(),
         m_resourceImageName.c_str());
        return false;
    }
    m_resourceImage = source;
    m_texture = source->getTexture();
    m_textureAlpha = source->getTextureAlpha();

    const gx::vec4f& uv = m_uvImage;
    const gx::vec2f& sourceMax = source->getMaxSize();
    m_maxSize = gx::vec2f((uv.z - uv.x) * sourceMax.x, (uv.w - uv.y) * sourceMax.y);
    m_size = m_maxSize;
    m_uv = m_uvImage;
    m_uvAlpha = m_uvImage;
    m_uvTexture = source->getUVTexture();
    m_wrapU = false;
    m_wrapV = false;
    if (m_isUVRotate)
    {
        std::swap(m_maxSize.x, m_maxSize.y);
        std::swap(m_size.x, m_size.y);
    }
    return true;
}
} // namespace Ostrel
