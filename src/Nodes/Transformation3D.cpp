#include "Nodes/Transformation3D.h"

#include <cmath>

namespace Ostrel
{
namespace
{
// True when every component differs by less than the epsilon: such a change is ignored.
bool nearlyEqual(const gx::vec3f& a, const gx::vec3f& b)
{
    return std::fabs(a.x - b.x) < Transformation3D::Epsilon &&
           std::fabs(a.y - b.y) < Transformation3D::Epsilon &&
           std::fabs(a.z - b.z) < Transformation3D::Epsilon;
}
} // namespace

Transformation3D::Transformation3D() : m_relationLink(this) {}

Transformation3D::~Transformation3D()
{
    // A node detaches its children before it goes; a transformation that was related to this one
    // otherwise (from a script) loses its relation here, so it never reaches a transformation that is
    // gone. The own link leaves the relation's list with the member.
    while (RelationLink* related = m_relationChildren.front())
    {
        related->unlink();
        related->owner()->m_relationTransformation = nullptr;
        related->owner()->invalidateWorldMatrix();
    }
}

float Transformation3D::normalizeAngle(float angle)
{
    if (angle < 0.f)
    {
        angle -= std::floor(angle / TwoPi) * TwoPi;
    }
    if (angle > TwoPi)
    {
        angle -= std::ceil(angle / TwoPi) * TwoPi;
    }
    return angle;
}

void Transformation3D::changeLocal_()
{
    m_invalidateLocalMatrix = true;
    invalidateWorldMatrix();
}

void Transformation3D::setLocalVector_(gx::vec3f& field, const gx::vec3f& value)
{
    if (nearlyEqual(field, value))
    {
        return;
    }
    field = value;
    changeLocal_();
}

void Transformation3D::setLocalPosition(const gx::vec3f& position)
{
    setLocalVector_(m_position, position);
}

void Transformation3D::setOrigin(const gx::vec3f& origin)
{
    setLocalVector_(m_origin, origin);
}

void Transformation3D::setCoordinate(const gx::vec3f& coordinate)
{
    setLocalVector_(m_coordinate, coordinate);
}

void Transformation3D::setScale(const gx::vec3f& scale)
{
    setLocalVector_(m_scale, scale);
}

void Transformation3D::setAxisAngle_(float gx::vec3f::*axis, float angle)
{
    const float normalized = normalizeAngle(angle);
    if (std::fabs(m_orientation.*axis - normalized) < Epsilon)
    {
        return;
    }
    m_orientation.*axis = normalized;
    changeLocal_();
}

void Transformation3D::setRotateX(float angle)
{
    setAxisAngle_(&gx::vec3f::x, angle);
}

void Transformation3D::setRotateY(float angle)
{
    setAxisAngle_(&gx::vec3f::y, angle);
}

void Transformation3D::setRotateZ(float angle)
{
    setAxisAngle_(&gx::vec3f::z, angle);
}

void Transformation3D::translate(const gx::vec3f& delta)
{
    setLocalPosition(m_position + delta);
}

void Transformation3D::setWorldPosition(const gx::vec3f& position)
{
    const gx::vec3f current = getWorldPosition();
    gx::vec3f delta = position - current;
    if (m_relationTransformation != nullptr)
    {
        // The position lives in the relation's space: a world offset is taken back through the
        // relation's scale and rotation, so a scaled or turned parent does not stretch or turn the move.
        delta = toRelationSpace_(m_relationTransformation->getWorldMatrix(), delta);
    }
    setLocalPosition(m_position + delta);
}

gx::vec3f Transformation3D::toRelationSpace_(const gx::mat4f& world, const gx::vec3f& offset)
{
    // Row vectors: the world offset is d * A with A the upper 3x3 block, so d = offset * inverse(A).
    const float a = world(0, 0), b = world(0, 1), c = world(0, 2);
    const float d = world(1, 0), e = world(1, 1), f = world(1, 2);
    const float g = world(2, 0), h = world(2, 1), i = world(2, 2);
    const float c00 = e * i - f * h, c01 = c * h - b * i, c02 = b * f - c * e;
    const float c10 = f * g - d * i, c11 = a * i - c * g, c12 = c * d - a * f;
    const float c20 = d * h - e * g, c21 = b * g - a * h, c22 = a * e - b * d;
    const float determinant = a * c00 + b * c10 + c * c20;
    if (std::fabs(determinant) < 1e-12f)
    {
        // A relation scaled to nothing has no inverse: the offset is used as it is.
        return offset;
    }
    const float inverse = 1.f / determinant;
    return gx::vec3f((offset.x * c00 + offset.y * c10 + offset.z * c20) * inverse,
                     (offset.x * c01 + offset.y * c11 + offset.z * c21) * inverse,
                     (offset.x * c02 + offset.y * c12 + offset.z * c22) * inverse);
}

void Transformation3D::resetTransformation()
{
    setTransformation(gx::vec3f(), gx::vec3f(), gx::vec3f(), gx::vec3f(1.f, 1.f, 1.f), gx::vec3f());
}

void Transformation3D::setTransformation(const gx::vec3f& position, const gx::vec3f& origin,
                                         const gx::vec3f& coordinate, const gx::vec3f& scale,
                                         const gx::vec3f& orientation)
{
    m_position = position;
    m_origin = origin;
    m_coordinate = coordinate;
    m_scale = scale;
    m_orientation = orientation;
    changeLocal_();
}

void Transformation3D::getTransformation(gx::vec3f& position, gx::vec3f& origin, gx::vec3f& coordinate,
                                         gx::vec3f& scale, gx::vec3f& orientation) const
{
    position = m_position;
    origin = m_origin;
    coordinate = m_coordinate;
    scale = m_scale;
    orientation = m_orientation;
}

void Transformation3D::setRelationTransformation(Transformation3D* relation)
{
    // The chain of relations has no loop, so the walk ends.
    for (const Transformation3D* up = relation; up != nullptr; up = up->m_relationTransformation)
    {
        if (up == this)
        {
            this->_refuseRelationTransformation(relation);
            return;
        }
    }
    m_relationLink.unlink();
    m_relationTransformation = relation;
    if (relation != nullptr)
    {
        relation->m_relationChildren.push_back(&m_relationLink);
    }
    invalidateWorldMatrix();
}

void Transformation3D::invalidateWorldMatrix()
{
    m_invalidateWorldMatrix = true;
    m_relationChildren.foreach_slug([](RelationLink* child) { child->owner()->invalidateWorldMatrix(); });
    this->_invalidateWorldMatrix();
}

void Transformation3D::_invalidateWorldMatrix() {}

void Transformation3D::_refuseRelationTransformation(Transformation3D*) {}

void Transformation3D::updateLocalMatrix_()
{
    m_invalidateLocalMatrix = false;
    // An angle of (signed) zero has the sine it is and the cosine 1, exactly: most nodes never turn,
    // and skip the calls.
    const auto cosine = [](float angle) { return angle == 0.f ? 1.f : std::cos(angle); };
    const auto sine = [](float angle) { return angle == 0.f ? angle : std::sin(angle); };
    const float cx = cosine(m_orientation.x);
    const float sx = sine(m_orientation.x);
    const float cy = cosine(m_orientation.y);
    const float sy = sine(m_orientation.y);
    const float cz = cosine(m_orientation.z);
    const float sz = sine(m_orientation.z);
    const gx::vec3f rotation[3] = {
        gx::vec3f(cx * cy, cx * sy * sz - sx * cz, cx * sy * cz + sx * sz),
        gx::vec3f(sx * cy, sx * sy * sz + cx * cz, sx * sy * cz - cx * sz),
        gx::vec3f(-sy, cy * sz, cy * cz),
    };
    const float scale[3] = {m_scale.x, m_scale.y, m_scale.z};
    for (int row = 0; row != 3; ++row)
    {
        m_localMatrix.setRow(row, gx::vec4f(rotation[row] * scale[row], 0.f));
    }
    // The point origin + coordinate of the node's own space lands on position + coordinate.
    const gx::vec3f pivot = -(m_origin + m_coordinate) * m_scale;
    const gx::vec3f turned = pivot.x * rotation[0] + pivot.y * rotation[1] + pivot.z * rotation[2];
    m_localMatrix.setRow(3, gx::vec4f(turned + m_position + m_coordinate, 1.f));
}

void Transformation3D::updateWorldMatrix_()
{
    m_invalidateWorldMatrix = false;
    const gx::mat4f& local = getLocalMatrix();
    if (m_relationTransformation == nullptr)
    {
        m_worldMatrix = local;
        return;
    }
    m_worldMatrix = local * m_relationTransformation->getWorldMatrix();
}
} // namespace Ostrel
