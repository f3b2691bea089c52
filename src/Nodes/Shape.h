#pragma once

#include "Kernel/Values/Math.h"
#include "Nodes/Node.h"
#include "Services/RenderVertex2D.h"

namespace Ostrel
{
// The textured quad: turns an image's sizes and texture rectangles, the visibility cuts, the flips, the
// centring and the texture-coordinate offset and scale into four vertices, kept in world space and given
// the node's colour. Corners are 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left. It draws nothing
// itself; what is stale is recomputed only when the vertices are asked for.
class Shape : public Node
{
public:
    static constexpr uint32_t VertexCount = 4;

    Shape() = default;

    // Every setter stores the value and marks the vertices stale (`invalidateVertices`).
    void setCenterAlign(bool centerAlign);
    bool getCenterAlign() const { return m_centerAlign; }
    void setFlipX(bool flipX);
    bool getFlipX() const { return m_flipX; }
    void setFlipY(bool flipY);
    bool getFlipY() const { return m_flipY; }
    // The fractions hidden at the left, top, right and bottom of the full frame (image max size).
    void setPercentVisibility(const gx::vec4f& percent);
    const gx::vec4f& getPercentVisibility() const { return m_percentVisibility; }
    void setTextureUVOffset(const gx::vec2f& offset);
    const gx::vec2f& getTextureUVOffset() const { return m_textureUVOffset; }
    void setTextureUVScale(const gx::vec2f& scale);
    const gx::vec2f& getTextureUVScale() const { return m_textureUVScale; }

    // What the shown image gives the shape.
    void setWrapX(bool wrap);
    bool getWrapX() const { return m_wrapX; }
    void setWrapY(bool wrap);
    bool getWrapY() const { return m_wrapY; }
    // Size of the drawn image in content units.
    void setImageSize(const gx::vec2f& size);
    const gx::vec2f& getImageSize() const { return m_imageSize; }
    // Size of the full frame the visibility cuts are measured against.
    void setImageMaxSize(const gx::vec2f& size);
    const gx::vec2f& getImageMaxSize() const { return m_imageMaxSize; }
    // The image lies rotated by a quarter turn in its texture.
    void setUVRotate(bool rotate);
    bool getUVRotate() const { return m_uvRotate; }
    // The image's rectangle in its texture (U0, V0, U1, V1), and the same in the second texture.
    void setUV(const gx::vec4f& uv);
    const gx::vec4f& getUV() const { return m_uv; }
    void setUVAlpha(const gx::vec4f& uv);
    const gx::vec4f& getUVAlpha() const { return m_uvAlpha; }

    // Corners and texture coordinates, and with them the world positions, must be recomputed; the
    // bounding box too.
    void invalidateVertices();

    // The four vertices with world positions, colour and both texture coordinates up to date.
    const RenderVertex2D* getVertices();
    // The four corners in the node's local space, up to date.
    const gx::vec3f* getLocalCorners();

    bool isInvalidateVertices() const { return m_invalidateVertices; }
    bool isInvalidateVerticesWM() const { return m_invalidateVerticesWM; }
    bool isInvalidateVerticesColor() const { return m_invalidateVerticesColor; }

protected:
    // The node's hook, then the vertex colour is stale.
    void _invalidateColor() override;
    // The world positions (and the bounding box) are stale.
    void _invalidateWorldMatrix() override;

    // Corners and texture coordinates from the image and the shape's switches.
    void updateVertices_();
    // The local corners through the world matrix (the corners first when they are stale).
    void updateVerticesWM_();
    // The node's total colour, packed, into all four vertices.
    void updateVerticesColor_();

    // World positions and colour brought up to date, as a draw or a measure needs them.
    void updateShapeVertices_()
    {
        if (m_invalidateVerticesWM)
        {
            updateVerticesWM_();
        }
        if (m_invalidateVerticesColor)
        {
            updateVerticesColor_();
        }
    }
    const RenderVertex2D* shapeVertices_() const { return m_vertices; }

private:
    // What a draw reads first (behind the node's pass state, see Node.h); the rest after it.
    bool m_invalidateVerticesWM = true;
    bool m_invalidateVerticesColor = true;
    bool m_invalidateVertices = true;
    RenderVertex2D m_vertices[VertexCount] = {};
    bool m_wrapX = false;
    bool m_wrapY = false;
    gx::vec2f m_imageSize;
    gx::vec2f m_imageMaxSize;
    bool m_uvRotate = false;
    gx::vec4f m_uv{0.f, 0.f, 1.f, 1.f};
    gx::vec4f m_uvAlpha{0.f, 0.f, 1.f, 1.f};
    bool m_centerAlign = false;
    bool m_flipX = false;
    bool m_flipY = false;
    gx::vec4f m_percentVisibility;
    gx::vec2f m_textureUVOffset;
    gx::vec2f m_textureUVScale{1.f, 1.f};
    gx::vec3f m_localCorners[VertexCount];
};
} // namespace Ostrel
