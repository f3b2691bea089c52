/*
 * Draws a rectangular client area framed by corners and edges, each part being one textured quad
 * of four vertices. Compiling copies the images, offsets and materials of the window resource into
 * m_parts; size getters, vertex building and drawing then read only that array. Vertices are
 * stored in world space with the colour baked in, so a change of size, matrix, colour or parts
 * marks them stale. They are rebuilt when drawing or the bounding box next asks for them.
 */
#include "Nodes/Window.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceWindow.h"
#include "Services/Consts.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"

#include <algorithm>
#include <cmath>

namespace Ostrel
{
namespace
{
// Element indices of the window resource.
enum : uint32_t
{
    // The value serves as index into m_parts, into the rectangles of _updateVertices and, times
    // four, into the vertices. The background must stay 0: it is then submitted before the frame,
    // and _updateBoundingBox takes the first four vertices as its quad.
    Background = 0,
    TopLeft = 1,
    Top = 2,
    TopRight = 3,
    Right = 4,
    BottomRight = 5,
    Bottom = 6,
    BottomLeft = 7,
    Left = 8,
};

// Whether a part repeats its texture across (x) and down (y): the background both ways, the top and
// bottom edges across, the left and right edges down, the corners not at all.
bool repeatsX(uint32_t index)
{
    return index == Background || index == Top || index == Bottom;
}
bool repeatsY(uint32_t index)
{
    return index == Background || index == Right || index == Left;
}

// How many times a texture of `part` units fits `length`; a part of no size repeats once.
float repeatOf(float length, float part)
{
    return part > 0.f ? length / part : 1.f;
}
} // namespace

void Window::setResourceWindow(ResourceWindow* resource)
{
    // Setting the resource already held costs nothing; another one, null included, goes through a
    // recompile because m_parts still describes the old one.
    if (m_resourceWindow.get() == resource)
    {
        return;
    }
    m_resourceWindow.set(resource);
    recompile();
}

void Window::invalidateGeometry_()
{
    // The two go stale together because the box is computed from the vertices.
    invalidateVertices();
    invalidateBoundingBox();
}

void Window::setClientSize(const gx::vec2f& size)
{
    m_clientSize = size;
    invalidateGeometry_();
}

void Window::setClientSizeClip(const gx::vec2f& size)
{
    if (!hasBackground_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Window::setClientSizeClip: '%s' background not exist", getName().c_str());
        return;
    }
    const gx::vec2f& tile = m_parts[Background].size;
    // Rounds up to whole background tiles, each axis by itself: with a tile of 32, a length of 100
    // becomes 4 * 32 = 128 and 96 stays 96. A tile of 0.001 or less leaves the length as it is,
    // which also avoids a division by zero.
    auto clip = [](float length, float tile) { return tile > 0.001f ? tile * std::ceil(length / tile) : length; };
    setClientSize(gx::vec2f(clip(size.x, tile.x), clip(size.y, tile.y)));
}

void Window::setClientSizeInTiles(const gx::vec2f& tiles)
{
    if (!isCompile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Window::setClientSizeInTiles: '%s' not compiled.", getName().c_str());
        return;
    }
    if (!hasBackground_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Window::setClientSizeInTiles: '%s' background not exist", getName().c_str());
        return;
    }
    const gx::vec2f& tile = m_parts[Background].size;
    // Fractions of a tile are dropped towards zero: 3.7 tiles of 32 units give 96.
    setClientSize(gx::vec2f(std::trunc(tiles.x) * tile.x, std::trunc(tiles.y) * tile.y));
}

gx::vec2f Window::getWindowSize() const
{
    if (!isCompile())
    {
        LOGGER_ERROR(m_serviceProvider)("Window::getWindowSize: '%s' not compiled", getName().c_str());
        return gx::vec2f();
    }
    // Only these two opposite corners add to the client size; edges and offsets do not count. A
    // client of 200 x 100 with corners of 16 x 16 gives 232 x 132.
    const gx::vec2f& topLeft = m_parts[TopLeft].size;
    const gx::vec2f& bottomRight = m_parts[BottomRight].size;
    return gx::vec2f(m_clientSize.x + topLeft.x + bottomRight.x, m_clientSize.y + topLeft.y + bottomRight.y);
}

gx::vec2f Window::getTileSize(int index) const
{
    // The index is tested while still signed, so a negative one is refused before the cast could
    // turn it into a huge unsigned value.
    if (index < 0 || index >= int(PartCount))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Window::getTileSize: %s invalid tile argument '%d'", getName().c_str(), index);
        return gx::vec2f();
    }
    return m_parts[static_cast<uint32_t>(index)].size;
}

