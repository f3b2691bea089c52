#include "Nodes/Shape.h"

#include <algorithm>
#include <utility>

namespace Ostrel
{
namespace
{
// The part of the drawn image a hidden amount covers. An image of no size on the axis has nothing to
// hide: the fraction is 0 there rather than a division by zero (which would put NaN into every corner).
float fractionOf(float hidden, float size)
{
    return size != 0.f ? hidden / size : 0.f;
}

// The texture coordinates of one coordinate set at the four corners, before the scale and offset: the
// left, right, top and bottom values of the rectangle as the cuts and flips leave them.
struct Edges
{
    float left;
    float right;
    float top;
    float bottom;
};

Edges cutEdges(const gx::vec4f& uv, float fl, float ft, float fr, float fb, bool flipX, bool flipY)
{
    Edges edges{uv.x + fl * (uv.z - uv.x), uv.z - fr * (uv.z - uv.x), uv.y + ft * (uv.w - uv.y),
                uv.w - fb * (uv.w - uv.y)};
    if (flipX)
    {
        std::swap(edges.left, edges.right);
    }
    if (flipY)
    {
        std::swap(edges.top, edges.bottom);
    }
    return edges;
}
} // namespace

void Shape::setCenterAlign(bool centerAlign)
{
    m_centerAlign = centerAlign;
    invalidateVertices();
}

void Shape::setFlipX(bool flipX)
{
    m_flipX = flipX;
    invalidateVertices();
}

void Shape::setFlipY(bool flipY)
{
    m_flipY = flipY;
    invalidateVertices();
}

void Shape::setPercentVisibility(const gx::vec4f& percent)
{
    m_percentVisibility = percent;
    invalidateVertices();
}

void Shape::setTextureUVOffset(const gx::vec2f& offset)
{
    m_textureUVOffset = offset;
    invalidateVertices();
}

void Shape::setTextureUVScale(const gx::vec2f& scale)
{
    m_textureUVScale = scale;
    invalidateVertices();
}

void Shape::setWrapX(bool wrap)
{
    m_wrapX = wrap;
    invalidateVertices();
}

void Shape::setWrapY(bool wrap)
{
    m_wrapY = wrap;
    invalidateVertices();
}

void Shape::setImageSize(const gx::vec2f& size)
{
    m_imageSize = size;
    invalidateVertices();
}

void Shape::setImageMaxSize(const gx::vec2f& size)
{
    m_imageMaxSize = size;
    invalidateVertices();
}

void Shape::setUVRotate(bool rotate)
{
    m_uvRotate = rotate;
    invalidateVertices();
}

void Shape::setUV(const gx::vec4f& uv)
{
    m_uv = uv;
    invalidateVertices();
}

void Shape::setUVAlpha(const gx::vec4f& uv)
{
    m_uvAlpha = uv;
    invalidateVertices();
}

void Shape::invalidateVertices()
{
    m_invalidateVertices = true;
    m_invalidateVerticesWM = true;
    invalidateBoundingBox();
}

const RenderVertex2D* Shape::getVertices()
{
    updateShapeVertices_();
    return m_vertices;
}

const gx::vec3f* Shape::getLocalCorners()
{
    if (m_invalidateVertices)
    {
        updateVertices_();
    }
    return m_localCorners;
}

void Shape::_invalidateColor()
{
    Node::_invalidateColor();
    m_invalidateVerticesColor = true;
}

void Shape::_invalidateWorldMatrix()
{
    Node::_invalidateWorldMatrix();
    m_invalidateVerticesWM = true;
    invalidateBoundingBox();
}

void Shape::updateVertices_()
{
    m_invalidateVertices = false;
    const gx::vec2f& size = m_imageSize;
    const gx::vec2f& maxSize = m_imageMaxSize;
    const gx::vec4f& percent = m_percentVisibility;

    // The hidden amounts, measured against the full frame; the drawn image may be smaller than it.
    float left = percent.x * maxSize.x;
    float top = percent.y * maxSize.y;
    float right = percent.z * maxSize.x - (maxSize.x - size.x);
    float bottom = percent.w * maxSize.y - (maxSize.y - size.y);
    // A wrapping image keeps cuts beyond its edges: they move the texture along.
    if (!m_wrapX && !m_wrapY)
    {
        left = std::clamp(left, 0.f, std::max(size.x, 0.f));
        right = std::clamp(right, 0.f, std::max(size.x, 0.f));
        top = std::clamp(top, 0.f, std::max(size.y, 0.f));
        bottom = std::clamp(bottom, 0.f, std::max(size.y, 0.f));
    }
    const float fl = fractionOf(left, size.x);
    const float ft = fractionOf(top, size.y);
    const float fr = fractionOf(right, size.x);
    const float fb = fractionOf(bottom, size.y);

    const gx::vec2f& scale = m_textureUVScale;
    const gx::vec2f& offset = m_textureUVOffset;
    if (!m_uvRotate)
    {
        const Edges e = cutEdges(m_uv, fl, ft, fr, fb, m_flipX, m_flipY);
        const Edges a = cutEdges(m_uvAlpha, fl, ft, fr, fb, m_flipX, m_flipY);
        const float us[VertexCount] = {e.left, e.right, e.right, e.left};
        const float vs[VertexCount] = {e.top, e.top, e.bottom, e.bottom};
        const float us2[VertexCount] = {a.left, a.right, a.right, a.left};
        const float vs2[VertexCount] = {a.top, a.top, a.bottom, a.bottom};
        for (uint32_t i = 0; i != VertexCount; ++i)
        {
            m_vertices[i].uv = gx::vec2f(us[i] * scale.x + offset.x, vs[i] * scale.y + offset.y);
            m_vertices[i].uv2 = gx::vec2f(us2[i] * scale.x + offset.x, vs2[i] * scale.y + offset.y);
        }
    }
    else
    {
        // The image lies a quarter turn round in its texture: u runs down the quad and v across it, so
        // the scale and offset of y go with u and those of x with v.
        const Edges e = cutEdges(m_uv, fl, ft, fr, fb, m_flipX, m_flipY);
        const float us[VertexCount] = {e.right, e.right, e.left, e.left};
        const float vs[VertexCount] = {e.top, e.bottom, e.bottom, e.top};
        // The second set takes the cuts crossed over: the top and bottom cuts along u, the left and right
        // ones along v.
        const gx::vec4f& uv = m_uvAlpha;
        float uTop = uv.x + ft * (uv.w - uv.y);
        float uBottom = uv.z - fb * (uv.w - uv.y);
        float vLeft = uv.y + fl * (uv.z - uv.x);
        float vRight = uv.w - fr * (uv.z - uv.x);
        if (m_flipX)
        {
            std::swap(vLeft, vRight);
        }
        if (m_flipY)
        {
            std::swap(uTop, uBottom);
        }
        const float us2[VertexCount] = {uBottom, uBottom, uTop, uTop};
        const float vs2[VertexCount] = {vLeft, vRight, vRight, vLeft};
        for (uint32_t i = 0; i != VertexCount; ++i)
        {
            m_vertices[i].uv = gx::vec2f(us[i] * scale.y + offset.y, vs[i] * scale.x + offset.x);
            m_vertices[i].uv2 = gx::vec2f(us2[i] * scale.y + offset.y, vs2[i] * scale.x + offset.x);
        }
    }

    float x0 = fl * size.x;
    float y0 = ft * size.y;
    if (m_centerAlign)
    {
        x0 -= 0.5f * maxSize.x;
        y0 -= 0.5f * maxSize.y;
    }
    const float x1 = x0 + size.x * (1.f - fl - fr);
    const float y1 = y0 + size.y * (1.f - ft - fb);
    m_localCorners[0] = gx::vec3f(x0, y0, 0.f);
    m_localCorners[1] = gx::vec3f(x1, y0, 0.f);
    m_localCorners[2] = gx::vec3f(x1, y1, 0.f);
    m_localCorners[3] = gx::vec3f(x0, y1, 0.f);
}

void Shape::updateVerticesWM_()
{
    if (m_invalidateVertices)
    {
        updateVertices_();
    }
    m_invalidateVerticesWM = false;
    const float* m = getWorldMatrix().m;
    for (uint32_t i = 0; i != VertexCount; ++i)
    {
        const gx::vec3f& p = m_localCorners[i];
        m_vertices[i].pos = gx::vec3f(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                                      p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                                      p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
    }
}

void Shape::updateVerticesColor_()
{
    m_invalidateVerticesColor = false;
    const uint32_t argb = calcTotalColor().getAsARGB();
    for (RenderVertex2D& vertex : m_vertices)
    {
        vertex.color = argb;
    }
}
} // namespace Ostrel
