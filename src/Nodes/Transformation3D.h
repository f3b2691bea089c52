#pragma once

#include "Kernel/Core/IntrusiveSlugList.h"
#include "Kernel/Values/Math.h"

namespace Ostrel
{
// Place of a node in the world: position, origin, coordinate, scale and three orientation angles give
// the local matrix; the world matrix is the local one times the world matrix of the relation (the
// parent's transformation). Both are computed on request after a change marked them stale. Matrices
// follow the row-vector convention.
class Transformation3D
{
public:
    // Changes of a vector or an angle smaller than this in every component are ignored.
    static constexpr float Epsilon = 0.00001f;
    // 2π as the float the angle normalisation uses.
    static constexpr float TwoPi = 6.2831855f;

    Transformation3D();
    Transformation3D(const Transformation3D&) = delete;
    Transformation3D& operator=(const Transformation3D&) = delete;

    void setLocalPosition(const gx::vec3f& position);
    const gx::vec3f& getLocalPosition() const { return m_position; }
    void setOrigin(const gx::vec3f& origin);
    const gx::vec3f& getOrigin() const { return m_origin; }
    void setCoordinate(const gx::vec3f& coordinate);
    const gx::vec3f& getCoordinate() const { return m_coordinate; }
    void setScale(const gx::vec3f& scale);
    const gx::vec3f& getScale() const { return m_scale; }

    // The angle normalised: below 0 it is brought into [0, 2π], then above 2π into (−2π, 0].
    void setRotateX(float angle);
    float getRotateX() const { return m_orientation.x; }
    void setRotateY(float angle);
    float getRotateY() const { return m_orientation.y; }
    void setRotateZ(float angle);
    float getRotateZ() const { return m_orientation.z; }
    // The angle in the screen plane: the same value as the X rotation.
    void setAngle(float angle) { setRotateX(angle); }
    float getAngle() const { return getRotateX(); }
    const gx::vec3f& getOrientation() const { return m_orientation; }

    void translate(const gx::vec3f& delta);
    // Moves the position so that the world position becomes the given one (the offset is taken back
    // through the relation's world matrix).
    void setWorldPosition(const gx::vec3f& position);
    // Position, origin, coordinate and orientation 0, scale 1.
    void resetTransformation();

    // All five vectors at once, without the small-change test.
    void setTransformation(const gx::vec3f& position, const gx::vec3f& origin, const gx::vec3f& coordinate,
                           const gx::vec3f& scale, const gx::vec3f& orientation);
    void getTransformation(gx::vec3f& position, gx::vec3f& origin, gx::vec3f& coordinate, gx::vec3f& scale,
                           gx::vec3f& orientation) const;

    // Leaves the relation list of the old relation, joins the end of the new one's, invalidates. A
    // relation that is this transformation or is related to it, directly or further down, would make a
    // loop (a world matrix made of itself, invalidations without end): it is refused, told to
    // `_refuseRelationTransformation`, and nothing changes.
    void setRelationTransformation(Transformation3D* relation);
    Transformation3D* getRelationTransformation() const { return m_relationTransformation; }

    const gx::mat4f& getLocalMatrix()
    {
        if (m_invalidateLocalMatrix)
        {
            updateLocalMatrix_();
        }
        return m_localMatrix;
    }
    const gx::mat4f& getWorldMatrix()
    {
        if (m_invalidateWorldMatrix)
        {
            updateWorldMatrix_();
        }
        return m_worldMatrix;
    }
    // The translation row of the world matrix.
    gx::vec3f getWorldPosition()
    {
        const gx::mat4f& world = getWorldMatrix();
        return gx::vec3f(world.m[12], world.m[13], world.m[14]);
    }

    bool isInvalidWorldMatrix() const { return m_invalidateWorldMatrix; }
    bool isInvalidLocalMatrix() const { return m_invalidateLocalMatrix; }

    // Marks the world matrix stale here and in every related transformation, each of which then runs its
    // `_invalidateWorldMatrix` hook: deepest first. Walks the whole subtree every time.
    void invalidateWorldMatrix();

    // The normalisation of every angle setter.
    static float normalizeAngle(float angle);

protected:
    ~Transformation3D();

    virtual void _invalidateWorldMatrix();
    // The relation that setRelationTransformation refused.
    virtual void _refuseRelationTransformation(Transformation3D* relation);

private:
    void changeLocal_();
    // Stores a local vector unless every component changes by less than the epsilon.
    void setLocalVector_(gx::vec3f& field, const gx::vec3f& value);
    void updateLocalMatrix_();
    void updateWorldMatrix_();
    void setAxisAngle_(float gx::vec3f::*axis, float angle);
    // A world offset expressed in the space whose world matrix is given.
    static gx::vec3f toRelationSpace_(const gx::mat4f& world, const gx::vec3f& offset);

    // The link in the relation's list, and the transformation it belongs to.
    class RelationLink final : public Tolvex::intrusive_slug_linked<RelationLink>
    {
    public:
        explicit RelationLink(Transformation3D* owner) : m_owner(owner) {}
        Transformation3D* owner() const { return m_owner; }

    private:
        Transformation3D* m_owner;
    };

    // The flags and the relation fields come first: an invalidation of a subtree touches only them.
    bool m_invalidateWorldMatrix = true;
    bool m_invalidateLocalMatrix = true;
    RelationLink m_relationLink;
    Transformation3D* m_relationTransformation = nullptr;
    Tolvex::intrusive_slug_list<RelationLink> m_relationChildren;
    gx::vec3f m_position;
    gx::vec3f m_origin;
    gx::vec3f m_coordinate;
    gx::vec3f m_scale{1.f, 1.f, 1.f};
    gx::vec3f m_orientation;
    gx::mat4f m_localMatrix = gx::mat4f::identity();
    gx::mat4f m_worldMatrix = gx::mat4f::identity();
};
} // namespace Ostrel
