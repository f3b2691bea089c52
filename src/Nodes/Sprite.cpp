/*
 * Shows one image as a textured quad: compiling takes a reference on the image and copies its data
 * into the shape, and drawing hands the quad to the render service. The material is chosen lazily.
 * Setters, a compile and a change of opacity mark it stale, and the next draw or `updateMaterial`
 * picks it from the textures, the switches and the opacity. `updateResource_` must therefore run
 * before the choice, because the textures and wrap flags it copies decide the group and the entry
 * in it.
 */
#include "Nodes/Sprite.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Resources/ResourceImage.h"
#include "Services/Consts.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"

#include <algorithm>

namespace Ostrel
{
void Sprite::setImageResource(ResourceImage* image)
{
    if (m_resourceImage.get() == image)
    {
        return;
    }
    m_resourceImage.set(image);
    recompile();
    invalidateBoundingBox();
}

void Sprite::disableTextureColor(bool disable)
{
    if (m_disableTextureColor == disable)
    {
        return;
    }
    m_disableTextureColor = disable;
    // An uncompiled sprite needs no mark here, because `_compile` marks the material stale anyway.
    if (isCompile())
    {
        m_invalidateMaterial = true;
    }
}

void Sprite::setCustomSize(const gx::vec2f& size)
{
    m_customSize = size;
    m_hasCustomSize = true;
    recompile();
}

void Sprite::setBlendAdd(bool blendAdd)
{
    if (m_blendAdd == blendAdd)
    {
        return;
    }
    m_blendAdd = blendAdd;
    m_invalidateMaterial = true;
}

void Sprite::updateMaterial()
{
    if (m_invalidateMaterial)
    {
        updateMaterial_();
    }
}

void Sprite::_invalidateColor()
{
    Shape::_invalidateColor();
    // Opacity decides between the solid and the blended group, so a fade from opaque to half
    // transparent needs a new choice. A colour change that leaves the opacity as it was keeps the
    // material.
    if (!m_invalidateMaterial && isSolidColor() != m_solid)
    {
        m_invalidateMaterial = true;
    }
}

void Sprite::_invalidateWorldMatrix()
{
    Shape::_invalidateWorldMatrix();
    invalidateBoundingBox();
}

void Sprite::_updateBoundingBox(gx::box2f& boundingBox)
{
    // The box is measured from world positions, so these must be current. Under a rotation or a
    // negative scale any corner can be the extreme one, hence the comparison over all four.
    updateShapeVertices_();
    const RenderVertex2D* vertices = shapeVertices_();
    boundingBox.minimum = gx::vec2f(vertices[0].pos.x, vertices[0].pos.y);
    boundingBox.maximum = boundingBox.minimum;
    for (uint32_t i = 1; i != VertexCount; ++i)
    {
        const gx::vec3f& p = vertices[i].pos;
        boundingBox.minimum.x = std::min(boundingBox.minimum.x, p.x);
        boundingBox.minimum.y = std::min(boundingBox.minimum.y, p.y);
        boundingBox.maximum.x = std::max(boundingBox.maximum.x, p.x);
        boundingBox.maximum.y = std::max(boundingBox.maximum.y, p.y);
    }
}

bool Sprite::_compile()
{
    if (!compileResource_())
    {
        return false;
    }
    // Comes after the image has compiled, since the textures and sizes are read from it.
    updateResource_();
    m_invalidateMaterial = true;
    invalidateBoundingBox();
    return true;
}

void Sprite::_release()
{
    // Gives the reference back but keeps the image pointer in the holder, so a later compile can
    // take the same image again.
    m_resourceImage.release();
    m_textures[0] = nullptr;
    m_textures[1] = nullptr;
    m_materialGroup = nullptr;
    m_material = nullptr;
}

void Sprite::_render(const RenderCameraInterface* camera)
{
    updateShapeVertices_();
    if (m_invalidateMaterial)
    {
        updateMaterial_();
    }
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr)
    {
        return;
    }
    render->addRenderQuad(camera, m_material, m_textures, m_textureCount, shapeVertices_(), VertexCount);
}

void Sprite::holdImageResource_(ResourceImage* image)
{
    m_resourceImage.set(image);
}

bool Sprite::compileResource_()
{
    ResourceImage* image = m_resourceImage.get();
    if (image == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Sprite::compileResource_ '%s' image resource null", getName().c_str());
        return false;
    }
    if (!m_resourceImage.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Sprite::compileResource_ '%s' image resource %s not compile", getName().c_str(),
         image->getName().c_str());
        return false;
    }
    return true;
}

void Sprite::updateResource_()
{
    const ResourceImage* image = m_resourceImage.get();
    setWrapX(image->isWrapU());
    setWrapY(image->isWrapV());
    if (m_hasCustomSize)
    {
        // Both sizes are the same, so the frame has no margin around the image and the visibility
        // cuts are fractions of the custom size: 0.25 of a width of 200 hides 50.
        setImageSize(m_customSize);
        setImageMaxSize(m_customSize);
    }
    else
    {
        setImageSize(image->getSize());
        setImageMaxSize(image->getMaxSize());
    }
    setUVRotate(image->isUVRotate());
    setUV(image->getUV());
    setUVAlpha(image->getUVAlpha());
    m_textures[0] = image->getTexture();
    m_textures[1] = image->getTextureAlpha();
}

void Sprite::updateMaterial_()
{
    // Cleared before the choice is known to succeed: after a failure the error is logged once and
    // the material stays null until something marks it stale again, instead of a new attempt in
    // every draw.
    m_invalidateMaterial = false;
    // Remembered so that `_invalidateColor` can tell whether the opacity has changed since this
    // choice.
    m_solid = isSolidColor();
    const ResourceImage* image = m_resourceImage.get();
    const bool imageAlpha = image != nullptr && image->isAlpha();
    Consts* consts = getService<Consts>(m_serviceProvider);
    auto* materials = getService<RenderMaterialServiceInterface>(m_serviceProvider);
    m_materialGroup = nullptr;
    m_material = nullptr;
    if (consts != nullptr && materials != nullptr)
    {
        const const_string* group = nullptr;
        if (m_textures[1] != nullptr)
        {
            m_textureCount = 2;
            if (m_disableTextureColor)
            {
                group = &consts->c_ExternalAlpha_OnlyColor;
            }
            else if (imageAlpha || !m_solid)
            {
                group = &consts->c_ExternalAlpha;
            }
            else
            {
                group = &consts->c_SolidSprite;
                // The solid group draws with the colour texture alone, although the alpha texture
                // stays in `m_textures`.
                m_textureCount = 1;
            }
        }
        else
        {
            m_textureCount = 1;
            // Additive blending is tested first and so wins over the disabled texture colour. With
            // a separate alpha texture it has no influence.
            if (m_blendAdd)
            {
                group = &consts->c_ParticleIntensive;
            }
            else if (m_disableTextureColor)
            {
                group = &consts->c_OnlyColor;
            }
            else if (imageAlpha || !m_solid)
            {
                group = &consts->c_BlendSprite;
            }
            else
            {
                group = &consts->c_SolidSprite;
            }
        }
        m_materialGroup = materials->getMaterialGroup(*group);
    }
    if (m_materialGroup != nullptr)
    {
        // The wrap flags form the index within the group: 0 for no wrapping, 1 for x, 2 for y, 3
        // for both.
        m_material = m_materialGroup->getMaterial(uint32_t(getWrapX()) + 2u * uint32_t(getWrapY()));
    }
    if (m_material == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Sprite::updateMaterial_ %s m_material is NULL", getName().c_str());
    }
}
} // namespace Ostrel