void Window::_invalidateColor()
{
    Node::_invalidateColor();
    // Each vertex carries the total colour, so the vertices must be rebuilt; positions do not
    // change, and the bounding box stays valid.
    invalidateVertices();
}

void Window::_invalidateWorldMatrix()
{
    Node::_invalidateWorldMatrix();
    invalidateGeometry_();
}

void Window::_updateBoundingBox(gx::box2f& boundingBox)
{
    // Four vertices are the background quad, which is the client rectangle even when there is no
    // background image. Corners and edges reaching outside the client area do not enlarge the box.
    boundingBoxOfVertices(boundingBox, getVertices().data(), 4);
}

void Window::_render(const RenderCameraInterface* camera)
{
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr)
    {
        return;
    }
    const TArrayRenderVertex2D& vertices = getVertices();
    for (uint32_t index = 0; index != PartCount; ++index)
    {
        // A part without an image (no background) or without a material is not drawn: the render service
        // would refuse it, with a log line, every frame.
        const Part& part = m_parts[index];
        if (part.material == nullptr || part.textures[0] == nullptr)
        {
            continue;
        }
        render->addRenderQuad(camera, part.material, part.textures, part.textureCount, &vertices[index * 4], 4);
    }
}

bool Window::_compile()
{
    if (!Node::_compile())
    {
        return false;
    }
    ResourceWindow* resource = m_resourceWindow.get();
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Window::_compile '%s' resource is null", getName().c_str());
        return false;
    }
    if (!m_resourceWindow.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Window::_compile '%s' resource '%s' invalid compile", getName().c_str(), resource->getName().c_str());
        return false;
    }
    auto* materials = getService<RenderMaterialServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    for (uint32_t index = 0; index != PartCount; ++index)
    {
        Part& part = m_parts[index];
        // Starting from an empty part keeps a recompile from leaving textures or a material of the
        // previous resource behind.
        part = Part();
        // Read before the image test because the rectangles of neighbouring parts use this offset
        // even when the part itself has no image.
        part.offset = resource->getOffset(index);
        ResourceImage* image = resource->getResource(index);
        if (image == nullptr)
        {
            continue;
        }
        part.size = image->getSize();
        part.uv = image->getUV();
        part.textures[0] = image->getTexture();
        part.textures[1] = image->getTextureAlpha();
        // A separate alpha texture decides both the number of textures passed to the render
        // service and the material group.
        const bool external = part.textures[1] != nullptr;
        part.textureCount = external ? 2 : 1;
        const char* groupName = external ? "ExternalAlpha" : "BlendSprite";
        const const_string group = consts != nullptr ? (external ? consts->c_ExternalAlpha : consts->c_BlendSprite)
                                                     : Helper::stringizeString(m_serviceProvider, groupName);
        const RenderMaterialGroup* materialGroup = materials != nullptr ? materials->getMaterialGroup(group) : nullptr;
        if (materialGroup == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Window::_compile '%s' material group '%s' not found", getName().c_str(), groupName);
            // The part keeps its size and textures, so the layout holds, but without a material
            // _render skips it. The compile still succeeds.
            continue;
        }
        // Bit 0 stands for repeating across and bit 1 for repeating down: corners take material 0,
        // top and bottom 1, left and right 2, the background 3. The group's materials must follow
        // this order.
        part.material = materialGroup->getMaterial((repeatsX(index) ? 1u : 0u) + (repeatsY(index) ? 2u : 0u));
    }
    invalidateGeometry_();
    return true;
}

void Window::_release()
{
    // The parts hold texture pointers obtained from the resource's images, so they are emptied
    // before the resource is released.
    clearParts_();
    m_resourceWindow.release();
    Node::_release();
}

void Window::clearParts_()
{
    for (Part& part : m_parts)
    {
        part = Part();
    }
    invalidateGeometry_();
}

