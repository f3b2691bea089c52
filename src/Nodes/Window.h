#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/FixedVertices.h"
#include "Nodes/Node.h"
#include "Nodes/ResourceHolder.h"
#include "Services/RenderTextureInterface.h"

#include <array>
#include <cstdint>

namespace Ostrel
{
class ResourceWindow;
struct RenderMaterial;

// The nine-part frame node: a resizable panel drawn from a window resource around a client rectangle of
// a given size. Corners keep their image's size; the top and bottom edges run between their corners and
// repeat their texture across, the left and right edges repeat it down, and the background fills the
// client rectangle and repeats both ways. The 36 vertices of the nine quads are kept in the node and
// rebuilt when the size, the resource, the transformation or the colour changes.
class Window final : public Node, public FixedVertices<36>
{
public:
    static constexpr uint32_t PartCount = 9;

    // What the node keeps of one element of its resource while compiled; empty for an element without
    // an image (a window without a background).
    struct Part
    {
        gx::vec2f size;
        gx::vec2f offset;
        // The image's rectangle in its texture.
        gx::vec4f uv{0.f, 0.f, 1.f, 1.f};
        const RenderMaterial* material = nullptr;
        uint32_t textureCount = 0;
        RenderTexturePtr textures[2];
    };

    Window() = default;

    // A different resource is held (the old reference given back) and the node recompiled; the same one
    // does nothing.
    void setResourceWindow(ResourceWindow* resource);
    ResourceWindow* getResourceWindow() const { return m_resourceWindow.get(); }

    void setClientSize(const gx::vec2f& size);
    const gx::vec2f& getClientSize() const { return m_clientSize; }
    // Rounds each axis up to whole background tiles (an axis whose tile is not wider than 0.001 keeps the
    // size); without a background texture it logs and changes nothing.
    void setClientSizeClip(const gx::vec2f& size);
    // The client size of that many whole background tiles (counts truncated toward zero); logs and
    // changes nothing when not compiled or without a background texture.
    void setClientSizeInTiles(const gx::vec2f& tiles);
    // The client size with the top-left and bottom-right corners; (0, 0), logged, when not compiled.
    gx::vec2f getWindowSize() const;
    // The size of part 0..8; (0, 0), logged, for another index.
    gx::vec2f getTileSize(int index) const;

    // The compiled part of an element (0..8), as the node draws it.
    const Part& getPart(uint32_t index) const { return m_parts[index < PartCount ? index : 0]; }

protected:
    void _invalidateColor() override;
    void _invalidateWorldMatrix() override;
    // The box of the background's four vertices.
    void _updateBoundingBox(gx::box2f& boundingBox) override;
    // One quad per part that has an image, in index order.
    void _render(const RenderCameraInterface* camera) override;
    bool _compile() override;
    void _release() override;
    void _updateVertices(TArrayRenderVertex2D& vertices, uint8_t invalidate) override;

private:
    bool hasBackground_() const { return m_parts[0].textures[0] != nullptr; }
    void invalidateGeometry_();
    void clearParts_();

    ResourceHolder<ResourceWindow> m_resourceWindow;
    gx::vec2f m_clientSize{100.f, 100.f};
    std::array<Part, PartCount> m_parts;
};
} // namespace Ostrel
