#pragma once

// The tween affectors of a node and the pools they come from (four objects per block): the position
// (and, linear, the scale) as `gx::vec3f`, the angle as a float, the local colour and a shape's percent
// visibility. Whoever starts tweens owns the pools.

#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Nodes/MemberAffector.h"
#include "Nodes/Node.h"
#include "Nodes/Shape.h"

namespace Ostrel
{
// The affector types: one of each of the first five runs on a node at a time.
enum ENodeAffectorType : uint32_t
{
    ETA_POSITION = 0,
    ETA_ANGLE = 1,
    ETA_SCALE = 2,
    ETA_COLOR = 3,
    ETA_VISIBILITY = 4,
    ETA_SCRIPT = 5,
};

// Position and scale (`setLocalPosition`, `setScale`) and the angle (`setRotateX`) are set through the
// node's transformation, the colour (`setLocalColor`) through its colour mixin.
using NodeAffectorLinearVec3 = MemberAffectorInterpolateLinear<Node, gx::vec3f, Transformation3D>;
using NodeAffectorQuadraticVec3 = MemberAffectorInterpolateQuadratic<Node, gx::vec3f, Transformation3D>;
using NodeAffectorQuadraticBezierVec3 =
    MemberAffectorInterpolateQuadraticBezier<Node, gx::vec3f, Transformation3D>;
using NodeAffectorCubicBezierVec3 = MemberAffectorInterpolateCubicBezier<Node, gx::vec3f, Transformation3D>;
using NodeAffectorAccumulateVec3 = MemberAffectorAccumulateLinear<Node, gx::vec3f, Transformation3D>;
using NodeAffectorLinearFloat = MemberAffectorInterpolateLinear<Node, float, Transformation3D>;
using NodeAffectorQuadraticFloat = MemberAffectorInterpolateQuadratic<Node, float, Transformation3D>;
using NodeAffectorLinearColour = MemberAffectorInterpolateLinear<Node, ColourValue, Colorable>;
// The fractions a shape hides (`Shape::setPercentVisibility`), type 4.
using ShapeAffectorLinearVec4 = MemberAffectorInterpolateLinear<Shape, gx::vec4f>;

template <class A> using AffectorPool = FactoryPool<A, 4>;
} // namespace Ostrel