void Window::_updateVertices(TArrayRenderVertex2D& vertices, uint8_t)
{
    const gx::vec2f& c = m_clientSize;
    auto size = [this](uint32_t index) -> const gx::vec2f& { return m_parts[index].size; };
    // Left and top offsets count from the client's origin, right and bottom ones from its far side
    // to the part's far side. With a client width of 200 and corners 16 wide, a top-left offset of
    // -16 covers -16 to 0, a top-right offset of 16 covers 200 to 216, and the top edge fills 0 to
    // 200 between them.
    auto offset = [this](uint32_t index) -> const gx::vec2f& { return m_parts[index].offset; };
    // The local rectangle of each part: left, top, right, bottom.
    const gx::vec4f rectangles[PartCount] = {
        gx::vec4f(0.f, 0.f, c.x, c.y),
        gx::vec4f(offset(TopLeft).x, offset(TopLeft).y, offset(TopLeft).x + size(TopLeft).x,
                  offset(TopLeft).y + size(TopLeft).y),
        gx::vec4f(offset(TopLeft).x + size(TopLeft).x, offset(Top).y, c.x + offset(TopRight).x - size(TopRight).x,
                  offset(Top).y + size(Top).y),
        gx::vec4f(c.x + offset(TopRight).x - size(TopRight).x, offset(TopRight).y, c.x + offset(TopRight).x,
                  offset(TopRight).y + size(TopRight).y),
        gx::vec4f(c.x + offset(Right).x - size(Right).x, offset(TopRight).y + size(TopRight).y, c.x + offset(Right).x,
                  c.y + offset(BottomRight).y - size(BottomRight).y),
        gx::vec4f(c.x + offset(BottomRight).x - size(BottomRight).x, c.y + offset(BottomRight).y - size(BottomRight).y,
                  c.x + offset(BottomRight).x, c.y + offset(BottomRight).y),
        gx::vec4f(offset(BottomLeft).x + size(BottomLeft).x, c.y + offset(Bottom).y - size(Bottom).y,
                  c.x + offset(BottomRight).x - size(BottomRight).x, c.y + offset(Bottom).y),
        gx::vec4f(offset(BottomLeft).x, c.y + offset(BottomLeft).y - size(BottomLeft).y,
                  offset(BottomLeft).x + size(BottomLeft).x, c.y + offset(BottomLeft).y),
        gx::vec4f(offset(Left).x, offset(TopLeft).y + size(TopLeft).y, offset(Left).x + size(Left).x,
                  c.y + offset(BottomLeft).y - size(BottomLeft).y),
    };
    const gx::mat4f& world = getWorldMatrix();
    const uint32_t colour = calcTotalColor().getAsARGB();
    for (uint32_t index = 0; index != PartCount; ++index)
    {
        const Part& part = m_parts[index];
        gx::vec4f uv(0.f, 0.f, 1.f, 1.f);
        if (part.textures[0] != nullptr)
        {
            // The count comes from the client size, not from the part's own rectangle: a client
            // width of 200 with a 32-unit part gives 6.25 repeats.
            const float repeatX = repeatsX(index) ? repeatOf(c.x, part.size.x) : 1.f;
            const float repeatY = repeatsY(index) ? repeatOf(c.y, part.size.y) : 1.f;
            uv = gx::vec4f(part.uv.x, part.uv.y, part.uv.x + (part.uv.z - part.uv.x) * repeatX,
                           part.uv.y + (part.uv.w - part.uv.y) * repeatY);
        }
        // The corners through the world matrix as 3D points of z = 0: each of the rectangle's two x and
        // two y values is multiplied once, and every corner adds its pair (as transformPoint would).
        const gx::vec4f& r = rectangles[index];
        // In row-vector layout m[0..2] is the x row, m[4..6] the y row and m[12..14] the
        // translation; the z row falls away because z is 0.
        const float* m = world.m;
        const gx::vec3f left(r.x * m[0], r.x * m[1], r.x * m[2]);
        const gx::vec3f right(r.z * m[0], r.z * m[1], r.z * m[2]);
        const gx::vec3f top(r.y * m[4], r.y * m[5], r.y * m[6]);
        const gx::vec3f bottom(r.w * m[4], r.w * m[5], r.w * m[6]);
        // Corners run top-left, top-right, bottom-right, bottom-left; xs, ys and uvs must keep the
        // same order, or the image would twist on its quad.
        const gx::vec3f* xs[4] = {&left, &right, &right, &left};
        const gx::vec3f* ys[4] = {&top, &top, &bottom, &bottom};
        const gx::vec2f uvs[4] = {gx::vec2f(uv.x, uv.y), gx::vec2f(uv.z, uv.y), gx::vec2f(uv.z, uv.w),
                                  gx::vec2f(uv.x, uv.w)};
        for (uint32_t corner = 0; corner != 4; ++corner)
        {
            RenderVertex2D& vertex = vertices[index * 4 + corner];
            const gx::vec3f& x = *xs[corner];
            const gx::vec3f& y = *ys[corner];
            // The translation is added once per corner, not in the shared products. With an
            // unrotated, unscaled matrix moved by (10, 20), the bottom-right corner of a 200 x 100
            // client lands on (210, 120).
            vertex.pos = gx::vec3f(x.x + y.x + m[12], x.y + y.y + m[13], x.z + y.z + m[14]);
            vertex.color = colour;
            vertex.uv = uvs[corner];
            vertex.uv2 = uvs[corner];
        }
    }
}
} // namespace Ostrel
