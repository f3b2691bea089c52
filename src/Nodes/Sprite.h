#pragma once

#include "Nodes/ResourceHolder.h"
#include "Nodes/Shape.h"
#include "Services/RenderTextureInterface.h"

#include <cstdint>

namespace Ostrel
{
class ResourceImage;
struct RenderMaterial;
struct RenderMaterialGroup;

// The shape that shows one image resource: it compiles the image, copies its sizes, rectangles, flags and
// textures into the shape, chooses the material from the image, the node's opacity and its own switches,
// and adds one quad a frame to the render service.
class Sprite : public Shape
{
public:
    Sprite() = default;

    // A different image is held (the old one's reference given back) and the node compiled again, its
    // bounding box stale; the same image does nothing.
    void setImageResource(ResourceImage* image);
    ResourceImage* getImageResource() const { return m_resourceImage.get(); }

    // Draws only the vertex colour; a compiled sprite chooses its material again before the next draw.
    void disableTextureColor(bool disable);
    bool isTextureColorDisabled() const { return m_disableTextureColor; }

    // The size replaces both image sizes; the node is compiled again.
    void setCustomSize(const gx::vec2f& size);
    const gx::vec2f& getCustomSize() const { return m_customSize; }
    bool hasCustomSize() const { return m_hasCustomSize; }

    // Additive blending for images without a separate alpha texture; a change chooses the material again.
    void setBlendAdd(bool blendAdd);
    bool isBlendAdd() const { return m_blendAdd; }

    // The material as last chosen (null before the first draw and after a failed choice), its group,
    // the number of textures drawn and the textures.
    const RenderMaterial* getMaterial() const { return m_material; }
    const RenderMaterialGroup* getMaterialGroup() const { return m_materialGroup; }
    uint32_t getTextureCount() const { return m_textureCount; }
    const RenderTexturePtr* getTextures() const { return m_textures; }
    bool isInvalidateMaterial() const { return m_invalidateMaterial; }

    // Brings the material up to date now, as the next draw would.
    void updateMaterial();

protected:
    // The shape's hook; when the opacity no longer matches the one the material was chosen for, the
    // material is chosen again.
    void _invalidateColor() override;
    // The shape's hook; the bounding box follows the vertices.
    void _invalidateWorldMatrix() override;
    // The four vertex positions' extent.
    void _updateBoundingBox(gx::box2f& boundingBox) override;

    // The image compiled and copied in; the material and the bounding box stale.
    bool _compile() override;
    // The image's reference given back, the textures and the material dropped.
    void _release() override;
    // One quad through the camera, with the material and textures.
    void _render(const RenderCameraInterface* camera) override;

    // Holds the image without compiling anything (the reference taken on the one held before is given
    // back first): for a class that compiles the sprite's part itself, frame by frame.
    void holdImageResource_(ResourceImage* image);
    // Compiles the image through the holder; false (logged) without one or when it does not compile.
    bool compileResource_();
    // Wrap flags, sizes, rectangles and textures from the compiled image.
    void updateResource_();
    // The group and material for the image, the switches and the opacity.
    void updateMaterial_();

private:
    // What a draw reads first (see Node.h); the rest after it.
    bool m_invalidateMaterial = true;
    uint32_t m_textureCount = 0;
    const RenderMaterial* m_material = nullptr;
    RenderTexturePtr m_textures[2];
    ResourceHolder<ResourceImage> m_resourceImage;
    bool m_hasCustomSize = false;
    gx::vec2f m_customSize;
    bool m_blendAdd = false;
    // The opacity (`Node::isSolidColor`) the material was chosen for.
    bool m_solid = false;
    const RenderMaterialGroup* m_materialGroup = nullptr;
    bool m_disableTextureColor = false;
};
} // namespace Ostrel
