/*
 * Narrows a rectangular hot spot to the pixels of a hit mask. _compile turns the mask's size into
 * the node's polygon, so one local unit is one mask pixel and the inverse of the screen matrix
 * leads from the screen to a pixel. testPolygon first asks the base for the rectangle and consults
 * the mask for one-point polygons only, whereas testRadius goes straight to the mask. Both need an
 * active node, and the mask is read only once it is compiled.
 */
#include "Nodes/HotSpotImage.h"

#include "Kernel/Log/Logger.h"

#include <cmath>

namespace Ostrel
{
namespace
{
// The inverse of a 4 x 4 matrix by cofactors; false when the determinant is 0 or not finite (a node
// scaled to 0 on an axis), which no point can be taken back through.
bool invert(const gx::mat4f& a, gx::mat4f& out)
{
    const float* m = a.m;
    float inv[16];
    // The sixteen entries are the signed cofactors, already transposed, so dividing them by the
    // determinant gives the inverse.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along the first four elements, reusing cofactors computed above. For a diagonal of
    // 2, 2, 1, 1, inv[0] is 2 and the determinant 2 * 2 = 4, so out.m[0] becomes 2 * 0.25 = 0.5.
    const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The finite check also catches a NaN or an overflow from the matrix elements, which the
    // comparison with 0 lets through.
    if (determinant == 0.f || !std::isfinite(determinant))
    {
        return false;
    }
    const float scale = 1.f / determinant;
    for (int i = 0; i != 16; ++i)
    {
        out.m[i] = inv[i] * scale;
    }
    return true;
}
} // namespace

void HotSpotImage::setResourceHIT(ResourceHIT* resource)
{
    // Returning early spares a needless recompile when the same mask is set again.
    if (m_hit.get() == resource)
    {
        return;
    }
    m_hit.set(resource);
    // The polygon follows the mask's size, and only _compile refreshes it.
    recompile();
}

uint32_t HotSpotImage::getWidth() const
{
    if (m_hit.get() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("HotSpot::getWidth %s not compiled", getName().c_str());
        return 0;
    }
    return m_hit.get()->getWidth();
}

uint32_t HotSpotImage::getHeight() const
{
    if (m_hit.get() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("HotSpot::getHeight %s not compiled", getName().c_str());
        return 0;
    }
    return m_hit.get()->getHeight();
}

bool HotSpotImage::toMask_(const gx::mat4f& screen, const gx::vec2f& local, const gx::mat4f& point,
                           gx::vec2f& out) const
{
    gx::mat4f inverse;
    if (!invert(screen, inverse))
    {
        return false;
    }
    // The inner transform takes the local point to the screen, the outer one takes it back into
    // the node. With a screen matrix that only moves by (100, 50), a cursor at (130, 70) becomes
    // mask point (30, 20).
    out = gx::transformPoint(gx::transformPoint(local, point), inverse);
    return true;
}

bool HotSpotImage::testRadius(const gx::mat4f& screen, float radius, const gx::mat4f& point)
{
    gx::vec2f local;
    // The matrix is inverted last, after the cheaper checks. The base's rectangle test is not run
    // here, so the point handed to the mask may lie outside its width and height.
    if (!isActivate() || !m_hit.isCompile() || !toMask_(screen, gx::vec2f(0.f, 0.f), point, local))
    {
        return false;
    }
    // Only the centre went through the inverse; the radius is passed on as given.
    return m_hit.get()->testRadius(local, radius, m_alphaTest);
}

bool HotSpotImage::testPolygon(const gx::mat4f& screen, const Polygon& polygon, const gx::mat4f& point)
{
    // The base maps both polygons to the screen and rejects everything that misses the rectangle,
    // including an empty polygon.
    if (!isActivate() || !HotSpot::testPolygon(screen, polygon, point))
    {
        return false;
    }
    // A polygon of several points is accepted on meeting the rectangle alone; the mask's pixels
    // are not asked.
    if (polygon.outer().size() != 1)
    {
        return true;
    }
    gx::vec2f local;
    if (!m_hit.isCompile() || !toMask_(screen, polygon.outer().front(), point, local))
    {
        return false;
    }
    return m_hit.get()->testPoint(local, m_alphaTest);
}

bool HotSpotImage::_compile()
{
    if (!HotSpot::_compile())
    {
        return false;
    }
    const char* name = getName().c_str();
    if (m_hit.get() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("HotSpotImage::_compile: '%s' resource is null", name);
        return false;
    }
    // The size is read only after this succeeds, so a failed compile leaves the earlier polygon in
    // place.
    if (!m_hit.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("HotSpotImage::_compile: '%s' can't compile HIT resource '%s'", name, m_hit.get()->getName().c_str());
        return false;
    }
    const auto width = static_cast<float>(m_hit.get()->getWidth());
    const auto height = static_cast<float>(m_hit.get()->getHeight());
    Polygon rectangle;
    // A 64 by 32 mask gives the corners (0, 0), (64, 0), (64, 32) and (0, 32); setPolygon closes
    // the ring.
    rectangle.outer() = {gx::vec2f(0.f, 0.f), gx::vec2f(width, 0.f), gx::vec2f(width, height),
                         gx::vec2f(0.f, height)};
    // Replaces any polygon set on the node before it was compiled.
    setPolygon(rectangle);
    return true;
}

void HotSpotImage::_release()
{
    // The mask goes before the base is released, the reverse of _compile. The polygon stays, but
    // the mask tests check isCompile and fail from here on.
    m_hit.release();
    HotSpot::_release();
}
} // namespace Ostrel
